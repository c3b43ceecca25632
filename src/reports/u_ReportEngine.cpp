#include "reports/u_ReportEngine.h"

#include "shell/u_Codec.h"
#include "shell/u_PublicFun.h"

#include <QBuffer>
#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <map>
#include <memory>

namespace kv {

namespace fs = std::filesystem;

int TReportDataSet::FieldIndex(std::string_view field) const {
    for (size_t i = 0; i < fields.size(); ++i)
        if (EqualsNoCase(fields[i], field))
            return static_cast<int>(i);
    return -1;
}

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

namespace {

constexpr std::int32_t kNoColor = 536870911;

std::optional<QColor> ColorOf(std::int32_t bgr) {
    if (bgr == kNoColor)
        return std::nullopt;
    if (bgr < 0)
        return QColor(Qt::black); // system colours: the window text colour
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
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

// A memo's text laid out in lines of the memo's width, with the template's
// LineSpacing (pixels) between lines.
class TMemoText {
public:
    TMemoText(const QString& text, const QFont& font, QPaintDevice* device, double width, int flags, double spacing) {
        QTextOption option(Qt::Alignment(flags & Qt::AlignHorizontal_Mask));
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
            }
            layout.endLayout();
        }
    }
    double Height() const { return height_; }
    // Where the lines end, from the top of the text.
    std::vector<double> LineBottoms() const {
        std::vector<double> bottoms;
        for (const auto& layout : layouts_)
            for (int i = 0; i < layout->lineCount(); ++i)
                bottoms.push_back(layout->lineAt(i).y() + layout->lineAt(i).height());
        return bottoms;
    }
    // Draws the lines that lie wholly between `top` and `bottom` (page
    // coordinates), so that a text split over pages shows each line once.
    void Draw(QPainter& p, const QRectF& box, int flags, double top = -1e9, double bottom = 1e9) const {
        double dy = 0;
        if (flags & Qt::AlignBottom)
            dy = box.height() - height_;
        else if (flags & Qt::AlignVCenter)
            dy = (box.height() - height_) / 2;
        const QPointF origin = box.topLeft() + QPointF(0, dy);
        for (const auto& layout : layouts_)
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                const double y = origin.y() + line.y();
                if (y >= top - 0.5 && y + line.height() <= bottom + 0.5)
                    line.draw(&p, origin);
            }
    }

private:
    std::vector<std::unique_ptr<QTextLayout>> layouts_;
    double height_ = 0;
};

// A data band with what belongs to it.
struct TSection {
    const TFr3Band* band = nullptr;
    const TFr3Band* header = nullptr;
    const TFr3Band* footer = nullptr;
    std::vector<const TFr3Band*> groupHeaders; // outermost first
    std::vector<const TFr3Band*> groupFooters; // same order; null when a group has none
    std::vector<TSection> details;
};

struct TPagePlan {
    const TFr3Band* title = nullptr;
    const TFr3Band* summary = nullptr;
    const TFr3Band* pageHeader = nullptr;
    const TFr3Band* pageFooter = nullptr;
    std::vector<TSection> masters;
};

TPagePlan PlanOf(const TFr3Page& page) {
    TPagePlan plan;
    const TFr3Band* pendingHeader = nullptr;
    std::vector<const TFr3Band*> pendingGroups;
    TSection* lastData = nullptr;
    TSection* lastMaster = nullptr;
    std::vector<const TFr3Band*> openGroups; // of the last master, for its group footers
    for (const TFr3Band& b : page.bands) {
        switch (b.kind) {
        case TFr3BandKind::ReportTitle: plan.title = &b; break;
        case TFr3BandKind::ReportSummary: plan.summary = &b; break;
        case TFr3BandKind::PageHeader: plan.pageHeader = &b; break;
        case TFr3BandKind::PageFooter: plan.pageFooter = &b; break;
        case TFr3BandKind::Header: pendingHeader = &b; break;
        case TFr3BandKind::GroupHeader: pendingGroups.push_back(&b); break;
        case TFr3BandKind::MasterData: {
            TSection s;
            s.band = &b;
            s.header = std::exchange(pendingHeader, nullptr);
            s.groupHeaders = std::exchange(pendingGroups, {});
            s.groupFooters.assign(s.groupHeaders.size(), nullptr);
            plan.masters.push_back(std::move(s));
            lastMaster = lastData = &plan.masters.back();
            break;
        }
        case TFr3BandKind::DetailData: {
            if (!lastMaster)
                break;
            TSection s;
            s.band = &b;
            s.header = std::exchange(pendingHeader, nullptr);
            lastMaster->details.push_back(std::move(s));
            lastData = &lastMaster->details.back();
            break;
        }
        case TFr3BandKind::Footer:
            if (lastData && !lastData->footer)
                lastData->footer = &b;
            break;
        case TFr3BandKind::GroupFooter:
            // The innermost group of the last master still without a footer.
            if (lastMaster)
                for (size_t g = lastMaster->groupFooters.size(); g-- > 0;)
                    if (!lastMaster->groupFooters[g]) {
                        lastMaster->groupFooters[g] = &b;
                        break;
                    }
            break;
        default: break;
        }
    }
    return plan;
}

