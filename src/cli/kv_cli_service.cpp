#include "cli/kv_cli.h"
#include "cli/kv_cli_service.h"

#include "services/u_EnterpriseLib.h"
#include "core/u_Codec.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace kv::cli {
namespace {

int Refused(const std::string& message, std::ostream& err) {
    err << message << "\n";
    return 1;
}

} // namespace

int ServiceCommand(const std::vector<std::string>& positional,
                   const std::map<std::string, std::string>& options, const TFolders& folders,
                   std::istream& in, std::ostream& out, std::ostream& err) {
    if (positional.size() != 2)
        throw std::invalid_argument("service takes one of login, aptitudes, managers, person-sign");
    const std::string& verb = positional[1];
    const TServiceSettings settings = TServiceSettings::Load(folders.programFolder);
    const std::string user(TrimBlanks(OptionOf(options, "user")));
    nlohmann::ordered_json j;
    try {
        if (verb == "login") {
            if (user.empty())
                return Refused("用户名不能为空！", err);
            std::string password;
            if (const auto it = options.find("password"); it != options.end())
                password = it->second;
            else
                std::getline(in, password); // kept out of the process list
            if (TrimBlanks(password).empty())
                return Refused("密码不能为空！", err);
            const TLoginResult r = EnterpriseLogin(settings, user, password);
            if (!r.accepted)
                return Refused(r.message, err);
            j = {{"status", r.status}, {"message", r.message}, {"user", r.user}};
        } else if (verb == "aptitudes") {
            if (user.empty())
                return Refused("用户名不能为空！", err);
            const TAptitudeList list = FetchEnterpriseAptitudes(settings, user);
            if (!list.accepted)
                return Refused(list.message, err);
            j = {{"status", list.status}, {"message", list.message}, {"aptitudes", list.names}};
        } else if (verb == "managers") {
            if (user.empty())
                return Refused("用户名不能为空！", err);
            const TManagerList list = FetchProjectManagers(settings, user);
            if (!list.accepted)
                return Refused(list.message, err);
            auto managers = nlohmann::ordered_json::array();
            for (const TManager& m : list.managers)
                managers.push_back(
                    {{"name", m.name}, {"idNo", m.idNo}, {"aptitudes", ManagerAptitudeNames(m)}});
            j = {{"status", list.status}, {"message", list.message}, {"managers", managers}};
        } else if (verb == "person-sign") {
            const std::string id(TrimBlanks(OptionOf(options, "id")));
            if (id.empty())
                throw std::invalid_argument("service person-sign needs --id IDNO");
            const TPersonSign sign = FetchPersonSign(settings, id);
            j = {{"busy", sign.busy}, {"projectsPerUnit", sign.projectsPerUnit}};
        } else {
            throw std::invalid_argument("unknown service command: " + verb);
        }
    } catch (const EServiceError& e) {
        return Refused(std::string(e.what()) + "\n" + e.Detail(), err);
    } catch (const ESoapError& e) {
        return Refused(e.what(), err);
    }
    out << j.dump(2) << "\n";
    return 0;
}

} // namespace kv::cli
