#include "reports/u_ReportPaint.h"

#include "reports/u_ReportEngine.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <optional>

namespace kv {

std::string MapReportFont(const std::string& templateFont) {
    static const std::pair<const char*, const char*> map[] = {
        {"宋体", "AR PL UMing CN"}, {"新宋体", "AR PL UMing CN"}, {"SimSun", "AR PL UMing CN"},
        {"黑体", "WenQuanYi Zen Hei"}, {"SimHei", "WenQuanYi Zen Hei"}, {"微软雅黑", "WenQuanYi Zen Hei"},
        {"楷体", "AR PL UKai CN"}, {"楷体_GB2312", "AR PL UKai CN"}, {"仿宋", "AR PL UKai CN"},
        {"仿宋_GB2312", "AR PL UKai CN"}, {"KaiTi", "AR PL UKai CN"}, {"FangSong", "AR PL UKai CN"},
    };
    for (const auto& [from, to] : map)
        if (templateFont == from)
            return to;
    // Latin fonts of the templates (Arial, Times New Roman) stay; glyphs they
    // lack come from the Chinese fonts by Qt's fallback.
    return templateFont.empty() ? "AR PL UMing CN" : templateFont;
}

QImage DecodeFr3Picture(const std::string& propData) {
    const QByteArray bytes = QByteArray::fromHex(QByteArray::fromStdString(propData));
    if (bytes.isEmpty())
        return {};
    // A length-prefixed class name, then the graphic: some classes store a
    // 4-byte size before the image bytes, others the image bytes alone.
    const int nameLength = static_cast<unsigned char>(bytes[0]);
    const QByteArray data = bytes.mid(1 + nameLength);
    QImage image = QImage::fromData(data);
    if (image.isNull() && data.size() > 4)
        image = QImage::fromData(data.mid(4));
    return image;
}

std::string EncodeFr3Picture(const QImage& image) {
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    const QByteArray name("TJPEGImage");
    QByteArray out;
    out.append(static_cast<char>(name.size())).append(name);
    const quint32 size = static_cast<quint32>(jpeg.size());
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((size >> (8 * i)) & 0xFF));
    out.append(jpeg);
    return out.toHex().toUpper().toStdString();
}

QFont FontOf(const TFr3Font& f) {
    QFont font(QString::fromStdString(MapReportFont(f.name)));
    font.setPointSizeF(f.PointSize() > 0 ? f.PointSize() : 9);
    font.setBold(f.style & 1);
    font.setItalic(f.style & 2);
    font.setUnderline(f.style & 4);
    font.setStrikeOut(f.style & 8);
    return font;
}

int TextFlags(const TFr3Object& o) {
    int f = o.wordWrap ? Qt::TextWordWrap : 0;
    f |= o.hAlign == TFr3HAlign::Right    ? Qt::AlignRight
         : o.hAlign == TFr3HAlign::Center ? Qt::AlignHCenter
         : o.hAlign == TFr3HAlign::Block  ? Qt::AlignJustify
                                          : Qt::AlignLeft;
    f |= o.vAlign == TFr3VAlign::Bottom ? Qt::AlignBottom : o.vAlign == TFr3VAlign::Center ? Qt::AlignVCenter : Qt::AlignTop;
    return f;
}