class TLayout : public IReportScope {
public:
    TLayout(const TFr3Template& report, TReportData& data, QPainter* painter, int totalPages)
        : report_(report), data_(data), painter_(painter), totalPages_(totalPages) {}

    int Run() {
        for (const TFr3Page& page : report_.pages)
            RunPage(page);
        return page_;
    }

    // IReportScope
    bool Field(std::string_view dataSet, std::string_view field, TReportValue& out) override {
        const TReportDataSet* ds = DataSet(dataSet);
        if (!ds)
            return false;
        const int f = ds->FieldIndex(field);
        const auto row = current_.find(ds);
        if (f < 0)
            return false;
        if (row == current_.end() || row->second < 0 || row->second >= static_cast<int>(ds->rows.size())) {
            out = std::monostate{};
            return true;
        }
        out = ds->rows[static_cast<size_t>(row->second)][static_cast<size_t>(f)];
        return true;
    }

    bool Variable(std::string_view name, TReportValue& out) override {
        const auto is = [&](const char* n) { return EqualsNoCase(name, n); };
        if (is("Page") || is("Page#")) {
            out = static_cast<double>(page_);
        } else if (is("TotalPages") || is("TotalPages#")) {
            out = static_cast<double>(totalPages_);
        } else if (is("Line") || is("Line#")) {
            out = static_cast<double>(line_);
        } else if (is("Date")) {
            out = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
        } else if (is("Time")) {
            out = QTime::currentTime().toString(QStringLiteral("hh:mm:ss")).toStdString();
        } else {
            for (const auto& [n, v] : data_.variables)
                if (EqualsNoCase(n, name)) {
                    out = v;
                    return true;
                }
            return false;
        }
        return true;
    }

    bool Aggregate(std::string_view function, std::string_view expression, std::string_view band, int /*flags*/,
                   TReportValue& out) override {
        const std::string key = band.empty() ? lastDataBand_ : UpperAscii(band);
        const auto& rowsByBand = inGroupFooter_ ? groupRows_ : allRows_;
        const auto it = rowsByBand.find(key);
        const auto dsIt = bandDataSet_.find(key);
        const std::vector<int> none;
        const std::vector<int>& rows = it == rowsByBand.end() ? none : it->second;
        const TReportDataSet* ds = dsIt == bandDataSet_.end() ? nullptr : dsIt->second;
        const std::string fn = UpperAscii(function);
        if (fn == "COUNT") {
            out = static_cast<double>(rows.size());
            return true;
        }
        double sum = 0, min = 0, max = 0;
        bool first = true;
        const int keep = ds ? current_[ds] : 0;
        for (const int row : rows) {
            if (ds)
                current_[ds] = row;
            const TReportValue v = EvaluateReportExpression(expression, *this);
            // Numbers held as text count as numbers.
            double x = 0;
            if (const auto* d = std::get_if<double>(&v))
                x = *d;
            else if (const auto* t = std::get_if<std::string>(&v); t && !ParseDouble(*t, x))
                x = 0;
            sum += x;
            min = first ? x : std::min(min, x);
            max = first ? x : std::max(max, x);
            first = false;
        }
        if (ds)
            current_[ds] = keep;
        out = fn == "SUM" ? sum : fn == "AVG" ? (rows.empty() ? 0.0 : sum / static_cast<double>(rows.size()))
              : fn == "MIN" ? min
              : max;
        return true;
    }

private:
    const TReportDataSet* DataSet(std::string_view name) const {
        for (const auto& ds : data_.dataSets)
            if (EqualsNoCase(ds.name, name))
                return &ds;
        return nullptr;
    }

