#pragma once
// The report template format (".fr3", an XML file): report and page
// settings, bands and the objects on them, with every default the format
// leaves out of the file filled in. Coordinates stay in the format's
// pixels (96 per inch); the engine converts when it paints.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv {

class EFr3Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr double kFr3PixelsPerMm = 3.77953;

// An element as the file holds it: its attributes in their order (values
// unescaped) and the children the model does not read. Saving writes it
// back with only the edited properties changed, so a template keeps what
// this program does not know (scripts, data set lists, styles, properties
// and objects it does not draw).
struct TFr3Node {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<TFr3Node> children;
    std::string text;     // character data of an element without children
    bool modeled = false; // a child the model holds: a place in the order only

    bool HasAttribute(std::string_view attribute) const;
    // Empty when absent.
    std::string ReadAttribute(std::string_view attribute) const;
    void WriteAttribute(std::string_view attribute, std::string value);
};

struct TFr3Font {
    std::string name = "Arial";
    double height = -13; // negative: pixels; positive: points (the file's Font.Height)
    int style = 0;       // 1 bold, 2 italic, 4 underline, 8 strikeout
    std::int32_t color = 0; // BGR
    // Size in points (Font.Height -13 at 96 dpi is 9.75 pt).
    double PointSize() const { return height < 0 ? -height * 72.0 / 96.0 : height; }
};

enum class TFr3HAlign { Left, Right, Center, Block };
enum class TFr3VAlign { Top, Bottom, Center };
enum class TFr3DisplayKind { Text, Numeric, DateTime, Boolean };
// How a text object grows in a stretched band: not, to its text, or to its
// text and then down to the bottom of the band.
enum class TFr3StretchMode { DontStretch, ActualHeight, MaxHeight };

enum class TFr3FrameStyle { Solid, Dash, Dot, DashDot, DashDotDot, Double };

struct TFr3Frame {
    int typ = 0;          // 1 left, 2 right, 4 top, 8 bottom
    double width = 1;     // pixels
    std::int32_t color = 0;
    TFr3FrameStyle style = TFr3FrameStyle::Solid;
};

// Whether an object moves down when an object above it grows: always, only
// when the grown object would overlap it, or never.
enum class TFr3ShiftMode { DontShift, Always, WhenOverlapped };
enum class TFr3ShapeKind { Rectangle, RoundRectangle, Ellipse, Triangle, Diagonal1, Diagonal2 };

// A memo's other look while its condition holds.
struct TFr3Highlight {
    std::string condition;            // empty: no highlight
    TFr3Font font{"Arial", -13, 0, 255}; // red unless the file says otherwise
    std::int32_t color = 536870911;   // fill; none
};

enum class TFr3ObjectKind { Memo, Line, Shape, Picture, Rich, Other };

struct TFr3Object {
    TFr3ObjectKind kind = TFr3ObjectKind::Memo;
    std::string className; // TfrxMemoView, TfrxLineView, ...
    std::string name;
    double left = 0, top = 0, width = 0, height = 0; // pixels, relative to the band
    std::string text;      // Text (or Memo.Text); memo text with [expressions]
    std::string dataSet;   // DataSet (or DataSetName) and DataField: a memo showing a field
    std::string dataField;
    TFr3Font font;
    bool parentFont = true;
    TFr3Frame frame;
    std::int32_t fillColor = 536870911; // none
    TFr3HAlign hAlign = TFr3HAlign::Left;
    TFr3VAlign vAlign = TFr3VAlign::Top;
    bool wordWrap = true;
    double gapX = 2, gapY = 1, lineSpacing = 2;
    TFr3StretchMode stretchMode = TFr3StretchMode::DontStretch;
    TFr3ShiftMode shiftMode = TFr3ShiftMode::Always;
    int rotation = 0;             // degrees; 90 and 270 turn the text
    bool allowExpressions = true; // false: the text is printed as it stands
    TFr3Highlight highlight;
    bool hideZeros = false;
    TFr3DisplayKind displayKind = TFr3DisplayKind::Text;
    std::string displayFormat; // DisplayFormat.FormatStr
    bool visible = true;
    bool diagonal = false;     // line objects: Diagonal
    TFr3ShapeKind shape = TFr3ShapeKind::Rectangle;
    std::string pictureData;   // Picture.PropData / picture bytes as stored (hex), may be empty
    bool pictureStretched = true, keepAspectRatio = true, center = false; // how a picture fits its frame
    std::string richData;      // RichEdit.PropData: the rich view's RTF (hex)
    TFr3Node source;           // as read; empty for an object made in the designer
};

