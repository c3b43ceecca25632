#include "reports/u_Fr3Template.h"

#include "shell/u_Codec.h"
#include "shell/u_FileUtil.h"
#include "xml/u_SimpleXml.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string_view>
#include <utility>

namespace kv {
namespace {

[[noreturn]] void Fail(const std::string& message) {
    throw EFr3Error(message);
}

using TName = std::pair<std::string_view, int>;
using TNames = std::span<const TName>;

// ---- attribute values ----------------------------------------------------------------

// "12.5" and, from machines with a comma as the decimal separator, "12,5".
bool ParseNumber(std::string_view text, double& value) {
    std::string s(TrimBlanks(text));
    if (s.empty())
        return false;
    if (s.find('.') == std::string::npos) {
        const auto comma = s.find(',');
        if (comma != std::string::npos)
            s[comma] = '.';
    }
    const char* begin = s.data() + (s[0] == '+' ? 1 : 0);
    const char* end = s.data() + s.size();
    const auto [p, ec] = std::from_chars(begin, end, value);
    return ec == std::errc() && p == end;
}

double ReadNumber(const TXmlNode& n, std::string_view name, double fallback) {
    double v = 0;
    return n.HasAttribute(name) && ParseNumber(n.ReadAttribute(name), v) ? v : fallback;
}

// The nearest int; `fallback` for a number no int holds (and NaN).
int RoundedInt(double v, int fallback) {
    if (!(v > -2147483648.5 && v < 2147483647.5))
        return fallback;
    return static_cast<int>(std::lround(v));
}

int ReadInt(const TXmlNode& n, std::string_view name, int fallback) {
    double v = 0;
    return n.HasAttribute(name) && ParseNumber(n.ReadAttribute(name), v) ? RoundedInt(v, fallback) : fallback;
}

bool ReadBool(const TXmlNode& n, std::string_view name, bool fallback) {
    const std::string s(TrimBlanks(n.ReadAttribute(name)));
    if (EqualsNoCase(s, "True") || s == "1" || s == "-1")
        return true;
    if (EqualsNoCase(s, "False") || s == "0")
        return false;
    return fallback;
}

// An enumeration written by its identifier (haRight, fkNumeric ...).
int ReadEnum(const TXmlNode& n, std::string_view name, int fallback, TNames names) {
    const std::string all = n.ReadAttribute(name);
    const std::string_view s = TrimBlanks(all);
    for (const auto& [id, value] : names)
        if (EqualsNoCase(s, id))
            return value;
    return fallback;
}

// A set: its bits as a number ("15") or its members ("[ftLeft,ftTop]").
int ReadSet(const TXmlNode& n, std::string_view name, int fallback, TNames members) {
    const std::string all = n.ReadAttribute(name);
    const std::string_view s = TrimBlanks(all);
    if (s.empty())
        return fallback;
    double number = 0;
    if (ParseNumber(s, number))
        return RoundedInt(number, fallback);
    int bits = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto end = s.find_first_of("[], ", i);
        const std::string_view token = s.substr(i, end == std::string_view::npos ? s.npos : end - i);
        for (const auto& [id, bit] : members)
            if (!token.empty() && EqualsNoCase(token, id))
                bits |= bit;
        if (end == std::string_view::npos)
            break;
        i = end + 1;
    }
    return bits;
}

// The colours Windows resolves at run time, as the designer shows them.
std::int32_t SystemColor(std::uint32_t value) {
    switch (value & 0xFF) {
    case 5: return 0xFFFFFF;  // clWindow
    case 15: return 0xF0F0F0; // clBtnFace
    case 8:                   // clWindowText
    case 18: return 0;        // clBtnText
    default: return static_cast<std::int32_t>(value);
    }
}

// A colour as a number (BGR, clNone 536870911, negative for system
// colours), as Delphi hex "$00FF0000" or by a colour constant's name.
std::int32_t ReadColor(const TXmlNode& n, std::string_view name, std::int32_t fallback) {
    const std::string all = n.ReadAttribute(name);
    const std::string_view s = TrimBlanks(all);
    if (s.empty())
        return fallback;
    std::int64_t v = 0;
    if (s[0] == '$') {
        const auto [p, ec] = std::from_chars(s.data() + 1, s.data() + s.size(), v, 16);
        if (ec != std::errc() || p != s.data() + s.size())
            return fallback;
    } else if (s[0] == '-' || (s[0] >= '0' && s[0] <= '9')) {
        const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (ec != std::errc() || p != s.data() + s.size())
            return fallback;
    } else {
        static constexpr std::pair<std::string_view, std::uint32_t> kNamed[] = {
            {"clBlack", 0x000000},  {"clMaroon", 0x000080}, {"clGreen", 0x008000},   {"clOlive", 0x008080},
            {"clNavy", 0x800000},   {"clPurple", 0x800080}, {"clTeal", 0x808000},    {"clGray", 0x808080},
            {"clSilver", 0xC0C0C0}, {"clRed", 0x0000FF},    {"clLime", 0x00FF00},    {"clYellow", 0x00FFFF},
            {"clBlue", 0xFF0000},   {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00},   {"clWhite", 0xFFFFFF},
            {"clNone", 0x1FFFFFFF}, {"clWindow", 0xFF000005}, {"clWindowText", 0xFF000008},
            {"clBtnFace", 0xFF00000F}};
        const auto it = std::find_if(std::begin(kNamed), std::end(kNamed),
                                     [&](const auto& c) { return EqualsNoCase(c.first, s); });
        if (it == std::end(kNamed))
            return fallback;
        v = it->second;
    }
    const auto u = static_cast<std::uint32_t>(v);
    return (u & 0xFF000000u) == 0xFF000000u ? SystemColor(u) : static_cast<std::int32_t>(u);
}

std::string ReadFirst(const TXmlNode& n, std::initializer_list<std::string_view> names) {
    for (std::string_view name : names)
        if (n.HasAttribute(name))
            return n.ReadAttribute(name);
    return {};
}

// DataSetName is the name expressions use; DataSet names the component the
// designer was given and stands in for it in files that lack the other.
std::string ReadDataSet(const TXmlNode& n) {
    return ReadFirst(n, {"DataSetName", "DataSet"});
}

constexpr TName kFontStyles[] = {{"fsBold", 1}, {"fsItalic", 2}, {"fsUnderline", 4}, {"fsStrikeOut", 8}};
constexpr TName kFrameLines[] = {{"ftLeft", 1}, {"ftRight", 2}, {"ftTop", 4}, {"ftBottom", 8}};
constexpr TName kHAligns[] = {{"haLeft", 0}, {"haRight", 1}, {"haCenter", 2}, {"haBlock", 3}};
constexpr TName kVAligns[] = {{"vaTop", 0}, {"vaBottom", 1}, {"vaCenter", 2}};
constexpr TName kDisplayKinds[] = {{"fkText", 0}, {"fkNumeric", 1}, {"fkDateTime", 2}, {"fkBoolean", 3}};
constexpr TName kStretchModes[] = {{"smDontStretch", 0}, {"smActualHeight", 1}, {"smMaxHeight", 2}};
constexpr TName kShiftModes[] = {{"smDontShift", 0}, {"smAlways", 1}, {"smWhenOverlapped", 2}};
constexpr TName kFrameStyles[] = {{"fsSolid", 0},      {"fsDash", 1},   {"fsDot", 2},
                                  {"fsDashDot", 3},    {"fsDashDotDot", 4}, {"fsDouble", 5}};
constexpr TName kShapeKinds[] = {{"skRectangle", 0}, {"skRoundRectangle", 1}, {"skEllipse", 2},
                                 {"skTriangle", 3},  {"skDiagonal1", 4},      {"skDiagonal2", 5}};

// ---- fonts ---------------------------------------------------------------------------

bool SameFont(const TFr3Font& a, const TFr3Font& b) {
    return a.name == b.name && a.height == b.height && a.style == b.style && a.color == b.color;
}

// The font the element names, property by property over the defaults
// (`prefix` "Font." or "Highlight.Font.").
TFr3Font ReadOwnFont(const TXmlNode& n, TFr3Font f = {}, const std::string& prefix = "Font.") {
    if (const std::string name = n.ReadAttribute(prefix + "Name"); !name.empty())
        f.name = name;
    f.height = ReadNumber(n, prefix + "Height", f.height);
    f.style = ReadSet(n, prefix + "Style", f.style, kFontStyles);
    f.color = ReadColor(n, prefix + "Color", f.color);
    return f;
}

// With ParentFont (the default) an element shows its parent's font
// whatever font properties it carries itself.
TFr3Font ReadEffectiveFont(const TXmlNode& n, const TFr3Font& parent, bool& parentFont) {
    parentFont = ReadBool(n, "ParentFont", true);
    return parentFont ? parent : ReadOwnFont(n);
}

// ---- classes -------------------------------------------------------------------------

struct TBandClass {
    std::string_view name;
    TFr3BandKind kind;
};

constexpr TBandClass kBandClasses[] = {
    {"TfrxReportTitle", TFr3BandKind::ReportTitle},   {"TfrxReportSummary", TFr3BandKind::ReportSummary},
    {"TfrxPageHeader", TFr3BandKind::PageHeader},     {"TfrxPageFooter", TFr3BandKind::PageFooter},
    {"TfrxMasterData", TFr3BandKind::MasterData},     {"TfrxDetailData", TFr3BandKind::DetailData},
    {"TfrxSubdetailData", TFr3BandKind::DetailData},  {"TfrxGroupHeader", TFr3BandKind::GroupHeader},
    {"TfrxGroupFooter", TFr3BandKind::GroupFooter},   {"TfrxHeader", TFr3BandKind::Header},
    {"TfrxFooter", TFr3BandKind::Footer},             {"TfrxChild", TFr3BandKind::Child},
    {"TfrxColumnHeader", TFr3BandKind::ColumnHeader}, {"TfrxColumnFooter", TFr3BandKind::ColumnFooter},
    {"TfrxOverlay", TFr3BandKind::Overlay},
};

// The kind of a page's child element; false for what is not a band (an
// object dropped outside the bands, which never prints).
bool BandKindOf(std::string_view cls, TFr3BandKind& kind) {
    for (const TBandClass& c : kBandClasses)
        if (cls == c.name) {
            kind = c.kind;
            return true;
        }
    kind = TFr3BandKind::Other;
    return cls.find("Band") != std::string_view::npos ||
           (cls.size() > 4 && cls.substr(cls.size() - 4) == "Data");
}

std::string_view BandClassOf(TFr3BandKind kind) {
    for (const TBandClass& c : kBandClasses)
        if (c.kind == kind)
            return c.name;
    return "TfrxNullBand";
}

bool EndsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

TFr3ObjectKind ObjectKindOf(std::string_view cls) {
    if (EndsWith(cls, "MemoView")) // TfrxMemoView, TfrxSysMemoView, TfrxDMPMemoView
        return TFr3ObjectKind::Memo;
    if (EndsWith(cls, "LineView"))
        return TFr3ObjectKind::Line;
    if (EndsWith(cls, "ShapeView"))
        return TFr3ObjectKind::Shape;
    if (EndsWith(cls, "PictureView"))
        return TFr3ObjectKind::Picture;
    if (EndsWith(cls, "RichView"))
        return TFr3ObjectKind::Rich;
    return TFr3ObjectKind::Other;
}

std::string_view ObjectClassOf(TFr3ObjectKind kind) {
    switch (kind) {
    case TFr3ObjectKind::Memo: return "TfrxMemoView";
    case TFr3ObjectKind::Line: return "TfrxLineView";
    case TFr3ObjectKind::Shape: return "TfrxShapeView";
    case TFr3ObjectKind::Picture: return "TfrxPictureView";
    case TFr3ObjectKind::Rich: return "TfrxRichView";
    case TFr3ObjectKind::Other: break;
    }
    return "TfrxView";
}

// ---- reading -------------------------------------------------------------------------

TFr3Object ReadObject(const TXmlNode& n, const TFr3Font& bandFont) {
    TFr3Object o;
    o.className = std::string(n.Name());
    o.kind = ObjectKindOf(o.className);
    o.name = n.ReadAttribute("Name");
    o.left = ReadNumber(n, "Left", o.left);
    o.top = ReadNumber(n, "Top", o.top);
    o.width = ReadNumber(n, "Width", o.width);
    o.height = ReadNumber(n, "Height", o.height);
    o.text = ReadFirst(n, {"Text", "Memo.Text", "Memo.UTF8W", "Memo.UTF8"});
    o.dataSet = ReadDataSet(n);
    o.dataField = n.ReadAttribute("DataField");
    o.font = ReadEffectiveFont(n, bandFont, o.parentFont);
    o.frame.typ = ReadSet(n, "Frame.Typ", o.frame.typ, kFrameLines);
    o.frame.width = ReadNumber(n, "Frame.Width", o.frame.width);
    o.frame.color = ReadColor(n, "Frame.Color", o.frame.color);
    o.frame.style = static_cast<TFr3FrameStyle>(ReadEnum(n, "Frame.Style", 0, kFrameStyles));
    o.fillColor = ReadColor(n, "Color", o.fillColor);
    o.hAlign = static_cast<TFr3HAlign>(ReadEnum(n, "HAlign", static_cast<int>(o.hAlign), kHAligns));
    o.vAlign = static_cast<TFr3VAlign>(ReadEnum(n, "VAlign", static_cast<int>(o.vAlign), kVAligns));
    o.wordWrap = ReadBool(n, "WordWrap", o.wordWrap);
    o.gapX = ReadNumber(n, "GapX", o.gapX);
    o.gapY = ReadNumber(n, "GapY", o.gapY);
    o.lineSpacing = ReadNumber(n, "LineSpacing", o.lineSpacing);
    o.stretchMode = static_cast<TFr3StretchMode>(ReadEnum(n, "StretchMode", 0, kStretchModes));
    o.allowExpressions = ReadBool(n, "AllowExpressions", o.allowExpressions);
    o.shiftMode = static_cast<TFr3ShiftMode>(ReadEnum(n, "ShiftMode", 1, kShiftModes));
    o.rotation = ((ReadInt(n, "Rotation", 0) % 360) + 360) % 360;
    o.highlight.condition = n.ReadAttribute("Highlight.Condition");
    o.highlight.font = ReadOwnFont(n, o.highlight.font, "Highlight.Font.");
    o.highlight.color = ReadColor(n, "Highlight.Color", o.highlight.color);
    o.hideZeros = ReadBool(n, "HideZeros", o.hideZeros);
    o.displayKind = static_cast<TFr3DisplayKind>(
        ReadEnum(n, "DisplayFormat.Kind", static_cast<int>(o.displayKind), kDisplayKinds));
    o.displayFormat = n.ReadAttribute("DisplayFormat.FormatStr");
    o.visible = ReadBool(n, "Visible", o.visible);
    o.diagonal = ReadBool(n, "Diagonal", o.diagonal);
    o.shape = static_cast<TFr3ShapeKind>(ReadEnum(n, "Shape", 0, kShapeKinds));
    o.pictureData = n.ReadAttribute("Picture.PropData");
    o.pictureStretched = ReadBool(n, "Stretched", o.pictureStretched);
    o.keepAspectRatio = ReadBool(n, "KeepAspectRatio", o.keepAspectRatio);
    o.center = ReadBool(n, "Center", o.center);
    o.richData = n.ReadAttribute("RichEdit.PropData");
    return o;
}

TFr3Band ReadBand(const TXmlNode& n, TFr3BandKind kind, const TFr3Font& pageFont) {
    TFr3Band b;
    b.kind = kind;
    b.className = std::string(n.Name());
    b.name = n.ReadAttribute("Name");
    b.top = ReadNumber(n, "Top", b.top);
    b.height = ReadNumber(n, "Height", b.height);
    b.dataSet = ReadDataSet(n);
    b.rowCount = ReadInt(n, "RowCount", b.rowCount);
    b.condition = n.ReadAttribute("Condition");
    b.childName = n.ReadAttribute("Child");
    b.stretch = ReadBool(n, "Stretched", b.stretch);
    b.startNewPage = ReadBool(n, "StartNewPage", b.startNewPage);
    b.keepTogether = ReadBool(n, "KeepTogether", b.keepTogether);
    b.reprintOnNewPage = ReadBool(n, "ReprintOnNewPage", b.reprintOnNewPage);
    b.printOnFirstPage = ReadBool(n, "PrintOnFirstPage", b.printOnFirstPage);
    b.printOnLastPage = ReadBool(n, "PrintOnLastPage", b.printOnLastPage);
    b.keepChild = ReadBool(n, "KeepChild", b.keepChild);
    b.keepHeader = ReadBool(n, "KeepHeader", b.keepHeader);
    b.keepFooter = ReadBool(n, "KeepFooter", b.keepFooter);
    b.printIfDetailEmpty = ReadBool(n, "PrintIfDetailEmpty", b.printIfDetailEmpty);
    b.printChildIfInvisible = ReadBool(n, "PrintChildIfInvisible", b.printChildIfInvisible);
    b.footerAfterEach = ReadBool(n, "FooterAfterEach", b.footerAfterEach);
    b.visible = ReadBool(n, "Visible", b.visible);
    bool parentFont = true;
    b.font = ReadEffectiveFont(n, pageFont, parentFont);
    for (int i = 0; i < n.NodeCount(); ++i) {
        const TXmlNode* c = n.Nodes(i);
        if (c->Kind() == TXmlNodeKind::Element)
            b.objects.push_back(ReadObject(*c, b.font));
    }
    return b;
}

TFr3Page ReadPage(const TXmlNode& n) {
    TFr3Page p;
    p.name = n.ReadAttribute("Name");
    p.landscape = EqualsNoCase(TrimBlanks(n.ReadAttribute("Orientation")), "poLandscape");
    if (p.landscape && !n.HasAttribute("PaperWidth") && !n.HasAttribute("PaperHeight"))
        std::swap(p.paperWidth, p.paperHeight);
    p.paperWidth = ReadNumber(n, "PaperWidth", p.paperWidth);
    p.paperHeight = ReadNumber(n, "PaperHeight", p.paperHeight);
    p.paperSize = ReadInt(n, "PaperSize", p.paperSize);
    p.leftMargin = ReadNumber(n, "LeftMargin", p.leftMargin);
    p.rightMargin = ReadNumber(n, "RightMargin", p.rightMargin);
    p.topMargin = ReadNumber(n, "TopMargin", p.topMargin);
    p.bottomMargin = ReadNumber(n, "BottomMargin", p.bottomMargin);
    p.titleBeforeHeader = ReadBool(n, "TitleBeforeHeader", p.titleBeforeHeader);
    p.columns = ReadInt(n, "Columns", p.columns);
    p.font = ReadOwnFont(n);
    for (int i = 0; i < n.NodeCount(); ++i) {
        const TXmlNode* c = n.Nodes(i);
        TFr3BandKind kind = TFr3BandKind::Other;
        if (c->Kind() == TXmlNodeKind::Element && BandKindOf(c->Name(), kind))
            p.bands.push_back(ReadBand(*c, kind, p.font));
    }
    std::stable_sort(p.bands.begin(), p.bands.end(),
                     [](const TFr3Band& a, const TFr3Band& b) { return a.top < b.top; });
    return p;
}

// <Variables><item Name=" Category"/><item Name="Total" Value="0"/></Variables>:
// an item whose name starts with a blank is a category heading, not a variable.
void ReadVariables(const TXmlNode& n, TFr3Template& t) {
    for (int i = 0; i < n.NodeCount(); ++i) {
        const TXmlNode* c = n.Nodes(i);
        if (c->Kind() != TXmlNodeKind::Element)
            continue;
        const std::string name = c->ReadAttribute("Name");
        if (name.empty() || name[0] == ' ')
            continue;
        t.variables.emplace_back(name, c->ReadAttribute("Value"));
    }
}

TFr3Template ReadTemplate(const TSimpleXml& doc) {
    const TXmlNode* root = doc.Root();
    if (!root || root->Name() != "TfrxReport")
        Fail("不是报表模板文件（根元素不是 TfrxReport）");
    TFr3Template t;
    t.name = ReadFirst(*root, {"ReportOptions.Name", "Name"});
    for (int i = 0; i < root->NodeCount(); ++i) {
        const TXmlNode* c = root->Nodes(i);
        if (c->Kind() != TXmlNodeKind::Element)
            continue;
        if (c->Name() == "TfrxReportPage")
            t.pages.push_back(ReadPage(*c));
        else if (EqualsNoCase(c->Name(), "Variables"))
            ReadVariables(*c, t);
    }
    return t;
}

// GBK text whose declaration says UTF-8 (older tools wrote such files):
// the bytes decoded as GBK, under a declaration that now tells the truth.
std::string GbkAsUtf8Document(std::string_view bytes) {
    std::string text = GbkToUtf8(bytes);
    if (text.compare(0, 5, "<?xml") == 0) {
        const auto end = text.find("?>");
        if (end != std::string::npos)
            text.replace(0, end + 2, "<?xml version=\"1.0\" encoding=\"utf-8\"?>");
    }
    return text;
}

// ---- writing -------------------------------------------------------------------------

std::string Num(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

const char* Bool(bool v) {
    return v ? "True" : "False";
}

std::string_view NameOf(int value, TNames names) {
    for (const auto& [id, v] : names)
        if (v == value)
            return id;
    return names.front().first;
}

bool IsAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The font properties that differ from the defaults, as the designer saves them.
void WriteFont(TXmlNode& n, const TFr3Font& f) {
    const TFr3Font d;
    if (!IsAscii(f.name))
        n.WriteAttribute("Font.Charset", "134"); // GB2312_CHARSET for a Chinese face
    if (f.color != d.color)
        n.WriteAttribute("Font.Color", std::to_string(f.color));
    if (f.height != d.height)
        n.WriteAttribute("Font.Height", Num(f.height));
    if (f.name != d.name)
        n.WriteAttribute("Font.Name", f.name);
    if (f.style != d.style)
        n.WriteAttribute("Font.Style", std::to_string(f.style));
}

// A font other than the parent's is the element's own, as in the designer,
// where giving an object a font clears its ParentFont.
void WriteFontFor(TXmlNode& n, bool parentFont, const TFr3Font& font, const TFr3Font& parent) {
    if (parentFont && SameFont(font, parent))
        return;
    n.WriteAttribute("ParentFont", "False");
    WriteFont(n, font);
}

void WriteObject(TXmlNode& band, const TFr3Object& o, const TFr3Font& bandFont) {
    const TFr3Object d;
    const std::string_view cls = !o.className.empty() && ObjectKindOf(o.className) == o.kind
                                     ? std::string_view(o.className)
                                     : ObjectClassOf(o.kind);
    TXmlNode& n = *band.NodeNew(cls);
    if (!o.name.empty())
        n.WriteAttribute("Name", o.name);
    n.WriteAttribute("Left", Num(o.left));
    n.WriteAttribute("Top", Num(o.top));
    n.WriteAttribute("Width", Num(o.width));
    n.WriteAttribute("Height", Num(o.height));
    if (!o.visible)
        n.WriteAttribute("Visible", Bool(false));
    if (o.fillColor != d.fillColor)
        n.WriteAttribute("Color", std::to_string(o.fillColor));
    if (!o.dataField.empty())
        n.WriteAttribute("DataField", o.dataField);
    if (!o.dataSet.empty())
        n.WriteAttribute("DataSetName", o.dataSet);
    if (o.diagonal)
        n.WriteAttribute("Diagonal", Bool(true));
    if (o.displayFormat != d.displayFormat)
        n.WriteAttribute("DisplayFormat.FormatStr", o.displayFormat);
    if (o.displayKind != d.displayKind)
        n.WriteAttribute("DisplayFormat.Kind", NameOf(static_cast<int>(o.displayKind), kDisplayKinds));
    WriteFontFor(n, o.parentFont, o.font, bandFont);
    if (o.frame.color != d.frame.color)
        n.WriteAttribute("Frame.Color", std::to_string(o.frame.color));
    if (o.frame.typ != d.frame.typ)
        n.WriteAttribute("Frame.Typ", std::to_string(o.frame.typ));
    if (o.frame.width != d.frame.width)
        n.WriteAttribute("Frame.Width", Num(o.frame.width));
    if (o.gapX != d.gapX)
        n.WriteAttribute("GapX", Num(o.gapX));
    if (o.gapY != d.gapY)
        n.WriteAttribute("GapY", Num(o.gapY));
    if (o.hAlign != d.hAlign)
        n.WriteAttribute("HAlign", NameOf(static_cast<int>(o.hAlign), kHAligns));
    if (o.hideZeros)
        n.WriteAttribute("HideZeros", Bool(true));
    if (o.lineSpacing != d.lineSpacing)
        n.WriteAttribute("LineSpacing", Num(o.lineSpacing));
    if (!o.pictureData.empty())
        n.WriteAttribute("Picture.PropData", o.pictureData);
    if (o.stretchMode != d.stretchMode)
        n.WriteAttribute("StretchMode", NameOf(static_cast<int>(o.stretchMode), kStretchModes));
    if (!o.allowExpressions)
        n.WriteAttribute("AllowExpressions", Bool(false));
    if (!o.text.empty())
        n.WriteAttribute("Text", o.text);
    if (o.vAlign != d.vAlign)
        n.WriteAttribute("VAlign", NameOf(static_cast<int>(o.vAlign), kVAligns));
    if (!o.wordWrap)
        n.WriteAttribute("WordWrap", Bool(false));
}

void WriteBand(TXmlNode& page, const TFr3Band& b, const TFr3Page& p) {
    TFr3BandKind classKind = TFr3BandKind::Other;
    const std::string_view cls = !b.className.empty() && BandKindOf(b.className, classKind) && classKind == b.kind
                                     ? std::string_view(b.className)
                                     : BandClassOf(b.kind);
    TXmlNode& n = *page.NodeNew(cls);
    if (!b.name.empty())
        n.WriteAttribute("Name", b.name);
    n.WriteAttribute("Left", "0");
    n.WriteAttribute("Top", Num(b.top));
    n.WriteAttribute("Width", Num((p.paperWidth - p.leftMargin - p.rightMargin) * kFr3PixelsPerMm));
    n.WriteAttribute("Height", Num(b.height));
    if (!b.childName.empty())
        n.WriteAttribute("Child", b.childName);
    if (!b.condition.empty())
        n.WriteAttribute("Condition", b.condition);
    if (!b.dataSet.empty())
        n.WriteAttribute("DataSetName", b.dataSet);
    WriteFontFor(n, true, b.font, p.font);
    if (b.keepTogether)
        n.WriteAttribute("KeepTogether", Bool(true));
    if (!b.printOnFirstPage)
        n.WriteAttribute("PrintOnFirstPage", Bool(false));
    if (b.reprintOnNewPage)
        n.WriteAttribute("ReprintOnNewPage", Bool(true));
    if (b.rowCount != 0)
        n.WriteAttribute("RowCount", std::to_string(b.rowCount));
    if (b.startNewPage)
        n.WriteAttribute("StartNewPage", Bool(true));
    if (b.stretch)
        n.WriteAttribute("Stretched", Bool(true));
    if (!b.visible)
        n.WriteAttribute("Visible", Bool(false));
    for (const TFr3Object& o : b.objects)
        WriteObject(n, o, b.font);
}

void WritePage(TXmlNode& root, const TFr3Page& p) {
    TXmlNode& n = *root.NodeNew("TfrxReportPage");
    if (!p.name.empty())
        n.WriteAttribute("Name", p.name);
    if (p.landscape)
        n.WriteAttribute("Orientation", "poLandscape");
    n.WriteAttribute("PaperWidth", Num(p.paperWidth));
    n.WriteAttribute("PaperHeight", Num(p.paperHeight));
    n.WriteAttribute("PaperSize", std::to_string(p.paperSize));
    n.WriteAttribute("LeftMargin", Num(p.leftMargin));
    n.WriteAttribute("RightMargin", Num(p.rightMargin));
    n.WriteAttribute("TopMargin", Num(p.topMargin));
    n.WriteAttribute("BottomMargin", Num(p.bottomMargin));
    WriteFont(n, p.font);
    for (const TFr3Band& b : p.bands)
        WriteBand(n, b, p);
}

// Line breaks and tabs in attribute values become character references, as
// the format stores them; a reader would otherwise turn them into blanks.
// The document holds only elements, so every quote inside a tag delimits a
// value (quotes within values are escaped).
std::string EscapeBreaksInValues(const std::string& xml) {
    std::string out;
    out.reserve(xml.size() + 256);
    bool inTag = false;
    char quote = 0;
    for (char c : xml) {
        if (quote) {
            if (c == '\r') {
                out += "&#13;";
                continue;
            }
            if (c == '\n') {
                out += "&#10;";
                continue;
            }
            if (c == '\t') {
                out += "&#9;";
                continue;
            }
            if (c == quote)
                quote = 0;
        } else if (inTag) {
            if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
                inTag = false;
        } else if (c == '<') {
            inTag = true;
        }
        out += c;
    }
    return out;
}

} // namespace

TFr3Template ParseFr3Template(const std::string& bytes) {
    TSimpleXml doc;
    try {
        doc.LoadFromString(bytes);
    } catch (const EXmlError& e) {
        std::string_view body(bytes);
        if (body.substr(0, 3) == "\xEF\xBB\xBF")
            body.remove_prefix(3);
        if (IsValidUtf8(body))
            Fail(std::string("报表模板不是有效的 XML：") + e.what());
        try {
            doc.LoadFromString(GbkAsUtf8Document(body));
        } catch (const EXmlError& again) {
            Fail(std::string("报表模板不是有效的 XML：") + again.what());
        }
    }
    return ReadTemplate(doc);
}

TFr3Template ReadFr3Template(const std::filesystem::path& file) {
    std::string bytes;
    try {
        bytes = ReadFileBytes(file);
    } catch (const EFileError& e) {
        Fail(e.what());
    }
    try {
        return ParseFr3Template(bytes);
    } catch (const EFr3Error& e) {
        Fail(PathText(file) + "：" + e.what());
    }
}

void WriteFr3Template(const TFr3Template& report, const std::filesystem::path& file) {
    TSimpleXml doc("TfrxReport");
    doc.SetEncoding("utf-8");
    doc.ExternalEncoding = TXmlEncoding::Ansi; // no byte-order mark; the declaration says UTF-8
    TXmlNode& root = *doc.Root();
    root.WriteAttribute("Version", "4.7");
    root.WriteAttribute("DotMatrixReport", "False");
    if (!report.name.empty())
        root.WriteAttribute("ReportOptions.Name", report.name);
    root.WriteAttribute("ScriptLanguage", "PascalScript");
    root.WriteAttribute("ScriptText.Text", "begin\r\n\r\nend.");
    if (!report.variables.empty()) {
        TXmlNode& vars = *root.NodeNew("Variables");
        vars.NodeNew("item")->WriteAttribute("Name", " 变量"); // the designer lists variables under a category
        for (const auto& [name, value] : report.variables) {
            TXmlNode& item = *vars.NodeNew("item");
            item.WriteAttribute("Name", name);
            item.WriteAttribute("Value", value);
        }
    }
    TXmlNode& data = *root.NodeNew("TfrxDataPage");
    data.WriteAttribute("Name", "Data");
    data.WriteAttribute("Height", "1000");
    data.WriteAttribute("Left", "0");
    data.WriteAttribute("Top", "0");
    data.WriteAttribute("Width", "1000");
    for (const TFr3Page& p : report.pages)
        WritePage(root, p);

    std::string bytes;
    try {
        bytes = EscapeBreaksInValues(doc.SaveToString());
    } catch (const EXmlError& e) {
        Fail(e.what());
    }
    try {
        WriteFileAtomic(file, bytes);
    } catch (const EFileError& e) {
        Fail(e.what());
    }
}

} // namespace kv
