// The template model: reading every element and attribute of a template and
// writing back only what was edited; reader and writer stay together so the
// round trip stays lossless.
#include "reports/u_Fr3Template.h"

#include "core/u_Codec.h"
#include "core/u_FileUtil.h"
#include "xml/u_SimpleXml.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <limits>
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

double ReadNumber(const TFr3Node& n, std::string_view name, double fallback) {
    double v = 0;
    return n.HasAttribute(name) && ParseNumber(n.ReadAttribute(name), v) ? v : fallback;
}

// The nearest int; `fallback` for a number no int holds (and NaN).
int RoundedInt(double v, int fallback) {
    if (!(v > -2147483648.5 && v < 2147483647.5))
        return fallback;
    return static_cast<int>(std::lround(v));
}

int ReadInt(const TFr3Node& n, std::string_view name, int fallback) {
    double v = 0;
    return n.HasAttribute(name) && ParseNumber(n.ReadAttribute(name), v) ? RoundedInt(v, fallback) : fallback;
}

bool ReadBool(const TFr3Node& n, std::string_view name, bool fallback) {
    const std::string s(TrimBlanks(n.ReadAttribute(name)));
    if (EqualsNoCase(s, "True") || s == "1" || s == "-1")
        return true;
    if (EqualsNoCase(s, "False") || s == "0")
        return false;
    return fallback;
}

// An enumeration written by its identifier (haRight, fkNumeric ...).
int ReadEnum(const TFr3Node& n, std::string_view name, int fallback, TNames names) {
    const std::string all = n.ReadAttribute(name);
    const std::string_view s = TrimBlanks(all);
    for (const auto& [id, value] : names)
        if (EqualsNoCase(s, id))
            return value;
    return fallback;
}

