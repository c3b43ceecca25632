// The report engine's run: data bands, groups and aggregates laid out page
// by page; the page state they share is why they stay in one file.
#include "reports/u_ReportEngine.h"

#include "reports/u_ReportPaint.h"
#include "reports/u_ReportPlan.h"
#include "reports/u_ReportRtf.h"
#include "reports/u_ReportValue.h"
#include "core/u_Codec.h"
#include "core/u_Global.h"
#include "core/u_PublicFun.h"

#include <QBuffer>
#include <QDateTime>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>

namespace kv {

namespace fs = std::filesystem;

int TReportDataSet::FieldIndex(std::string_view field) const {
    for (size_t i = 0; i < fields.size(); ++i)
        if (EqualsNoCase(fields[i], field))
            return static_cast<int>(i);
    return -1;
}

namespace {

// What a render reports, each message once over both passes.
class TNotes {
public:
    explicit TNotes(const std::function<void(const std::string&)>& sink) : sink_(sink) {}
    void Add(const std::string& message) {
        if (!seen_.insert(message).second)
            return;
        if (sink_)
            sink_(message);
        else
            WriteLog("报表：" + message);
    }

private:
    const std::function<void(const std::string&)>& sink_;
    std::set<std::string> seen_;
};

// A band placed on a page: the whole band, or the part of it from `from`
// to `to` (band heights) when it runs over pages.
struct TPlaced {
    std::shared_ptr<const TShownBand> band;
    double y = 0;
    double from = 0, to = 1e9;
};

struct TPageOut {
    const TFr3Page* page = nullptr;
    std::vector<TPlaced> items;
};

// A data row that printed: when, on which page, and the rows of the data
// bands around it, so that an aggregate can see the row again.
struct TPrinted {
    long seq = 0;
    int page = 0;
    std::vector<std::pair<const TReportDataSet*, int>> rows;
};

// A data band printing the rows of one run (a detail: the rows of one
// master row).
struct TRun {
    const TSectionPlan* plan = nullptr;
    const TReportDataSet* ds = nullptr;
    std::string key;          // the band's name in upper case
    int line = 0;             // [Line]: the row within the run and the group
    int lineThrough = 0;      // [Line#]: the row within the run
};

// Where the band being printed stands, for its aggregates and [Line].
enum class TContextKind { Title, PageHeader, Header, GroupHeader, Body, GroupFooter, Footer, PageFooter, Summary };

struct TContext {
    TContextKind kind = TContextKind::Title;
    TRun* run = nullptr;
    const TFr3Band* band = nullptr; // the band printing
};

bool ObjectDrawn(TFr3ObjectKind kind) {
    return kind != TFr3ObjectKind::Other;
}

class TLayout : public IReportScope {
public:
    TLayout(const TFr3Template& report, TReportData& data, QPaintDevice* metrics, int totalPages, TNotes& notes)
        : report_(report), data_(data), metrics_(metrics), totalPages_(totalPages), notes_(notes) {}

    std::vector<TPageOut> Run() {
        for (const TFr3Page& page : report_.pages)
            RunPage(page);
        return std::move(pages_);
    }

    bool UsedTotalPages() const { return usedTotalPages_; }

    // IReportScope
    bool Field(std::string_view dataSet, std::string_view field, TReportValue& out) override {
        const TReportDataSet* ds = DataSet(dataSet);
        if (!ds)
            return false;
        const int f = ds->FieldIndex(field);
        if (f < 0)
            return false;
        // Before its band runs a data set stands on its first row, so a
        // title or page header can show a field of it.
        const auto it = current_.find(ds);
        const int row = it == current_.end() ? 0 : it->second;
        if (row < 0 || row >= static_cast<int>(ds->rows.size())) {
            out = std::monostate{};
            return true;
        }
        out = ds->rows[static_cast<size_t>(row)][static_cast<size_t>(f)];
        return true;
    }

    bool Variable(std::string_view name, TReportValue& out) override {
        const auto is = [&](const char* n) { return EqualsNoCase(name, n); };
        if (is("Page") || is("Page#")) {
            out = static_cast<double>(page_);
        } else if (is("TotalPages") || is("TotalPages#")) {
            usedTotalPages_ = true;
            out = static_cast<double>(totalPages_);
        } else if (is("Line") || is("Line#")) {
            const TRun* run = ctx_.run ? ctx_.run : runs_.empty() ? nullptr : runs_.back();
            out = static_cast<double>(!run ? 0 : is("Line") ? run->line : run->lineThrough);
        } else if (is("Value") && memoValue_) {
            out = *memoValue_;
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
            return TemplateVariable(name, out);
        }
        return true;
    }

