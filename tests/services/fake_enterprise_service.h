#pragma once
// The enterprise library and the provincial platform as the tests' own
// SOAP server: it serves the two WSDLs, checks each call's SOAPAction,
// namespace, path and parameters, and answers the canned reply documents.

#include "services/u_EnterpriseServices.h"
#include "soap_test_server.h"
#include "xml/u_SimpleXml.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kv::test {

struct TSoapCall {
    std::string target, soapAction, operation, ns;
    std::map<std::string, std::string> params;
};

class TFakeEnterpriseService {
public:
    static constexpr const char* kPlatformNs = "urn:test:platform";

    TFakeEnterpriseService() : server_([this](const THttpRequest& r) { return Answer(r); }) {}

    // Inner reply documents by operation name ("Login", "GetEnterAptitudeList",
    // "GetProjectManagerListByUsername", "getPersonSignInfo").
    void Reply(const std::string& operation, const std::string& document) {
        std::lock_guard<std::mutex> lock(mutex_);
        replies_[operation] = document;
    }
    // Accepts connections but never answers (only calls of `operation` when named).
    void Silence(const std::string& operation = {}) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (operation.empty())
            silent_ = true;
        else
            silentOperation_ = operation;
    }

    TServiceSettings Settings(int timeoutMs = 5000) const {
        TServiceSettings s;
        s.Address1 = server_.Url("/webservice/authorization.asmx?WSDL");
        s.Address2 = server_.Url("/Webservice/EnterpriseInfoService.asmx?WSDL");
        s.PlatformAddress = server_.Url("/JxWebService/services/dataExchange");
        s.PlatformNamespace = kPlatformNs;
        s.ConnectTimeoutMs = timeoutMs;
        s.TimeoutMs = timeoutMs;
        return s;
    }

    std::vector<TSoapCall> Calls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    // Requests that broke the services' contract (wrong action, namespace, ...).
    std::vector<std::string> Faults() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return faults_;
    }
    std::vector<THttpRequest> Requests() const { return server_.Requests(); }
    const TSoapTestServer& Server() const { return server_; }

    // <Root><Status/><Message/><Content>entries</Content></Root>
    static std::string LibReply(const std::string& status, const std::string& message,
                                const std::string& content = {}) {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?><Root><Status>" + status +
               "</Status><Message>" + message + "</Message>" +
               (content.empty() ? "" : "<Content>" + content + "</Content>") + "</Root>";
    }

