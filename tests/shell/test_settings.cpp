// Settings files, edition settings, title, log and folder helpers.

#include "platform/ProgramPath.h"
#include "core/u_Archive.h"
#include "core/u_FileUtil.h"
#include "core/u_Global.h"
#include "shell/u_start.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <regex>

namespace fs = std::filesystem;

namespace kv {
namespace {

TEST(Settings, DefaultsWhenFilesAreMissing) {
    test::TTempDir dir;
    const auto s = TProgramSettings::Load(dir.path());
    EXPECT_EQ(s.config.TimeOut, 10000);
    EXPECT_FALSE(s.config.ShowReportPDF);
    EXPECT_TRUE(s.config.CanPrintReport);
    EXPECT_TRUE(s.set.NeedGetByWeb);
    EXPECT_FALSE(s.set.FLSZ_ZY);
    EXPECT_EQ(s.security.PackPassword, "hv4739");
    EXPECT_EQ(s.security.SetInfoPassword, "R7cQ2mT8vN3kP6");
}

TEST(Settings, ReadsTheKeysAndTheLeadingBlankKey) {
    test::TTempDir dir;
    test::WriteFile(dir / "Config.ini", "[Other]\nShowReportPDF=1\n[Security]\nPackPassword=other\n");
    test::WriteFile(dir / "Setting.ini", "[Set]\nFLSZ_ZY=1\nMustFix=1\nIsError=2\n");
    auto s = TProgramSettings::Load(dir.path());
    EXPECT_EQ(s.config.TimeOut, 10000); // [Other] without TimeOut
    EXPECT_TRUE(s.config.ShowReportPDF);
    EXPECT_EQ(s.security.PackPassword, "other");
    EXPECT_FALSE(s.set.FLSZ_ZY); // written without the leading blank: another key
    EXPECT_TRUE(s.set.MustFix);
    EXPECT_EQ(s.set.IsError, 2);

    test::WriteFile(dir / "Setting.ini", "[Set]\n FLSZ_ZY=1\n");
    s = TProgramSettings::Load(dir.path());
    EXPECT_TRUE(s.set.FLSZ_ZY);
}

class Edition : public ::testing::Test {
protected:
    void Pack(const std::string& setinfoIni) {
        test::TTempDir src;
        test::WriteFile(src / "setinfo.ini", setinfoIni);
        test::WriteFile(src / "start.jpg", "JPEG");
        PackEditionSettings(src.path(), home / "setinfo", TSecuritySettings{});
    }
    TStartup Load() { return LoadEditionSettings(home.path(), TSecuritySettings{}, "kvbd"); }
    test::TTempDir home;
};

TEST_F(Edition, SideFromMakside) {
    struct Case {
        const char* ini;
        bool tender;
    } cases[] = {{"[setting]\nmakside=1\n", true},
                 {"[setting]\nmakside=2\n", false},
                 {"[setting]\nOther_1=x\n", false},
                 {"[SETTING]\nMAKSIDE=1\n", true}};
    for (const auto& c : cases) {
        Pack(c.ini);
        const auto s = Load();
        EXPECT_EQ(s.setInfo.TenderSide, c.tender) << c.ini;
        EXPECT_EQ(s.splashImage, "JPEG");
        EXPECT_TRUE(s.warning.empty());
    }
}

TEST_F(Edition, TitleFromSetinfoAndVersionIni) {
    Pack("[setting]\nmakside=2\nOther_1=投标工具\nOther_3=公司$第二行$第三行\n");
    auto s = Load();
    EXPECT_EQ(s.title, "投标工具");
    EXPECT_EQ(s.setInfo.CompanyLines(), (std::vector<std::string>{"公司", "第二行", "第三行"}));

    test::WriteFile(home / "Version.ini",
                    "[SoftVersion]\nZBTitle=招标版\nTBTitle=投标版\nAreaName=河南\nAreaNo=\n");
    EXPECT_EQ(Load().title, "投标工具"); // area number empty: title stays

    test::WriteFile(home / "Version.ini",
                    "[SoftVersion]\nZBTitle=招标版\nTBTitle=投标版\nAreaName=河南\nAreaNo=41\n");
    EXPECT_EQ(Load().title, "投标版-河南.41-3.5.0.1"); // default version number
}

TEST_F(Edition, MissingArchiveGivesBidEditionAndBrokenArchiveWarns) {
    auto s = Load();
    EXPECT_FALSE(s.setInfo.TenderSide);
    EXPECT_EQ(s.title, "kvbd");
    EXPECT_TRUE(s.warning.empty());

    test::WriteFile(home / "setinfo", "not an archive");
    s = Load();
    EXPECT_FALSE(s.setInfo.TenderSide);
    EXPECT_FALSE(s.warning.empty());
    EXPECT_TRUE(fs::exists(home / "Log.txt"));
}

TEST_F(Edition, WrongPasswordIsRefused) {
    Pack("[setting]\nmakside=1\n");
    TSecuritySettings other;
    other.SetInfoPassword = "wrong";
    const auto s = LoadEditionSettings(home.path(), other, "kvbd");
    EXPECT_FALSE(s.setInfo.TenderSide);
    EXPECT_FALSE(s.warning.empty());
}

TEST(Folders, HomeOverridesAndFoldersAreCreated) {
    test::TTempDir dir;
    ::setenv("KVBD_SCRATCH", (dir / "scratch").c_str(), 1);
    const auto f = TFolders::Resolve(dir.path());
    ::unsetenv("KVBD_SCRATCH");
    EXPECT_EQ(f.programFolder, dir.path());
    f.EnsureFolders();
    EXPECT_TRUE(fs::is_directory(dir / "我的工程/Temp"));
    EXPECT_TRUE(fs::is_directory(dir / "scratch"));
}

TEST(Folders, PrivateFolderIsNeverSharedOrALink) {
    test::TTempDir dir;
    EXPECT_EQ(platform::PrivateFolder(dir.path(), "mine"), dir / "mine");
    EXPECT_EQ(fs::status(dir / "mine").permissions() & fs::perms::all, fs::perms::owner_all);

    fs::create_directory(dir / "open");
    fs::permissions(dir / "open", fs::perms::all);
    fs::create_directory(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", dir / "link");
    for (const char* name : {"open", "link"}) {
        const auto got = platform::PrivateFolder(dir.path(), name);
        EXPECT_NE(got, dir / name) << name;
        EXPECT_FALSE(got.empty()) << name;
        EXPECT_FALSE(fs::is_symlink(got)) << name;
        EXPECT_EQ(fs::status(got).permissions() & fs::perms::all, fs::perms::owner_all) << name;
    }
}

TEST(Log, LineFormatInGbk) {
    test::TTempDir dir;
    WriteLogTo(dir / "Log.txt", "压缩文件失败");
    WriteLogTo(dir / "Log.txt", "second");
    const std::string text = test::ReadFile(dir / "Log.txt");
    const std::regex line("\\d{8} \\d{2}:\\d{2}:\\d{2}  : \xD1\xB9\xCB\xF5\xCE\xC4\xBC\xFE\xCA\xA7\xB0\xDC\r\n"
                          "\\d{8} \\d{2}:\\d{2}:\\d{2}  : second\r\n");
    EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST(FolderHelpers, ClearFolderKeepsTheFolderAndEmptiesIt) {
    test::TTempDir dir;
    test::WriteFile(dir / "a/b/c.txt", "x");
    test::WriteFile(dir / "a/ro.txt", "x");
    fs::permissions(dir / "a/ro.txt", fs::perms::owner_read);
    EXPECT_TRUE(ClearFolder(dir / "a"));
    EXPECT_TRUE(fs::is_directory(dir / "a"));
    EXPECT_TRUE(fs::is_empty(dir / "a"));
    EXPECT_FALSE(ClearFolder(dir / "missing"));
    // A link in place of the folder is not followed.
    test::WriteFile(dir / "precious/keep.txt", "x");
    fs::create_directory_symlink(dir / "precious", dir / "linked");
    EXPECT_FALSE(ClearFolder(dir / "linked"));
    EXPECT_TRUE(fs::exists(dir / "precious/keep.txt"));

    test::WriteFile(dir / "t/x/y.txt", "x");
    RemoveFolderTree(dir / "t");
    EXPECT_FALSE(fs::exists(dir / "t"));
}

TEST(FileHelpers, SafeFileNameStaysOneName) {
    const std::pair<const char*, const char*> cases[] = {
        {"某水库", "某水库"}, {"a/b", "a_b"}, {"../x", ".._x"}, {"..", "工程"}, {"  ", "工程"}, {"C:\\x", "C__x"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(SafeFileName(in), out) << in;
}

TEST(FileHelpers, AtomicWriteReplacesAndLeavesNoTemporary) {
    test::TTempDir dir;
    WriteFileAtomic(dir / "f.txt", "one");
    WriteFileAtomic(dir / "f.txt", "two");
    EXPECT_EQ(test::ReadFile(dir / "f.txt"), "two");
    int count = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path()))
        ++count;
    EXPECT_EQ(count, 1);
    EXPECT_THROW(WriteFileAtomic(dir / "missing/f.txt", "x"), EFileError);
}

} // namespace
} // namespace kv