    bool Aggregate(std::string_view function, std::string_view expression, std::string_view band, int flags,
                   TReportValue& out) override {
        const std::string key = !band.empty() ? UpperAscii(band) : ctx_.run ? ctx_.run->key : lastKey_;
        const auto found = printed_.find(key);
        const std::vector<TPrinted> none;
        const std::vector<TPrinted>& all = found == printed_.end() ? none : found->second;
        // An aggregate counts the rows printed since the band that holds it
        // printed last (a footer: its run; a group footer: its group), a page
        // header or footer those of its page; a running total (flag 2) all.
        auto first = all.begin(), last = all.end();
        if (!(flags & 2)) {
            if (ctx_.kind == TContextKind::PageHeader || ctx_.kind == TContextKind::PageFooter) {
                first = std::lower_bound(all.begin(), all.end(), page_,
                                         [](const TPrinted& p, int page) { return p.page < page; });
                last = std::upper_bound(first, all.end(), page_, [](int page, const TPrinted& p) { return page < p.page; });
            } else if (const auto mark = printedAt_.find(ctx_.band); mark != printedAt_.end()) {
                first = std::lower_bound(all.begin(), all.end(), mark->second,
                                         [](const TPrinted& p, long seq) { return p.seq < seq; });
            }
        }
        const std::string fn = UpperAscii(function);
        if (fn == "COUNT") {
            out = static_cast<double>(last - first);
            return true;
        }
        double sum = 0, min = 0, max = 0;
        bool any = false;
        const auto saved = current_;
        for (auto it = first; it != last; ++it) {
            for (const auto& [ds, row] : it->rows)
                current_[ds] = row;
            const TReportValue v = EvaluateReportExpression(expression, *this);
            // Numbers held as text count as numbers.
            double x = 0;
            if (const auto* d = std::get_if<double>(&v))
                x = *d;
            else if (const auto* t = std::get_if<std::string>(&v); t && !ParseDouble(*t, x))
                x = 0;
            sum += x;
            min = any ? std::min(min, x) : x;
            max = any ? std::max(max, x) : x;
            any = true;
        }
        current_ = saved;
        const double n = static_cast<double>(last - first);
        out = fn == "SUM" ? sum : fn == "AVG" ? (n > 0 ? sum / n : 0.0) : fn == "MIN" ? min : max;
        return true;
    }

    void Note(const std::string& message) override { notes_.Add(message); }

private:
    const TReportDataSet* DataSet(std::string_view name) const {
        for (const auto& ds : data_.dataSets)
            if (EqualsNoCase(ds.name, name))
                return &ds;
        return nullptr;
    }

    // A variable declared in the template and not set by the program: its
    // value there is an expression ("0", "'某工程'").
    bool TemplateVariable(std::string_view name, TReportValue& out) {
        for (const auto& [n, expression] : report_.variables) {
            if (!EqualsNoCase(n, name))
                continue;
            if (expression.empty() || variableDepth_ > 8) {
                out = std::monostate{};
                return true;
            }
            ++variableDepth_;
            try {
                out = EvaluateReportExpression(expression, *this);
            } catch (const EReportExprError& e) {
                Note(e.what());
                out = std::monostate{};
            }
            --variableDepth_;
            return true;
        }
        return false;
    }

    // ---- pages ---------------------------------------------------------------------

    void RunPage(const TFr3Page& page) {
        pageTemplate_ = &page;
        plan_ = PlanPage(page);
        // Leaving a header or footer off the last page needs the page count.
        for (const TFr3Band* b : {plan_.pageHeader, plan_.pageFooter})
            if (b && !b->printOnLastPage)
                usedTotalPages_ = true;
        children_.clear();
        for (const TFr3Band& b : page.bands)
            if (!b.name.empty())
                children_.emplace(b.name, &b);
        top_ = page.topMargin * kFr3PixelsPerMm;
        pageBottom_ = (page.paperHeight - page.bottomMargin) * kFr3PixelsPerMm;
        StartPage(true);
        for (const TSectionPlan& s : plan_.masters)
            RunSection(s, -1);
        if (plan_.summary)
            ShowBand(*plan_.summary, {TContextKind::Summary});
        EndPage();
    }

    // Page headers and footers print on every page but the first or the
    // last when they say so (the last is known in the second pass).
    bool OnThisPage(const TFr3Band* b) const {
        if (!b || !b->visible)
            return false;
        if (page_ == firstPageOfTemplate_ && !b->printOnFirstPage)
            return false;
        return b->printOnLastPage || totalPages_ == 0 || page_ != totalPages_;
    }

    double FooterReserve() const {
        double h = plan_.columnFooter && plan_.columnFooter->visible ? plan_.columnFooter->height : 0;
        if (OnThisPage(plan_.pageFooter))
            h += plan_.pageFooter->height;
        return h;
    }
    double ContentBottom() const { return pageBottom_ - FooterReserve(); }

