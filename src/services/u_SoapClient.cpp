#include "services/u_SoapClient.h"

#include "xml/u_SimpleXml.h"

#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace kv {
namespace {

constexpr std::size_t kMaxReplyBytes = 16u << 20; // no service of ours answers with more

std::string_view LocalName(std::string_view name) {
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The text of an element: its value and the text of its CDATA and
// character-data children, in order.
std::string TextOf(const TXmlNode& node) {
    std::string text = node.Value();
    for (int i = 0; i < node.NodeCount(); ++i) {
        const TXmlNode* c = node.Nodes(i);
        if (c->Kind() == TXmlNodeKind::CData)
            text += c->ValueRaw();
        else if (c->Kind() == TXmlNodeKind::CharData)
            text += c->Value();
    }
    return text;
}

const TXmlNode* FirstElement(const TXmlNode& node, std::string_view local = {}) {
    for (int i = 0; i < node.NodeCount(); ++i) {
        const TXmlNode* c = node.Nodes(i);
        if (c->Kind() == TXmlNodeKind::Element && (local.empty() || LocalName(c->Name()) == local))
            return c;
    }
    return nullptr;
}

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t Collect(char* data, size_t size, size_t count, void* target) {
    auto* body = static_cast<std::string*>(target);
    const size_t n = size * count;
    if (body->size() + n > kMaxReplyBytes)
        return 0; // ends the transfer with a write error
    body->append(data, n);
    return n;
}

[[noreturn]] void FailTransfer(CURLcode code, const std::string& url) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        throw ESoapError(TSoapFailure::Timeout, "连接服务器超时：" + url);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        throw ESoapError(TSoapFailure::Connection, "找不到服务器：" + url);
    case CURLE_COULDNT_CONNECT:
        throw ESoapError(TSoapFailure::Connection, "无法连接服务器：" + url);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
        throw ESoapError(TSoapFailure::Connection, "服务器的证书未通过校验：" + url);
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        throw ESoapError(TSoapFailure::Connection, "服务地址无效（只接受 http 和 https）：" + url);
    case CURLE_WRITE_ERROR:
        throw ESoapError(TSoapFailure::BadReply, "服务器的应答过大：" + url);
    default:
        throw ESoapError(TSoapFailure::Connection,
                         "与服务器通信失败：" + url + "（" + curl_easy_strerror(code) + "）");
    }
}

} // namespace

std::string WithoutQuery(const std::string& address) {
    return address.substr(0, address.find('?'));
}

std::string TSoapClient::Envelope(const std::string& ns, const std::string& operation,
                                  const TSoapParams& params) {
    TSimpleXml doc("soap:Envelope");
    doc.ExternalEncoding = TXmlEncoding::Ansi; // UTF-8 as declared, without a byte-order mark
    doc.Layout = TXmlLayout::Compact;
    TXmlNode* root = doc.Root();
    root->WriteAttribute("xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");
    root->WriteAttribute("xmlns:xsd", "http://www.w3.org/2001/XMLSchema");
    root->WriteAttribute("xmlns:soap", "http://schemas.xmlsoap.org/soap/envelope/");
    TXmlNode* op = root->NodeNew("soap:Body")->NodeNew(operation);
    op->WriteAttribute("xmlns", ns);
    for (const auto& [name, value] : params)
        op->NodeNew(name)->SetValue(value);
    return doc.SaveToString();
}

std::string TSoapClient::ResultOf(const std::string& responseBody) {
    TSimpleXml doc;
    try {
        doc.LoadFromString(responseBody);
    } catch (const EXmlError& e) {
        throw ESoapError(TSoapFailure::BadReply,
                         std::string("服务器的应答不是有效的 XML：") + e.what());
    }
    const TXmlNode* root = doc.Root();
    const TXmlNode* body =
        root && LocalName(root->Name()) == "Envelope" ? FirstElement(*root, "Body") : nullptr;
    if (!body)
        throw ESoapError(TSoapFailure::BadReply, "服务器的应答不是 SOAP 文档");
    const TXmlNode* response = FirstElement(*body);
    if (!response)
        throw ESoapError(TSoapFailure::BadReply, "服务器的应答没有内容");
    if (LocalName(response->Name()) == "Fault") {
        const TXmlNode* text = FirstElement(*response, "faultstring");
        throw ESoapError(TSoapFailure::Fault,
                         "服务器报告错误：" + (text ? TextOf(*text) : std::string()));
    }
    const TXmlNode* result = FirstElement(*response);
    return result ? TextOf(*result) : std::string();
}