    void RunPage(const TFr3Page& page) {
        pageBottom_ = (page.paperHeight - page.bottomMargin) * kFr3PixelsPerMm;
        left_ = page.leftMargin * kFr3PixelsPerMm;
        top_ = page.topMargin * kFr3PixelsPerMm;
        plan_ = PlanOf(page);
        NewPage(true);
        if (plan_.title)
            PrintBand(*plan_.title);
        for (const TSection& s : plan_.masters)
            PrintSection(s, -1);
        if (plan_.summary)
            PrintBand(*plan_.summary);
        FinishPage();
    }

    double FooterHeight() const { return plan_.pageFooter ? plan_.pageFooter->height : 0; }

    void NewPage(bool firstOfTemplate) {
        if (!firstOfTemplate)
            FinishPage();
        if (painter_ && page_ > 0)
            static_cast<QPagedPaintDevice*>(painter_->device())->newPage();
        ++page_;
        y_ = top_;
        if (plan_.pageHeader && (page_ > 1 || plan_.pageHeader->printOnFirstPage))
            PrintBand(*plan_.pageHeader, false);
        // Column headers of the data bands still running, outermost first.
        if (!firstOfTemplate)
            for (const TFr3Band* header : reprint_)
                PrintBand(*header, false);
    }

    void FinishPage() {
        if (plan_.pageFooter) {
            const double keep = y_;
            y_ = pageBottom_ - plan_.pageFooter->height;
            PaintBand(*plan_.pageFooter, plan_.pageFooter->height);
            y_ = keep;
        }
    }

    std::vector<int> RowsOf(const TSection& s, int masterRow) const {
        std::vector<int> rows;
        const TReportDataSet* ds = DataSet(s.band->dataSet);
        if (!ds) {
            for (int i = 0; i < s.band->rowCount; ++i)
                rows.push_back(i);
            return rows;
        }
        for (int i = 0; i < static_cast<int>(ds->rows.size()); ++i)
            if (masterRow < 0 || ds->masterRows.empty() ||
                (static_cast<size_t>(i) < ds->masterRows.size() && ds->masterRows[static_cast<size_t>(i)] == masterRow))
                rows.push_back(i);
        return rows;
    }

    void PrintSection(const TSection& s, int masterRow) {
        const std::vector<int> rows = RowsOf(s, masterRow);
        if (rows.empty())
            return;
        const TReportDataSet* ds = DataSet(s.band->dataSet);
        const std::string key = UpperAscii(s.band->name);
        bandDataSet_[key] = ds;
        allRows_[key].clear();
        if (s.header)
            PrintBand(*s.header);
        const size_t reprinted = reprint_.size();
        if (s.header && s.header->reprintOnNewPage)
            reprint_.push_back(s.header);
        std::vector<std::string> last(s.groupHeaders.size());
        const auto closeGroups = [&](size_t from) {
            for (size_t g = s.groupHeaders.size(); g-- > from;)
                if (s.groupFooters[g]) {
                    inGroupFooter_ = true;
                    lastDataBand_ = key;
                    PrintBand(*s.groupFooters[g]);
                    inGroupFooter_ = false;
                }
        };
        for (size_t i = 0; i < rows.size(); ++i) {
            if (ds)
                current_[ds] = rows[i];
            ++line_;
            for (size_t g = 0; g < s.groupHeaders.size(); ++g) {
                const std::string value = ReportValueText(EvaluateReportExpression(s.groupHeaders[g]->condition, *this));
                if (i > 0 && value == last[g])
                    continue;
                if (i > 0) {
                    // Footers of the groups that end still see the last row.
                    if (ds)
                        current_[ds] = rows[i - 1];
                    closeGroups(g);
                    if (ds)
                        current_[ds] = rows[i];
                }
                groupRows_[key].clear();
                for (size_t k = g; k < s.groupHeaders.size(); ++k) {
                    last[k] = ReportValueText(EvaluateReportExpression(s.groupHeaders[k]->condition, *this));
                    PrintBand(*s.groupHeaders[k]);
                }
                break;
            }
            allRows_[key].push_back(rows[i]);
            groupRows_[key].push_back(rows[i]);
            PrintBand(*s.band);
            for (const TSection& d : s.details)
                PrintSection(d, rows[i]);
        }
        if (ds)
            current_[ds] = rows.back();
        reprint_.resize(reprinted);
        closeGroups(0);
        lastDataBand_ = key;
        if (s.footer)
            PrintBand(*s.footer);
    }