    // `reprintUpTo`: how many of the headers to print again (a block moved
    // to the new page brings its own).
    void StartPage(bool firstOfTemplate, size_t reprintUpTo = SIZE_MAX) {
        ++page_;
        if (firstOfTemplate)
            firstPageOfTemplate_ = page_;
        pages_.push_back({pageTemplate_, {}});
        y_ = top_;
        // The title is content: a band after it may still go to a new page.
        // The title itself stands at the top of the content, so one taller
        // than the room goes on over the next pages instead of leaving this
        // one empty; then the page it ends on has printed its own headers.
        double title = 0;
        const int startPage = page_;
        const auto showTitle = [&] {
            const double before = y_;
            contentTop_ = y_;
            ShowBand(*plan_.title, {TContextKind::Title});
            title = y_ - before;
        };
        const bool titleFirst = pageTemplate_->titleBeforeHeader;
        if (firstOfTemplate && plan_.title && titleFirst)
            showTitle();
        if (page_ != startPage)
            return;
        // Under a title that filled the page the header has no room.
        if (OnThisPage(plan_.pageHeader) && y_ + plan_.pageHeader->height <= ContentBottom() + 0.5)
            ShowBand(*plan_.pageHeader, {TContextKind::PageHeader}, false);
        if (firstOfTemplate && plan_.title && !titleFirst)
            showTitle();
        if (page_ != startPage)
            return;
        if (plan_.columnHeader)
            ShowBand(*plan_.columnHeader, {TContextKind::PageHeader}, false);
        if (!firstOfTemplate)
            for (size_t i = 0; i < reprint_.size() && i < reprintUpTo; ++i)
                ShowBand(*reprint_[i].first, {TContextKind::Header, reprint_[i].second}, false);
        contentTop_ = y_ - title;
    }

    void EndPage() {
        const TContext saved = ctx_;
        double bottom = pageBottom_;
        if (OnThisPage(plan_.pageFooter)) {
            ctx_ = {TContextKind::PageFooter, nullptr, plan_.pageFooter};
            const auto shown = Measure(*plan_.pageFooter);
            bottom -= shown->height;
            Place(shown, bottom);
        }
        if (plan_.columnFooter && plan_.columnFooter->visible) {
            ctx_ = {TContextKind::PageFooter, nullptr, plan_.columnFooter};
            const auto shown = Measure(*plan_.columnFooter);
            Place(shown, bottom - shown->height);
        }
        // Overlays lie under everything else of the page.
        for (const TFr3Band* overlay : plan_.overlays) {
            if (!overlay->visible)
                continue;
            ctx_ = {TContextKind::PageFooter, nullptr, overlay};
            auto& items = pages_.back().items;
            items.insert(items.begin(), {Measure(*overlay), top_, 0, 1e9});
        }
        ctx_ = saved;
    }

    void NewPage(size_t reprintUpTo = SIZE_MAX) {
        // The row that did not fit goes with its page.
        if (pending_)
            pending_->page = page_ + 1;
        EndPage();
        StartPage(false, reprintUpTo);
    }

    // ---- keeping bands together ----------------------------------------------------

    // The start of bands that are to print on one page: when one of them
    // does not fit, all of them go to the next page, unless they started at
    // the top of this one.
    struct TKeep {
        size_t item = 0;   // the first of the page's items
        double y = 0;
        long seq = 0;      // the first data row
        size_t reprint = 0;
        int page = 0;
    };

    std::list<TKeep>::iterator BeginKeep() {
        return keeps_.insert(keeps_.end(), {pages_.back().items.size(), y_, seq_, reprint_.size(), page_});
    }
    void EndKeep(std::list<TKeep>::iterator keep) { keeps_.erase(keep); }

    // Moves the bands kept together to a new page; false when there is
    // nothing to move.
    bool MoveKept() {
        // The first block begun on this page below its top moves, with all
        // that follows it.
        auto outer = keeps_.end();
        for (auto k = keeps_.begin(); k != keeps_.end(); ++k)
            if (k->page == page_ && k->y > contentTop_ + 0.5 && (outer == keeps_.end() || k->item < outer->item))
                outer = k;
        if (outer == keeps_.end())
            return false;
        const TKeep from = *outer;
        auto& items = pages_.back().items;
        std::vector<TPlaced> moved(items.begin() + static_cast<std::ptrdiff_t>(from.item), items.end());
        items.resize(from.item);
        for (auto& [key, rows] : printed_)
            for (auto it = rows.rbegin(); it != rows.rend() && it->seq >= from.seq; ++it)
                it->page = page_ + 1;
        const double endY = y_;
        y_ = from.y;
        NewPage(from.reprint); // the row being placed goes too
        const double shift = y_ - from.y;
        const size_t first = pages_.back().items.size();
        for (TPlaced& item : moved) {
            item.y += shift;
            pages_.back().items.push_back(std::move(item));
        }
        for (TKeep& k : keeps_)
            if (k.page == page_ - 1) {
                k.page = page_;
                k.item = first + (k.item - from.item);
                k.y += shift;
            }
        y_ = endY + shift;
        return true;
    }

