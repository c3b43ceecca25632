// kvbd-cli commands, run in-process.

#include "cli/kv_cli.h"
#include "test_util.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

namespace fs = std::filesystem;

namespace kv {
namespace {

struct Result {
    int code;
    std::string out, err;
};

Result Cli(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int code = cli::RunCli(args, out, err);
    return {code, out.str(), err.str()};
}

// One case per command: the tables of the amounts themselves are the
// library's tests; here the arguments reach them, a negative one included.
TEST(Cli, AmountCommands) {
    struct Case {
        std::vector<std::string> args;
        const char* out;
    } cases[] = {
        {{"rmb", "-3"}, "负叁元整\n"},
        {{"rmb2", "12.50"}, "壹拾贰元伍角\n"},
        {{"roundto", "2.5", "-2"}, "2.50\n"},
    };
    for (const auto& c : cases) {
        const auto r = Cli(c.args);
        EXPECT_EQ(r.code, 0) << c.args[0] << " " << c.args[1] << r.err;
        EXPECT_EQ(r.out, c.out) << c.args[0] << " " << c.args[1];
    }
}

TEST(Cli, ErrorsGoToStderrWithExitCode1) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"rmb", "abc"}, {"rmb2", "1x"}, {"roundto", "1", "x"}, {"rmb"}, {}, {"nonsense"},
             {"archive", "list", "/nonexistent.zip"}, {"decrypt", "/nonexistent.xml"}}) {
        const auto r = Cli(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.out.empty());
        EXPECT_FALSE(r.err.empty());
    }
}

