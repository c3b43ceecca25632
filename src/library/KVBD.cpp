// The interface library: the two C entry points and the start-up step that
// reads the flags fixed for as long as the library stays loaded.

#include "library/u_KVBDExports.h"
#include "library/u_KVBDSettings.h"

#include <cstring>

using namespace kv;

namespace {

bool VersionOk(std::int32_t version, exchange::TExteriorResult* result) {
    if (version == exchange::kContractVersion)
        return true;
    result->Status = exchange::TExteriorStatus::Failed;
    std::strncpy(result->Message, "接口库版本与程序不符", sizeof result->Message - 1);
    return false;
}

struct TStartUp {
    TStartUp() {
        try {
            library::LoadLibraryFlags();
        } catch (...) {
            // Unreadable settings keep their defaults.
        }
    }
} startUp;

} // namespace

extern "C" __attribute__((visibility("default"))) void Exterior(std::int32_t version, exchange::I_Exterior** out,
                                                                exchange::IDataPush* push, const char* file,
                                                                const char* basis, const char* projectGuid,
                                                                bool tenderSide, exchange::TExteriorResult* result) {
    exchange::TExteriorResult local;
    if (!result)
        result = &local;
    if (out)
        *out = nullptr;
    if (!VersionOk(version, result))
        return;
    library::RunExterior(out, push, file ? file : "", basis ? basis : "", projectGuid ? projectGuid : "", tenderSide,
                         *result);
}

extern "C" __attribute__((visibility("default"))) void ExportL(std::int32_t version, exchange::IDataPush* push,
                                                               const char* file, exchange::TExteriorResult* result) {
    exchange::TExteriorResult local;
    if (!result)
        result = &local;
    if (!VersionOk(version, result))
        return;
    library::RunExportL(push, file ? file : "", *result);
}
