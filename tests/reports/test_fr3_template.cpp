// Report templates: reading the three sample forms (bands, kinds, texts,
// fonts through ParentFont, defaults, display formats), GBK text under a
// UTF-8 declaration, comma decimals, files that are not templates, and
// writing a template back.

#include "reports/u_Fr3Template.h"
#include "core/u_Codec.h"
#include "test_util.h"
#include "xml/u_SimpleXml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iomanip>
#include <map>
#include <regex>
#include <sstream>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace kv {
namespace {

const fs::path kFixtures = fs::path(KVBD_TEST_DATA_DIR) / "reports";

std::string FontText(const TFr3Font& f) {
    std::ostringstream o;
    o << std::setprecision(17) << f.name << ' ' << f.height << ' ' << f.style << ' ' << f.color;
    return o.str();
}

// Every field of the model, one element a line: two models are the same
// when their dumps are, and a difference shows as a readable diff.
std::string Dump(const TFr3Template& t) {
    std::ostringstream o;
    o << std::setprecision(17) << "report " << t.name << '\n';
    for (const auto& [name, value] : t.variables)
        o << "var " << name << " = " << value << '\n';
    for (const TFr3Page& p : t.pages) {
        o << "page " << p.name << ' ' << p.paperWidth << 'x' << p.paperHeight << " size " << p.paperSize
          << " landscape " << p.landscape << " margins " << p.leftMargin << ' ' << p.rightMargin << ' '
          << p.topMargin << ' ' << p.bottomMargin << " font " << FontText(p.font) << '\n';
        for (const TFr3Band& b : p.bands) {
            o << "  band " << static_cast<int>(b.kind) << ' ' << b.className << ' ' << b.name << " top " << b.top
              << " height " << b.height << " data " << b.dataSet << " rows " << b.rowCount << " cond " << b.condition
              << " child " << b.childName << " flags " << b.stretch << b.startNewPage << b.keepTogether
              << b.printOnFirstPage << b.visible << " font " << FontText(b.font) << '\n';
            for (const TFr3Object& x : b.objects)
                o << "    " << static_cast<int>(x.kind) << ' ' << x.className << ' ' << x.name << " at " << x.left
                  << ' ' << x.top << ' ' << x.width << ' ' << x.height << " text [" << x.text << "] field "
                  << x.dataSet << '.' << x.dataField << " font " << FontText(x.font) << " parent " << x.parentFont
                  << " frame " << x.frame.typ << ' ' << x.frame.width << ' ' << x.frame.color << " fill "
                  << x.fillColor << " align " << static_cast<int>(x.hAlign) << static_cast<int>(x.vAlign)
                  << " wrap " << x.wordWrap << " gaps " << x.gapX << ' ' << x.gapY << ' ' << x.lineSpacing
                  << " stretch " << static_cast<int>(x.stretchMode) << " expr " << x.allowExpressions << " zeros " << x.hideZeros << " format "
                  << static_cast<int>(x.displayKind) << ' ' << x.displayFormat << " visible " << x.visible
                  << " diagonal " << x.diagonal << " picture " << x.pictureData << '\n';
        }
    }
    return o.str();
}

const TFr3Object& Obj(const TFr3Template& t, std::string_view name) {
    for (const TFr3Page& p : t.pages)
        for (const TFr3Band& b : p.bands)
            for (const TFr3Object& o : b.objects)
                if (o.name == name)
                    return o;
    throw std::runtime_error("no object " + std::string(name));
}

TFr3Object& Obj(TFr3Template& t, std::string_view name) {
    return const_cast<TFr3Object&>(Obj(std::as_const(t), name));
}

TFr3Template Fixture(const char* name) {
    return ReadFr3Template(kFixtures / name);
}

TEST(Fr3Template, BandsComeInDesignOrderWithTheirKindsAndDataSets) {
    using K = TFr3BandKind;
    struct TCase {
        const char* file;
        std::vector<std::pair<K, std::string>> bands; // kind, name
    };
    const TCase cases[] = {
        {"bill.fr3",
         {{K::PageHeader, "PageHeader1"}, {K::Header, "Header1"}, {K::MasterData, "MasterData1"},
          {K::Footer, "Footer1"}, {K::PageFooter, "PageFooter1"}}},
        {"group.fr3",
         {{K::PageHeader, "PageHeader1"}, {K::GroupHeader, "GroupHeader1"}, {K::MasterData, "MasterData1"},
          {K::GroupFooter, "GroupFooter1"}, {K::Child, "Child1"}, {K::ReportSummary, "ReportSummary1"}}},
        {"cover.fr3", {{K::ReportTitle, "ReportTitle1"}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.file);
        const TFr3Template t = Fixture(c.file);
        ASSERT_EQ(t.pages.size(), 1u); // the data page is left out
        const auto& bands = t.pages[0].bands;
        ASSERT_EQ(bands.size(), c.bands.size());
        for (std::size_t i = 0; i < bands.size(); ++i) {
            EXPECT_EQ(bands[i].kind, c.bands[i].first) << i;
            EXPECT_EQ(bands[i].name, c.bands[i].second) << i;
            EXPECT_EQ(bands[i].dataSet, bands[i].kind == K::MasterData ? "清单" : "") << i;
        }
    }
}

TEST(Fr3Template, BillCarriesTextsFormatsAndResolvedFonts) {
    const TFr3Template t = Fixture("bill.fr3");
    EXPECT_EQ(t.name, "分类分项工程量清单");
    EXPECT_TRUE(t.variables.empty());
    const TFr3Page& page = t.pages[0];
    EXPECT_EQ(page.name, "Page1");
    EXPECT_EQ(page.paperWidth, 210);
    EXPECT_EQ(page.paperHeight, 297);
    EXPECT_EQ(page.paperSize, 9);
    EXPECT_FALSE(page.landscape);
    EXPECT_EQ(page.leftMargin, 20);
    EXPECT_EQ(page.topMargin, 15);
    EXPECT_EQ(FontText(page.font), "宋体 -12 0 0");

    const TFr3Band& header = page.bands[1];
    EXPECT_DOUBLE_EQ(header.top, 120.94488);
    EXPECT_DOUBLE_EQ(header.height, 37.7953);
    EXPECT_EQ(FontText(header.font), "宋体 -12 1 0"); // its own font
    const TFr3Band& master = page.bands[2];
    EXPECT_TRUE(master.stretch);
    EXPECT_EQ(master.rowCount, 0);
    EXPECT_EQ(master.objects.size(), 6u);

    // Fonts: own, the page's through the band, the band's own.
    EXPECT_EQ(FontText(Obj(t, "Memo1").font), "黑体 -24 1 0");
    EXPECT_FALSE(Obj(t, "Memo1").parentFont);
    EXPECT_EQ(FontText(Obj(t, "Memo3").font), "宋体 -12 0 0");
    EXPECT_TRUE(Obj(t, "Memo3").parentFont);
    EXPECT_EQ(FontText(Obj(t, "Memo7").font), "宋体 -12 1 0");
    EXPECT_DOUBLE_EQ(Obj(t, "Memo1").font.PointSize(), 18);

    EXPECT_EQ(Obj(t, "Memo1").text, "分类分项工程量清单");
    EXPECT_EQ(Obj(t, "Memo3").text, "第 [Page#] 页 共 [TotalPages#] 页");
    EXPECT_EQ(Obj(t, "Memo3").hAlign, TFr3HAlign::Right);
    EXPECT_EQ(Obj(t, "Memo7").text, "工程\r\n数量");
    EXPECT_EQ(Obj(t, "Memo7").fillColor, 15790320);
    EXPECT_EQ(Obj(t, "Memo17").text, "[SUM(<清单.\"建安合价\">,MasterData1)]");
    EXPECT_DOUBLE_EQ(Obj(t, "Memo17").frame.width, 1.5);

    const TFr3Object& qty = Obj(t, "Memo13");
    EXPECT_EQ(qty.kind, TFr3ObjectKind::Memo);
    EXPECT_EQ(qty.text, "[清单.\"数量\"]");
    EXPECT_EQ(qty.dataSet, "清单"); // DataSetName, not the component's DataSet
    EXPECT_EQ(qty.dataField, "数量");
    EXPECT_EQ(qty.displayKind, TFr3DisplayKind::Numeric);
    EXPECT_EQ(qty.displayFormat, "#,##0.00");
    EXPECT_EQ(qty.hAlign, TFr3HAlign::Right);
    EXPECT_EQ(qty.vAlign, TFr3VAlign::Center);
    EXPECT_EQ(qty.frame.typ, 15);
    EXPECT_EQ(qty.stretchMode, TFr3StretchMode::MaxHeight);
    EXPECT_FALSE(qty.hideZeros);
    EXPECT_TRUE(Obj(t, "Memo14").hideZeros);
    EXPECT_DOUBLE_EQ(qty.left, 385.51206);
}

TEST(Fr3Template, GroupCarriesConditionLandscapeDefaultsAndOldMemoText) {
    const TFr3Template t = Fixture("group.fr3");
    const TFr3Page& page = t.pages[0];
    EXPECT_TRUE(page.landscape);
    EXPECT_EQ(page.paperWidth, 297);
    EXPECT_EQ(page.paperHeight, 210);
    EXPECT_EQ(page.rightMargin, 10);
    EXPECT_EQ(FontText(page.font), "宋体 -13 0 0"); // height by default

    EXPECT_FALSE(page.bands[0].printOnFirstPage);
    EXPECT_TRUE(page.bands[1].printOnFirstPage);
    EXPECT_EQ(page.bands[1].condition, "清单.\"类别\"");
    EXPECT_TRUE(page.bands[1].keepTogether);
    EXPECT_EQ(page.bands[3].childName, "Child1");
    EXPECT_EQ(Obj(t, "Memo6").text, "本类共 [COUNT(MasterData1)] 项");
    EXPECT_EQ(FontText(Obj(t, "Memo2").font), "黑体 -15 0 0"); // the group header's font

    // Nothing but position, data and text given: every default.
    const TFr3Object& plain = Obj(t, "Memo3");
    EXPECT_EQ(plain.dataSet, "清单"); // DataSet alone
    EXPECT_EQ(plain.dataField, "项目编码");
    EXPECT_EQ(FontText(plain.font), "宋体 -13 0 0");
    EXPECT_TRUE(plain.parentFont);
    EXPECT_TRUE(plain.wordWrap);
    EXPECT_EQ(plain.gapX, 2);
    EXPECT_EQ(plain.gapY, 1);
    EXPECT_EQ(plain.lineSpacing, 2);
    EXPECT_EQ(plain.frame.typ, 0);
    EXPECT_EQ(plain.frame.width, 1);
    EXPECT_EQ(plain.fillColor, 536870911);
    EXPECT_EQ(plain.hAlign, TFr3HAlign::Left);
    EXPECT_EQ(plain.vAlign, TFr3VAlign::Top);
    EXPECT_EQ(plain.displayKind, TFr3DisplayKind::Text);
    EXPECT_TRUE(plain.displayFormat.empty());
    EXPECT_EQ(plain.stretchMode, TFr3StretchMode::DontStretch);
    EXPECT_TRUE(plain.visible);

    const TFr3Object& old = Obj(t, "Memo4");
    EXPECT_EQ(old.text, "[清单.\"项目名称\"]"); // Memo.Text
    EXPECT_FALSE(old.wordWrap);
    EXPECT_EQ(old.gapX, 3);
    EXPECT_EQ(old.gapY, 2);
    EXPECT_EQ(old.lineSpacing, 4);
    EXPECT_EQ(old.vAlign, TFr3VAlign::Bottom);
}

TEST(Fr3Template, CoverCarriesObjectsOfEveryKindAndTheVariables) {
    const TFr3Template t = Fixture("cover.fr3");
    const std::vector<std::pair<std::string, std::string>> vars = {{"Total", "0"},
                                                                   {"工程名称", "'某水库除险加固工程'"}};
    EXPECT_EQ(t.variables, vars); // the category heading is not a variable
    EXPECT_EQ(t.pages[0].leftMargin, 25);
    EXPECT_EQ(FontText(t.pages[0].font), "Arial -13 0 0");

    const auto& objects = t.pages[0].bands[0].objects;
    const std::vector<TFr3ObjectKind> kinds = {TFr3ObjectKind::Shape, TFr3ObjectKind::Memo,    TFr3ObjectKind::Memo,
                                               TFr3ObjectKind::Line,  TFr3ObjectKind::Memo,    TFr3ObjectKind::Picture,
                                               TFr3ObjectKind::Rich,  TFr3ObjectKind::Line};
    ASSERT_EQ(objects.size(), kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(objects[i].kind, kinds[i]) << objects[i].className;

    const TFr3Object& title = Obj(t, "Memo2");
    EXPECT_EQ(title.text, "投 标 报 价 书");
    EXPECT_EQ(FontText(title.font), "宋体 -48 1 0");
    EXPECT_DOUBLE_EQ(title.font.PointSize(), 36);
    EXPECT_EQ(title.hAlign, TFr3HAlign::Center);
    EXPECT_EQ(Obj(t, "Memo3").text, "投标总价（小写）：[RoundTo(<Total>,-2)] 元\r\n投标总价（大写）：[RMB(<Total>)]");
    EXPECT_EQ(Obj(t, "Memo3").gapX, 4);
    EXPECT_EQ(Obj(t, "Line1").frame.typ, 4);
    EXPECT_EQ(Obj(t, "Line1").frame.width, 2);
    EXPECT_FALSE(Obj(t, "Line1").diagonal);
    EXPECT_TRUE(Obj(t, "Line2").diagonal);
    EXPECT_FALSE(Obj(t, "Line2").visible);
    EXPECT_EQ(Obj(t, "Shape1").fillColor, 16777215);
    EXPECT_EQ(Obj(t, "Shape1").frame.color, 8421504);
    EXPECT_EQ(Obj(t, "Picture1").pictureData, "0954506E67496D61676589504E470D0A1A0A0000000D49484452");
}

TEST(Fr3Template, ClassNamesAndPropertyFormsOfOtherFiles) {
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<TfrxReport Version=\"4.0\">\n"
        " <TfrxDialogPage Name=\"Dialog1\"/>\n"
        " <TfrxReportPage Name=\"P\" Orientation=\"poLandscape\">\n"
        "  <TfrxMemoView Name=\"Loose\" Top=\"1\"/>\n"
        "  <TfrxColumnHeader Name=\"a\" Top=\"1\"/>\n"
        "  <TfrxSubdetailData Name=\"b\" Top=\"2\"/>\n"
        "  <TfrxOverlay Name=\"c\" Top=\"3\"/>\n"
        "  <TfrxDataBand4 Name=\"d\" Top=\"4\"/>\n"
        "  <TfrxColumnFooter Name=\"e\" Top=\"5\" Font.Name=\"楷体\" ParentFont=\"False\">\n"
        "   <TfrxSysMemoView Name=\"m1\" ParentFont=\"False\" Font.Style=\"[fsBold, fsUnderline]\""
        " Frame.Typ=\"[ftLeft,ftBottom]\" Color=\"clRed\" Font.Color=\"-16777208\"/>\n"
        "   <TfrxMemoView Name=\"m2\" StretchMode=\"smActualHeight\" Frame.Color=\"$00FF0000\"/>\n"
        "   <TfrxBarCodeView Name=\"m3\"/>\n"
        "  </TfrxColumnFooter>\n"
        " </TfrxReportPage>\n"
        "</TfrxReport>\n";
    const TFr3Template t = ParseFr3Template(xml);
    ASSERT_EQ(t.pages.size(), 1u);
    const TFr3Page& p = t.pages[0];
    EXPECT_EQ(p.paperWidth, 297); // landscape without sizes: A4 turned
    EXPECT_EQ(p.paperHeight, 210);
    const std::vector<TFr3BandKind> kinds = {TFr3BandKind::ColumnHeader, TFr3BandKind::DetailData,
                                             TFr3BandKind::Overlay, TFr3BandKind::Other, TFr3BandKind::ColumnFooter};
    ASSERT_EQ(p.bands.size(), kinds.size()); // the loose memo is no band
    for (std::size_t i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(p.bands[i].kind, kinds[i]) << p.bands[i].className;

    // ParentFont off: the properties given over the defaults, not the band's.
    EXPECT_EQ(FontText(p.bands[4].font), "楷体 -13 0 0");
    EXPECT_EQ(FontText(Obj(t, "m1").font), "Arial -13 5 0");
    EXPECT_EQ(Obj(t, "m1").kind, TFr3ObjectKind::Memo);
    EXPECT_EQ(Obj(t, "m1").frame.typ, 9);
    EXPECT_EQ(Obj(t, "m1").fillColor, 0x0000FF);
    EXPECT_EQ(FontText(Obj(t, "m2").font), "楷体 -13 0 0");
    EXPECT_EQ(Obj(t, "m2").stretchMode, TFr3StretchMode::ActualHeight);
    EXPECT_EQ(Obj(t, "m2").frame.color, 0xFF0000);
    EXPECT_EQ(Obj(t, "m3").kind, TFr3ObjectKind::Other);
}

TEST(Fr3Template, GbkUnderUtf8DeclarationAndCommaDecimalsReadAlike) {
    const std::string text = test::ReadFile(kFixtures / "bill.fr3");
    const std::string expected = Dump(ParseFr3Template(text));
    const std::string gbk = Utf8ToGbk(text);
    ASSERT_FALSE(IsValidUtf8(gbk));
    ASSERT_NE(gbk.find("encoding=\"utf-8\""), std::string::npos);
    const std::string commas = std::regex_replace(text, std::regex(R"re(="(-?\d+)\.(\d+)")re"), "=\"$1,$2\"");
    ASSERT_NE(commas.find("Height=\"79,37013\""), std::string::npos);
    ASSERT_NE(commas.find("\"#,##0.00\""), std::string::npos); // formats stay as they are

    test::TTempDir dir;
    const std::pair<const char*, std::string> variants[] = {
        {"gbk", gbk}, {"commas", commas}, {"gbk with commas", Utf8ToGbk(commas)}, {"mark", "\xEF\xBB\xBF" + gbk}};
    for (const auto& [name, bytes] : variants) {
        SCOPED_TRACE(name);
        const fs::path file = dir / (std::string(name) + ".fr3");
        test::WriteFile(file, bytes);
        EXPECT_EQ(Dump(ReadFr3Template(file)), expected);
    }
}

TEST(Fr3Template, NumbersNoIntHoldsKeepTheDefault) {
    for (const char* count : {"1e99", "-1e99", "nan", "inf"}) {
        const TFr3Template t = ParseFr3Template(std::string(R"(<TfrxReport><TfrxReportPage Name="P">
<TfrxMasterData Name="M" Height="20" Top="0" RowCount=")") + count + R"(">
<TfrxMemoView Name="A" Frame.Typ=")" + count + R"("/></TfrxMasterData></TfrxReportPage></TfrxReport>)");
        EXPECT_EQ(t.pages.at(0).bands.at(0).rowCount, 0) << count;
        EXPECT_EQ(t.pages.at(0).bands.at(0).objects.at(0).frame.typ, 0) << count;
    }
}

TEST(Fr3Template, FilesThatAreNoTemplatesThrow) {
    test::TTempDir dir;
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"text", "工程量清单\r\n"},
        {"other root", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Project Name=\"x\"/>\n"},
        {"cut short", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport Version=\"4.9\">\n<TfrxReportPage>"},
        {"binary", std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00\xB4\xC8\xFF\xFE", 14)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(ParseFr3Template(bytes), EFr3Error);
        test::WriteFile(dir / "t.fr3", bytes);
        EXPECT_THROW(ReadFr3Template(dir / "t.fr3"), EFr3Error);
    }
    EXPECT_THROW(ReadFr3Template(dir / "missing.fr3"), EFr3Error);
}

TEST(Fr3Template, WrittenTemplatesReadBackToTheSameModel) {
    test::TTempDir dir;
    for (const char* name : {"bill.fr3", "group.fr3", "cover.fr3"}) {
        SCOPED_TRACE(name);
        const TFr3Template t = Fixture(name);
        WriteFr3Template(t, dir / name);
        EXPECT_EQ(Dump(ReadFr3Template(dir / name)), Dump(t));
    }
    // Line breaks stay character references, as the format keeps them.
    const std::string bill = test::ReadFile(dir / "bill.fr3");
    EXPECT_NE(bill.find("Text=\"工程&#13;&#10;数量\""), std::string::npos) << bill;

    // A font changed in the designer is the object's own from then on.
    TFr3Template t = Fixture("bill.fr3");
    Obj(t, "Memo2").font.name = "楷体";
    Obj(t, "Memo2").font.style = 2;
    WriteFr3Template(t, dir / "changed.fr3");
    const TFr3Template back = ReadFr3Template(dir / "changed.fr3");
    EXPECT_FALSE(Obj(back, "Memo2").parentFont);
    EXPECT_EQ(FontText(Obj(back, "Memo2").font), "楷体 -12 2 0");
    EXPECT_EQ(FontText(Obj(back, "Memo3").font), "宋体 -12 0 0");
}


// ---- saving keeps the template ------------------------------------------------------

using TAttributes = std::map<std::string, std::map<std::string, std::string>>;

// Every element of a file by its path (names and Name attributes, with the
// position among same-named siblings), with its attributes, and the
// order of the elements.
void Collect(const TXmlNode& n, const std::string& parent, TAttributes& out, std::vector<std::string>& order) {
    std::string path = parent + "/" + std::string(n.Name());
    if (n.HasAttribute("Name"))
        path += "[" + n.ReadAttribute("Name") + "]";
    while (out.count(path))
        path += "'";
    auto& attrs = out[path];
    order.push_back(path);
    for (int i = 0; i < n.AttributeCount(); ++i)
        attrs[std::string(n.AttributeName(i))] = n.AttributeValue(i);
    for (int i = 0; i < n.NodeCount(); ++i)
        if (n.Nodes(i)->Kind() == TXmlNodeKind::Element)
            Collect(*n.Nodes(i), path, out, order);
}

struct TTree {
    TAttributes attributes;
    std::vector<std::string> order;
};

TTree TreeOf(const std::string& bytes) {
    TSimpleXml doc;
    doc.LoadFromString(IsValidUtf8(bytes) ? bytes : GbkToUtf8(bytes));
    TTree t;
    Collect(*doc.Root(), "", t.attributes, t.order);
    return t;
}

// What differs between two trees: "path attribute: before -> after".
std::vector<std::string> Differences(const TTree& a, const TTree& b) {
    std::vector<std::string> out;
    if (a.order != b.order)
        out.push_back("element order");
    for (const auto& [path, attrs] : a.attributes) {
        const auto other = b.attributes.find(path);
        if (other == b.attributes.end()) {
            out.push_back(path + " removed");
            continue;
        }
        for (const auto& [name, value] : attrs) {
            const auto v = other->second.find(name);
            if (v == other->second.end())
                out.push_back(path + " " + name + " removed");
            else if (v->second != value)
                out.push_back(path + " " + name + ": " + value + " -> " + v->second);
        }
        for (const auto& [name, value] : other->second)
            if (!attrs.count(name))
                out.push_back(path + " " + name + " added: " + value);
    }
    for (const auto& [path, attrs] : b.attributes)
        if (!a.attributes.count(path))
            out.push_back(path + " added");
    return out;
}

std::vector<fs::path> ShippedTemplates() {
    std::vector<fs::path> files;
    const fs::path program = fs::path(KVBD_TEST_SAMPLES_DIR).parent_path() / "program";
    for (const auto& folder : fs::directory_iterator(program))
        if (folder.is_directory())
            for (const auto& f : fs::directory_iterator(folder.path()))
                if (f.path().extension() == ".fr3")
                    files.push_back(f.path());
    for (const auto& f : fs::directory_iterator(kFixtures))
        if (f.path().extension() == ".fr3")
            files.push_back(f.path());
    return files;
}

TEST(Fr3Template, SavingWithoutEditsGivesTheSameTemplate) {
    const auto files = ShippedTemplates();
    ASSERT_GT(files.size(), 10u);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::string bytes = test::ReadFile(file);
        const std::string saved = Fr3TemplateText(ReadFr3Template(file));
        const auto differences = Differences(TreeOf(bytes), TreeOf(saved));
        EXPECT_TRUE(differences.empty()) << ::testing::PrintToString(differences);
    }
}

// What this program does not know stays: the script, the data set list,
// styles, attributes it does not read, objects it cannot draw with their
// children, an object outside the bands, a dialog page.
const char* const kUnknowns = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="4.9.72" ReportOptions.Name="R" ScriptLanguage="PascalScript" ScriptText.Text="procedure M(Sender: TfrxComponent);&#13;&#10;begin&#13;&#10;end;&#13;&#10;begin&#13;&#10;end.">
  <Datasets><item DataSet="frxDBDataset1" DataSetName="清单"/></Datasets>
  <Variables><item Name=" 组"/><item Name="V" Value="1"/></Variables>
  <Style><item Name="标题" Font.Name="黑体"/></Style>
  <TfrxDataPage Name="Data" Height="1000" Left="0" Top="0" Width="1000"/>
  <TfrxDialogPage Name="Dialog1"><TfrxButtonControl Name="B1" Caption="确定"/></TfrxDialogPage>
  <TfrxReportPage Name="Page1" HGuides.Text="" MirrorMargins="False">
    <TfrxMemoView Name="Loose" Top="1" Text="页外"/>
    <TfrxMasterData Name="MasterData1" Top="40" Height="20" DataSetName="清单" OnBeforePrint="M" RowCount="0">
      <TfrxMemoView Name="Memo1" Width="100" Height="20" ShowHint="False" TagStr="x" Text="[清单.&#34;名称&#34;]" Highlight.Font.Charset="1" Highlight.Condition="Value = 0"/>
      <TfrxCrossView Name="Cross1" Left="120" Width="100" Height="20" CellFields.Text="合价&#13;&#10;"><TfrxCrossCell Name="c" Width="10"/></TfrxCrossView>
    </TfrxMasterData>
    <TfrxPageHeader Name="PageHeader1" Top="0" Height="20"/>
  </TfrxReportPage>
</TfrxReport>
)";

TEST(Fr3Template, SavingChangesOnlyWhatWasEdited) {
    const TTree before = TreeOf(kUnknowns);
    TFr3Template t = ParseFr3Template(kUnknowns);
    const std::string band = "/TfrxReport/TfrxReportPage[Page1]/TfrxMasterData[MasterData1]";
    struct TCase {
        const char* what;
        std::function<void(TFr3Template&)> edit;
        std::vector<std::string> differences;
    };
    const TCase cases[] = {
        {"nothing", [](TFr3Template&) {}, {}},
        {"a memo's width and text",
         [](TFr3Template& r) {
             Obj(r, "Memo1").width = 150;
             Obj(r, "Memo1").text = "[清单.\"项目名称\"]";
         },
         {band + "/TfrxMemoView[Memo1] Text: [清单.\"名称\"] -> [清单.\"项目名称\"]",
          band + "/TfrxMemoView[Memo1] Width: 100 -> 150"}},
        {"a band's page break and a memo's own font",
         [](TFr3Template& r) {
             r.pages[0].bands[1].startNewPage = true;
             Obj(r, "Memo1").font.name = "楷体";
         },
         {band + " StartNewPage added: True", band + "/TfrxMemoView[Memo1] Font.Charset added: 134",
          band + "/TfrxMemoView[Memo1] Font.Color added: 0", band + "/TfrxMemoView[Memo1] Font.Height added: -13",
          band + "/TfrxMemoView[Memo1] Font.Name added: 楷体", band + "/TfrxMemoView[Memo1] Font.Style added: 0",
          band + "/TfrxMemoView[Memo1] ParentFont added: False"}},
        {"a variable", [](TFr3Template& r) { r.variables[0].second = "2"; },
         {"/TfrxReport/Variables/item[V] Value: 1 -> 2"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TFr3Template edited = t;
        c.edit(edited);
        auto differences = Differences(before, TreeOf(Fr3TemplateText(edited)));
        std::sort(differences.begin(), differences.end());
        auto expected = c.differences;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(differences, expected);
    }
}

TEST(Fr3Template, BandsAndObjectsAddedAndRemovedAreSaved) {
    test::TTempDir dir;
    TFr3Template t = Fixture("bill.fr3");
    TFr3Band& summary = AddFr3Band(t, 0, TFr3BandKind::ReportSummary);
    EXPECT_EQ(summary.name, "ReportSummary1");
    EXPECT_GT(summary.top, t.pages[0].bands[4].top); // after the others
    TFr3Object& memo = AddFr3Object(t, summary, TFr3ObjectKind::Memo);
    memo.text = "共[COUNT(MasterData1)]项";
    EXPECT_EQ(memo.name, "Memo19"); // Memo1 to Memo18 are taken
    EXPECT_EQ(AddFr3Object(t, summary, TFr3ObjectKind::Line).name, "Line1");
    EXPECT_EQ(AddFr3Object(t, summary, TFr3ObjectKind::Picture).name, "Picture1");
    // Removed: the page footer and the header's first memo.
    auto& bands = t.pages[0].bands;
    bands.erase(std::find_if(bands.begin(), bands.end(), [](const TFr3Band& b) { return b.name == "PageFooter1"; }));
    bands[1].objects.erase(bands[1].objects.begin());
    WriteFr3Template(t, dir / "edited.fr3");

    const TFr3Template back = ReadFr3Template(dir / "edited.fr3");
    EXPECT_EQ(Dump(back), Dump(ParseFr3Template(Fr3TemplateText(t))));
    std::vector<std::string> names;
    for (const TFr3Band& b : back.pages[0].bands)
        names.push_back(b.name);
    EXPECT_EQ(names, (std::vector<std::string>{"PageHeader1", "Header1", "MasterData1", "Footer1", "ReportSummary1"}));
    EXPECT_EQ(back.pages[0].bands[4].kind, TFr3BandKind::ReportSummary);
    ASSERT_EQ(back.pages[0].bands[4].objects.size(), 3u);
    EXPECT_EQ(back.pages[0].bands[4].objects[0].text, "共[COUNT(MasterData1)]项");
    EXPECT_EQ(back.pages[0].bands[4].objects[1].kind, TFr3ObjectKind::Line);
    EXPECT_EQ(back.pages[0].bands[4].objects[2].kind, TFr3ObjectKind::Picture);
    EXPECT_EQ(back.pages[0].bands[1].objects.front().name, "Memo5");
    // The rest of the file as it was: the data sets list and the report's options.
    const std::string text = test::ReadFile(dir / "edited.fr3");
    EXPECT_NE(text.find("<item DataSet=\"frxDBDataset1\" DataSetName=\"清单\"/>"), std::string::npos);
    EXPECT_NE(text.find("ReportOptions.CreateDate=\"40210.4269075347\""), std::string::npos);
}

} // namespace
} // namespace kv