    bool AtPageTop() const { return y_ <= contentTop_ + 0.5; }

    void Place(const std::shared_ptr<const TShownBand>& band, double y, double from = 0, double to = 1e9) {
        pages_.back().items.push_back({band, y, from, to});
    }

    // ---- data bands ----------------------------------------------------------------

    std::vector<int> RowsOf(const TSectionPlan& s, const TReportDataSet* ds, int masterRow) const {
        std::vector<int> rows;
        if (!ds) {
            for (int i = 0; i < s.band->rowCount; ++i)
                rows.push_back(i);
            return rows;
        }
        const bool all = masterRow < 0 || ds->masterRows.empty();
        for (int i = 0; i < static_cast<int>(ds->rows.size()); ++i)
            if (all || (static_cast<size_t>(i) < ds->masterRows.size() && ds->masterRows[static_cast<size_t>(i)] == masterRow))
                rows.push_back(i);
        return rows;
    }

    // The rows a data band prints: those of its run for which its Filter
    // holds. A filter that cannot be evaluated is noted and lets the row through,
    // so that a mistake in a template never hides rows silently.
    std::vector<int> PrintedRows(const TSectionPlan& s, const TReportDataSet* ds, int masterRow) {
        std::vector<int> rows = RowsOf(s, ds, masterRow);
        const std::string& filter = s.band->filter;
        if (TrimBlanks(filter).empty())
            return rows;
        const auto saved = ds ? current_.find(ds) : current_.end();
        const bool had = saved != current_.end();
        const int was = had ? saved->second : 0;
        std::erase_if(rows, [&](int row) {
            SetRow(ds, row);
            try {
                return !expr::ToBool(EvaluateReportExpression(filter, *this));
            } catch (const EReportExprError& e) {
                Note(std::string(e.what()) + "（" + s.band->name + " 的筛选条件）");
                return false;
            }
        });
        if (ds) {
            if (had)
                current_[ds] = was;
            else
                current_.erase(ds);
        }
        return rows;
    }

    void SetRow(const TReportDataSet* ds, int row) {
        if (ds)
            current_[ds] = row;
    }

    std::string GroupValue(const TFr3Band& header) {
        try {
            return ReportValueText(EvaluateReportExpression(header.condition, *this));
        } catch (const EReportExprError& e) {
            Note(e.what());
            return {};
        }
    }

