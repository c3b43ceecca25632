#pragma once
// What the layout hands to the painter: the bands as they print (their
// objects with texts, sizes and colours decided), the text of a memo laid
// out in lines, and the painting of a band or a part of it.

#include "reports/u_Fr3Template.h"

#include <QFont>
#include <QImage>
#include <QRectF>
#include <QTextLayout>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QPainter;
class QPaintDevice;
class QTextDocument;

namespace kv {

QFont FontOf(const TFr3Font& f);

// A memo's or a rich-text object's text laid out in lines of the object's
// width (less its gaps).
class TTextBox {
public:
    virtual ~TTextBox() = default;
    virtual double Height() const = 0;
    // Where the lines end, from the top of the text.
    virtual std::vector<double> LineBottoms() const = 0;
    // Draws into `box` the lines that lie wholly inside it and wholly
    // between `top` and `bottom` (page coordinates: a band split over pages
    // shows each line once). A text taller than its box starts at the top
    // and loses the lines below; at least the first line shows.
    virtual void Draw(QPainter& p, const QRectF& box, double top, double bottom) const = 0;
};

// Plain text in paragraphs, with the template's LineSpacing (pixels) between
// lines; `flags` holds the Qt alignment and Qt::TextWordWrap. Without word
// wrap a line longer than the box is clipped at its sides.
std::unique_ptr<TTextBox> MakeMemoBox(const std::string& text, const QFont& font, QPaintDevice* device, double width,
                                      int flags, double spacing);
// Rich text (HTML, or plain text) in a document of that width.
std::unique_ptr<TTextBox> MakeRichBox(const std::string& text, const QFont& font, QPaintDevice* device, double width);

// One object of a band as it prints.
struct TShownObject {
    const TFr3Object* object = nullptr;
    QRectF rect;        // relative to the band, after stretching
    std::string text;   // memo: as shown; rich: the document
    TFr3Font font;      // after a highlight
    std::int32_t fill = 536870911;
    std::shared_ptr<const TTextBox> box; // laid out already when the layout measured it
};

struct TShownBand {
    const TFr3Band* band = nullptr;
    double height = 0;
    std::vector<TShownObject> objects;
};

// The Qt alignment and wrap flags of a memo.
int TextFlags(const TFr3Object& o);

// Draws a band, or the part of it from `from` to `to` (band heights), with
// the band's top at `origin`; `top` and `bottom` bound the part on the page.
class TBandPainter {
public:
    explicit TBandPainter(QPaintDevice* metrics) : metrics_(metrics) {}
    void Paint(QPainter& p, const TShownBand& band, QPointF origin, double from, double to);

private:
    const QImage& Picture(const TFr3Object& o);
    std::shared_ptr<const TTextBox> Box(const TShownObject& so);

    QPaintDevice* metrics_;
    std::map<const TFr3Object*, QImage> pictures_;
};

} // namespace kv