namespace {

constexpr std::int32_t kNoColor = 536870911;

std::optional<QColor> ColorOf(std::int32_t bgr) {
    if (bgr == kNoColor)
        return std::nullopt;
    if (bgr < 0)
        return QColor(Qt::black); // system colours: the window text colour
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

bool Inside(double y, double h, double top, double bottom) {
    return y >= top - 0.5 && y + h <= bottom + 0.5;
}

class TMemoBox final : public TTextBox {
public:
    TMemoBox(const QString& text, const QFont& font, QPaintDevice* device, double width, int flags, double spacing)
        : flags_(flags) {
        QTextOption option(Qt::Alignment(flags & Qt::AlignHorizontal_Mask));
        // Lines break between words; a word longer than the line breaks
        // where the line ends.
        option.setWrapMode(flags & Qt::TextWordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        QString plain = text;
        plain.remove(QLatin1Char('\r'));
        bool first = true;
        for (const QString& paragraph : plain.split(QLatin1Char('\n'))) {
            auto& layout = *layouts_.emplace_back(std::make_unique<QTextLayout>(paragraph, font, device));
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                if (!first)
                    height_ += spacing;
                first = false;
                line.setPosition(QPointF(0, height_));
                height_ += line.height();
                overflow_ = overflow_ || line.naturalTextWidth() > width + 0.5;
            }
            layout.endLayout();
        }
    }

    double Height() const override { return height_; }

    std::vector<double> LineBottoms() const override {
        std::vector<double> bottoms;
        for (const auto& layout : layouts_)
            for (int i = 0; i < layout->lineCount(); ++i)
                bottoms.push_back(layout->lineAt(i).y() + layout->lineAt(i).height());
        return bottoms;
    }

    void Draw(QPainter& p, const QRectF& box, double top, double bottom) const override {
        double dy = 0;
        if (height_ <= box.height() + 0.5) {
            if (flags_ & Qt::AlignBottom)
                dy = box.height() - height_;
            else if (flags_ & Qt::AlignVCenter)
                dy = (box.height() - height_) / 2;
        }
        const QPointF origin = box.topLeft() + QPointF(0, dy);
        if (overflow_) {
            // A word wider than the box is cut at its sides.
            p.save();
            p.setClipRect(box, Qt::IntersectClip);
        }
        bool first = true, below = false;
        for (const auto& layout : layouts_) {
            for (int i = 0; i < layout->lineCount() && !below; ++i) {
                const QTextLine line = layout->lineAt(i);
                below = !first && dy + line.y() + line.height() > box.height() + 0.5; // clipped
                first = false;
                if (!below && Inside(origin.y() + line.y(), line.height(), top, bottom))
                    line.draw(&p, origin);
            }
        }
        if (overflow_)
            p.restore();
    }

private:
    std::vector<std::unique_ptr<QTextLayout>> layouts_;
    double height_ = 0;
    int flags_;
    bool overflow_ = false;
};

class TRichBox final : public TTextBox {
public:
    TRichBox(const std::string& text, const QFont& font, QPaintDevice* device, double width) {
        doc_.documentLayout()->setPaintDevice(device);
        doc_.setDefaultFont(font);
        doc_.setDocumentMargin(0);
        const QString t = QString::fromStdString(text);
        if (Qt::mightBeRichText(t))
            doc_.setHtml(t);
        else
            doc_.setPlainText(t);
        doc_.setTextWidth(std::max(1.0, width));
    }

    double Height() const override { return doc_.size().height(); }

    std::vector<double> LineBottoms() const override {
        std::vector<double> bottoms;
        for (QTextBlock block = doc_.begin(); block.isValid(); block = block.next()) {
            const QRectF at = doc_.documentLayout()->blockBoundingRect(block);
            for (int l = 0; block.layout() && l < block.layout()->lineCount(); ++l) {
                const QTextLine line = block.layout()->lineAt(l);
                bottoms.push_back(at.top() + line.y() + line.height());
            }
        }
        return bottoms;
    }

    void Draw(QPainter& p, const QRectF& box, double top, double bottom) const override {
        p.save();
        p.translate(box.topLeft());
        // Only the lines of this part and of the box: the clip keeps a line
        // cut at the last page from being drawn twice.
        const double clipTop = std::max(0.0, top - box.top() + 0.5);
        const double clipBottom = std::min(box.height(), bottom - box.top() - 0.5);
        if (clipBottom > clipTop)
            const_cast<QTextDocument&>(doc_).drawContents(&p, QRectF(0, clipTop, box.width(), clipBottom - clipTop));
        p.restore();
    }

private:
    QTextDocument doc_;
};

QPen PenOf(const TFr3Frame& frame) {
    QPen pen(ColorOf(frame.color).value_or(Qt::black), std::max(0.5, frame.width));
    switch (frame.style) {
    case TFr3FrameStyle::Dash: pen.setStyle(Qt::DashLine); break;
    case TFr3FrameStyle::Dot: pen.setStyle(Qt::DotLine); break;
    case TFr3FrameStyle::DashDot: pen.setStyle(Qt::DashDotLine); break;
    case TFr3FrameStyle::DashDotDot: pen.setStyle(Qt::DashDotDotLine); break;
    case TFr3FrameStyle::Solid:
    case TFr3FrameStyle::Double: break;
    }
    return pen;
}

// A line of a frame; a double line is two lines, the second `inward` of the first.
void DrawRule(QPainter& p, const TFr3Frame& frame, QLineF line, QPointF inward) {
    p.drawLine(line);
    if (frame.style == TFr3FrameStyle::Double)
        p.drawLine(line.translated(inward * (2 * std::max(0.5, frame.width))));
}

void DrawFrame(QPainter& p, const TFr3Frame& frame, const QRectF& r) {
    if (!frame.typ)
        return;
    p.setPen(PenOf(frame));
    if (frame.typ & 1)
        DrawRule(p, frame, QLineF(r.topLeft(), r.bottomLeft()), QPointF(1, 0));
    if (frame.typ & 2)
        DrawRule(p, frame, QLineF(r.topRight(), r.bottomRight()), QPointF(-1, 0));
    if (frame.typ & 4)
        DrawRule(p, frame, QLineF(r.topLeft(), r.topRight()), QPointF(0, 1));
    if (frame.typ & 8)
        DrawRule(p, frame, QLineF(r.bottomLeft(), r.bottomRight()), QPointF(0, -1));
}

void DrawShape(QPainter& p, const TFr3Object& o, const QRectF& r, std::int32_t fill) {
    QPen pen = PenOf(o.frame);
    p.setPen(pen);
    p.setBrush(ColorOf(fill) ? QBrush(*ColorOf(fill)) : Qt::NoBrush);
    switch (o.shape) {
    case TFr3ShapeKind::Rectangle: p.drawRect(r); break;
    case TFr3ShapeKind::RoundRectangle: {
        const double radius = std::min(r.width(), r.height()) / 4;
        p.drawRoundedRect(r, radius, radius);
        break;
    }
    case TFr3ShapeKind::Ellipse: p.drawEllipse(r); break;
    case TFr3ShapeKind::Triangle: {
        const QPointF corners[] = {QPointF(r.center().x(), r.top()), r.bottomRight(), r.bottomLeft()};
        p.drawPolygon(corners, 3);
        break;
    }
    case TFr3ShapeKind::Diagonal1: p.drawLine(r.bottomLeft(), r.topRight()); break;
    case TFr3ShapeKind::Diagonal2: p.drawLine(r.topLeft(), r.bottomRight()); break;
    }
    p.setBrush(Qt::NoBrush);
}

// A picture stretched to its frame (keeping its proportions when asked),
// or at its own size; centred when asked, else from the top left.
void DrawPicture(QPainter& p, const TFr3Object& o, const QRectF& r, const QImage& image) {
    QSizeF size = image.size();
    if (o.pictureStretched) {
        size = o.keepAspectRatio ? size.scaled(r.size(), Qt::KeepAspectRatio) : r.size();
    }
    QRectF at(r.topLeft(), size);
    if (o.center)
        at.moveCenter(r.center());
    p.save();
    p.setClipRect(r, Qt::IntersectClip);
    p.drawImage(at, image);
    p.restore();
}

} // namespace

std::unique_ptr<TTextBox> MakeMemoBox(const std::string& text, const QFont& font, QPaintDevice* device, double width,
                                      int flags, double spacing) {
    return std::make_unique<TMemoBox>(QString::fromStdString(text), font, device, std::max(1.0, width), flags, spacing);
}

std::unique_ptr<TTextBox> MakeRichBox(const std::string& text, const QFont& font, QPaintDevice* device, double width) {
    return std::make_unique<TRichBox>(text, font, device, width);
}

const QImage& TBandPainter::Picture(const TFr3Object& o) {
    auto it = pictures_.find(&o);
    if (it == pictures_.end())
        it = pictures_.emplace(&o, DecodeFr3Picture(o.pictureData)).first;
    return it->second;
}

std::shared_ptr<const TTextBox> TBandPainter::Box(const TShownObject& so) {
    if (so.box)
        return so.box;
    const TFr3Object& o = *so.object;
    const bool turned = o.rotation == 90 || o.rotation == 270;
    const double width = (turned ? so.rect.height() : so.rect.width()) - 2 * o.gapX;
    if (o.kind == TFr3ObjectKind::Rich)
        return MakeRichBox(so.text, FontOf(so.font), metrics_, width);
    return MakeMemoBox(so.text, FontOf(so.font), metrics_, width, TextFlags(o), o.lineSpacing);
}

void TBandPainter::Paint(QPainter& p, const TShownBand& band, QPointF origin, double from, double to) {
    const bool part = from > 0 || to < band.height;
    const double top = origin.y() + from, bottom = origin.y() + std::min(to, band.height);
    if (part) {
        p.save();
        p.setClipRect(QRectF(0, top, 1e5, bottom - top));
    }
    for (const TShownObject& so : band.objects) {
        const TFr3Object& o = *so.object;
        const QRectF r = so.rect.translated(origin);
        if (part && (r.bottom() <= top + 0.5 || r.top() >= bottom - 0.5))
            continue;
        switch (o.kind) {
        case TFr3ObjectKind::Line:
            // From the top left corner across the object: a diagonal, or a
            // horizontal or vertical rule when one side is 0.
            p.setPen(PenOf(o.frame));
            DrawRule(p, o.frame, QLineF(r.left(), r.top(), r.left() + o.width, r.top() + o.height),
                     o.height == 0 ? QPointF(0, 1) : QPointF(1, 0));
            break;
        case TFr3ObjectKind::Shape: DrawShape(p, o, r, so.fill); break;
        case TFr3ObjectKind::Memo:
        case TFr3ObjectKind::Rich: {
            if (const auto fill = ColorOf(so.fill))
                p.fillRect(r, *fill);
            if (!so.text.empty()) {
                p.setPen(ColorOf(so.font.color).value_or(Qt::black));
                if (o.rotation == 90 || o.rotation == 270) {
                    // Text turned a quarter: laid out along the object's height.
                    p.save();
                    if (o.rotation == 90) {
                        p.translate(r.bottomLeft());
                        p.rotate(-90);
                    } else {
                        p.translate(r.topRight());
                        p.rotate(90);
                    }
                    const QRectF turned(0, 0, r.height(), r.width());
                    Box(so)->Draw(p, turned.adjusted(o.gapX, o.gapY, -o.gapX, -o.gapY), -1e9, 1e9);
                    p.restore();
                } else {
                    Box(so)->Draw(p, r.adjusted(o.gapX, o.gapY, -o.gapX, -o.gapY), top, bottom);
                }
            }
            DrawFrame(p, o.frame, r);
            break;
        }
        case TFr3ObjectKind::Picture: {
            const QImage& image = Picture(o);
            if (!image.isNull())
                DrawPicture(p, o, r, image);
            break;
        }
        case TFr3ObjectKind::Other: break;
        }
    }
    if (part)
        p.restore();
}

} // namespace kv