    void RunSection(const TSectionPlan& s, int masterRow) {
        const TFr3Band& band = *s.band;
        const TReportDataSet* ds = nullptr;
        if (!band.dataSet.empty() && !(ds = DataSet(band.dataSet))) {
            Note("数据带 " + band.name + " 的数据集“" + band.dataSet + "”不存在");
            return;
        }
        std::vector<int> rows = PrintedRows(s, ds, masterRow);
        // A row whose detail bands have nothing prints only when the band asks.
        if (!s.details.empty() && !band.printIfDetailEmpty)
            std::erase_if(rows, [&](int row) {
                SetRow(ds, row); // a detail's filter may read its master row
                return std::all_of(s.details.begin(), s.details.end(), [&](const TSectionPlan& d) {
                    const TReportDataSet* dds = d.band->dataSet.empty() ? nullptr : DataSet(d.band->dataSet);
                    return !d.band->dataSet.empty() && (!dds || PrintedRows(d, dds, row).empty());
                });
            });
        TRun run;
        run.plan = &s;
        run.ds = ds;
        run.key = UpperAscii(band.name);
        if (rows.empty()) {
            // A table without rows still shows its column heads (a form the
            // reader expects to see, even empty); the rows of a detail do not.
            if (ds && s.header && masterRow < 0) {
                SetRow(ds, -1);
                runs_.push_back(&run);
                ShowBand(*s.header, {TContextKind::Header, &run});
                runs_.pop_back();
            }
            return;
        }
        runs_.push_back(&run);
        const size_t reprinted = reprint_.size();
        lastKey_ = run.key;
        SetRow(ds, rows.front());
        std::optional<std::list<TKeep>::iterator> headerKeep;
        if (s.header) {
            if (band.keepHeader)
                headerKeep = BeginKeep();
            ShowBand(*s.header, {TContextKind::Header, &run});
            if (s.header->reprintOnNewPage)
                reprint_.emplace_back(s.header, &run);
        }
        const size_t groups = s.groups.size();
        bool footerDone = false;
        std::vector<std::string> last(groups);
        std::vector<size_t> groupReprint(groups, reprint_.size());
        std::vector<std::optional<std::list<TKeep>::iterator>> groupKeep(groups);
        const auto closeGroups = [&](size_t from) {
            for (size_t g = groups; g-- > from;) {
                if (const TFr3Band* footer = s.groups[g].footer)
                    ShowBand(*footer, {TContextKind::GroupFooter, &run});
                reprint_.resize(std::min(reprint_.size(), groupReprint[g]));
                if (groupKeep[g])
                    EndKeep(*std::exchange(groupKeep[g], std::nullopt));
            }
        };
        for (size_t i = 0; i < rows.size(); ++i) {
            SetRow(ds, rows[i]);
            size_t changed = groups;
            if (i == 0) {
                changed = 0;
            } else {
                for (size_t g = 0; g < groups; ++g)
                    if (GroupValue(*s.groups[g].header) != last[g]) {
                        changed = g;
                        break;
                    }
                if (changed < groups) {
                    // The footers of the groups that end still see their last row.
                    SetRow(ds, rows[i - 1]);
                    closeGroups(changed);
                    SetRow(ds, rows[i]);
                }
            }
            for (size_t g = changed; g < groups; ++g) {
                last[g] = GroupValue(*s.groups[g].header);
                run.line = 0;
                groupReprint[g] = reprint_.size();
                if (s.groups[g].header->keepTogether)
                    groupKeep[g] = BeginKeep();
                ShowBand(*s.groups[g].header, {TContextKind::GroupHeader, &run});
                if (s.groups[g].header->reprintOnNewPage)
                    reprint_.emplace_back(s.groups[g].header, &run);
            }
            ++run.line;
            ++run.lineThrough;
            const bool lastRow = i + 1 == rows.size();
            std::optional<std::list<TKeep>::iterator> rowKeep, footerKeep;
            if (band.keepTogether)
                rowKeep = BeginKeep(); // the row with its details
            if (band.keepFooter && lastRow && s.footer)
                footerKeep = BeginKeep();
            auto& printed = printed_[run.key];
            printed.push_back({seq_++, page_, Snapshot()});
            pending_ = &printed.back();
            ShowBand(band, {TContextKind::Body, &run});
            pending_ = nullptr;
            if (headerKeep)
                EndKeep(*std::exchange(headerKeep, std::nullopt));
            for (const TSectionPlan& d : s.details)
                RunSection(d, rows[i]);
            lastKey_ = run.key;
            if (band.footerAfterEach && s.footer)
                ShowBand(*s.footer, {TContextKind::Footer, &run});
            if (rowKeep)
                EndKeep(*rowKeep);
            if (footerKeep && band.footerAfterEach)
                EndKeep(*std::exchange(footerKeep, std::nullopt));
            if (footerKeep) {
                SetRow(ds, rows.back());
                closeGroups(0);
                if (s.footer)
                    ShowBand(*s.footer, {TContextKind::Footer, &run});
                EndKeep(*footerKeep);
                footerDone = true;
            }
        }
        SetRow(ds, rows.back());
        if (!footerDone) {
            closeGroups(0);
            if (s.footer && !band.footerAfterEach)
                ShowBand(*s.footer, {TContextKind::Footer, &run});
        }
        reprint_.resize(reprinted);
        runs_.pop_back();
    }

    std::vector<std::pair<const TReportDataSet*, int>> Snapshot() const {
        std::vector<std::pair<const TReportDataSet*, int>> rows;
        for (const TRun* r : runs_)
            if (r->ds)
                rows.emplace_back(r->ds, current_.at(r->ds));
        return rows;
    }

    // ---- bands ---------------------------------------------------------------------