    // The text a memo shows.
    std::string MemoText(const TFr3Object& o) {
        if (!o.dataSet.empty() && !o.dataField.empty()) {
            TReportValue v;
            if (!Field(o.dataSet, o.dataField, v))
                return {};
            return Shown(o, v);
        }
        // One expression with a display format: the format applies to its value.
        const std::string_view t = TrimBlanks(o.text);
        if (!o.displayFormat.empty() && t.size() > 2 && t.front() == '[' && t.back() == ']' &&
            t.find('[', 1) == std::string_view::npos)
            return Shown(o, EvaluateReportExpression(t.substr(1, t.size() - 2), *this));
        const std::string text = ExpandReportText(o.text, *this);
        return o.hideZeros && text == "0" ? std::string() : text;
    }

    std::string Shown(const TFr3Object& o, const TReportValue& v) const {
        if (o.hideZeros && std::holds_alternative<double>(v) && std::get<double>(v) == 0)
            return {};
        if (o.displayKind == TFr3DisplayKind::DateTime)
            return ReportDateText(o.displayFormat, v);
        return ReportValueText(v, o.displayKind == TFr3DisplayKind::Text ? std::string_view{} : o.displayFormat);
    }

    int TextFlags(const TFr3Object& o) const {
        int f = o.wordWrap ? Qt::TextWordWrap : 0;
        f |= o.hAlign == TFr3HAlign::Right    ? Qt::AlignRight
             : o.hAlign == TFr3HAlign::Center ? Qt::AlignHCenter
             : o.hAlign == TFr3HAlign::Block  ? Qt::AlignJustify
                                              : Qt::AlignLeft;
        f |= o.vAlign == TFr3VAlign::Bottom ? Qt::AlignBottom : o.vAlign == TFr3VAlign::Center ? Qt::AlignVCenter : Qt::AlignTop;
        return f;
    }

    // The height a band needs for its stretched memos.
    double BandHeight(const TFr3Band& band, std::vector<std::string>& texts) {
        double h = band.height;
        texts.clear();
        for (const TFr3Object& o : band.objects) {
            const bool rich = o.kind == TFr3ObjectKind::Rich;
            texts.push_back(o.kind == TFr3ObjectKind::Memo && o.visible ? MemoText(o)
                            : rich && o.visible                         ? o.text
                                                                        : std::string());
            if (!o.stretch || (o.kind != TFr3ObjectKind::Memo && !rich))
                continue;
            double need = 0;
            if (rich) {
                need = RichDocument(o, texts.back())->size().height();
            } else {
                need = MemoLayout(o, texts.back()).Height();
            }
            h = std::max(h, o.top + need + 2 * o.gapY);
        }
        return h;
    }

    QPaintDevice* Device() const { return painter_->device(); }

    // Rich text (HTML, or plain text) laid out in the object's width.
    std::unique_ptr<QTextDocument> RichDocument(const TFr3Object& o, const std::string& text) {
        auto doc = std::make_unique<QTextDocument>();
        doc->documentLayout()->setPaintDevice(Device());
        doc->setDefaultFont(FontOf(o.font));
        doc->setDocumentMargin(0);
        const QString t = QString::fromStdString(text);
        if (Qt::mightBeRichText(t))
            doc->setHtml(t);
        else
            doc->setPlainText(t);
        doc->setTextWidth(std::max(1.0, o.width - 2 * o.gapX));
        return doc;
    }

    TMemoText MemoLayout(const TFr3Object& o, const std::string& text) {
        return TMemoText(QString::fromStdString(text), FontOf(o.font), Device(), std::max(1.0, o.width - 2 * o.gapX),
                         TextFlags(o), o.lineSpacing);
    }

    const QImage& Picture(const TFr3Object& o) {
        auto it = pictures_.find(&o);
        if (it == pictures_.end())
            it = pictures_.emplace(&o, DecodeFr3Picture(o.pictureData)).first;
        return it->second;
    }