private:
    struct TOperation {
        const char* path; // endpoint path named by the WSDL (or the platform's)
        std::vector<std::string> params;
        bool platform;
    };

    static const std::map<std::string, TOperation>& Operations() {
        static const std::map<std::string, TOperation> ops = {
            {"Login", {"/endpoint/authorization.asmx", {"username", "pwd"}, false}},
            {"GetEnterAptitudeList", {"/endpoint/EnterpriseInfoService.asmx", {"username"}, false}},
            {"GetProjectManagerListByUsername",
             {"/endpoint/EnterpriseInfoService.asmx", {"username", "position"}, false}},
            {"getPersonSignInfo", {"/JxWebService/services/dataExchange", {"in0", "in1"}, true}},
        };
        return ops;
    }

    std::string Wsdl(const std::string& service, const std::string& port,
                     const std::string& path) const {
        // Two ports as ASP.NET publishes them; only the SOAP 1.1 one is ours.
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?><wsdl:definitions "
               "xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" "
               "xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" "
               "xmlns:soap12=\"http://schemas.xmlsoap.org/wsdl/soap12/\" "
               "targetNamespace=\"http://tempuri.org/\">"
               "<wsdl:service name=\"" +
               service +
               "\">"
               "<wsdl:port name=\"" +
               port + "12\" binding=\"tns:" + port + "12\"><soap12:address location=\"" +
               server_.Url("/wrong-soap12") +
               "\"/></wsdl:port>"
               "<wsdl:port name=\"" +
               port + "\" binding=\"tns:" + port + "\"><soap:address location=\"" +
               server_.Url(path) + "\"/></wsdl:port></wsdl:service></wsdl:definitions>";
    }

    std::optional<std::string> Fault(const std::string& why) {
        std::lock_guard<std::mutex> lock(mutex_);
        faults_.push_back(why);
        return TSoapTestServer::Response(
            500, "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                 "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><soap:Fault>"
                 "<faultcode>soap:Client</faultcode><faultstring>" +
                     XmlEscape(why) + "</faultstring></soap:Fault></soap:Body></soap:Envelope>");
    }

    std::optional<std::string> Answer(const THttpRequest& r) {
        if (silent_)
            return std::nullopt;
        if (r.method == "GET") {
            if (r.target == "/webservice/authorization.asmx?WSDL")
                return TSoapTestServer::Response(200, Wsdl("Authorization", "AuthorizationSoap",
                                                           "/endpoint/authorization.asmx"));
            if (r.target == "/Webservice/EnterpriseInfoService.asmx?WSDL")
                return TSoapTestServer::Response(200, Wsdl("EnterpriseInfoService",
                                                           "EnterpriseInfoServiceSoap",
                                                           "/endpoint/EnterpriseInfoService.asmx"));
            return TSoapTestServer::Response(404, "not found", "text/plain");
        }
        TSimpleXml doc;
        try {
            doc.LoadFromString(r.body);
        } catch (const std::exception& e) {
            return Fault(std::string("request is no XML: ") + e.what());
        }
        const TXmlNode* env = doc.Root();
        if (!env || env->Name() != "soap:Envelope" ||
            env->ReadAttribute("xmlns:soap") != "http://schemas.xmlsoap.org/soap/envelope/")
            return Fault("no SOAP 1.1 envelope");
        const TXmlNode* body = env->NodeByName("soap:Body");
        const TXmlNode* op = body && body->NodeCount() == 1 ? body->Nodes(0) : nullptr;
        if (!op)
            return Fault("body must hold one operation");
        TSoapCall call{
            r.target, r.soapAction, std::string(op->Name()), op->ReadAttribute("xmlns"), {}};
        for (int i = 0; i < op->NodeCount(); ++i)
            call.params[std::string(op->Nodes(i)->Name())] = op->Nodes(i)->Value();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            calls_.push_back(call);
        }
        const auto it = Operations().find(call.operation);
        if (it == Operations().end())
            return Fault("unknown operation " + call.operation);
        const TOperation& o = it->second;
        const std::string ns = o.platform ? kPlatformNs : "http://tempuri.org/";
        const std::string action =
            o.platform ? "\"\"" : "\"http://tempuri.org/" + call.operation + "\"";
        if (r.target != o.path)
            return Fault("posted to " + r.target);
        if (r.soapAction != action)
            return Fault("SOAPAction " + r.soapAction);
        if (call.ns != ns)
            return Fault("namespace " + call.ns);
        if (r.contentType.rfind("text/xml", 0) != 0)
            return Fault("content type " + r.contentType);
        if (static_cast<std::size_t>(op->NodeCount()) != o.params.size())
            return Fault("parameter count");
        for (std::size_t i = 0; i < o.params.size(); ++i)
            if (op->Nodes(static_cast<int>(i))->Name() != o.params[i])
                return Fault("parameter " + std::string(op->Nodes(static_cast<int>(i))->Name()));
        std::string reply;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (call.operation == silentOperation_)
                return std::nullopt;
            reply = replies_[call.operation];
        }
        // The platform answers as its toolkit does: prefixed, result part "out".
        const std::string result =
            o.platform ? "<ns1:" + call.operation + "Response xmlns:ns1=\"" + ns + "\"><ns1:out>" +
                             XmlEscape(reply) + "</ns1:out></ns1:" + call.operation + "Response>"
                       : "<" + call.operation + "Response xmlns=\"" + ns + "\"><" + call.operation +
                             "Result>" + XmlEscape(reply) + "</" + call.operation + "Result></" +
                             call.operation + "Response>";
        return TSoapTestServer::Response(
            200, "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                 "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>" +
                     result + "</soap:Body></soap:Envelope>");
    }

    mutable std::mutex mutex_;
    std::map<std::string, std::string> replies_;
    std::vector<TSoapCall> calls_;
    std::vector<std::string> faults_;
    std::string silentOperation_;
    std::atomic<bool> silent_{false};
    TSoapTestServer server_; // last: its thread starts once the rest exists
};

} // namespace kv::test