    // Evaluates, measures and places a band and the child bands it names. A
    // band that does not fit starts a new page (unless it already stands at
    // the top of one); a band taller than a page goes on over the next
    // pages, cut after the last text line that fits whole.
    void ShowBand(const TFr3Band& band, TContext ctx, bool mayBreak = true) {
        ctx.band = &band;
        const TContext saved = std::exchange(ctx_, ctx);
        const TFr3Band* child = nullptr;
        if (!band.childName.empty())
            if (const auto it = children_.find(band.childName); it != children_.end() && it->second != &band)
                child = it->second;
        std::optional<std::list<TKeep>::iterator> childKeep;
        if (band.visible && child && band.keepChild && mayBreak)
            childKeep = BeginKeep();
        if (band.visible) {
            // Each band that starts a new page does so after its first time.
            if (band.startNewPage && mayBreak && printedAt_.count(&band) && !AtPageTop())
                NewPage();
            auto shown = Measure(band);
            if (mayBreak && y_ + shown->height > ContentBottom() + 0.5 && !AtPageTop()) {
                if (!MoveKept() || y_ + shown->height > ContentBottom() + 0.5)
                    NewPage();
                shown = Measure(band); // page numbers may have changed
            }
            double done = 0;
            std::vector<double> cuts; // laid out once the band needs them
            while (mayBreak && y_ + (shown->height - done) > ContentBottom() + 0.5) {
                if (cuts.empty())
                    cuts = BreakPoints(*shown);
                const double room = ContentBottom() - y_;
                double cut = done + room;
                const auto it = std::upper_bound(cuts.begin(), cuts.end(), done + room + 0.5);
                if (it != cuts.begin() && *std::prev(it) > done + 1)
                    cut = *std::prev(it);
                Place(shown, y_ - done, done, cut);
                done = cut;
                if (!PrintsBelow(*shown, cut)) {
                    // The rest of the band is blank (a text box taller than
                    // its text): no page only for it.
                    y_ = ContentBottom();
                    done = shown->height;
                    break;
                }
                NewPage();
            }
            if (done < shown->height) {
                Place(shown, y_ - done, done);
                y_ += shown->height - done;
            }
            printedAt_[&band] = seq_;
        }
        if (child && (band.visible || band.printChildIfInvisible))
            ShowBand(*child, ctx_, mayBreak);
        if (childKeep)
            EndKeep(*childKeep);
        ctx_ = saved;
    }

    // Whether anything of the band shows below `cut` (band heights): a
    // frame, a fill, a line of text, a line, shape or picture.
    static bool PrintsBelow(const TShownBand& band, double cut) {
        for (const TShownObject& so : band.objects) {
            if (so.rect.bottom() <= cut + 0.5)
                continue;
            const TFr3Object& o = *so.object;
            if (o.kind != TFr3ObjectKind::Memo && o.kind != TFr3ObjectKind::Rich)
                return true;
            if (so.fill != 536870911 || o.frame.typ)
                return true;
            if (so.text.empty())
                continue;
            // Text not set at the top of its box may sit anywhere in it.
            const bool fromTop = o.kind == TFr3ObjectKind::Rich || o.vAlign == TFr3VAlign::Top;
            if (!so.box || !fromTop || so.rect.top() + o.gapY + so.box->Height() > cut + 0.5)
                return true;
        }
        return false;
    }

    // The heights in a band where a page may end without cutting a line of
    // its stretched texts, ascending.
    static std::vector<double> BreakPoints(const TShownBand& band) {
        std::vector<double> cuts;
        for (const TShownObject& so : band.objects)
            if (so.box)
                for (double b : so.box->LineBottoms())
                    cuts.push_back(so.rect.top() + so.object->gapY + b);
        std::sort(cuts.begin(), cuts.end());
        return cuts;
    }

    // The text a memo shows.
    std::string MemoText(const TFr3Object& o) {
        if (!o.dataSet.empty() && !o.dataField.empty()) {
            TReportValue v;
            if (!Field(o.dataSet, o.dataField, v))
                return {};
            return Shown(o, v);
        }
        if (!o.allowExpressions)
            return o.text;
        TMemoFormat format;
        format.kind = o.displayKind == TFr3DisplayKind::Numeric    ? 'n'
                      : o.displayKind == TFr3DisplayKind::DateTime ? 'd'
                      : o.displayKind == TFr3DisplayKind::Boolean  ? 'b'
                                                                   : 0;
        format.format = o.displayFormat;
        format.hideZeros = o.hideZeros;
        return ExpandReportText(o.text, *this, format);
    }

    std::string Shown(const TFr3Object& o, const TReportValue& v) const {
        if (o.hideZeros && std::holds_alternative<double>(v) && std::get<double>(v) == 0)
            return {};
        if (o.displayKind == TFr3DisplayKind::DateTime)
            return ReportDateText(o.displayFormat, v);
        return ReportValueText(v, o.displayKind == TFr3DisplayKind::Text ? std::string_view{} : o.displayFormat);
    }

