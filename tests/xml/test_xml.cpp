// The XML document module.

#include "core/u_Codec.h"
#include "test_util.h"
#include "xml/u_SimpleXml.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

const std::string kBom = "\xEF\xBB\xBF";

std::string Load(TSimpleXml& doc, const std::string& bytes) {
    try {
        doc.LoadFromString(bytes);
        return {};
    } catch (const EXmlError& e) {
        return e.what();
    }
}

TEST(Xml, NewDocumentIsDeclarationAndEmptyRoot) {
    TSimpleXml doc;
    EXPECT_EQ(doc.SaveToString(), kBom + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<root/>\r\n");
    TSimpleXml named("Project");
    EXPECT_EQ(named.Root()->Name(), "Project");
    named.Root()->NodeNew("A")->WriteAttribute("x", "1");
    named.Clear();
    EXPECT_EQ(named.Root()->NodeCount(), 0);
    EXPECT_EQ(named.Root()->Name(), "root");
}

TEST(Xml, Utf8MarkIsSkippedAndRemembered) {
    TSimpleXml doc;
    const std::string file = kBom + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a n=\"招标\"/>\r\n";
    ASSERT_EQ(Load(doc, file), "");
    EXPECT_EQ(doc.ExternalEncoding, TXmlEncoding::Utf8);
    EXPECT_EQ(doc.Root()->Name(), "a");
    EXPECT_EQ(doc.Root()->ReadAttribute("n"), "招标");
    EXPECT_EQ(doc.SaveToString(), file);
}

// The same content as a GB2312 file (GBK bytes, no mark) and as UTF-8.
const std::string kBody = "<Project Name=\"某水库工程\">\r\n"
                          "  <ConstrucTable>\r\n"
                          "    <Item Code=\"500101001001\" Name=\"土方开挖 &amp; 回填\" Qty=\"1200.5\"/>\r\n"
                          "  </ConstrucTable>\r\n"
                          "  <Note>说明文字</Note>\r\n"
                          "</Project>\r\n";

TEST(Xml, GbkAndUtf8DocumentsHoldTheSameTextAndWriteBackExactly) {
    const std::string gbkFile = Utf8ToGbk("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n" + kBody);
    const std::string utf8File = kBom + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + kBody;
    const std::string utf8NoMark = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" + kBody;
    TSimpleXml a, b, c;
    ASSERT_EQ(Load(a, gbkFile), "");
    ASSERT_EQ(Load(b, utf8File), "");
    ASSERT_EQ(Load(c, utf8NoMark), "");
    EXPECT_EQ(a.ExternalEncoding, TXmlEncoding::Ansi);
    for (TSimpleXml* d : {&a, &b, &c}) {
        const TXmlNode* item = d->Root()->NodeByName("ConstrucTable")->Nodes(0);
        EXPECT_EQ(d->Root()->ReadAttribute("Name"), "某水库工程");
        EXPECT_EQ(item->ReadAttribute("Name"), "土方开挖 & 回填");
        EXPECT_EQ(d->Root()->NodeByName("Note")->Value(), "说明文字");
    }
    EXPECT_TRUE(a.SaveToString() == gbkFile);
    EXPECT_TRUE(b.SaveToString() == utf8File);
    EXPECT_TRUE(c.SaveToString() == utf8NoMark);
}

// Names with rare characters (the user-defined areas of GBK), the euro sign
// and bytes that are no GBK character at all survive loading and saving.
TEST(Xml, GbkDocumentsKeepEveryByte) {
    const std::string name = "\xD5\xC5\xAA\xA1\xC3\xF7"; // 张, user-defined AAA1, 明
    const std::string file = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n"
                             "<a n=\"" + name + "\" p=\"\x80" "5\" bad=\"\xD5\" odd=\"\x81\xFF\xD6\xD0\">\r\n"
                             "  <b>\xF8\xA1\xA1\x40</b>\r\n"
                             "</a>\r\n";
    TSimpleXml doc;
    ASSERT_EQ(Load(doc, file), "");
    EXPECT_EQ(doc.Root()->ReadAttribute("n"), GbkToUtf8(name));
    EXPECT_EQ(doc.Root()->ReadAttribute("p"), "€5");
    EXPECT_EQ(doc.Root()->ReadAttribute("odd").substr(6), "中"); // in step after two kept bytes
    EXPECT_TRUE(doc.SaveToString() == file);
    // Set again through a node, the text is written as the same bytes.
    doc.Root()->WriteAttribute("copy", doc.Root()->ReadAttribute("n"));
    EXPECT_NE(doc.SaveToString().find("copy=\"" + name + "\""), std::string::npos);
}

TEST(Xml, Utf16IsDecodedFully) {
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<a t=\"工程 é 😀\"/>\r\n";
    std::string le = "\xFF\xFE", be = "\xFE\xFF";
    // Build both byte orders from UTF-8 through UTF-16 code units.
    std::u16string units;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += len;
        if (cp >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(cp);
        }
    }
    for (char16_t u : units) {
        le += static_cast<char>(u & 0xFF);
        le += static_cast<char>(u >> 8);
        be += static_cast<char>(u >> 8);
        be += static_cast<char>(u & 0xFF);
    }
    for (const auto& [bytes, enc] : {std::pair{le, TXmlEncoding::Utf16LE}, std::pair{be, TXmlEncoding::Utf16BE}}) {
        TSimpleXml doc;
        ASSERT_EQ(Load(doc, bytes), "");
        EXPECT_EQ(doc.ExternalEncoding, enc);
        EXPECT_EQ(doc.Root()->ReadAttribute("t"), "工程 é 😀");
        EXPECT_TRUE(doc.SaveToString() == bytes);
    }
}

