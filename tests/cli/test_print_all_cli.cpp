// kvbd-cli print-all: the sample project's one PDF with its outline.

#include "cli/kv_cli.h"
#include "test_util.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

namespace fs = std::filesystem;

namespace kv {
namespace {

TEST(PrintAllCli, SampleProjectGivesOneBookmarkedSearchablePdf) {
    test::TTempDir dir;
    const fs::path home = dir / "program";
    test::CopyProgramFolder(home);
    std::ostringstream out, err;
    const auto cli = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--home", home.string()});
        out.str({});
        err.str({});
        return cli::RunCli(args, out, err);
    };
    ASSERT_EQ(cli({"project", "unpack", (home / "samples/示例招标工程.QX").string(), (dir / "p").string()}), 0)
        << err.str();
    const fs::path pdf = dir / "bid.pdf";
    ASSERT_EQ(cli({"print-all", "--project", (dir / "p").string(), "--out", pdf.string(), "--json"}), 0)
        << out.str() << err.str();
    const auto doc = nlohmann::json::parse(out.str());
    const int pages = doc.at("pages").get<int>();
    const auto& outline = doc.at("outline");
    ASSERT_GE(outline.size(), 2u);
    EXPECT_EQ(outline[0]["title"], "表3-1 封面");
    EXPECT_EQ(outline[0]["page"], 1);
    EXPECT_EQ(outline[1]["title"], "表3-2 投标总价");
    int last = 0;
    for (const auto& b : outline) {
        const int page = b["page"].get<int>();
        EXPECT_GE(page, last) << b.dump(); // in page order
        EXPECT_LE(page, pages) << b.dump();
        last = page;
    }
    // The bid total's page reads as the project's name in Chinese.
    const std::string total = test::PdfPageText(pdf, outline[1]["page"].get<int>());
    EXPECT_NE(total.find("青龙河水库除险加固工程"), std::string::npos) << total;
    EXPECT_EQ(std::system(("qpdf --check '" + pdf.string() + "' > /dev/null 2>&1").c_str()), 0);
}

} // namespace
} // namespace kv