    // The band as it prints here: its objects' texts, and its height when
    // it stretches with them.
    std::shared_ptr<TShownBand> Measure(const TFr3Band& band) {
        auto shown = std::make_shared<TShownBand>();
        shown->band = &band;
        shown->height = band.height;
        shown->objects.reserve(band.objects.size());
        for (const TFr3Object& o : band.objects) {
            if (!o.visible || !ObjectDrawn(o.kind))
                continue;
            TShownObject& so = shown->objects.emplace_back();
            so.object = &o;
            so.rect = QRectF(o.left, o.top, o.width, o.height);
            so.font = o.font;
            so.fill = o.fillColor;
            if (o.kind == TFr3ObjectKind::Memo) {
                so.text = MemoText(o);
                if (!o.highlight.condition.empty() && Highlighted(o, so.text)) {
                    so.font = o.highlight.font;
                    if (o.highlight.color != 536870911)
                        so.fill = o.highlight.color;
                }
            } else if (o.kind == TFr3ObjectKind::Rich) {
                so.text = RichText(o);
            }
        }
        // Objects grow with their texts only in a band that stretches.
        if (band.stretch)
            Stretch(*shown);
        return shown;
    }

    // Stretching objects take the height of their texts; the objects below
    // them move down (ShiftMode), and the band grows to hold them all.
    // Objects that stretch to the band's height do so last.
    void Stretch(TShownBand& shown) {
        std::vector<TShownObject*> order;
        for (TShownObject& so : shown.objects)
            order.push_back(&so);
        std::stable_sort(order.begin(), order.end(),
                         [](const TShownObject* a, const TShownObject* b) { return a->object->top < b->object->top; });
        double height = shown.band->height;
        for (size_t i = 0; i < order.size(); ++i) {
            TShownObject& so = *order[i];
            const TFr3Object& o = *so.object;
            double shift = 0;
            if (o.shiftMode != TFr3ShiftMode::DontShift)
                for (size_t j = 0; j < i; ++j) {
                    const TShownObject& above = *order[j];
                    const TFr3Object& a = *above.object;
                    const bool besides = a.left < o.left + o.width && o.left < a.left + a.width;
                    if (!besides || a.top + a.height > o.top + 0.5)
                        continue;
                    const double grown = above.rect.bottom() - (a.top + a.height);
                    shift = std::max(shift, o.shiftMode == TFr3ShiftMode::Always ? grown : above.rect.bottom() - o.top);
                }
            so.rect.moveTop(o.top + shift);
            const bool turned = o.rotation == 90 || o.rotation == 270;
            if (o.stretchMode != TFr3StretchMode::DontStretch && !turned &&
                (o.kind == TFr3ObjectKind::Memo || o.kind == TFr3ObjectKind::Rich) && !so.text.empty()) {
                const double width = o.width - 2 * o.gapX;
                if (o.kind == TFr3ObjectKind::Rich)
                    so.box = MakeRichBox(so.text, FontOf(so.font), metrics_, width);
                else
                    so.box = MakeMemoBox(so.text, FontOf(so.font), metrics_, width, TextFlags(o), o.lineSpacing);
                so.rect.setHeight(std::max(o.height, so.box->Height() + 2 * o.gapY));
            }
            height = std::max(height, so.rect.bottom());
        }
        for (TShownObject& so : shown.objects)
            if (so.object->stretchMode == TFr3StretchMode::MaxHeight)
                so.rect.setHeight(std::max(so.rect.height(), height - so.rect.top()));
        shown.height = height;
    }

    // A rich view's text: what the program put in, else the template's RTF.
    const std::string& RichText(const TFr3Object& o) {
        if (!o.text.empty() || o.richData.empty())
            return o.text;
        auto it = richTexts_.find(&o);
        if (it == richTexts_.end())
            it = richTexts_.emplace(&o, RtfToHtml(RichViewRtf(o.richData))).first;
        return it->second;
    }

    // Whether a memo's highlight condition holds; <Value> in it is the
    // memo's value (its field, its one expression, or its text).
    bool Highlighted(const TFr3Object& o, const std::string& text) {
        TReportValue value = text;
        const std::string_view t = TrimBlanks(o.text);
        if (!o.dataSet.empty() && !o.dataField.empty())
            Field(o.dataSet, o.dataField, value);
        else if (o.allowExpressions && t.size() > 2 && t.front() == '[' && t.back() == ']' &&
                 t.find('[', 1) == std::string_view::npos)
            try {
                value = EvaluateReportExpression(t.substr(1, t.size() - 2), *this);
            } catch (const EReportExprError&) {
            }
        memoValue_ = &value;
        bool yes = false;
        try {
            const TReportValue v = EvaluateReportExpression(o.highlight.condition, *this);
            yes = std::holds_alternative<bool>(v) ? std::get<bool>(v)
                  : std::holds_alternative<double>(v) ? std::get<double>(v) != 0
                                                      : false;
        } catch (const EReportExprError& e) {
            Note(std::string(e.what()) + "（" + o.name + " 的突出显示条件）");
        }
        memoValue_ = nullptr;
        return yes;
    }

    const TFr3Template& report_;
    TReportData& data_;
    QPaintDevice* metrics_;
    int totalPages_;
    TNotes& notes_;
    bool usedTotalPages_ = false;
    int variableDepth_ = 0;

