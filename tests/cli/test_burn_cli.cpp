// kvbd-cli burn: a file to a disc image through libburn's stdio: drive.

#include "cli/kv_cli.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sstream>

namespace fs = std::filesystem;

namespace kv {
namespace {

TEST(BurnCli, WritesTheFileUnderItsChineseNameAndReportsAWriteError) {
    test::TTempDir dir;
    const fs::path file = dir / "青龙河水库除险加固工程.tbs", image = dir / "光盘.iso";
    test::WriteFile(file, std::string(50000, 'b'));
    std::ostringstream out, err;
    ASSERT_EQ(cli::RunCli({"burn", file.string(), "--drive", "stdio:" + image.string(), "--volume", "投标文件"}, out, err),
              0)
        << out.str() << err.str();
    EXPECT_NE(out.str().find("写入光盘名称:投标文件"), std::string::npos) << out.str();
    const std::string listing = test::CommandOutput("xorriso -indev '" + image.string() + "' -find 2>/dev/null");
    EXPECT_NE(listing.find("./青龙河水库除险加固工程.tbs"), std::string::npos) << listing;
    // The burnt bytes are the file's.
    const std::string bytes = test::ReadFile(image);
    EXPECT_NE(bytes.find(std::string(50000, 'b')), std::string::npos);

    out.str({});
    err.str({});
    EXPECT_EQ(cli::RunCli({"burn", file.string(), "--drive", "stdio:/dev/full"}, out, err), 1);
    EXPECT_NE(err.str().find("无法写入文件！"), std::string::npos) << err.str();
    EXPECT_EQ(cli::RunCli({"burn", file.string()}, out, err), 1); // no drive named
}

} // namespace
} // namespace kv
