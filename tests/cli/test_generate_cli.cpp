// kvbd-cli generate: a tender file from the sample project, as 生成标书 makes it.

#include "cli/kv_cli.h"
#include "core/u_Archive.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <sstream>

namespace fs = std::filesystem;

namespace kv {
namespace {

class GenerateCli : public ::testing::Test {
protected:
    void SetUp() override {
        test::CopyProgramFolder(home);
        fs::copy_file(fs::path(KVBD_TEST_EDITIONS_DIR) / "tender/setinfo", home / "setinfo",
                      fs::copy_options::overwrite_existing);
    }
    int Cli(std::vector<std::string> args) {
        args.insert(args.begin(), {"--home", home.string()});
        out.str({});
        err.str({});
        return cli::RunCli(args, out, err);
    }
    test::TTempDir dir;
    fs::path home = dir / "program";
    std::ostringstream out, err;
};

TEST_F(GenerateCli, TenderFileFromTheSampleWithItsBills) {
    const fs::path work = dir / "p", qx = dir / "招标.QX";
    ASSERT_EQ(Cli({"project", "unpack", (home / "samples/示例招标工程.QX").string(), work.string()}), 0) << err.str();
    // Without the bills there is no interface data to hand out: no tender file.
    ASSERT_EQ(Cli({"project", "pack", work.string(), qx.string()}), 0) << err.str();
    EXPECT_EQ(Cli({"generate", qx.string(), "--password", "123456"}), 1);
    EXPECT_EQ(out.str().find("生成标书成功！"), std::string::npos) << out.str();
    EXPECT_TRUE(fs::exists(home / "招标文件/青龙河水库除险加固工程.QX"));
    EXPECT_FALSE(fs::exists(home / "招标文件/青龙河水库除险加固工程.zbs"));

    ASSERT_EQ(Cli({"import-xml", "--project", work.string(), "--file", (home / "samples/1-枢纽工程.招标清单").string(),
                   "--sub", "1"}),
              0)
        << out.str() << err.str();
    ASSERT_EQ(Cli({"project", "pack", work.string(), qx.string()}), 0) << err.str();
    EXPECT_EQ(Cli({"generate", qx.string(), "--password", "wrong"}), 1);
    EXPECT_NE(out.str().find("请输入正确的密码！"), std::string::npos) << out.str();

    const fs::path zbs = dir / "out/青龙河.zbs";
    fs::create_directories(zbs.parent_path());
    ASSERT_EQ(Cli({"generate", qx.string(), "--password", "123456", "--out", zbs.string()}), 0)
        << out.str() << err.str();
    EXPECT_NE(out.str().find("生成标书成功！"), std::string::npos) << out.str();
    TArchiveReader reader(zbs);
    std::vector<std::string> names;
    for (const auto& e : reader.Entries())
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"青龙河.QX", "青龙河.pdf", "青龙河水库除险加固工程.xml", "BusConf.xml"}));
    const std::string pdf = reader.ReadEntry("青龙河.pdf", "hv4739");
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
    EXPECT_NE(reader.ReadEntry("BusConf.xml", "hv4739").find("prjname=\"青龙河水库除险加固工程\""), std::string::npos);
}

} // namespace
} // namespace kv