    void PrintBand(const TFr3Band& band, bool mayBreak = true) {
        if (!band.visible)
            return;
        std::vector<std::string> texts;
        const double h = BandHeight(band, texts);
        if (mayBreak && y_ + h > pageBottom_ - FooterHeight() && y_ > top_ + 0.5) {
            NewPage(false);
        }
        // A band taller than a page goes on over the next pages, each page
        // cut after the last text line that fits whole.
        double shown = 0;
        std::vector<double> cuts; // laid out once the band needs them
        while (mayBreak && y_ + (h - shown) > pageBottom_ - FooterHeight() + 0.5) {
            const double room = pageBottom_ - FooterHeight() - y_;
            double cut = shown + room;
            if (cuts.empty())
                cuts = BreakPoints(band, texts);
            const auto it = std::upper_bound(cuts.begin(), cuts.end(), shown + room + 0.5);
            if (it != cuts.begin() && *std::prev(it) > shown + 1)
                cut = *std::prev(it);
            PaintBand(band, h, &texts, shown, cut);
            shown = cut;
            NewPage(false);
        }
        PaintBand(band, h, &texts, shown, h);
        y_ += h - shown;
        if (!band.childName.empty())
            for (const TFr3Page& p : report_.pages)
                for (const TFr3Band& b : p.bands)
                    if (b.name == band.childName && &b != &band)
                        PrintBand(b, mayBreak);
    }