    std::vector<TPageOut> pages_;
    const TFr3Page* pageTemplate_ = nullptr;
    TPagePlan plan_;
    std::map<std::string, const TFr3Band*> children_;
    int page_ = 0;
    double y_ = 0, top_ = 0, pageBottom_ = 0, contentTop_ = 0;

    TContext ctx_;
    std::vector<TRun*> runs_;
    std::vector<std::pair<const TFr3Band*, TRun*>> reprint_; // headers printed again on each new page
    std::unordered_map<const TReportDataSet*, int> current_;
    std::unordered_map<std::string, std::vector<TPrinted>> printed_; // by band name
    std::unordered_map<const TFr3Band*, long> printedAt_;             // the last row before a band printed
    TPrinted* pending_ = nullptr; // the data row being placed
    std::list<TKeep> keeps_;
    int firstPageOfTemplate_ = 1;
    const TReportValue* memoValue_ = nullptr; // <Value> while a highlight condition is evaluated
    std::map<const TFr3Object*, std::string> richTexts_;
    long seq_ = 0;
    std::string lastKey_;
};

// Objects and bands the engine leaves out, named once per render.
void NoteWhatIsNotDrawn(const TFr3Template& report, TNotes& notes) {
    for (const TFr3Node& c : report.source.children)
        if (c.name == "TfrxDialogPage")
            notes.Add("对话框页面 " + c.ReadAttribute("Name") + " 不打印");
    for (const TFr3Page& page : report.pages) {
        for (const TFr3Node& c : page.source.children)
            if (!c.modeled)
                notes.Add("对象 " + c.ReadAttribute("Name") + "（" + c.name + "）不在任何带区内，未打印");
        const TPagePlan plan = PlanPage(page);
        for (const TFr3Band* b : plan.unplaced)
            notes.Add("带区 " + b->name + "（" + b->className + "）没有可打印的位置，未打印");
        if (page.columns > 1)
            notes.Add("页面 " + page.name + " 分为 " + std::to_string(page.columns) + " 栏，按一栏打印");
        std::set<std::string> named;
        for (const TFr3Band& b : page.bands)
            named.insert(b.childName);
        for (const TFr3Band& b : page.bands) {
            if (b.kind == TFr3BandKind::Child && !named.count(b.name))
                notes.Add("带区 " + b.name + "（" + b.className + "）不是任何带区的子带，未打印");
            for (const TFr3Object& o : b.objects)
                if (!ObjectDrawn(o.kind))
                    notes.Add("对象 " + o.name + "（" + o.className + "）不能绘制，未打印");
        }
    }
}

void SetPage(QPagedPaintDevice& device, const TFr3Page& page) {
    device.setPageSize(QPageSize(QSizeF(page.paperWidth, page.paperHeight), QPageSize::Millimeter));
    device.setPageMargins(QMarginsF(0, 0, 0, 0));
}

} // namespace

int RenderReport(const TFr3Template& report, TReportData& data, QPagedPaintDevice& device) {
    TNotes notes(data.log);
    NoteWhatIsNotDrawn(report, notes);
    // Texts are laid out for a PDF at 96 dpi, the template's own pixels.
    QBuffer scratch;
    scratch.open(QIODevice::WriteOnly);
    QPdfWriter metrics(&scratch);
    metrics.setResolution(96);
    // The first pass counts the pages for "of M"; a report that never asks
    // for the count needs no second.
    std::vector<TPageOut> pages;
    {
        TLayout first(report, data, &metrics, 0, notes);
        pages = first.Run();
        if (first.UsedTotalPages()) {
            TLayout second(report, data, &metrics, static_cast<int>(pages.size()), notes);
            pages = second.Run();
        }
    }
    if (!pages.empty())
        SetPage(device, *pages.front().page);
    QPainter painter(&device);
    const double scale = device.logicalDpiX() / 96.0;
    painter.scale(scale, scale);
    TBandPainter bands(&metrics);
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            SetPage(device, *pages[i].page);
            device.newPage();
        }
        const double left = pages[i].page->leftMargin * kFr3PixelsPerMm;
        for (const TPlaced& item : pages[i].items)
            bands.Paint(painter, *item.band, QPointF(left, item.y), item.from, item.to);
    }
    return static_cast<int>(pages.size());
}

int RenderReportToPdf(const TFr3Template& report, TReportData& data, const fs::path& pdf) {
    QPdfWriter writer(QString::fromStdString(pdf.string()));
    writer.setResolution(96);
    writer.setCreator(QStringLiteral("kvbd"));
    writer.setTitle(QString::fromStdString(report.name));
    return RenderReport(report, data, writer);
}

} // namespace kv
