// Settings of the interface library: the profile-file rules for its
// booleans, the KVBD.ini switches, Area, the load-time flag, and the
// program folder that settings and log default to.

#include "library/u_KVBDSettings.h"
#include "library/u_WriteLog.h"
#include "core/u_Codec.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace fs = std::filesystem;

namespace kv::library {
namespace {

using test::THomeGuard;

struct TBoolCase {
    const char* label;
    std::optional<std::string> file; // KVBDDLL.ini content, none: no file
    bool expected;
};

TEST(LibrarySettings, HasBRateFollowsTheProfileRules) {
    const TBoolCase cases[] = {
        {"no file", std::nullopt, false},
        {"decimal one", "[Set]\r\nHasBRate=1\r\n", true},
        {"zero", "[Set]\r\nHasBRate=0\r\n", false},
        {"hex 0x", "[Set]\r\nHasBRate=0x1\r\n", true},
        {"hex 0X", "[Set]\r\nHasBRate=0X10\r\n", true},
        {"hex dollar", "[Set]\r\nHasBRate=$1\r\n", true},
        {"the word true", "[Set]\r\nHasBRate=true\r\n", false},
        {"empty value", "[Set]\r\nHasBRate=\r\n", false},
        {"negative", "[Set]\r\nHasBRate=-1\r\n", true},
        {"case of section and key", "[SET]\r\nhasbrate=2\r\n", true},
        {"other section", "[Other]\r\nHasBRate=1\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::TTempDir dir;
        if (c.file)
            test::WriteFile(dir / "KVBDDLL.ini", *c.file);
        EXPECT_EQ(ReadHasBRate(dir.path()), c.expected);
    }
}

struct TKvbdIniCase {
    const char* label;
    std::optional<std::string> file; // KVBD.ini content (UTF-8 here)
    bool flsz;
    bool controlPrice;
};

// Which file, section and key each switch reads; how a value reads is the
// profile rules above, the same for every switch.
TEST(LibrarySettings, KvbdIniSwitchesAreReadIndependently) {
    const TKvbdIniCase cases[] = {
        {"no KVBD.ini", std::nullopt, false, false},
        {"empty file", "", false, false},
        {"only FLSZ_ZY", "[set]\r\nFLSZ_ZY=1\r\n", true, false},
        {"only control price", "[清单控制价]\r\n是否导出清单控制价文件=1\r\n", false, true},
        {"both, section case differs", "[SET]\r\nFLSZ_ZY=1\r\n[清单控制价]\r\n是否导出清单控制价文件=1\r\n", true, true},
        {"both off", "[set]\r\nFLSZ_ZY=0\r\n[清单控制价]\r\n是否导出清单控制价文件=0\r\n", false, false},
        {"control key in the wrong section", "[set]\r\n是否导出清单控制价文件=1\r\n", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::TTempDir dir;
        if (c.file)
            test::WriteFile(dir / "KVBD.ini", *c.file);
        EXPECT_EQ(ReadFLSZ_ZY(dir.path()), c.flsz);
        EXPECT_EQ(ReadExportControlPrice(dir.path()), c.controlPrice);
    }
}

TEST(LibrarySettings, GbkSettingsFilesAreRead) {
    // Settings files are written by Windows tools in GBK.
    test::TTempDir dir;
    test::WriteFile(dir / "KVBD.ini", Utf8ToGbk("[清单控制价]\r\n是否导出清单控制价文件=1\r\n"));
    test::WriteFile(dir / "Config.ini", Utf8ToGbk("[Other]\r\nArea=湖北省\r\n"));
    EXPECT_TRUE(ReadExportControlPrice(dir.path()));
    EXPECT_EQ(ReadArea(dir.path()), "湖北省");
}

TEST(LibrarySettings, AreaIsEmptyWithoutTheKey) {
    test::TTempDir dir;
    EXPECT_EQ(ReadArea(dir.path()), "");
    test::WriteFile(dir / "Config.ini", "[Set]\r\nArea=elsewhere\r\n[Other]\r\nTimeOut=5\r\n");
    EXPECT_EQ(ReadArea(dir.path()), "");
    test::WriteFile(dir / "Config.ini", "[other]\r\narea=  Hubei  \r\n");
    EXPECT_EQ(ReadArea(dir.path()), "Hubei");
}

TEST(LibrarySettings, HasBRateFlagStaysFixedUntilTheNextLoad) {
    test::TTempDir dir;
    test::WriteFile(dir / "KVBDDLL.ini", "[Set]\r\nHasBRate=1\r\n");
    LoadLibraryFlags(dir.path());
    EXPECT_TRUE(LibraryFlags().HasBRate);

    test::WriteFile(dir / "KVBDDLL.ini", "[Set]\r\nHasBRate=0\r\n");
    EXPECT_TRUE(LibraryFlags().HasBRate); // the file is not read again
    EXPECT_FALSE(ReadHasBRate(dir.path()));

    LoadLibraryFlags(dir.path()); // the library is loaded afresh
    EXPECT_FALSE(LibraryFlags().HasBRate);
}

TEST(LibrarySettings, WithoutAFolderTheProgramFolderIsUsed) {
    test::TTempDir dir;
    test::WriteFile(dir / "KVBDDLL.ini", "[Set]\r\nHasBRate=1\r\n");
    test::WriteFile(dir / "KVBD.ini", "[set]\r\nFLSZ_ZY=1\r\n[清单控制价]\r\n是否导出清单控制价文件=1\r\n");
    test::WriteFile(dir / "Config.ini", "[Other]\r\nArea=A1\r\n");
    THomeGuard home(dir.path());

    EXPECT_EQ(fs::weakly_canonical(LibraryFolder()), fs::weakly_canonical(dir.path()));
    EXPECT_TRUE(ReadHasBRate());
    EXPECT_TRUE(ReadFLSZ_ZY());
    EXPECT_TRUE(ReadExportControlPrice());
    EXPECT_EQ(ReadArea(), "A1");
    LoadLibraryFlags();
    EXPECT_TRUE(LibraryFlags().HasBRate);

    WriteLog("CreateDB: x");
    const std::string log = test::ReadFile(dir / "KVBDLog.txt");
    ASSERT_GE(log.size(), 19u) << log;
    EXPECT_EQ(log.substr(19), ": CreateDB: x\r\n");
}

} // namespace
} // namespace kv::library