std::string TSoapClient::AddressInWsdl(const std::string& wsdl, const std::string& service,
                                       const std::string& port) {
    TSimpleXml doc;
    try {
        doc.LoadFromString(wsdl);
    } catch (const EXmlError&) {
        return {};
    }
    const TXmlNode* root = doc.Root();
    if (!root)
        return {};
    auto addressOf = [](const TXmlNode& p) -> std::string {
        for (int i = 0; i < p.NodeCount(); ++i) {
            const TXmlNode* a = p.Nodes(i);
            // soap:address, not soap12:address: this client speaks SOAP 1.1.
            if (a->Kind() == TXmlNodeKind::Element && LocalName(a->Name()) == "address" &&
                a->Name().substr(0, a->Name().find(':')) != "soap12")
                return a->ReadAttribute("location");
        }
        return {};
    };
    for (int i = 0; i < root->NodeCount(); ++i) {
        const TXmlNode* s = root->Nodes(i);
        if (s->Kind() != TXmlNodeKind::Element || LocalName(s->Name()) != "service" ||
            s->ReadAttribute("name") != service)
            continue;
        for (int j = 0; j < s->NodeCount(); ++j) {
            const TXmlNode* p = s->Nodes(j);
            if (p->Kind() == TXmlNodeKind::Element && LocalName(p->Name()) == "port" &&
                p->ReadAttribute("name") == port)
                return addressOf(*p);
        }
    }
    return {};
}

TSoapClient::THttpReply TSoapClient::Exchange(const std::string& url, const std::string* postBody,
                                              const std::string& soapAction) const {
    GlobalInit();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl)
        throw ESoapError(TSoapFailure::Connection, "无法建立网络连接");
    THttpReply reply;
    curl_slist* headers = nullptr;
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(nullptr,
                                                                           &curl_slist_free_all);
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Addresses come from settings and WSDL documents: web protocols only.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L); // calls run off the window thread
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connectTimeoutMs));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.timeoutMs));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options_.caFile.empty())
        curl_easy_setopt(c, CURLOPT_CAINFO, options_.caFile.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply.body);
    if (postBody) {
        headers = curl_slist_append(headers, "Content-Type: text/xml; charset=utf-8");
        headers = curl_slist_append(headers, ("SOAPAction: \"" + soapAction + "\"").c_str());
        headers = curl_slist_append(headers, "Expect:"); // no 100-continue round trip
        headerList.reset(headers);
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, postBody->data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(postBody->size()));
    }
    const CURLcode code = curl_easy_perform(c);
    if (code != CURLE_OK)
        FailTransfer(code, WithoutQuery(url));
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
}

std::string TSoapClient::Call(const std::string& endpoint, const std::string& soapAction,
                              const std::string& ns, const std::string& operation,
                              const TSoapParams& params) const {
    const std::string request = Envelope(ns, operation, params);
    const THttpReply reply = Exchange(endpoint, &request, soapAction);
    if (reply.status == 200)
        return ResultOf(reply.body);
    // A fault comes with status 500; say what the service said when it did.
    try {
        ResultOf(reply.body);
    } catch (const ESoapError& e) {
        if (e.Kind() == TSoapFailure::Fault)
            throw;
    }
    throw ESoapError(TSoapFailure::Http, "服务器应答 HTTP 状态 " + std::to_string(reply.status) +
                                             "：" + WithoutQuery(endpoint));
}

std::string TSoapClient::EndpointFromWsdl(const std::string& wsdlLocation,
                                          const std::string& service,
                                          const std::string& port) const {
    const THttpReply reply = Exchange(wsdlLocation, nullptr, {});
    if (reply.status == 200)
        if (std::string address = AddressInWsdl(reply.body, service, port); !address.empty())
            return address;
    return WithoutQuery(wsdlLocation);
}

} // namespace kv
