#pragma once
// What the login and the look-ups of the enterprise library and the
// platform make of the services' replies, apart from the windows, so that
// the windows and kvbd-cli share them.

#include "services/u_EnterpriseServices.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class TSimpleXml;
class TXmlNode;

// A failed call as the user is told of it: the message of the step (what()),
// and what happened underneath (the client's own error).
class EServiceError : public std::runtime_error {
public:
    EServiceError(const std::string& message, std::string detail)
        : std::runtime_error(message), detail_(std::move(detail)) {}
    const std::string& Detail() const { return detail_; }

private:
    std::string detail_;
};

// A reply of the enterprise library: <.><Status/><Message/><Content>...</Content></.>
struct TLibReply {
    std::string status;
    std::string message;
    std::shared_ptr<TSimpleXml> doc; // keeps `content` alive
    const TXmlNode* content = nullptr;
};

// Reads a reply string (whatever encoding its declaration names: the text
// is already decoded). Throws ESoapError (BadReply) for text that is no XML.
TLibReply ReadLibReply(std::string_view text);
// Login succeeds on status "1" only; a list fails on status "0" only.
inline bool LoginAccepted(const TLibReply& r) {
    return r.status == "1";
}
inline bool ListAccepted(const TLibReply& r) {
    return r.status != "0";
}

struct TLoginResult {
    bool accepted = false;
    std::string user; // trimmed
    std::string status, message;
};
// Login with the trimmed name and password. A failed exchange throws
// EServiceError "登陆企业库失败！".
TLoginResult EnterpriseLogin(const TServiceSettings& settings, const std::string& user,
                             const std::string& password);

struct TAptitudeList {
    bool accepted = false;
    std::string status, message;
    std::vector<std::string> names; // one per entry; empty without AptitudeName
};
// GetEnterAptitudeList; the client's own error (ESoapError) passes.
TAptitudeList FetchEnterpriseAptitudes(const TServiceSettings& settings, const std::string& user);

// One project manager of the list; `aptitudes` lives as long as the list.
struct TManager {
    std::string name, idNo;
    const TXmlNode* aptitudes = nullptr; // ManagerAptitudes
};
struct TManagerList {
    bool accepted = false;
    std::string status, message;
    std::vector<TManager> managers;
    std::shared_ptr<TSimpleXml> doc;
};
// GetProjectManagerListByUsername(user, 0). A failed exchange throws
// EServiceError "连接超时！".
TManagerList FetchProjectManagers(const TServiceSettings& settings, const std::string& user);
// The AptitudeName texts under the manager's ManagerAptitudes, in order.
std::vector<std::string> ManagerAptitudeNames(const TManager& manager);

// getPersonSignInfo: the number of projects under construction at each unit.
struct TPersonSign {
    bool busy = false; // one unit with a non-empty Projects
    std::vector<int> projectsPerUnit;
};
TPersonSign ReadPersonSign(std::string_view reply);
// Asks the platform with the client token; the client's error passes.
TPersonSign FetchPersonSign(const TServiceSettings& settings, const std::string& idNo);

} // namespace kv
