#include "platform/MachineInfo.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <ifaddrs.h>
#include <set>
#include <string_view>
#include <sys/socket.h>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define KV_HAVE_CPUID 1
#endif

namespace fs = std::filesystem;

namespace kv::platform {
namespace {

using THasAddress = std::function<bool(const std::string& interfaceName)>;

// sysfs files report a page as their size whatever they hold, so read until
// the end, but never more than a bound (a broken or hostile root must not
// make us swallow a huge file).
std::string ReadSmallFile(const fs::path& file, std::size_t limit = 64 * 1024) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    std::string bytes(limit, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(limit));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

std::string Trim(std::string_view s) {
    constexpr std::string_view kBlank = " \t\r\n\v\f";
    auto isBlank = [&](char c) { return c == '\0' || kBlank.find(c) != std::string_view::npos; };
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

std::vector<std::string> SortedNames(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs one reader so that a failure in it (out of memory, say) costs only
// that value.
std::string Guarded(const std::function<std::string()>& read) noexcept {
    try {
        return read();
    } catch (...) {
        return {};
    }
}

// ARM and some other boards publish a "Serial : ..." line; x86 has none.
std::string CpuinfoSerial(const fs::path& root) {
    std::ifstream in(root / "proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon != std::string::npos && Trim(std::string_view(line).substr(0, colon)) == "Serial")
            return Trim(std::string_view(line).substr(colon + 1));
    }
    return {};
}

std::string CpuidProcessorId() {
#ifdef KV_HAVE_CPUID
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        char text[17];
        std::snprintf(text, sizeof text, "%08X%08X", edx, eax);
        return text;
    }
#endif
    return {};
}

// Virtual and removable block devices say nothing about the machine.
bool IsRealDisk(std::string_view name) {
    for (std::string_view prefix : {"loop", "ram", "zram", "dm-", "sr", "md"})
        if (name.starts_with(prefix))
            return false;
    return true;
}

// SCSI unit serial number page: a 4-byte header, then the serial, often
// padded with blanks or NULs.
std::string SerialFromVpdPage80(const std::string& page) {
    if (page.size() <= 4)
        return {};
    std::string serial;
    for (char c : std::string_view(page).substr(4))
        if (c >= 0x20 && c <= 0x7E)
            serial += c;
    return Trim(serial);
}

std::string FirstDiskSerial(const fs::path& root) {
    const fs::path blockDir = root / "sys/block";
    for (const auto& name : SortedNames(blockDir)) {
        if (!IsRealDisk(name))
            continue;
        const fs::path device = blockDir / name / "device";
        std::string serial = Trim(ReadSmallFile(device / "serial"));
        if (serial.empty())
            serial = SerialFromVpdPage80(ReadSmallFile(device / "vpd_pg80"));
        // Virtio disks keep their serial beside the device, not under it.
        if (serial.empty())
            serial = Trim(ReadSmallFile(blockDir / name / "serial"));
        if (!serial.empty())
            return serial;
    }
    return {};
}

// Accepts only the six-octet "xx:xx:xx:xx:xx:xx" form (InfiniBand and
// tunnel interfaces report longer or empty addresses) and upper-cases it.
std::string NormalisedMac(std::string mac) {
    if (mac.size() != 17)
        return {};
    for (std::size_t i = 0; i < mac.size(); ++i) {
        char& c = mac[i];
        if (i % 3 == 2) {
            if (c != ':')
                return {};
        } else if (c >= 'a' && c <= 'f') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return {};
        }
    }
    return mac == "00:00:00:00:00:00" ? std::string() : mac;
}

std::string FirstMacAddress(const fs::path& root, const THasAddress& hasAddress) {
    const fs::path netDir = root / "sys/class/net";
    for (const auto& name : SortedNames(netDir)) {
        if (name == "lo" || !hasAddress(name))
            continue;
        std::string mac = NormalisedMac(Trim(ReadSmallFile(netDir / name / "address", 256)));
        if (!mac.empty())
            return mac;
    }
    return {};
}

std::set<std::string> InterfacesWithIpAddress() {
    std::set<std::string> names;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return names;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_name || !a->ifa_addr)
            continue;
        const int family = a->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6)
            continue;
        std::string name = a->ifa_name;
        // IPv4 aliases come as "eth0:1"; the card is "eth0".
        names.insert(name.substr(0, name.find(':')));
    }
    ::freeifaddrs(list);
    return names;
}

TMachineInfo Read(const fs::path& root, const std::function<std::string()>& processorId,
                  const THasAddress& hasAddress) {
    TMachineInfo info;
    info.processorId = Guarded(processorId);
    info.boardSerial =
        Guarded([&] { return Trim(ReadSmallFile(root / "sys/class/dmi/id/board_serial")); });
    info.diskSerial = Guarded([&] { return FirstDiskSerial(root); });
    info.macAddress = Guarded([&] { return FirstMacAddress(root, hasAddress); });
    return info;
}

} // namespace

TMachineInfo ReadMachineInfo() {
    const fs::path root("/");
    std::set<std::string> addressed;
    try {
        addressed = InterfacesWithIpAddress();
    } catch (...) {
    }
    return Read(
        root,
        [&] {
            std::string id = CpuidProcessorId();
            return id.empty() ? CpuinfoSerial(root) : id;
        },
        [&](const std::string& name) { return addressed.count(name) != 0; });
}

TMachineInfo ReadMachineInfo(const fs::path& sysRoot) {
    return Read(
        sysRoot, [&] { return CpuinfoSerial(sysRoot); },
        [&](const std::string& name) {
            return Trim(ReadSmallFile(sysRoot / "sys/class/net" / name / "operstate", 256)) == "up";
        });
}

} // namespace kv::platform
