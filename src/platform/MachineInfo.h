#pragma once
// Identifying facts about this machine (processor, main board, first disk,
// network card), read from the kernel's files. Nothing here needs root: a
// value the user may not read simply stays empty.

#include <filesystem>
#include <string>

namespace kv::platform {

struct TMachineInfo {
    std::string processorId; // CPUID leaf 1 as "%08X%08X" (EDX, EAX); else cpuinfo's Serial
    std::string boardSerial;
    std::string diskSerial; // of the first real disk that reports one
    std::string macAddress; // "00:1A:2B:3C:4D:5E", of the first interface with an address
};

// Never throws; values that cannot be read stay empty.
TMachineInfo ReadMachineInfo();

// The same, reading proc/ and sys/ below `sysRoot` instead of the live system:
// no CPUID, and an interface counts as addressed when its operstate is "up".
TMachineInfo ReadMachineInfo(const std::filesystem::path& sysRoot);

} // namespace kv::platform
