#include "reports/u_ReportPlan.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

namespace kv {

int DataLevelOf(const TFr3Band& band) {
    if (band.kind != TFr3BandKind::MasterData && band.kind != TFr3BandKind::DetailData)
        return 0;
    const std::string_view cls = band.className;
    if (cls == "TfrxSubdetailData")
        return 3;
    if (cls.size() > 12 && cls.substr(0, 12) == "TfrxDataBand") {
        const char digit = cls.back();
        if (digit >= '4' && digit <= '6')
            return digit - '0';
    }
    return band.kind == TFr3BandKind::MasterData ? 1 : 2;
}

TPagePlan PlanPage(const TFr3Page& page) {
    TPagePlan plan;
    std::vector<const TFr3Band*> bands;
    for (const TFr3Band& b : page.bands)
        bands.push_back(&b);
    std::stable_sort(bands.begin(), bands.end(), [](const TFr3Band* a, const TFr3Band* b) { return a->top < b->top; });

    const auto once = [&plan](const TFr3Band*& slot, const TFr3Band* b) {
        if (slot)
            plan.unplaced.push_back(b);
        else
            slot = b;
    };
    const TFr3Band* pendingHeader = nullptr;
    std::vector<const TFr3Band*> pendingGroups;
    std::vector<TSectionPlan*> open;    // the data bands not closed yet, outermost first
    std::vector<TSectionPlan*> created; // every data band in design order
    for (const TFr3Band* b : bands) {
        switch (b->kind) {
        case TFr3BandKind::ReportTitle: once(plan.title, b); break;
        case TFr3BandKind::ReportSummary: once(plan.summary, b); break;
        case TFr3BandKind::PageHeader: once(plan.pageHeader, b); break;
        case TFr3BandKind::PageFooter: once(plan.pageFooter, b); break;
        case TFr3BandKind::ColumnHeader: once(plan.columnHeader, b); break;
        case TFr3BandKind::ColumnFooter: once(plan.columnFooter, b); break;
        case TFr3BandKind::Overlay: plan.overlays.push_back(b); break;
        case TFr3BandKind::Header:
            if (pendingHeader)
                plan.unplaced.push_back(pendingHeader);
            pendingHeader = b;
            break;
        case TFr3BandKind::GroupHeader: pendingGroups.push_back(b); break;
        case TFr3BandKind::MasterData:
        case TFr3BandKind::DetailData: {
            const int level = DataLevelOf(*b);
            while (!open.empty() && open.back()->level >= level)
                open.pop_back();
            // A detail without a master above it runs over all its rows.
            auto& siblings = open.empty() ? plan.masters : open.back()->details;
            TSectionPlan& s = siblings.emplace_back();
            s.band = b;
            s.level = level;
            s.header = std::exchange(pendingHeader, nullptr);
            for (const TFr3Band* g : std::exchange(pendingGroups, {}))
                s.groups.push_back({g, nullptr});
            open.push_back(&s);
            created.push_back(&s);
            break;
        }
        case TFr3BandKind::Footer: {
            auto it = std::find_if(open.rbegin(), open.rend(), [](const TSectionPlan* s) { return !s->footer; });
            if (it == open.rend()) {
                plan.unplaced.push_back(b);
                break;
            }
            (*it)->footer = b;
            open.erase(std::next(it).base(), open.end());
            break;
        }
        case TFr3BandKind::GroupFooter: {
            bool placed = false;
            for (auto s = created.rbegin(); s != created.rend() && !placed; ++s)
                for (auto g = (*s)->groups.rbegin(); g != (*s)->groups.rend(); ++g)
                    if (!g->footer) {
                        g->footer = b;
                        placed = true;
                        break;
                    }
            if (!placed)
                plan.unplaced.push_back(b);
            break;
        }
        case TFr3BandKind::Child: break; // printed after the band that names it
        case TFr3BandKind::Other: plan.unplaced.push_back(b); break;
        }
    }
    if (pendingHeader)
        plan.unplaced.push_back(pendingHeader);
    for (const TFr3Band* g : pendingGroups)
        plan.unplaced.push_back(g);
    return plan;
}

} // namespace kv
