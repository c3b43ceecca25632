// The RTF reader and writer of the notes and the forms.

#include "core/u_Rtf.h"

#include <gtest/gtest.h>

#include <cctype>

namespace kv {
namespace {

std::string Describe(const TRtfDocument& doc) {
    std::string out;
    for (const TRtfParagraph& p : doc.paragraphs) {
        out += std::string("[") + p.align + "]";
        for (const TRtfRun& r : p.runs) {
            out += "<";
            if (r.format.bold)
                out += "b";
            if (r.format.italic)
                out += "i";
            if (r.format.underline)
                out += "u";
            if (!r.format.font.empty())
                out += " " + r.format.font;
            if (r.format.halfPoints)
                out += " " + std::to_string(r.format.halfPoints);
            if (r.format.rgb) {
                char buf[16];
                std::snprintf(buf, sizeof buf, " #%06x", static_cast<unsigned>(*r.format.rgb));
                out += buf;
            }
            out += ">" + r.text;
        }
    }
    return out;
}

TEST(Rtf, ReadsTextFormatsAndBothKindsOfChineseText) {
    const struct {
        const char* rtf;
        const char* expected;
    } cases[] = {
        // GBK bytes in a Chinese font, the font's name in GBK too.
        {R"({\rtf1\ansi\ansicpg936{\fonttbl{\f0\fnil\fcharset134 \'cb\'ce\'cc\'e5;}}\pard\qc\b\f0\fs28 \'d7\'dc\'cb\'b5\'c3\'f7\b0\par})",
         "[c]<b 宋体 28>总说明"},
        // \u with its stand-in of one byte (\uc1), of two bytes (\uc2), and a
        // character outside the basic plane as two halves.
        {R"({\rtf1\uc1\u31532?{\uc2\u19968\'d2\'bb}\u-10179?\u-8694?x})", "[l]<>第一😊x"},
        // Toggles, colours by table index, a new paragraph resetting alignment.
        {R"({\rtf1{\colortbl ;\red255\green0\blue0;\red0\green0\blue255;}\i a\i0\ul b\ulnone\cf2 c\cf0 d\par\pard\qr e\line f\tab g})",
         "[l]<i>a<u>b< #0000ff>c<>d[r]<>e\nf\tg"},
        // Escaped braces and backslash; a table row becomes a paragraph.
        {R"({\rtf1 x\{y\}\\z\cell w\row v})", "[l]<>x{y}\\z\tw[l]<>v"},
        // Pictures (also the stand-in of a shape picture), generator, info
        // and unknown destinations leave nothing behind.
        {R"({\rtf1{\*\generator Msftedit;}{\info{\title t}}a{\pict\pngblip 89504e47}b{\*\shppict{\pict\wmetafile8 0100}}{\nonshppict{\pict\wmetafile8 0100}}{\*\unknown zz}c})",
         "[l]<>abc"},
        // A font of a western charset: bytes are Latin-1.
        {R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f1\fswiss\fcharset0 Arial;}}\f1 caf\'e9})", "[l]< Arial>café"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Describe(ReadRtf(c.rtf)), c.expected) << c.rtf;
    EXPECT_EQ(ReadRtf(R"({\rtf1 a{\pict 00}{\*\shppict{\pict 00}}{\nonshppict{\pict 00}}})").skippedPictures, 2);
}

TEST(Rtf, WrittenDocumentReadsBackTheSameInAscii) {
    TRtfDocument doc;
    TRtfCharFormat plain, heading, red;
    heading.bold = true, heading.font = "黑体", heading.halfPoints = 32;
    red.italic = true, red.underline = true, red.rgb = 0xC00000, red.font = "Times New Roman", red.halfPoints = 21;
    doc.paragraphs.push_back({'c', {{heading, "招标说明"}}});
    doc.paragraphs.push_back({'l', {{plain, "一、工程概况：{水库}\\枢纽\t€ 😊 ㄅ"}, {red, "注意\n第二行"}}});
    doc.paragraphs.push_back({'r', {}});
    doc.paragraphs.push_back({'j', {{plain, "镕 é"}}});
    const std::string rtf = WriteRtf(doc);
    for (unsigned char c : rtf)
        ASSERT_LT(c, 0x80) << rtf;
    EXPECT_EQ(Describe(ReadRtf(rtf)), Describe(doc));
    // A reader without Unicode takes the GBK bytes after each \u.
    EXPECT_NE(rtf.find(R"(\u25307\'d5\'d0)"), std::string::npos) << rtf; // 招
    EXPECT_NE(rtf.find(R"(\fcharset134 \'ba\'da\'cc\'e5;)"), std::string::npos) << rtf; // 黑体
    // Without its \u the text still reads as GBK.
    std::string gbkOnly;
    for (size_t i = 0; i < rtf.size();) {
        if (rtf.compare(i, 2, "\\u") == 0 && i + 2 < rtf.size() && (rtf[i + 2] == '-' || isdigit(rtf[i + 2]))) {
            i += 2;
            while (i < rtf.size() && (rtf[i] == '-' || isdigit(rtf[i])))
                ++i;
            continue;
        }
        gbkOnly += rtf[i++];
    }
    EXPECT_EQ(ReadRtf(gbkOnly).paragraphs.at(0).runs.at(0).text, "招标说明");
}

TEST(Rtf, KindsOfStoredNotes) {
    const struct {
        const char* text;
        bool rtf, html;
    } cases[] = {
        {"{\\rtf1 a}", true, false},
        {"\xEF\xBB\xBF  \r\n{\\rtf1\\ansi a}", true, false},
        {"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">\n<html><head>",
         false, true},
        {"<p>招标说明</p>", false, true},
        {"<这不是标签> 工程概况", false, false},
        {"工程概况", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsRtf(c.text), c.rtf) << c.text;
        EXPECT_EQ(LooksLikeHtml(c.text), c.html) << c.text;
    }
}

// Forms that print the notes as plain text get the text of every stored kind.
TEST(Rtf, TextOfStoredNotes) {
    const struct {
        const char* stored;
        const char* text;
    } cases[] = {
        {R"({\rtf1{\fonttbl{\f0\fcharset134 \'cb\'ce\'cc\'e5;}}\f0 \'d7\'dc{\b \u35828?\u26126?}\par x})", "总说明\nx"},
        {"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\">\n<html><head><meta name=\"qrichtext\" content=\"1\" />"
         "<style type=\"text/css\">\np, li { white-space: pre-wrap; }\n</style></head><body style=\" font-size:9pt;\">\n"
         "<p style=\" margin-top:0px;\">普通<span style=\" font-weight:700;\">加粗</span> &amp; &lt;1&gt;</p>\n"
         "<p>第二段<br />第二行&#27700;</p></body></html>",
         "普通加粗 & <1>\n第二段\n第二行水"},
        {"工程概况", "工程概况"},
        {"\xb9\xa4\xb3\xcc", "工程"}, // GBK text
    };
    for (const auto& c : cases)
        EXPECT_EQ(NotesText(c.stored), c.text) << c.stored;
}

} // namespace
} // namespace kv
