#include "services/u_EnterpriseServices.h"

#include "core/u_Codec.h"
#include "core/u_IniFile.h"

#include <algorithm>

namespace kv {

TServiceSettings TServiceSettings::FromIni(const TIniFile& ini) {
    TServiceSettings s;
    const char* sec = "WebService";
    s.Address1 = std::string(TrimBlanks(ini.ReadString(sec, "Address1")));
    s.Address2 = std::string(TrimBlanks(ini.ReadString(sec, "Address2")));
    s.PlatformAddress = std::string(TrimBlanks(ini.ReadString(sec, "PlatformAddress")));
    if (std::string ns(TrimBlanks(ini.ReadString(sec, "PlatformNamespace"))); !ns.empty())
        s.PlatformNamespace = ns;
    if (std::string token(TrimBlanks(ini.ReadString(sec, "ClientToken"))); !token.empty())
        s.ClientToken = token;
    // A window must give up in the end: no setting switches the limits off.
    s.ConnectTimeoutMs =
        std::clamp(ini.ReadInteger(sec, "ConnectTimeoutMs", s.ConnectTimeoutMs), 50, 600000);
    s.TimeoutMs = std::clamp(ini.ReadInteger(sec, "TimeoutMs", s.TimeoutMs), 50, 600000);
    s.CAFile = std::string(TrimBlanks(ini.ReadString(sec, "CAFile")));
    return s;
}

TServiceSettings TServiceSettings::Load(const std::filesystem::path& programFolder) {
    return FromIni(TIniFile::Load(programFolder / "Setting.ini"));
}

TSoapOptions TServiceSettings::Options() const {
    return {ConnectTimeoutMs, TimeoutMs, CAFile};
}

TSoapBinding::TSoapBinding(TInfo info, bool useWsdl, const std::string& address,
                           TSoapOptions options)
    : info_(std::move(info)), useWsdl_(useWsdl), builtIn_(address.empty()),
      address_(!address.empty() ? address
               : useWsdl        ? info_.defaultWsdl
                                : info_.defaultEndpoint),
      client_(std::move(options)) {}

const std::string& TSoapBinding::Endpoint() {
    if (endpoint_.empty())
        endpoint_ =
            useWsdl_ ? client_.EndpointFromWsdl(address_, info_.service, info_.port) : address_;
    return endpoint_;
}

std::string TSoapBinding::Invoke(const std::string& operation, const TSoapParams& params) {
    const std::string action = info_.actionIsNsAndName ? info_.ns + operation : std::string();
    try {
        return client_.Call(Endpoint(), action, info_.ns, operation, params);
    } catch (const ESoapError& e) {
        // The built-in hosts are placeholders: say where the address is set.
        if (!builtIn_ ||
            (e.Kind() != TSoapFailure::Connection && e.Kind() != TSoapFailure::Timeout))
            throw;
        throw ESoapError(e.Kind(),
                         std::string(e.what()) +
                             "\n（这是内置的地址；请在程序目录的 Setting.ini [WebService] " +
                             info_.settingKey + " 中填写服务地址）");
    }
}

TAuthorizationSoap::TAuthorizationSoap(bool useWsdl, const std::string& address,
                                       TSoapOptions options)
    : TSoapBinding({"Authorization", "AuthorizationSoap", kAuthorizationAddress, kAuthorizationWsdl,
                    "Address1", kAspNetNamespace, true},
                   useWsdl, address, std::move(options)) {}

std::string TAuthorizationSoap::Login(const std::string& username, const std::string& pwd) {
    return Invoke("Login", {{"username", username}, {"pwd", pwd}});
}

TEnterpriseInfoServiceSoap::TEnterpriseInfoServiceSoap(bool useWsdl, const std::string& address,
                                                       TSoapOptions options)
    : TSoapBinding({"EnterpriseInfoService", "EnterpriseInfoServiceSoap", kEnterpriseInfoAddress,
                    kEnterpriseInfoWsdl, "Address2", kAspNetNamespace, true},
                   useWsdl, address, std::move(options)) {}

std::string TEnterpriseInfoServiceSoap::GetEnterAptitudeList(const std::string& username) {
    return Invoke("GetEnterAptitudeList", {{"username", username}});
}

std::string TEnterpriseInfoServiceSoap::GetProjectManagerListByUsername(const std::string& username,
                                                                        int position) {
    return Invoke("GetProjectManagerListByUsername",
                  {{"username", username}, {"position", std::to_string(position)}});
}

std::string
TEnterpriseInfoServiceSoap::GetProjectManagerListByEnterpriseId(const std::string& enterpriseId,
                                                                int position) {
    return Invoke("GetProjectManagerListByEnterpriseId",
                  {{"enterpriseId", enterpriseId}, {"position", std::to_string(position)}});
}

std::string TEnterpriseInfoServiceSoap::GetPersonAptitudeList(const std::string& managerId) {
    return Invoke("GetPersonAptitudeList", {{"managerId", managerId}});
}

TDataExchangePort::TDataExchangePort(bool useWsdl, const std::string& address,
                                     const std::string& ns, TSoapOptions options)
    : TSoapBinding({"dataExchange", "dataExchangeHttpPort", kDataExchangeAddress, kDataExchangeWsdl,
                    "PlatformAddress", ns, false},
                   useWsdl, address, std::move(options)) {}

std::string TDataExchangePort::getPersonSignInfo(const std::string& in0, const std::string& in1) {
    return Invoke("getPersonSignInfo", {{"in0", in0}, {"in1", in1}});
}

std::unique_ptr<TAuthorizationSoap> GetAuthorizationSoap(bool useWsdl, const std::string& address,
                                                         const TSoapOptions& options) {
    return std::make_unique<TAuthorizationSoap>(useWsdl, address, options);
}

std::unique_ptr<TEnterpriseInfoServiceSoap>
GetEnterpriseInfoServiceSoap(bool useWsdl, const std::string& address,
                             const TSoapOptions& options) {
    return std::make_unique<TEnterpriseInfoServiceSoap>(useWsdl, address, options);
}

std::unique_ptr<TDataExchangePort> GetDataExchangePort(bool useWsdl, const std::string& address,
                                                       const std::string& ns,
                                                       const TSoapOptions& options) {
    return std::make_unique<TDataExchangePort>(useWsdl, address, ns, options);
}

} // namespace kv
