// KVBDLog.txt: line format, order, encoding, line ends, appending, and the
// input/output error that replaces the error being logged.

#include "library/u_WriteLog.h"
#include "core/u_Codec.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace kv::library {
namespace {

// Splits at CR LF; fails the test on a line end of another kind.
std::vector<std::string> CrLfLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const auto end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "last line is not ended by CR LF";
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    for (const auto& l : lines)
        EXPECT_EQ(l.find_first_of("\r\n"), std::string::npos) << "stray line break in: " << l;
    return lines;
}

TEST(LibraryLog, AppendsGbkLinesWithDateTimeInOrder) {
    test::TTempDir dir;
    const std::string old = Utf8ToGbk("2020-01-01 00:00:00: 旧的一行") + "\r\n";
    test::WriteFile(dir / "KVBDLog.txt", old);

    WriteLog(dir.path(), "ExcuteSQL: 表名无效");
    WriteLog(dir.path(), "ExcuteSQL: second");

    const std::string bytes = test::ReadFile(dir / "KVBDLog.txt");
    ASSERT_EQ(bytes.compare(0, old.size(), old), 0) << "earlier entries must stay";
    const auto lines = CrLfLines(bytes);
    ASSERT_EQ(lines.size(), 3u);

    const std::regex stamp(R"(^(\d{4})-(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01]) ([01]\d|2[0-3]):[0-5]\d:[0-5]\d: )");
    const std::string expected[] = {Utf8ToGbk("ExcuteSQL: 表名无效"), "ExcuteSQL: second"};
    for (int i = 0; i < 2; ++i) {
        const std::string& line = lines[static_cast<std::size_t>(i) + 1];
        std::smatch m;
        ASSERT_TRUE(std::regex_search(line, m, stamp)) << line;
        EXPECT_EQ(line.substr(static_cast<std::size_t>(m.length(0))), expected[i]);
    }
    EXPECT_LE(lines[1].substr(0, 19), lines[2].substr(0, 19)) << "entries out of order";
}

TEST(LibraryLog, CreatesTheFileWhenMissing) {
    test::TTempDir dir;
    WriteLog(dir.path(), "Build: x");
    const auto lines = CrLfLines(test::ReadFile(dir / "KVBDLog.txt"));
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_GE(lines[0].size(), 19u);
    EXPECT_EQ(lines[0].substr(19), ": Build: x");
}

TEST(LibraryLog, UnwritableLogThrowsInOutError) {
    // Tests may run as root, which ignores permissions: make opening fail
    // through the shape of the path instead.
    struct TCase {
        const char* label;
        std::function<fs::path(const test::TTempDir&)> folder;
    };
    const TCase cases[] = {
        {"folder is a regular file",
         [](const test::TTempDir& d) {
             test::WriteFile(d / "plain", "x");
             return d / "plain";
         }},
        {"folder missing", [](const test::TTempDir& d) { return d / "gone"; }},
        {"log name taken by a folder",
         [](const test::TTempDir& d) {
             fs::create_directories(d / "KVBDLog.txt");
             return d.path();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::TTempDir dir;
        const fs::path folder = c.folder(dir);
        try {
            WriteLog(folder, "Union: boom");
            ADD_FAILURE() << "no error";
        } catch (const EInOutError& e) {
            EXPECT_NE(std::string(e.what()).find("KVBDLog.txt"), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace kv::library