    // The heights in a band where a page may end without cutting a line of
    // its stretched texts, ascending.
    std::vector<double> BreakPoints(const TFr3Band& band, const std::vector<std::string>& texts) {
        std::vector<double> cuts;
        for (size_t i = 0; i < band.objects.size(); ++i) {
            const TFr3Object& o = band.objects[i];
            if (!o.stretch || !o.visible || texts[i].empty())
                continue;
            if (o.kind == TFr3ObjectKind::Memo) {
                for (double b : MemoLayout(o, texts[i]).LineBottoms())
                    cuts.push_back(o.top + o.gapY + b);
            } else if (o.kind == TFr3ObjectKind::Rich) {
                const auto doc = RichDocument(o, texts[i]);
                for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
                    const QRectF at = doc->documentLayout()->blockBoundingRect(block);
                    for (int l = 0; block.layout() && l < block.layout()->lineCount(); ++l) {
                        const QTextLine line = block.layout()->lineAt(l);
                        cuts.push_back(o.top + o.gapY + at.top() + line.y() + line.height());
                    }
                }
            }
        }
        std::sort(cuts.begin(), cuts.end());
        return cuts;
    }

    // Paints the part of a band from `from` to `to` (band heights) at the
    // current position.
    void PaintBand(const TFr3Band& band, double height, std::vector<std::string>* texts = nullptr, double from = 0,
                   double to = 1e9) {
        std::vector<std::string> own;
        if (!texts) {
            BandHeight(band, own);
            texts = &own;
        }
        QPainter& p = *painter_;
        const bool part = from > 0 || to < height;
        const double origin = y_ - from, top = y_, bottom = y_ + std::min(to, height) - from;
        if (part) {
            p.save();
            p.setClipRect(QRectF(0, top, 1e5, bottom - top));
        }
        for (size_t i = 0; i < band.objects.size(); ++i) {
            const TFr3Object& o = band.objects[i];
            if (!o.visible)
                continue;
            const double oh = o.stretch ? std::max(o.height, height - o.top) : o.height;
            const QRectF r(left_ + o.left, origin + o.top, o.width, oh);
            if (part && (r.bottom() <= top + 0.5 || r.top() >= bottom - 0.5))
                continue;
            switch (o.kind) {
            case TFr3ObjectKind::Line: {
                p.setPen(QPen(ColorOf(o.frame.color).value_or(Qt::black), std::max(0.5, o.frame.width)));
                p.drawLine(QLineF(r.left(), r.top(), r.left() + o.width, r.top() + o.height));
                break;
            }
            case TFr3ObjectKind::Shape:
                p.setPen(QPen(ColorOf(o.frame.color).value_or(Qt::black), std::max(0.5, o.frame.width)));
                p.setBrush(ColorOf(o.fillColor) ? QBrush(*ColorOf(o.fillColor)) : Qt::NoBrush);
                p.drawRect(r);
                p.setBrush(Qt::NoBrush);
                break;
            case TFr3ObjectKind::Memo: {
                if (const auto fill = ColorOf(o.fillColor))
                    p.fillRect(r, *fill);
                p.setFont(FontOf(o.font));
                p.setPen(ColorOf(o.font.color).value_or(Qt::black));
                if (!(*texts)[i].empty())
                    MemoLayout(o, (*texts)[i]).Draw(p, r.adjusted(o.gapX, o.gapY, -o.gapX, -o.gapY), TextFlags(o), top,
                                                    bottom);
                if (o.frame.typ) {
                    p.setPen(QPen(ColorOf(o.frame.color).value_or(Qt::black), std::max(0.5, o.frame.width)));
                    if (o.frame.typ & 1)
                        p.drawLine(r.topLeft(), r.bottomLeft());
                    if (o.frame.typ & 2)
                        p.drawLine(r.topRight(), r.bottomRight());
                    if (o.frame.typ & 4)
                        p.drawLine(r.topLeft(), r.topRight());
                    if (o.frame.typ & 8)
                        p.drawLine(r.bottomLeft(), r.bottomRight());
                }
                break;
            }
            case TFr3ObjectKind::Picture: {
                const QImage& image = Picture(o);
                if (!image.isNull())
                    p.drawImage(r, image);
                break;
            }
            case TFr3ObjectKind::Rich: {
                const auto doc = RichDocument(o, (*texts)[i]);
                p.save();
                p.translate(r.left() + o.gapX, r.top() + o.gapY);
                // Only the lines of this part: the clip keeps a line that
                // was cut at the last page from being drawn twice.
                const double clipTop = std::max(0.0, top - r.top() - o.gapY + 0.5);
                const double clipBottom = std::min(r.height() - 2 * o.gapY, bottom - r.top() - o.gapY - 0.5);
                doc->drawContents(&p, QRectF(0, clipTop, r.width() - 2 * o.gapX, clipBottom - clipTop));
                p.restore();
                break;
            }
            default: break;
            }
        }
        if (part)
            p.restore();
    }

    const TFr3Template& report_;
    TReportData& data_;
    QPainter* painter_;
    int totalPages_;
    TPagePlan plan_;
    int page_ = 0;
    int line_ = 0;
    double y_ = 0, top_ = 0, left_ = 0, pageBottom_ = 0;
    std::map<const TReportDataSet*, int> current_;
    std::map<std::string, std::vector<int>> allRows_, groupRows_;
    std::map<std::string, const TReportDataSet*> bandDataSet_;
    std::string lastDataBand_;
    bool inGroupFooter_ = false;
    std::vector<const TFr3Band*> reprint_; // headers to print again on each new page
    std::map<const TFr3Object*, QImage> pictures_;
};

void SetUp(QPagedPaintDevice& device, const TFr3Template& report) {
    if (report.pages.empty())
        return;
    const TFr3Page& page = report.pages.front();
    device.setPageSize(QPageSize(QSizeF(page.paperWidth, page.paperHeight), QPageSize::Millimeter));
    device.setPageMargins(QMarginsF(0, 0, 0, 0));
}

} // namespace

int RenderReport(const TFr3Template& report, TReportData& data, QPagedPaintDevice& device) {
    // First pass on a PDF in memory: the number of pages for "of M".
    QBuffer scratch;
    scratch.open(QIODevice::WriteOnly);
    int total = 0;
    {
        QPdfWriter measure(&scratch);
        measure.setResolution(96);
        SetUp(measure, report);
        QPainter painter(&measure);
        TLayout layout(report, data, &painter, 0);
        total = layout.Run();
    }
    SetUp(device, report);
    QPainter painter(&device);
    TLayout layout(report, data, &painter, total);
    return layout.Run();
}

int RenderReportToPdf(const TFr3Template& report, TReportData& data, const fs::path& pdf) {
    QPdfWriter writer(QString::fromStdString(pdf.string()));
    writer.setResolution(96);
    writer.setCreator(QStringLiteral("kvbd"));
    writer.setTitle(QString::fromStdString(report.name));
    return RenderReport(report, data, writer);
}

} // namespace kv
