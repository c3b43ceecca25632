// GBK codec and INI files.

#include "core/u_Codec.h"
#include "core/u_IniFile.h"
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

// Code page 936 as Windows reads it. Bytes that are no character are kept as
// U+EF00 + byte and written back as that byte, and only that byte: the
// characters after it stay in step.
TEST(Codec, Cp936DecodesEveryPairAndKeepsBytesItCannotDecode) {
    struct Case {
        const char* label;
        std::string gbk;
        std::string utf8;
    } cases[] = {
        {"user-defined area AAA1-AFFE", "\xAA\xA1", "\xEE\x80\x80"},               // U+E000
        {"user-defined area F8A1-FEFE", "\xF8\xA1", "\xEE\x88\xB4"},               // U+E234
        {"user-defined area A140-A7A0", "\xA1\x40\xA7\xA0", "\xEE\x93\x86\xEE\x9D\xA5"}, // U+E4C6 U+E765
        {"name with a rare character", "\xD5\xC5\xAA\xA1\xC3\xF7", "张\xEE\x80\x80明"},
        {"euro sign", "\x80" "5", "€5"},
        {"unassigned pair beside the euro sign", "\xA2\xE3", "\xEE\x9D\xAC"}, // U+E76C, not €
        {"lead byte at the end", "\xD5\xD0\xB1", "招\xEE\xBE\xB1"},               // U+EFB1
        {"lead byte before a byte that cannot trail", "\x81\x7F\xD6\xD0\xCE\xC4", "\xEE\xBE\x81\x7F中文"},
        {"0xFF", "\xFF\xD6\xD0", "\xEE\xBF\xBF中"},
        {"lead byte before a quote", "\xD5\"\xB9\xA4", "\xEE\xBF\x95\"工"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GbkToUtf8(c.gbk), c.utf8) << c.label;
        EXPECT_EQ(Utf8ToGbk(c.utf8), c.gbk) << c.label;
        EXPECT_EQ(IsValidGbk(c.gbk), c.utf8.find("\xEE\xBE") == std::string::npos &&
                                         c.utf8.find("\xEE\xBF") == std::string::npos)
            << c.label;
    }
    // Every pair of the double-byte range, one after another, and every
    // byte on its own: read and written back byte for byte.
    std::string pairs, singles;
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail)
            if (trail != 0x7F)
                pairs += {static_cast<char>(lead), static_cast<char>(trail)};
    for (int b = 0; b <= 0xFF; ++b)
        singles += {static_cast<char>(b), ' '};
    EXPECT_TRUE(IsValidGbk(pairs));
    EXPECT_TRUE(Utf8ToGbk(GbkToUtf8(pairs)) == pairs);
    EXPECT_TRUE(Utf8ToGbk(GbkToUtf8(singles)) == singles);
    EXPECT_EQ(GbkToUtf8(pairs).find("\xEF\xBF\xBD"), std::string::npos);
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