// A set: its bits as a number ("15") or its members ("[ftLeft,ftTop]").
int ReadSet(const TFr3Node& n, std::string_view name, int fallback, TNames members) {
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
std::int32_t ReadColor(const TFr3Node& n, std::string_view name, std::int32_t fallback) {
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

std::string ReadFirst(const TFr3Node& n, std::initializer_list<std::string_view> names) {
    for (std::string_view name : names)
        if (n.HasAttribute(name))
            return n.ReadAttribute(name);
    return {};
}

// DataSetName is the name expressions use; DataSet names the component the
// designer was given and stands in for it in files that lack the other.
std::string ReadDataSet(const TFr3Node& n) {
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
TFr3Font ReadOwnFont(const TFr3Node& n, TFr3Font f = {}, const std::string& prefix = "Font.") {
    if (const std::string name = n.ReadAttribute(prefix + "Name"); !name.empty())
        f.name = name;
    f.height = ReadNumber(n, prefix + "Height", f.height);
    f.style = ReadSet(n, prefix + "Style", f.style, kFontStyles);
    f.color = ReadColor(n, prefix + "Color", f.color);
    return f;
}

// With ParentFont (the default) an element shows its parent's font
// whatever font properties it carries itself.
TFr3Font ReadEffectiveFont(const TFr3Node& n, const TFr3Font& parent, bool& parentFont) {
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

TFr3Object ReadObject(const TFr3Node& n, const TFr3Font& bandFont) {
    TFr3Object o;
    o.className = n.name;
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
    o.source = n;
    return o;
}

TFr3Band ReadBand(const TFr3Node& n, TFr3BandKind kind, const TFr3Font& pageFont) {
    TFr3Band b;
    b.kind = kind;
    b.className = n.name;
    b.name = n.ReadAttribute("Name");
    b.top = ReadNumber(n, "Top", b.top);
    b.height = ReadNumber(n, "Height", b.height);
    b.dataSet = ReadDataSet(n);
    b.rowCount = ReadInt(n, "RowCount", b.rowCount);
    b.filter = n.ReadAttribute("Filter");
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
    b.source.name = n.name;
    b.source.attributes = n.attributes;
    for (const TFr3Node& c : n.children)
        b.objects.push_back(ReadObject(c, b.font));
    return b;
}

TFr3Page ReadPage(const TFr3Node& n) {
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
    p.source.name = n.name;
    p.source.attributes = n.attributes;
    for (const TFr3Node& c : n.children) {
        TFr3BandKind kind = TFr3BandKind::Other;
        if (BandKindOf(c.name, kind)) {
            p.bands.push_back(ReadBand(c, kind, p.font));
            p.bands.back().order = static_cast<int>(p.bands.size()) - 1;
            p.source.children.push_back({c.name, {}, {}, {}, true});
        } else {
            p.source.children.push_back(c); // an object dropped outside the bands
        }
    }
    std::stable_sort(p.bands.begin(), p.bands.end(),
                     [](const TFr3Band& a, const TFr3Band& b) { return a.top < b.top; });
    return p;
}

// <Variables><item Name=" Category"/><item Name="Total" Value="0"/></Variables>:
// an item whose name starts with a blank is a category heading, not a variable.
std::vector<std::pair<std::string, std::string>> ReadVariables(const TFr3Node& n) {
    std::vector<std::pair<std::string, std::string>> variables;
    for (const TFr3Node& c : n.children) {
        const std::string name = c.ReadAttribute("Name");
        if (name.empty() || name[0] == ' ')
            continue;
        variables.emplace_back(name, c.ReadAttribute("Value"));
    }
    return variables;
}

// The element tree with attribute values unescaped; comments and the like
// are left out.
TFr3Node NodeOf(const TXmlNode& x) {
    TFr3Node n;
    n.name = std::string(x.Name());
    n.attributes.reserve(static_cast<size_t>(x.AttributeCount()));
    for (int i = 0; i < x.AttributeCount(); ++i)
        n.attributes.emplace_back(std::string(x.AttributeName(i)), x.AttributeValue(i));
    bool elements = false;
    for (int i = 0; i < x.NodeCount(); ++i)
        if (const TXmlNode* c = x.Nodes(i); c->Kind() == TXmlNodeKind::Element) {
            n.children.push_back(NodeOf(*c));
            elements = true;
        }
    if (!elements)
        n.text = x.Value();
    return n;
}

TFr3Template ReadTemplate(const TSimpleXml& doc) {
    const TXmlNode* rootElement = doc.Root();
    if (!rootElement || rootElement->Name() != "TfrxReport")
        Fail("不是报表模板文件（根元素不是 TfrxReport）");
    TFr3Node root = NodeOf(*rootElement);
    TFr3Template t;
    t.name = ReadFirst(root, {"ReportOptions.Name", "Name"});
    t.source.name = root.name;
    t.source.attributes = std::move(root.attributes);
    for (TFr3Node& c : root.children) {
        if (c.name == "TfrxReportPage") {
            t.pages.push_back(ReadPage(c));
            t.pages.back().order = static_cast<int>(t.pages.size()) - 1;
            t.source.children.push_back({c.name, {}, {}, {}, true});
            continue;
        }
        if (EqualsNoCase(c.name, "Variables"))
            t.variables = ReadVariables(c);
        t.source.children.push_back(std::move(c));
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

std::string NameOf(int value, TNames names) {
    for (const auto& [id, v] : names)
        if (v == value)
            return std::string(id);
    return std::string(names.front().first);
}

bool IsAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A font written whole, as the designer writes an element's own font.
void WriteFont(TFr3Node& n, const TFr3Font& f, const std::string& prefix = "Font.") {
    n.WriteAttribute(prefix + "Charset", IsAscii(f.name) ? "1" : "134"); // GB2312_CHARSET for a Chinese face
    n.WriteAttribute(prefix + "Color", std::to_string(f.color));
    n.WriteAttribute(prefix + "Height", Num(f.height));
    n.WriteAttribute(prefix + "Name", f.name);
    n.WriteAttribute(prefix + "Style", std::to_string(f.style));
}

// The element's font when it changed. A font other than the parent's is the
// element's own, as in the designer, where giving an object a font clears
// its ParentFont.
void WriteFontIfChanged(TFr3Node& n, bool parentFont, const TFr3Font& font, bool wasParent, const TFr3Font& was,
                        const TFr3Font& parent) {
    const bool now = parentFont && SameFont(font, parent);
    const bool before = wasParent && SameFont(was, parent);
    if (now == before && (now || SameFont(font, was)))
        return;
    n.WriteAttribute("ParentFont", Bool(now));
    if (!now)
        WriteFont(n, font);
}

// Writes an attribute when the value differs from the one read.
class TChanges {
public:
    explicit TChanges(TFr3Node& n) : n_(n) {}
    void Number(std::string_view name, double now, double was) {
        if (!(now == was))
            n_.WriteAttribute(name, Num(now));
    }
    void Int(std::string_view name, int now, int was) {
        if (now != was)
            n_.WriteAttribute(name, std::to_string(now));
    }
    void Flag(std::string_view name, bool now, bool was) {
        if (now != was)
            n_.WriteAttribute(name, Bool(now));
    }
    void Text(std::string_view name, const std::string& now, const std::string& was) {
        if (now != was)
            n_.WriteAttribute(name, now);
    }
    template <class E> void Enum(std::string_view name, E now, E was, TNames names) {
        if (now != was)
            n_.WriteAttribute(name, NameOf(static_cast<int>(now), names));
    }

private:
    TFr3Node& n_;
};

// The attribute a text was read from, so that it is written back there.
std::string TextAttribute(const TFr3Node& n) {
    for (const char* name : {"Text", "Memo.Text", "Memo.UTF8W", "Memo.UTF8"})
        if (n.HasAttribute(name))
            return name;
    return "Text";
}

// What a new element starts from: geometry that always differs, so that it
// is written.
constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();

TFr3Node ObjectNode(const TFr3Object& o, const TFr3Font& bandFont) {
    const bool fresh = o.source.name.empty();
    TFr3Object was;
    if (fresh) {
        was.font = bandFont;
        was.left = was.top = was.width = was.height = kUnset;
        was.name = "\x01";
    } else {
        was = ReadObject(o.source, bandFont);
    }
    TFr3Node n = o.source;
    n.name = !o.className.empty() && ObjectKindOf(o.className) == o.kind ? o.className
                                                                          : std::string(ObjectClassOf(o.kind));
    TChanges c(n);
    c.Text("Name", o.name, was.name);
    c.Number("Left", o.left, was.left);
    c.Number("Top", o.top, was.top);
    c.Number("Width", o.width, was.width);
    c.Number("Height", o.height, was.height);
    c.Flag("Visible", o.visible, was.visible);
    c.Int("Color", o.fillColor, was.fillColor);
    c.Text("DataField", o.dataField, was.dataField);
    if (o.dataSet != was.dataSet) {
        n.WriteAttribute("DataSetName", o.dataSet);
        if (n.HasAttribute("DataSet"))
            n.WriteAttribute("DataSet", o.dataSet);
    }
    c.Flag("Diagonal", o.diagonal, was.diagonal);
    c.Text("DisplayFormat.FormatStr", o.displayFormat, was.displayFormat);
    c.Enum("DisplayFormat.Kind", o.displayKind, was.displayKind, kDisplayKinds);
    WriteFontIfChanged(n, o.parentFont, o.font, was.parentFont, was.font, bandFont);
    c.Int("Frame.Color", o.frame.color, was.frame.color);
    c.Enum("Frame.Style", o.frame.style, was.frame.style, kFrameStyles);
    c.Int("Frame.Typ", o.frame.typ, was.frame.typ);
    c.Number("Frame.Width", o.frame.width, was.frame.width);
    c.Number("GapX", o.gapX, was.gapX);
    c.Number("GapY", o.gapY, was.gapY);
    c.Enum("HAlign", o.hAlign, was.hAlign, kHAligns);
    c.Flag("HideZeros", o.hideZeros, was.hideZeros);
    c.Text("Highlight.Condition", o.highlight.condition, was.highlight.condition);
    c.Int("Highlight.Color", o.highlight.color, was.highlight.color);
    if (!SameFont(o.highlight.font, was.highlight.font))
        WriteFont(n, o.highlight.font, "Highlight.Font.");
    c.Number("LineSpacing", o.lineSpacing, was.lineSpacing);
    c.Text("Picture.PropData", o.pictureData, was.pictureData);
    c.Flag("Stretched", o.pictureStretched, was.pictureStretched);
    c.Flag("KeepAspectRatio", o.keepAspectRatio, was.keepAspectRatio);
    c.Flag("Center", o.center, was.center);
    c.Text("RichEdit.PropData", o.richData, was.richData);
    c.Int("Rotation", o.rotation, was.rotation);
    c.Enum("Shape", o.shape, was.shape, kShapeKinds);
    c.Enum("ShiftMode", o.shiftMode, was.shiftMode, kShiftModes);
    c.Enum("StretchMode", o.stretchMode, was.stretchMode, kStretchModes);
    c.Flag("AllowExpressions", o.allowExpressions, was.allowExpressions);
    c.Text(TextAttribute(o.source), o.text, was.text);
    c.Enum("VAlign", o.vAlign, was.vAlign, kVAligns);
    c.Flag("WordWrap", o.wordWrap, was.wordWrap);
    return n;
}

TFr3Node BandNode(const TFr3Band& b, const TFr3Page& p) {
    const bool fresh = b.source.name.empty();
    TFr3Band was;
    if (fresh) {
        was.font = p.font;
        was.top = was.height = kUnset;
        was.name = "\x01";
    } else {
        was = ReadBand(b.source, b.kind, p.font);
    }
    TFr3Node n = b.source;
    TFr3BandKind classKind = TFr3BandKind::Other;
    n.name = !b.className.empty() && BandKindOf(b.className, classKind) && classKind == b.kind
                 ? b.className
                 : std::string(BandClassOf(b.kind));
    TChanges c(n);
    c.Text("Name", b.name, was.name);
    if (fresh) {
        n.WriteAttribute("Left", "0");
        n.WriteAttribute("Width", Num((p.paperWidth - p.leftMargin - p.rightMargin) * kFr3PixelsPerMm));
    }
    c.Number("Top", b.top, was.top);
    c.Number("Height", b.height, was.height);
    c.Text("Child", b.childName, was.childName);
    c.Text("Condition", b.condition, was.condition);
    c.Text("Filter", b.filter, was.filter);
    if (b.dataSet != was.dataSet) {
        n.WriteAttribute("DataSetName", b.dataSet);
        if (n.HasAttribute("DataSet"))
            n.WriteAttribute("DataSet", b.dataSet);
    }
    bool bandParent = true;
    if (!fresh)
        ReadEffectiveFont(b.source, p.font, bandParent);
    WriteFontIfChanged(n, true, b.font, bandParent, was.font, p.font);
    c.Flag("FooterAfterEach", b.footerAfterEach, was.footerAfterEach);
    c.Flag("KeepChild", b.keepChild, was.keepChild);
    c.Flag("KeepFooter", b.keepFooter, was.keepFooter);
    c.Flag("KeepHeader", b.keepHeader, was.keepHeader);
    c.Flag("KeepTogether", b.keepTogether, was.keepTogether);
    c.Flag("PrintChildIfInvisible", b.printChildIfInvisible, was.printChildIfInvisible);
    c.Flag("PrintIfDetailEmpty", b.printIfDetailEmpty, was.printIfDetailEmpty);
    c.Flag("PrintOnFirstPage", b.printOnFirstPage, was.printOnFirstPage);
    c.Flag("PrintOnLastPage", b.printOnLastPage, was.printOnLastPage);
    c.Flag("ReprintOnNewPage", b.reprintOnNewPage, was.reprintOnNewPage);
    c.Int("RowCount", b.rowCount, was.rowCount);
    c.Flag("StartNewPage", b.startNewPage, was.startNewPage);
    c.Flag("Stretched", b.stretch, was.stretch);
    c.Flag("Visible", b.visible, was.visible);
    for (const TFr3Object& o : b.objects)
        n.children.push_back(ObjectNode(o, b.font));
    return n;
}

// The children as read with the modeled ones (their places) filled by the
// model's elements of that order; the model's new elements follow.
template <class T, class Make>
std::vector<TFr3Node> MergedChildren(const std::vector<TFr3Node>& read, const std::vector<T>& items, Make make) {
    std::vector<TFr3Node> out;
    int place = 0;
    for (const TFr3Node& c : read) {
        if (!c.modeled) {
            out.push_back(c);
            continue;
        }
        for (const T& item : items)
            if (item.order == place)
                out.push_back(make(item));
        ++place;
    }
    for (const T& item : items)
        if (item.order < 0 || item.order >= place)
            out.push_back(make(item));
    return out;
}

TFr3Node PageNode(const TFr3Page& p) {
    const bool fresh = p.source.name.empty();
    TFr3Page was;
    if (!fresh)
        was = ReadPage(p.source);
    TFr3Node n = p.source;
    n.name = "TfrxReportPage";
    TChanges c(n);
    if (fresh) {
        was.name = "\x01";
        was.paperWidth = was.paperHeight = was.leftMargin = was.rightMargin = was.topMargin = was.bottomMargin = kUnset;
        was.paperSize = -1;
    }
    c.Text("Name", p.name, was.name);
    if (p.landscape != was.landscape)
        n.WriteAttribute("Orientation", p.landscape ? "poLandscape" : "poPortrait");
    c.Number("PaperWidth", p.paperWidth, was.paperWidth);
    c.Number("PaperHeight", p.paperHeight, was.paperHeight);
    c.Int("PaperSize", p.paperSize, was.paperSize);
    c.Number("LeftMargin", p.leftMargin, was.leftMargin);
    c.Number("RightMargin", p.rightMargin, was.rightMargin);
    c.Number("TopMargin", p.topMargin, was.topMargin);
    c.Number("BottomMargin", p.bottomMargin, was.bottomMargin);
    c.Flag("TitleBeforeHeader", p.titleBeforeHeader, was.titleBeforeHeader);
    c.Int("Columns", p.columns, was.columns);
    if (fresh ? !SameFont(p.font, TFr3Font{}) : !SameFont(p.font, was.font))
        WriteFont(n, p.font);
    n.children = MergedChildren(p.source.children, p.bands, [&p](const TFr3Band& b) { return BandNode(b, p); });
    return n;
}

TFr3Node VariablesNode(const TFr3Node* read, const std::vector<std::pair<std::string, std::string>>& variables) {
    TFr3Node n{"Variables", {}, {}, {}, false};
    // The designer lists variables under a category.
    std::string category = " 变量";
    if (read)
        for (const TFr3Node& item : read->children)
            if (const std::string name = item.ReadAttribute("Name"); !name.empty() && name[0] == ' ') {
                category = name;
                break;
            }
    n.children.push_back({"item", {{"Name", category}}, {}, {}, false});
    for (const auto& [name, value] : variables)
        n.children.push_back({"item", {{"Name", name}, {"Value", value}}, {}, {}, false});
    return n;
}

TFr3Node RootNode(const TFr3Template& t) {
    TFr3Node n = t.source;
    if (n.name.empty()) {
        // A new template, as the designer starts one.
        n.name = "TfrxReport";
        n.WriteAttribute("Version", "4.7");
        n.WriteAttribute("DotMatrixReport", "False");
        n.WriteAttribute("ScriptLanguage", "PascalScript");
        n.WriteAttribute("ScriptText.Text", "begin\r\n\r\nend.");
        n.children.push_back({"TfrxDataPage", {{"Name", "Data"}, {"Height", "1000"}, {"Left", "0"}, {"Top", "0"}, {"Width", "1000"}}, {}, {}, false});
    }
    const std::string nameAttribute = n.HasAttribute("ReportOptions.Name") || !n.HasAttribute("Name") ? "ReportOptions.Name" : "Name";
    if (t.name != n.ReadAttribute(nameAttribute) && !(t.name.empty() && !n.HasAttribute(nameAttribute)))
        n.WriteAttribute(nameAttribute, t.name);
    // The variables as read unless they changed.
    auto vars = std::find_if(n.children.begin(), n.children.end(),
                             [](const TFr3Node& c) { return EqualsNoCase(c.name, "Variables"); });
    const bool had = vars != n.children.end();
    if (had ? ReadVariables(*vars) != t.variables : !t.variables.empty()) {
        TFr3Node fresh = VariablesNode(had ? &*vars : nullptr, t.variables);
        if (had)
            *vars = std::move(fresh);
        else
            n.children.insert(n.children.begin(), std::move(fresh));
    }
    n.children = MergedChildren(n.children, t.pages, [](const TFr3Page& p) { return PageNode(p); });
    return n;
}

void WriteNode(TXmlNode& x, const TFr3Node& n) {
    for (const auto& [name, value] : n.attributes)
        x.WriteAttribute(name, value);
    for (const TFr3Node& c : n.children)
        WriteNode(*x.NodeNew(c.name), c);
    if (n.children.empty() && !n.text.empty())
        x.SetValue(n.text);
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

std::string Fr3TemplateText(const TFr3Template& report) {
    const TFr3Node root = RootNode(report);
    TSimpleXml doc(root.name);
    doc.SetEncoding("utf-8");
    doc.ExternalEncoding = TXmlEncoding::Ansi; // no byte-order mark; the declaration says UTF-8
    try {
        WriteNode(*doc.Root(), root);
        return EscapeBreaksInValues(doc.SaveToString());
    } catch (const EXmlError& e) {
        Fail(e.what());
    }
}

void WriteFr3Template(const TFr3Template& report, const std::filesystem::path& file) {
    const std::string bytes = Fr3TemplateText(report);
    try {
        WriteFileAtomic(file, bytes);
    } catch (const EFileError& e) {
        Fail(e.what());
    }
}

namespace {

// Names in the designer's way: the class name without "Tfrx" and "View",
// and the first number no band or object of the template has.
std::string FreshName(const TFr3Template& report, std::string_view className) {
    std::string base(className);
    if (base.rfind("Tfrx", 0) == 0)
        base.erase(0, 4);
    if (base.size() > 4 && base.compare(base.size() - 4, 4, "View") == 0)
        base.resize(base.size() - 4);
    for (int i = 1;; ++i) {
        const std::string name = base + std::to_string(i);
        bool taken = false;
        for (const TFr3Page& p : report.pages)
            for (const TFr3Band& b : p.bands) {
                taken = taken || b.name == name;
                for (const TFr3Object& o : b.objects)
                    taken = taken || o.name == name;
            }
        if (!taken)
            return name;
    }
}

} // namespace

TFr3Band& AddFr3Band(TFr3Template& report, int page, TFr3BandKind kind) {
    TFr3Page& p = report.pages.at(static_cast<size_t>(page));
    TFr3Band b;
    b.kind = kind;
    b.className = std::string(BandClassOf(kind));
    b.name = FreshName(report, b.className);
    b.font = p.font;
    b.height = 20;
    for (const TFr3Band& other : p.bands)
        b.top = std::max(b.top, other.top + other.height + 20);
    if (kind == TFr3BandKind::MasterData || kind == TFr3BandKind::DetailData)
        b.rowCount = 1; // until it is given a data set
    p.bands.push_back(std::move(b));
    return p.bands.back();
}

TFr3Object& AddFr3Object(TFr3Template& report, TFr3Band& band, TFr3ObjectKind kind) {
    TFr3Object o;
    o.kind = kind;
    o.className = std::string(ObjectClassOf(kind));
    o.name = FreshName(report, o.className);
    o.font = band.font;
    o.width = kind == TFr3ObjectKind::Line ? 200 : 100;
    o.height = kind == TFr3ObjectKind::Line ? 0 : std::min(20.0, band.height > 0 ? band.height : 20.0);
    if (kind == TFr3ObjectKind::Line)
        o.frame.typ = 4;
    band.objects.push_back(std::move(o));
    return band.objects.back();
}

bool TFr3Node::HasAttribute(std::string_view attribute) const {
    return std::any_of(attributes.begin(), attributes.end(), [&](const auto& a) { return a.first == attribute; });
}

std::string TFr3Node::ReadAttribute(std::string_view attribute) const {
    for (const auto& [name, value] : attributes)
        if (name == attribute)
            return value;
    return {};
}

void TFr3Node::WriteAttribute(std::string_view attribute, std::string value) {
    for (auto& [name, v] : attributes)
        if (name == attribute) {
            v = std::move(value);
            return;
        }
    attributes.emplace_back(std::string(attribute), std::move(value));
}

} // namespace kv
