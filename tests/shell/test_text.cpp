// GBK codec and INI files.

#include "shell/u_Codec.h"
#include "shell/u_IniFile.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <clocale>

namespace kv {
namespace {

const std::string kGbkZhaoBiao = "\xD5\xD0\xB1\xEA"; // 招标 in GBK

TEST(Codec, ConvertsBothWays) {
    EXPECT_EQ(GbkToUtf8(kGbkZhaoBiao), "招标");
    EXPECT_EQ(Utf8ToGbk("招标"), kGbkZhaoBiao);
    EXPECT_EQ(Utf8ToGbk("abc"), "abc");
    // A character that GBK cannot hold becomes one '?', whatever the locale.
    std::setlocale(LC_ALL, "C.UTF-8");
    const std::pair<const char*, const char*> cases[] = {
        {"a\xF0\x9F\x98\x80" "b", "a?b"}, {"©", "?"}, {"ö工", "?\xB9\xA4"}, {"é", "\xA8\xA6"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Utf8ToGbk(in), out) << in;
    std::setlocale(LC_ALL, "C");
}

TEST(Codec, CutNeverSplitsADoubleByteCharacter) {
    const std::string gbk = Utf8ToGbk("A工程B");
    struct Case {
        std::size_t capacity;
        std::string expected;
    } cases[] = {{0, ""}, {1, "A"}, {2, "A"}, {3, "A工"}, {4, "A工"}, {5, "A工程"}, {6, "A工程B"}, {60, "A工程B"}};
    for (const auto& c : cases)
        EXPECT_EQ(GbkToUtf8(CutGbk(gbk, c.capacity)), c.expected) << c.capacity;
}

TEST(Codec, DecodeTextTellsUtf8FromGbk) {
    EXPECT_EQ(DecodeText("\xEF\xBB\xBF招标"), "招标");
    EXPECT_EQ(DecodeText("招标"), "招标");
    EXPECT_EQ(DecodeText(kGbkZhaoBiao), "招标");
    EXPECT_FALSE(IsValidUtf8(kGbkZhaoBiao));
    EXPECT_TRUE(IsValidGbk(kGbkZhaoBiao));
    EXPECT_FALSE(IsValidGbk("\xD5"));
}

TEST(IniFile, FollowsWindowsProfileRules) {
    const auto ini = TIniFile::Parse("; comment\r\n"
                                     "[Other]\r\n"
                                     "TimeOut = 20 \r\n"
                                     "timeout=30\r\n"
                                     "Name=\"quoted\"\r\n"
                                     "Hex=$1F\r\n"
                                     "Hex2=0x10\r\n"
                                     "Word=true\r\n"
                                     "[other]\r\n"
                                     "Late=1\r\n"
                                     "[Set]\r\n"
                                     " FLSZ_ZY=1\r\n");
    EXPECT_EQ(ini.ReadInteger("OTHER", "timeOUT", 0), 20);        // first duplicate wins
    EXPECT_EQ(ini.ReadString("Other", "Name"), "quoted");
    EXPECT_EQ(ini.ReadInteger("Other", "Hex", 0), 31);
    EXPECT_EQ(ini.ReadInteger("Other", "Hex2", 0), 16);
    EXPECT_TRUE(ini.ReadBool("Other", "Word", true));             // not an integer: default
    EXPECT_FALSE(ini.ReadBool("Other", "Word", false));
    EXPECT_EQ(ini.ReadString("Other", "Late", "none"), "none");   // later duplicate section ignored
    EXPECT_TRUE(ini.ReadBool("Set", " FLSZ_ZY", false));
    EXPECT_FALSE(ini.ReadBool("Set", "FLSZ_ZY", false));
}

TEST(IniFile, WritingKeepsCommentsAndOrderAndWritesGbk) {
    test::TTempDir dir;
    const auto file = dir / "a.ini";
    test::WriteFile(file, "; keep me\n[A]\nx=1\n\n[B]\ny=2\n");
    auto ini = TIniFile::Load(file);
    ini.WriteString("a", "X", "工程");
    ini.WriteString("A", "z", "3");
    ini.WriteString("C", "w", "4");
    ini.Save(file);
    EXPECT_EQ(test::ReadFile(file), Utf8ToGbk("; keep me\r\n[A]\r\nx=工程\r\nz=3\r\n\r\n[B]\r\ny=2\r\n\r\n[C]\r\nw=4\r\n"));
    EXPECT_EQ(TIniFile::Load(file).ReadString("A", "x"), "工程");
}

TEST(IniFile, WritesThatWouldChangeTheFileStructureAreRefused) {
    TIniFile ini;
    for (const auto& [section, key, value] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"A", "k", "line1\r\nInjected=1"}, {"A", "k=x", "v"}, {"A", ";k", "v"},
             {"A", "[k", "v"}, {"A", "", "v"}, {"A]", "k", "v"}, {"A\n", "k", "v"}}) {
        EXPECT_THROW(ini.WriteString(section, key, value), std::invalid_argument) << key << value;
    }
    EXPECT_TRUE(ini.Sections().empty());
}

TEST(IniFile, MissingFileGivesDefaults) {
    const auto ini = TIniFile::Load("/nonexistent/kvbd/Config.ini");
    EXPECT_EQ(ini.ReadInteger("Other", "TimeOut", 10000), 10000);
    EXPECT_TRUE(ini.Sections().empty());
}

} // namespace
} // namespace kv
