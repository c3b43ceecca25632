#include "services/u_EnterpriseLib.h"

#include "core/u_Codec.h"
#include "xml/u_SimpleXml.h"

namespace kv {
namespace {

// The reply is text already decoded from the envelope; a declaration that
// names another encoding (gb2312, utf-16) must not make the reader decode
// it a second time.
std::string_view WithoutDeclaration(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    text = TrimBlanks(text);
    if (text.substr(0, 5) == "<?xml")
        if (const auto end = text.find("?>"); end != std::string_view::npos)
            text.remove_prefix(end + 2);
    return text;
}

std::shared_ptr<TSimpleXml> LoadReply(std::string_view text, const char* what) {
    auto doc = std::make_shared<TSimpleXml>();
    try {
        doc->LoadFromString(WithoutDeclaration(text));
    } catch (const EXmlError& e) {
        throw ESoapError(TSoapFailure::BadReply, std::string(what) + e.what());
    }
    if (!doc->Root())
        throw ESoapError(TSoapFailure::BadReply, what);
    return doc;
}

const TXmlNode* Child(const TXmlNode& node, std::string_view name) {
    for (int i = 0; i < node.NodeCount(); ++i)
        if (node.Nodes(i)->Kind() == TXmlNodeKind::Element && node.Nodes(i)->Name() == name)
            return node.Nodes(i);
    return nullptr;
}

std::string ChildText(const TXmlNode& node, std::string_view name) {
    const TXmlNode* c = Child(node, name);
    return c ? c->Value() : std::string();
}

template <class F> void ForEachElement(const TXmlNode* node, F f) {
    if (!node)
        return;
    for (int i = 0; i < node->NodeCount(); ++i)
        if (node->Nodes(i)->Kind() == TXmlNodeKind::Element)
            f(*node->Nodes(i));
}

std::string Trimmed(const std::string& s) {
    return std::string(TrimBlanks(s));
}

} // namespace

TLibReply ReadLibReply(std::string_view text) {
    TLibReply r;
    r.doc = LoadReply(text, "企业库的应答无法识别：");
    ForEachElement(r.doc->Root(), [&](const TXmlNode& c) {
        if (c.Name() == "Status")
            r.status = c.Value();
        else if (c.Name() == "Message")
            r.message = c.Value();
        else if (c.Name() == "Content")
            r.content = &c;
    });
    return r;
}

TLoginResult EnterpriseLogin(const TServiceSettings& settings, const std::string& user,
                             const std::string& password) {
    TLoginResult result;
    result.user = Trimmed(user);
    TLibReply reply;
    try {
        auto soap = GetAuthorizationSoap(true, settings.Address1, settings.Options());
        reply = ReadLibReply(soap->Login(result.user, Trimmed(password)));
    } catch (const ESoapError& e) {
        throw EServiceError("登陆企业库失败！", e.what());
    }
    result.status = reply.status;
    result.message = reply.message;
    result.accepted = LoginAccepted(reply);
    return result;
}

TAptitudeList FetchEnterpriseAptitudes(const TServiceSettings& settings, const std::string& user) {
    auto soap = GetEnterpriseInfoServiceSoap(true, settings.Address2, settings.Options());
    const TLibReply reply = ReadLibReply(soap->GetEnterAptitudeList(user));
    TAptitudeList list;
    list.status = reply.status;
    list.message = reply.message;
    list.accepted = ListAccepted(reply);
    if (list.accepted)
        ForEachElement(reply.content, [&](const TXmlNode& entry) {
            list.names.push_back(ChildText(entry, "AptitudeName"));
        });
    return list;
}

TManagerList FetchProjectManagers(const TServiceSettings& settings, const std::string& user) {
    TLibReply reply;
    try {
        auto soap = GetEnterpriseInfoServiceSoap(true, settings.Address2, settings.Options());
        reply = ReadLibReply(soap->GetProjectManagerListByUsername(user, 0));
    } catch (const ESoapError& e) {
        throw EServiceError("连接超时！", e.what());
    }
    TManagerList list;
    list.status = reply.status;
    list.message = reply.message;
    list.accepted = ListAccepted(reply);
    list.doc = reply.doc;
    if (list.accepted)
        ForEachElement(reply.content, [&](const TXmlNode& entry) {
            list.managers.push_back({ChildText(entry, "ProManagerName"), ChildText(entry, "IDNo"),
                                     Child(entry, "ManagerAptitudes")});
        });
    return list;
}

std::vector<std::string> ManagerAptitudeNames(const TManager& manager) {
    std::vector<std::string> names;
    // Every AptitudeName among the children of each entry of ManagerAptitudes.
    ForEachElement(manager.aptitudes, [&](const TXmlNode& entry) {
        ForEachElement(&entry, [&](const TXmlNode& field) {
            if (field.Name() == "AptitudeName")
                names.push_back(field.Value());
        });
    });
    return names;
}

TPersonSign ReadPersonSign(std::string_view reply) {
    const auto doc = LoadReply(reply, "省平台的应答无法识别：");
    TPersonSign sign;
    const TXmlNode* manager = Child(*doc->Root(), "Manager");
    ForEachElement(manager ? Child(*manager, "Units") : nullptr, [&](const TXmlNode& unit) {
        const TXmlNode* projects = Child(unit, "Projects");
        int n = 0;
        ForEachElement(projects, [&](const TXmlNode&) { ++n; });
        sign.projectsPerUnit.push_back(n);
        sign.busy = sign.busy || n > 0;
    });
    return sign;
}

TPersonSign FetchPersonSign(const TServiceSettings& settings, const std::string& idNo) {
    // The platform call never goes through a WSDL.
    auto port = GetDataExchangePort(false, settings.PlatformAddress, settings.PlatformNamespace,
                                    settings.Options());
    return ReadPersonSign(port->getPersonSignInfo(settings.ClientToken, idNo));
}

} // namespace kv
