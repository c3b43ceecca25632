#pragma once
// The SOAP bindings of the enterprise information library (Authorization,
// EnterpriseInfoService) and of the provincial tendering platform
// (dataExchange), with their settings from Setting.ini [WebService].

#include "services/u_SoapClient.h"

#include <filesystem>
#include <memory>
#include <string>

namespace kv {

class TIniFile;

// Built-in addresses. The hosts are placeholders under the reserved .invalid
// domain: a deployment names its services in Setting.ini.
inline constexpr const char* kAuthorizationAddress =
    "https://qyk.kvbd.invalid/webservice/authorization.asmx";
inline constexpr const char* kAuthorizationWsdl =
    "https://qyk.kvbd.invalid/webservice/authorization.asmx?WSDL";
inline constexpr const char* kEnterpriseInfoAddress =
    "https://qyk.kvbd.invalid/Webservice/EnterpriseInfoService.asmx";
inline constexpr const char* kEnterpriseInfoWsdl =
    "https://qyk.kvbd.invalid/Webservice/EnterpriseInfoService.asmx?WSDL";
inline constexpr const char* kDataExchangeAddress =
    "https://ztb.kvbd.invalid/JxWebService/services/dataExchange";
inline constexpr const char* kDataExchangeWsdl =
    "https://ztb.kvbd.invalid/JxWebService/services/dataExchange?wsdl";
// The namespace ASP.NET gives a web service that declares none.
inline constexpr const char* kAspNetNamespace = "http://tempuri.org/";
// The platform service's namespace (docs/enterprise-services.md).
inline constexpr const char* kDataExchangeNamespace = "http://dataexchange.ztb.kvbd.invalid";
inline constexpr const char* kDefaultClientToken = "7d3e9a61c5b20f48e6d1a37b9c04f25e";

// Setting.ini [WebService]. Empty addresses mean the built-in ones.
struct TServiceSettings {
    std::string Address1;        // WSDL location of Authorization
    std::string Address2;        // WSDL location of EnterpriseInfoService
    std::string PlatformAddress; // endpoint of dataExchange
    std::string PlatformNamespace = kDataExchangeNamespace;
    std::string ClientToken = kDefaultClientToken;
    int ConnectTimeoutMs = 10000;
    int TimeoutMs = 30000;
    std::string CAFile;

    static TServiceSettings FromIni(const TIniFile& setting);
    // Setting.ini of the program folder, read when a window opens.
    static TServiceSettings Load(const std::filesystem::path& programFolder);
    TSoapOptions Options() const;
};

// One service port: where it is and how its operations are named.
class TSoapBinding {
public:
    struct TInfo {
        const char* service;
        const char* port;
        const char* defaultEndpoint;
        const char* defaultWsdl;
        const char* settingKey; // the Setting.ini [WebService] key of the address
        std::string ns;
        bool actionIsNsAndName; // SOAPAction = namespace + operation; else empty
    };
    // With `useWsdl` the address is the WSDL location, else the endpoint;
    // an empty address is the built-in default.
    TSoapBinding(TInfo info, bool useWsdl, const std::string& address, TSoapOptions options);

    // The address the binding was given (or its default).
    const std::string& Address() const { return address_; }
    // The endpoint, read from the WSDL on first use.
    const std::string& Endpoint();
    std::string Invoke(const std::string& operation, const TSoapParams& params);

private:
    TInfo info_;
    bool useWsdl_;
    bool builtIn_; // no address was set
    std::string address_;
    std::string endpoint_;
    TSoapClient client_;
};

class TAuthorizationSoap : public TSoapBinding {
public:
    TAuthorizationSoap(bool useWsdl, const std::string& address, TSoapOptions options);
    std::string Login(const std::string& username, const std::string& pwd);
};

class TEnterpriseInfoServiceSoap : public TSoapBinding {
public:
    TEnterpriseInfoServiceSoap(bool useWsdl, const std::string& address, TSoapOptions options);
    std::string GetEnterAptitudeList(const std::string& username);
    std::string GetProjectManagerListByUsername(const std::string& username, int position);
    std::string GetProjectManagerListByEnterpriseId(const std::string& enterpriseId, int position);
    std::string GetPersonAptitudeList(const std::string& managerId);
};

class TDataExchangePort : public TSoapBinding {
public:
    TDataExchangePort(bool useWsdl, const std::string& address, const std::string& ns,
                      TSoapOptions options);
    std::string getPersonSignInfo(const std::string& in0, const std::string& in1);
};

std::unique_ptr<TAuthorizationSoap> GetAuthorizationSoap(bool useWsdl, const std::string& address,
                                                         const TSoapOptions& options);
std::unique_ptr<TEnterpriseInfoServiceSoap>
GetEnterpriseInfoServiceSoap(bool useWsdl, const std::string& address, const TSoapOptions& options);
std::unique_ptr<TDataExchangePort> GetDataExchangePort(bool useWsdl, const std::string& address,
                                                       const std::string& ns,
                                                       const TSoapOptions& options);

} // namespace kv