TEST(Xml, EscapingRoundTrips) {
    TSimpleXml doc;
    doc.Root()->WriteAttribute("v", "a & \"b\" <c> 'd'");
    doc.Root()->NodeNew("t")->SetValue("x<y & z");
    const std::string saved = doc.SaveToString();
    EXPECT_NE(saved.find("v=\"a &amp; &quot;b&quot; &lt;c&gt; &apos;d&apos;\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("<t>x&lt;y &amp; z</t>"), std::string::npos);
    TSimpleXml back;
    ASSERT_EQ(Load(back, saved), "");
    EXPECT_EQ(back.Root()->ReadAttribute("v"), "a & \"b\" <c> 'd'");
    EXPECT_EQ(back.Root()->NodeByName("t")->Value(), "x<y & z");
    EXPECT_EQ(XmlUnescape("&#20013;&#x6587;&#X41;&unknown;&#xZZ;&"), "中文A&unknown;&#xZZ;&");
    // Single-quoted values with double quotes stay well-formed when written.
    ASSERT_EQ(Load(back, "<a v='say \"hi\"'/>"), "");
    EXPECT_EQ(back.Root()->ReadAttribute("v"), "say \"hi\"");
    EXPECT_NE(back.SaveToString().find("v=\"say &quot;hi&quot;\""), std::string::npos);
}

TEST(Xml, CharactersWithoutGbkFormBecomeReferences) {
    TSimpleXml doc;
    doc.SetEncoding("GB2312");
    doc.ExternalEncoding = TXmlEncoding::Ansi;
    doc.Root()->WriteAttribute("e", "工😀");
    const std::string saved = doc.SaveToString();
    EXPECT_NE(saved.find(Utf8ToGbk("e=\"工") + "&#x1F600;\""), std::string::npos);
    TSimpleXml back;
    ASSERT_EQ(Load(back, saved), "");
    EXPECT_EQ(back.Root()->ReadAttribute("e"), "工😀");
}

TEST(Xml, Layouts) {
    TSimpleXml doc("r");
    doc.ExternalEncoding = TXmlEncoding::Ansi;
    doc.SetEncoding("UTF-8");
    TXmlNode* a = doc.Root()->NodeNew("a");
    a->WriteAttribute("k", "1");
    a->NodeNew("b")->SetValue("text");
    doc.Root()->NodeNew("c");
    doc.Root()->NodeAdd(TXmlNodeKind::Comment, {}, " note ");
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    EXPECT_EQ(doc.SaveToString(), decl + "\r\n<r>\r\n  <a k=\"1\">\r\n    <b>text</b>\r\n  </a>\r\n  <c/>\r\n"
                                         "  <!-- note -->\r\n</r>\r\n");
    doc.Layout = TXmlLayout::Compact;
    EXPECT_EQ(doc.SaveToString(), decl + "\n<r><a k=\"1\"><b>text</b></a><c/><!-- note --></r>\n");
    doc.Layout = TXmlLayout::Unix;
    EXPECT_EQ(doc.SaveToString(), decl + "\n<r>\n<a k=\"1\">\n<b>text</b>\n</a>\n<c/>\n<!-- note -->\n</r>\n");
    doc.IndentString = "\t";
    doc.Layout = TXmlLayout::Readable;
    EXPECT_NE(doc.SaveToString().find("\r\n\t<a"), std::string::npos);
}

TEST(Xml, OtherNodeKindsReadAndWriteBack) {
    const std::string file = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                             "<?xml-stylesheet type=\"text/xsl\" href=\"s.xsl\"?>\r\n"
                             "<!DOCTYPE r SYSTEM \"r.dtd\" [\r\n"
                             "  <!ELEMENT r (#PCDATA)>\r\n"
                             "  <!ATTLIST r k CDATA #IMPLIED>\r\n"
                             "  <!ENTITY e \"x\">\r\n"
                             "  <!NOTATION n SYSTEM \"n\">\r\n"
                             "]>\r\n"
                             "<!-- top -->\r\n"
                             "<?proc data?>\r\n"
                             "<r>\r\n"
                             "  <![CDATA[<raw> & ]]>\r\n"
                             "</r>\r\n";
    TSimpleXml doc;
    ASSERT_EQ(Load(doc, file), "");
    EXPECT_EQ(doc.Nodes(1)->Kind(), TXmlNodeKind::StyleSheet);
    EXPECT_EQ(doc.Nodes(2)->Kind(), TXmlNodeKind::DocType);
    EXPECT_EQ(doc.Nodes(2)->NodeCount(), 4);
    EXPECT_EQ(doc.Root()->Nodes(0)->Kind(), TXmlNodeKind::CData);
    EXPECT_EQ(doc.Root()->Nodes(0)->Value(), "<raw> & ");
    EXPECT_EQ(doc.SaveToString(), file);
}

TEST(Xml, MalformedInputGivesTheModuleMessages) {
    const std::pair<std::string, std::string> cases[] = {
        {"<a><b></a>", "Incorrect close tag in element b"},
        {"<a><b>", "Missing close tag in element b"},
        {"<a></a", "Missing \">\" in close tag of element a"},
        {"<", "Missing data after \"<\" in element "},
        {"<a><", "Missing data after \"<\" in element a"},
        {"< a/>", "Missing element name"},
        {"<1a/>", "Illegal character in node name \"1a\""},
        {"<a b*c=\"1\"/>", "Illegal character in node name \"b*c\""},
        {"<a b=1/>", "Illegal attribute in element a"},
        {"<a b=\"1/>", "Missing close tag in element a"},
        {"</a>", "Incorrect close tag in element "},
        {"", "No root element found in xml"},
        {"just text", "No root element found in xml"},
        {"<!-- open", "Missing close tag in element "},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a n=\"\xE4\xB8\"/>", "Invalid UTF-8 byte sequence at offset 0"},
        {std::string("\x00\x00\x00\x3C", 4), "Unsupported string encoding"},
        {"\x4C\x6F\xA7\x94", "Unsupported string encoding"},
        {"\xFF\xFE<", "Invalid UTF-16 byte sequence at offset 2"}, // odd byte count
        {"<?xml version=\"1.0\" encoding=\"NO-SUCH-SET\"?><a/>", "Unsupported string encoding"},
    };
    for (const auto& [bytes, message] : cases) {
        TSimpleXml doc;
        EXPECT_EQ(Load(doc, bytes), message) << bytes;
        // A failed load leaves the document as it was.
        EXPECT_EQ(doc.Root()->Name(), "root");
    }
}

TEST(Xml, DeepNestingNeitherCrashesNorOverflows) {
    const int depth = 100000;
    std::string deep;
    deep.reserve(depth * 8);
    for (int i = 0; i < depth; ++i)
        deep += "<n>";
    std::string closed = deep;
    for (int i = 0; i < depth; ++i)
        closed += "</n>";
    TSimpleXml doc;
    ASSERT_EQ(Load(doc, closed), "");
    doc.Layout = TXmlLayout::Compact;
    doc.ExternalEncoding = TXmlEncoding::Ansi;
    const std::string saved = doc.SaveToString();
    // The innermost element is written "<n/>", and a line break ends the root.
    EXPECT_EQ(saved.size(), closed.size() - 3 + 1);
    EXPECT_EQ(Load(doc, deep), "Missing close tag in element n");
}

TEST(Xml, StrictParsing) {
    const std::pair<std::string, std::string> cases[] = {
        {"<a/><b/>", "More than one root element found in xml"},
        {"<?xml version=\"1.0\"?><?xml version=\"1.0\"?><a/>", "More than one xml declaration found in xml"},
        {"<!-- c --><?xml version=\"1.0\"?><a/>", "Xml declaration must be first element"},
        {"<!DOCTYPE a><!DOCTYPE a><a/>", "More than one doctype declaration found in root"},
        {"<a/><!DOCTYPE a>", "Doctype declaration found after root element"},
        {"<![CDATA[x]]><a/>", "No CDATA allowed in root"},
    };
    for (const auto& [bytes, message] : cases) {
        TSimpleXml lenient;
        EXPECT_EQ(Load(lenient, bytes), "") << bytes;
        TSimpleXml strict;
        strict.StrictParsing = true;
        EXPECT_EQ(Load(strict, bytes), message) << bytes;
    }
}

TEST(Xml, NodesEncodingAndSaving) {
    TSimpleXml doc;
    doc.Nodes(0)->DeleteAttribute("encoding");
    doc.SetEncoding("GB2312");
    EXPECT_EQ(doc.Encoding(), "GB2312");
    // Without a declaration one is put first.
    TSimpleXml bare;
    ASSERT_EQ(Load(bare, "<a><b/><c/></a>"), "");
    bare.SetEncoding("GB2312");
    EXPECT_EQ(bare.Nodes(0)->Kind(), TXmlNodeKind::Declaration);
    TXmlNode* b = bare.Root()->Nodes(0);
    EXPECT_EQ(b->NextSibling()->Name(), "c");
    EXPECT_EQ(b->NextSibling()->NextSibling(), nullptr);
    b->WriteAttribute("x", "1");
    b->WriteAttribute("x", "2");
    EXPECT_EQ(b->AttributeCount(), 1);
    EXPECT_EQ(b->ReadAttribute("x"), "2");
    EXPECT_EQ(b->ReadAttribute("missing"), "");
    EXPECT_THROW(b->SetName("bad name"), EXmlError);
    EXPECT_THROW(bare.Root()->NodeNew("<x"), EXmlError);

    TSimpleXml empty; // a declaration and an empty root
    empty.Nodes(1)->SetName("r");
    EXPECT_EQ(empty.Root()->Name(), "r");
    TSimpleXml rootless;
    ASSERT_EQ(Load(rootless, "<a/>"), "");
    rootless.Nodes(0)->SetName("b"); // still a root
    EXPECT_EQ(rootless.Root(), rootless.Nodes(0));
    EXPECT_EQ(rootless.SaveToString().find("<b"), rootless.SaveToString().find('<')) << rootless.SaveToString();
    test::TTempDir dir;
    TSimpleXml noRoot;
    ASSERT_EQ(Load(noRoot, "<?xml version=\"1.0\"?><a/>"), "");
    noRoot.Root()->SetValue("v");
    noRoot.SaveToFile(dir / "x.xml");
    TSimpleXml again;
    again.LoadFromFile(dir / "x.xml");
    EXPECT_EQ(again.Root()->Value(), "v");
    EXPECT_THROW(again.LoadFromFile(dir / "missing.xml"), EXmlError);
}

} // namespace
} // namespace kv