TEST(Cli, VersionAndEdition) {
    auto r = Cli({"--version"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("3.5.0.1"), std::string::npos);

    // The built program folder holds the bid edition.
    r = Cli({"--home", KVBD_TEST_PROGRAM_DIR, "edition"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("side: 投标"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("title: 水利工程电子投标文件编制系统-"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("company: kvbd 开发组"), std::string::npos) << r.out;

    test::TTempDir home;
    fs::copy_file(fs::path(KVBD_TEST_EDITIONS_DIR) / "tender/setinfo", home / "setinfo");
    r = Cli({"--home", home.path().string(), "edition"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("side: 招标"), std::string::npos) << r.out;
}

TEST(Cli, ArchivePackListUnpackWithPassword) {
    test::TTempDir dir;
    test::WriteFile(dir / "src/a.txt", "alpha");
    test::WriteFile(dir / "src/工程/b.txt", "beta");
    const std::string file = (dir / "x.QX").string();
    auto r = Cli({"archive", "pack", (dir / "src").string(), file, "--password", "pw"});
    ASSERT_EQ(r.code, 0) << r.err;
    r = Cli({"archive", "list", file});
    EXPECT_EQ(r.out, "a.txt\n工程/b.txt\n");
    r = Cli({"archive", "unpack", file, (dir / "out").string()});
    EXPECT_EQ(r.code, 1); // no password given
    r = Cli({"archive", "unpack", file, (dir / "out").string(), "--password", "pw"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(test::ReadFile(dir / "out/工程/b.txt"), "beta");
}

TEST(Cli, EncryptDecryptThroughThePlugin) {
    test::TTempDir dir;
    const auto file = dir / "p.xml";
    test::WriteFile(file, "<a/>");
    auto r = Cli({"--home", KVBD_TEST_PROGRAM_DIR, "encrypt", file.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(test::ReadFile(file), "<a/>");
    r = Cli({"--home", KVBD_TEST_PROGRAM_DIR, "decrypt", file.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(test::ReadFile(file), "<a/>");
    // A folder without the plugin cannot decrypt.
    r = Cli({"--home", dir.path().string(), "decrypt", file.string()});
    EXPECT_EQ(r.code, 1);
}

TEST(Cli, ContainerBuildAndDump) {
    test::TTempDir dir;
    const std::string json =
        R"({"JBXX":[{"UID":"{00112233-4455-6677-8899-AABBCCDDEEFF}","FlagLock":6,"项目名称":"工程名称","内容":"某水库除险加固工程"}],)"
        R"("JZGC":[{"项目编码":"500101001001","类别":"8","数量":1200.5,"FeeLines":[{"费用名称":"管理费"}],"NormContents":[]}]})";
    test::WriteFile(dir / "in.json", json);
    const std::string dat = (dir / "a.dat").string();
    auto r = Cli({"container", "build", dat, "--from-json", (dir / "in.json").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    r = Cli({"container", "dump", dat, "--table", "JZBF"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\"JZGC\""), std::string::npos);
    EXPECT_NE(r.out.find("\"数量\": 1200.5"), std::string::npos);
    EXPECT_NE(r.out.find("\"费用名称\": \"管理费\""), std::string::npos);
    EXPECT_EQ(r.out.find("\"JBXX\""), std::string::npos);

    // Without --table every table; that a dump rebuilds into the same
    // container is the store's round-trip test.
    r = Cli({"container", "dump", dat});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\"JBXX\""), std::string::npos);
    EXPECT_NE(r.out.find("\"内容\": \"某水库除险加固工程\""), std::string::npos);
    EXPECT_NE(r.out.find("\"JZGC\""), std::string::npos);

    EXPECT_EQ(Cli({"container", "dump", (dir / "missing.dat").string()}).code, 1);
    EXPECT_FALSE(fs::exists(dir / "missing.dat"));
    EXPECT_EQ(Cli({"container", "dump", dat, "--table", "NOPE"}).code, 1);
    test::WriteFile(dir / "bad.json", R"({"JZGC":[{"数量":"many"}]})");
    r = Cli({"container", "build", (dir / "c.dat").string(), "--from-json", (dir / "bad.json").string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("JZGC[0]"), std::string::npos) << r.err;
}

TEST(Cli, XmlReformat) {
    test::TTempDir dir;
    test::WriteFile(dir / "in.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a><b n=\"工程\"/></a>");
    const std::string out = (dir / "out.xml").string();
    auto r = Cli({"xml", "reformat", (dir / "in.xml").string(), out, "--encoding", "GB2312"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(test::ReadFile(out), "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<a>\r\n  <b n=\"\xB9\xA4\xB3\xCC\"/>\r\n</a>\r\n");
    r = Cli({"xml", "reformat", out, out, "--encoding", "UTF-8", "--layout", "compact"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(test::ReadFile(out), "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a><b n=\"工程\"/></a>\n");
    test::WriteFile(dir / "bad.xml", "<a><b></a>");
    r = Cli({"xml", "reformat", (dir / "bad.xml").string(), out});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Incorrect close tag in element b"), std::string::npos) << r.err;
    EXPECT_EQ(Cli({"xml", "reformat", (dir / "in.xml").string(), out, "--layout", "fancy"}).code, 1);
}

TEST(Cli, ProjectNewPackInfoVerifyUnpack) {
    test::TTempDir dir;
    const std::string work = (dir / "w").string(), qx = (dir / "p.QX").string();
    auto r = Cli({"--home", KVBD_TEST_PROGRAM_DIR, "project", "new", work, "--name", "测试工程", "--owner", "某局",
                  "--password", "pw", "--lock-password", "lk"});
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(Cli({"--home", KVBD_TEST_PROGRAM_DIR, "project", "pack", work, qx}).code, 0);
    r = Cli({"project", "info", qx, "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\"name\": \"测试工程\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"type\": \"sl\""), std::string::npos);
    EXPECT_EQ(r.out.find("pw"), std::string::npos); // no password, not even hashed, is shown
    EXPECT_EQ(Cli({"project", "verify", qx, "--password", "pw"}).code, 0);
    r = Cli({"project", "verify", qx, "--password", "nope"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("请输入正确的密码！"), std::string::npos);
    ASSERT_EQ(Cli({"project", "unpack", qx, (dir / "u").string()}).code, 0);
    EXPECT_TRUE(test::ReadFile(dir / "u/ATemp.arr") == test::ReadFile(dir / "w/ATemp.arr"));
    r = Cli({"project", "new", (dir / "x").string(), "--name", "a/b", "--owner", "o", "--password", "p",
             "--lock-password", "l"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("工程名称不能包含如下特殊字符"), std::string::npos);
}

TEST(Cli, TenderFileMakeAndInfo) {
    test::TTempDir dir;
    test::WriteFile(dir / "示例招标工程.QX", "project");
    test::WriteFile(dir / "Configuration.xml",
                    "<Configuration version=\"2\" addversion=\"0\" prjguid=\"{1}\"><Summarys><Summary Token=\"zb\">"
                    "<Items><Item Token=\"ZB_Prj_ProjectName\" Value=\"青龙河水库除险加固工程\"/></Items></Summary>"
                    "</Summarys><Attachments><Attachment Token=\"招标工程量清单QX\" Value=\"示例招标工程.QX\"/>"
                    "</Attachments></Configuration>");
    const std::string file = (dir / "示例.招标文件").string();
    auto r = Cli({"tender-file", "make", "--qx", (dir / "示例招标工程.QX").string(), "--config",
                  (dir / "Configuration.xml").string(), "--out", file});
    ASSERT_EQ(r.code, 0) << r.err;
    r = Cli({"tender-file", "info", file, "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["form"], "packed");
    EXPECT_EQ(j["version"], "2.0");
    EXPECT_EQ(j["projectName"], "青龙河水库除险加固工程");
    EXPECT_EQ(j["projectFile"], "示例招标工程.QX");
    EXPECT_EQ(j["tenderee"], "");

    // The older EDF form, read through the EDF library of the program folder.
    const std::string edf = (dir / "示例.补充文件").string();
    r = Cli({"--home", KVBD_TEST_PROGRAM_DIR, "tender-file", "make", "--qx", (dir / "示例招标工程.QX").string(),
             "--config", (dir / "Configuration.xml").string(), "--out", edf, "--edf"});
    ASSERT_EQ(r.code, 0) << r.err;
    r = Cli({"--home", KVBD_TEST_PROGRAM_DIR, "tender-file", "info", edf, "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto e = nlohmann::json::parse(r.out);
    EXPECT_EQ(e["form"], "edf");
    EXPECT_EQ(e["version"], "2");
    EXPECT_EQ(e["projectId"], "{1}");
    EXPECT_EQ(e["projectName"], "青龙河水库除险加固工程");
    EXPECT_EQ(e["projectFile"], "示例.QX");

    std::string bytes = test::ReadFile(file);
    bytes[bytes.size() / 2] ^= 0x20;
    test::WriteFile(file, bytes);
    r = Cli({"tender-file", "info", file, "--json"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("不是有效的招标文件"), std::string::npos);
}

} // namespace
} // namespace kv
