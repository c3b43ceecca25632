// Machine information read from a fake proc/sys tree, and from this machine.

#include "platform/MachineInfo.h"
#include "test_util.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

namespace kv {
namespace {

using platform::ReadMachineInfo;

// A SCSI unit serial number page: 4-byte header, then the serial padded as
// drives pad it.
std::string VpdPage80(const std::string& serial) {
    std::string page("\x00\x80\x00", 3);
    page += static_cast<char>(serial.size());
    return page + serial;
}

TEST(MachineInfo, ReadsAFullTree) {
    test::TTempDir root;
    test::WriteFile(root / "proc/cpuinfo", "processor\t: 0\nmodel name\t: ARMv8\n\n"
                                           "Hardware\t: BCM2835\nSerial\t\t: 10000000abcdef01\n");
    test::WriteFile(root / "sys/class/dmi/id/board_serial", "  PF0XK3ZM \n");
    test::WriteFile(root / "sys/block/sda/device/serial", " WD-WCC4N7KX2P1A\n");
    test::WriteFile(root / "sys/class/net/enp3s0/address", "3c:7c:3f:1a:2b:c4\n");
    test::WriteFile(root / "sys/class/net/enp3s0/operstate", "up\n");

    const auto info = ReadMachineInfo(root.path());
    EXPECT_EQ(info.processorId, "10000000abcdef01");
    EXPECT_EQ(info.boardSerial, "PF0XK3ZM");
    EXPECT_EQ(info.diskSerial, "WD-WCC4N7KX2P1A");
    EXPECT_EQ(info.macAddress, "3C:7C:3F:1A:2B:C4");
}

TEST(MachineInfo, MissingOrUnhelpfulFilesGiveEmptyValues) {
    test::TTempDir root;
    const auto none = ReadMachineInfo(root / "does-not-exist");
    EXPECT_EQ(none.processorId + none.boardSerial + none.diskSerial + none.macAddress, "");

    // An x86 cpuinfo has no Serial line ("serial" in other keys must not count),
    // a disk without serial or VPD page, an interface without an address file.
    test::WriteFile(root / "proc/cpuinfo", "processor\t: 0\nvendor_id\t: GenuineIntel\n"
                                           "serial number\t: 42\n");
    std::filesystem::create_directories(root / "sys/class/dmi/id");
    std::filesystem::create_directories(root / "sys/block/sda/device");
    test::WriteFile(root / "sys/class/net/eth0/operstate", "up\n");
    const auto info = ReadMachineInfo(root.path());
    EXPECT_EQ(info.processorId, "");
    EXPECT_EQ(info.boardSerial, "");
    EXPECT_EQ(info.diskSerial, "");
    EXPECT_EQ(info.macAddress, "");
}

struct TDisk {
    std::string name, serial, vpdPage80; // empty: file absent
};
struct TDiskCase {
    const char* what;
    std::vector<TDisk> disks;
    std::string expected;
};

const TDiskCase kDiskCases[] = {
    {"virtual devices skipped",
     {{"dm-0", "DM", ""},
      {"loop0", "LOOP", ""},
      {"md0", "MD", ""},
      {"ram0", "RAM", ""},
      {"sdb", "DISK-B\n", ""},
      {"sr0", "CDROM", ""},
      {"zram0", "ZRAM", ""}},
     "DISK-B"},
    {"name order, not creation order",
     {{"sdb", "SECOND", ""}, {"nvme0n1", "S4EWNX0R123456", ""}, {"sda", "FIRST", ""}},
     "S4EWNX0R123456"},
    {"disk without serial passed over",
     {{"sda", "", ""}, {"sdb", "  \n", ""}, {"sdc", "THIRD", ""}},
     "THIRD"},
    {"VPD page when serial absent",
     {{"sda", "", VpdPage80(std::string("  Z1D2K3ML\0\0", 12))}},
     "Z1D2K3ML"},
    {"serial file preferred to VPD page",
     {{"sda", "FROM-SERIAL", VpdPage80("FROM-VPD")}},
     "FROM-SERIAL"},
    {"VPD page with only its header",
     {{"sda", "", std::string("\x00\x80\x00\x00", 4)}, {"sdb", "NEXT", ""}},
     "NEXT"},
    {"VPD page with control bytes inside",
     {{"sda", "",
       VpdPage80("AB\x01\x7f"
                 "CD\xff")}},
     "ABCD"},
};

TEST(MachineInfo, VirtioDiskSerialBesideTheDevice) {
    test::TTempDir root;
    std::filesystem::create_directories(root / "sys/block/vda/device");
    test::WriteFile(root / "sys/block/vda/serial", "VIRT-0042\n");
    EXPECT_EQ(ReadMachineInfo(root.path()).diskSerial, "VIRT-0042");
}

TEST(MachineInfo, DiskSerialOfTheFirstRealDiskThatHasOne) {
    for (const auto& c : kDiskCases) {
        SCOPED_TRACE(c.what);
        test::TTempDir root;
        for (const auto& d : c.disks) {
            const auto device = root / ("sys/block/" + d.name + "/device");
            std::filesystem::create_directories(device);
            if (!d.serial.empty())
                test::WriteFile(device / "serial", d.serial);
            if (!d.vpdPage80.empty())
                test::WriteFile(device / "vpd_pg80", d.vpdPage80);
        }
        EXPECT_EQ(ReadMachineInfo(root.path()).diskSerial, c.expected);
    }
}

struct TInterface {
    std::string name, address, operstate; // empty: file absent
};
struct TNetCase {
    const char* what;
    std::vector<TInterface> interfaces;
    std::string expected;
};

const TNetCase kNetCases[] = {
    {"loopback skipped",
     {{"lo", "00:00:00:00:00:01", "up"}, {"wlan0", "a4:5e:60:c1:02:9f", "up"}},
     "A4:5E:60:C1:02:9F"},
    {"down interface skipped",
     {{"eth0", "00:1a:2b:3c:4d:5e", "down"}, {"eth1", "00:1a:2b:3c:4d:5f", "up"}},
     "00:1A:2B:3C:4D:5F"},
    {"name order",
     {{"wlp2s0", "a4:5e:60:c1:02:9f", "up"}, {"enp3s0", "3c:7c:3f:1a:2b:c4", "up"}},
     "3C:7C:3F:1A:2B:C4"},
    {"zero address skipped",
     {{"dummy0", "00:00:00:00:00:00", "up"}, {"eth0", "00:1A:2B:3C:4D:5E", "up"}},
     "00:1A:2B:3C:4D:5E"},
    {"not a six-octet address",
     {{"ib0", "80:00:02:08:fe:80:00:00:00:00:00:00:00:02:c9:03:00:0a:5b:31", "up"},
      {"tun0", "", "up"}},
     ""},
    {"no state file is not up", {{"eth0", "00:1a:2b:3c:4d:5e", ""}}, ""},
};

TEST(MachineInfo, MacOfTheFirstAddressedInterface) {
    for (const auto& c : kNetCases) {
        SCOPED_TRACE(c.what);
        test::TTempDir root;
        for (const auto& i : c.interfaces) {
            const auto dir = root / ("sys/class/net/" + i.name);
            std::filesystem::create_directories(dir);
            if (!i.address.empty())
                test::WriteFile(dir / "address", i.address + "\n");
            if (!i.operstate.empty())
                test::WriteFile(dir / "operstate", i.operstate + "\n");
        }
        EXPECT_EQ(ReadMachineInfo(root.path()).macAddress, c.expected);
    }
}

TEST(MachineInfo, ReadsThisMachineWithoutThrowing) {
    platform::TMachineInfo info;
    ASSERT_NO_THROW(info = ReadMachineInfo());
    if (!info.macAddress.empty()) {
        EXPECT_TRUE(std::regex_match(info.macAddress, std::regex("([0-9A-F]{2}:){5}[0-9A-F]{2}")))
            << info.macAddress;
    }
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_TRUE(std::regex_match(info.processorId, std::regex("[0-9A-F]{16}"))) << info.processorId;
#endif
}

} // namespace
} // namespace kv
