// The EDF tender-file container: what is written reads back unchanged and
// byte for byte as documented, damaged or hostile files are refused without
// harm, and the Ovra.DataBase.Operate plugin of the program folder serves
// streams and parameters to TBaseZbFile.

#include "packaging/u_BaseZbFile.h"
#include "packaging/u_EdfFile.h"
#include "packaging/u_OvraPacker.h"
#include "platform/DynLib.h"
#include "core/u_FileUtil.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace fs = std::filesystem;

namespace kv {
namespace {

const std::string kSummary =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Summary><!-- 招标摘要 -->"
    "<Item MarkCode=\"Prj_Other\" Content=\"别的\"/>"
    "<Item MarkCode=\"Prj_ProjectName\" Content=\"青龙河水库除险加固工程 &amp; 配套\"/>"
    "<Item MarkCode=\"Prj_TendereeNo\" Content=\"QLSK-2026-017\"/>"
    "<Item MarkCode=\"Prj_BuildCompany\" Content=\"青龙县水利局\"/>"
    "<Item MarkCode=\"Prj_ProjectName\" Content=\"后来的同名项\"/></Summary>";

const std::string kProject = std::string("QX") + '\0' + "\x01\xFF project bytes";

TEdfContent Sample(const std::string& version = "3") {
    return {{{"DocumentIdentifier", "{8E41A3C2-5D07-4B9A-A6F1-3C92E7D05B14}"},
             {"DocumentVersion", version},
             {"DocumentAdditionalVersion", "1"}},
            {{"summary", kSummary}, {"BUSINESS_QX", kProject}}};
}

std::string LE(std::uint64_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// Magic, version and `body`, closed by the right CRC.
std::string Sealed(const std::string& body, char version = 1) {
    std::string bytes = std::string("KVEDF") + version + body;
    return bytes + LE(Crc32(bytes, bytes.size()), 4);
}

TEST(EdfFile, WhatIsWrittenReadsBackUnchanged) {
    std::string big(3 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 131 % 251);
    const TEdfContent cases[] = {
        {},
        Sample(),
        {{{"空值", ""}}, {{"empty", ""}, {"大流", big}, {std::string(kEdfMaxName, 'n'), "x"}}},
    };
    test::TTempDir dir;
    for (const TEdfContent& written : cases) {
        const fs::path file = dir / "t.招标文件";
        WriteEdfFile(file, written);
        TEdfContent read{{{"stale", "x"}}, {}};
        std::string error;
        ASSERT_TRUE(ReadEdfFile(file, read, &error)) << error;
        EXPECT_EQ(read.params, written.params);
        EXPECT_EQ(read.streams, written.streams);
    }
}

TEST(EdfFile, LayoutIsTheDocumentedOne) {
    test::TTempDir dir;
    WriteEdfFile(dir / "t", {{{"a", "bc"}}, {{"s", std::string("x\0y", 3)}}});
    const std::string expected = Sealed(LE(1, 4) + LE(1, 4) + "a" + LE(2, 4) + "bc" +
                                        LE(1, 4) + LE(1, 4) + "s" + LE(3, 8) + std::string("x\0y", 3));
    EXPECT_EQ(test::ReadFile(dir / "t"), expected);
}

TEST(EdfFile, InvalidNamesAreNotWritten) {
    const TEdfContent cases[] = {
        {{{"", "v"}}, {}},
        {{}, {{"s", "1"}, {"s", "2"}}},
        {{{std::string("a\0b", 3), "v"}}, {}},
        {{}, {{std::string(kEdfMaxName + 1, 'n'), ""}}},
    };
    test::TTempDir dir;
    for (const TEdfContent& content : cases) {
        EXPECT_THROW(WriteEdfFile(dir / "t", content), std::invalid_argument);
        EXPECT_FALSE(fs::exists(dir / "t"));
    }
}

TEST(EdfFile, EveryTruncationAndChangedByteIsRefused) {
    test::TTempDir dir;
    const fs::path file = dir / "t";
    WriteEdfFile(file, Sample());
    const std::string bytes = test::ReadFile(file);
    const auto refused = [&](const std::string& damaged, const std::string& what) {
        test::WriteFile(file, damaged);
        TEdfContent content;
        std::string error;
        EXPECT_FALSE(ReadEdfFile(file, content, &error)) << what;
        EXPECT_FALSE(error.empty()) << what;
        EXPECT_TRUE(content.params.empty() && content.streams.empty()) << what;
    };
    for (std::size_t length = 0; length < bytes.size(); ++length)
        refused(bytes.substr(0, length), "cut to " + std::to_string(length));
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::string changed = bytes;
        changed[at] = static_cast<char>(changed[at] ^ 0x10);
        refused(changed, "byte " + std::to_string(at));
    }
    refused(bytes + '\0', "appended byte");
    TEdfContent content;
    EXPECT_FALSE(ReadEdfFile(dir / "missing", content, nullptr));
}

// Files with a correct checksum whose counts and lengths lie.
TEST(EdfFile, HostileCountsAndLengthsAreRefused) {
    const std::string none = LE(0, 4);
    const std::string manyEmpty = LE(70000, 4) + std::string(70000 * 8, '\0');
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"huge parameter count", Sealed(LE(0xFFFFFFFF, 4) + none)},
        {"huge stream count", Sealed(none + LE(0xFFFFFFFF, 4))},
        {"too many parameters", Sealed(manyEmpty + none)},
        {"huge name length", Sealed(LE(1, 4) + LE(0xFFFFFFFF, 4) + "a" + LE(0, 4) + none)},
        {"huge parameter length", Sealed(LE(1, 4) + LE(1, 4) + "a" + LE(0xFFFFFFFF, 4) + none)},
        {"huge stream length", Sealed(none + LE(1, 4) + LE(1, 4) + "s" + LE(~0ull, 8))},
        {"stream length past the end", Sealed(none + LE(1, 4) + LE(1, 4) + "s" + LE(5, 8) + "abcd")},
        {"empty name", Sealed(LE(1, 4) + LE(0, 4) + LE(0, 4) + none)},
        {"duplicate stream", Sealed(none + LE(2, 4) + LE(1, 4) + "s" + LE(0, 8) + LE(1, 4) + "s" + LE(0, 8))},
        {"bytes after the last stream", Sealed(none + none + "x")},
        {"other version", Sealed(none + none, 2)},
        {"other magic", "KVEDX\x01" + none + none + LE(0, 4)},
    };
    test::TTempDir dir;
    for (const auto& c : cases) {
        test::WriteFile(dir / "t", c.bytes);
        TEdfContent content;
        std::string error;
        EXPECT_FALSE(ReadEdfFile(dir / "t", content, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // The same frame with honest numbers is accepted.
    test::WriteFile(dir / "t", Sealed(none + LE(1, 4) + LE(1, 4) + "s" + LE(4, 8) + "abcd"));
    TEdfContent content;
    ASSERT_TRUE(ReadEdfFile(dir / "t", content));
    EXPECT_EQ(content.streams, (std::vector<std::pair<std::string, std::string>>{{"s", "abcd"}}));
}

TEST(EdfReader, PluginServesStreamsAndParameters) {
    test::TTempDir dir;
    const fs::path tender = dir / "示例招标.招标文件";
    const fs::path other = dir / "补充.补充文件";
    WriteEdfFile(tender, Sample("3"));
    WriteEdfFile(other, Sample("4"));

    TBaseZbFile reader(KVBD_TEST_PROGRAM_DIR), second(KVBD_TEST_PROGRAM_DIR);
    ASSERT_TRUE(reader.Loaded());
    ASSERT_TRUE(reader.Open(tender));
    ASSERT_TRUE(second.Open(other));
    fs::remove(tender); // read whole on opening

    const fs::path summaryFile = dir / "投标文件" / "项目信息.xml";
    const fs::path projectFile = dir / "投标文件" / "示例招标.QX";
    fs::create_directories(summaryFile.parent_path());
    EXPECT_EQ(reader.ExtractStream(kEdfSummaryStream, summaryFile), PathText(summaryFile));
    EXPECT_EQ(reader.ExtractStream(kEdfProjectStream, projectFile), PathText(projectFile));
    EXPECT_EQ(test::ReadFile(summaryFile), kSummary);
    EXPECT_EQ(test::ReadFile(projectFile), kProject);

    EXPECT_EQ(reader.Param(kEdfDocumentIdentifier), "{8E41A3C2-5D07-4B9A-A6F1-3C92E7D05B14}");
    EXPECT_EQ(reader.Param(kEdfDocumentVersion), "3");
    EXPECT_EQ(second.Param(kEdfDocumentVersion), "4");
    EXPECT_EQ(reader.Param(kEdfDocumentAdditionalVersion), "1");
    EXPECT_EQ(reader.Param("NoSuchParameter"), "");

    EXPECT_EQ(reader.ExtractStream("NoSuchStream", dir / "x"), kEdfReadFailed);
    EXPECT_FALSE(fs::exists(dir / "x"));
    EXPECT_EQ(reader.ExtractStream(kEdfSummaryStream, dir / "no folder" / "x"), kEdfReadFailed);

    const TEdfSummary summary = ReadEdfSummary(summaryFile);
    EXPECT_EQ(summary.projectName, "青龙河水库除险加固工程 & 配套");
    EXPECT_EQ(summary.projectCode, "QLSK-2026-017");
    EXPECT_EQ(summary.tenderee, "青龙县水利局");
    const TEdfSummary none = ReadEdfSummary(dir / "missing.xml");
    EXPECT_EQ(none.projectName + none.projectCode + none.tenderee, "");

    reader.Close();
    EXPECT_EQ(reader.Param(kEdfDocumentVersion), "");
    EXPECT_EQ(reader.ExtractStream(kEdfSummaryStream, dir / "y"), kEdfReadFailed);
    EXPECT_EQ(second.Param(kEdfDocumentVersion), "4");

    test::WriteFile(dir / "packed.招标文件", std::string(kPackedMarker) + "not an EDF container");
    EXPECT_FALSE(reader.Open(dir / "packed.招标文件"));
    EXPECT_FALSE(reader.Open(dir / "missing.招标文件"));
}

TEST(EdfReader, WithoutThePluginEveryCallDoesNothing) {
    test::TTempDir empty, foreign;
    test::WriteFile(foreign / platform::LibraryFileName(kEdfLibraryName), "not a shared library");
    test::TTempDir dir;
    WriteEdfFile(dir / "t.招标文件", Sample());
    for (const fs::path& folder : {empty.path(), foreign.path()}) {
        TBaseZbFile reader(folder);
        EXPECT_FALSE(reader.Loaded()) << folder;
        EXPECT_FALSE(reader.Open(dir / "t.招标文件"));
        EXPECT_EQ(reader.ExtractStream(kEdfSummaryStream, dir / "s.xml"), kEdfReadFailed);
        EXPECT_EQ(reader.Param(kEdfDocumentVersion), "");
        EXPECT_FALSE(fs::exists(dir / "s.xml"));
    }
}

} // namespace
} // namespace kv