enum class TFr3BandKind {
    ReportTitle, ReportSummary, PageHeader, PageFooter, MasterData, DetailData, GroupHeader, GroupFooter,
    Header, Footer, Child, ColumnHeader, ColumnFooter, Overlay, Other
};

struct TFr3Band {
    TFr3BandKind kind = TFr3BandKind::Other;
    std::string className; // TfrxMasterData, ...
    std::string name;
    double top = 0, height = 0; // pixels; Top only orders the bands of a page
    std::string dataSet;        // DataSet / DataSetName of data bands
    int rowCount = 0;           // data bands without a data set print RowCount times
    std::string filter;         // data bands: Filter, an expression; a row prints only when it holds
    std::string condition;      // group headers: Condition
    std::string childName;      // Child: the child band that follows
    bool stretch = false;       // Stretched: the band grows with its stretching objects
    bool startNewPage = false;
    bool keepTogether = false;
    bool printOnFirstPage = true; // page headers/footers
    bool printOnLastPage = true;
    bool reprintOnNewPage = false; // headers and group headers: again at the top of each page
    bool keepChild = false;        // the band and its child band on one page
    bool keepHeader = false;       // data bands: the header with the first row
    bool keepFooter = false;       // data bands: the footer with the last row
    bool printIfDetailEmpty = false; // data bands: a row whose detail bands have no rows prints too
    bool printChildIfInvisible = false;
    bool footerAfterEach = false;  // data bands: the footer after each row
    bool visible = true;
    TFr3Font font;
    std::vector<TFr3Object> objects;
    TFr3Node source; // as read, without its objects
    int order = -1;  // its place among the page's bands in the file; -1 for a new band
};

struct TFr3Page {
    std::string name;
    double paperWidth = 210, paperHeight = 297; // mm, as stored (landscape stores them swapped)
    int paperSize = 9;                          // 9 A4, 8 A3, 256 custom
    bool landscape = false;
    double leftMargin = 10, rightMargin = 10, topMargin = 10, bottomMargin = 10; // mm
    bool titleBeforeHeader = true;
    int columns = 0; // more than 1: a page in columns
    TFr3Font font;
    std::vector<TFr3Band> bands; // sorted by their design Top
    TFr3Node source; // as read; its bands stand in it as places only
    int order = -1;
};

struct TFr3Template {
    std::string name;
    std::vector<TFr3Page> pages; // report pages only (data pages are left out)
    std::vector<std::pair<std::string, std::string>> variables; // report variables (name, expression)
    TFr3Node source; // the root as read; its report pages stand in it as places only
};

// Reads a template file. Text may be GBK under a UTF-8 declaration and
// numbers may use a comma as the decimal separator; both are accepted.
// Throws EFr3Error for a file that is not a template.
TFr3Template ReadFr3Template(const std::filesystem::path& file);
TFr3Template ParseFr3Template(const std::string& bytes);

// Writes a template back (the designer's save), atomically: the elements
// as read, in their order, with the properties that differ from what was
// read written over them; bands and objects added since follow the others.
void WriteFr3Template(const TFr3Template& report, const std::filesystem::path& file);
std::string Fr3TemplateText(const TFr3Template& report);

// A new band of that kind on a page, after the others, and a new object on a
// band; each gets a name no other band or object of the template has
// ("MasterData2", "Memo12").
TFr3Band& AddFr3Band(TFr3Template& report, int page, TFr3BandKind kind);
TFr3Object& AddFr3Object(TFr3Template& report, TFr3Band& band, TFr3ObjectKind kind);

} // namespace kv
