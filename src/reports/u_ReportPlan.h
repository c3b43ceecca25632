#pragma once
// The bands of a report page in the order the engine runs them: which
// header, footer and groups belong to which data band, and which data bands
// are the details of which.

#include "reports/u_Fr3Template.h"

#include <deque>
#include <vector>

namespace kv {

struct TGroupPlan {
    const TFr3Band* header = nullptr;
    const TFr3Band* footer = nullptr; // may be missing
};

// A data band with what belongs to it.
struct TSectionPlan {
    const TFr3Band* band = nullptr;
    int level = 1; // 1 master, 2 detail, 3 sub-detail, 4 to 6 the deeper data bands
    const TFr3Band* header = nullptr;
    const TFr3Band* footer = nullptr;
    std::vector<TGroupPlan> groups; // outermost first
    std::deque<TSectionPlan> details; // a deque: the planner keeps pointers to them
};

struct TPagePlan {
    const TFr3Band* title = nullptr;
    const TFr3Band* summary = nullptr;
    const TFr3Band* pageHeader = nullptr;
    const TFr3Band* pageFooter = nullptr;
    const TFr3Band* columnHeader = nullptr;
    const TFr3Band* columnFooter = nullptr;
    std::vector<const TFr3Band*> overlays;
    std::deque<TSectionPlan> masters;
    // Bands that have no place in the run (a header without a data band
    // below it, a second page header, an unknown band kind).
    std::vector<const TFr3Band*> unplaced;
};

// The bands are taken in the order of their design Top. A header belongs to
// the data band below it, group headers to the data band below them
// (outermost first). Data bands nest by level: a detail belongs to the
// nearest band of a lower level above it. A footer closes the innermost data
// band still open without one, so with "master, detail, footer, footer" the
// first footer is the detail's and the second the master's; group footers
// close the innermost group still without one, innermost data band first.
TPagePlan PlanPage(const TFr3Page& page);

// The data level of a band class (TfrxMasterData 1, TfrxDetailData 2,
// TfrxSubdetailData 3, TfrxDataBand4 to 6); 0 for a band that is no data band.
int DataLevelOf(const TFr3Band& band);

} // namespace kv
