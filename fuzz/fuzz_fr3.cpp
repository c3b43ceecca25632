// Report templates (.fr3): the template model read from the file's bytes,
// every memo's text expanded against an empty scope, and the designer's save
// opened again.
//
// Property: a template the program saved opens again with the same pages,
// the same number and kinds of bands and objects on each page, and the same
// variables.
// Refusal: EFr3Error; EReportExprError for a memo's expression.

#include "fuzz_util.h"
#include "reports/u_Fr3Template.h"
#include "reports/u_ReportExpr.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace kv;

// Knows no data set and no variable, and cannot aggregate.
class TEmptyScope final : public IReportScope {
public:
    bool Field(std::string_view, std::string_view, TReportValue&) override { return false; }
    bool Variable(std::string_view, TReportValue&) override { return false; }
    bool Aggregate(std::string_view, std::string_view, std::string_view, int, TReportValue&) override {
        return false;
    }
};

// What saving must keep of a page: its bands' kinds (in any order: bands
// are sorted by a position that may be no number) and the objects on them.
struct TPageShape {
    std::vector<int> bandKinds;
    std::vector<int> objectKinds;

    bool operator==(const TPageShape&) const = default;
};

std::vector<TPageShape> Shape(const TFr3Template& t) {
    std::vector<TPageShape> pages;
    for (const TFr3Page& p : t.pages) {
        TPageShape s;
        for (const TFr3Band& b : p.bands) {
            s.bandKinds.push_back(static_cast<int>(b.kind));
            for (const TFr3Object& o : b.objects)
                s.objectKinds.push_back(static_cast<int>(o.kind));
        }
        std::sort(s.bandKinds.begin(), s.bandKinds.end());
        std::sort(s.objectKinds.begin(), s.objectKinds.end());
        pages.push_back(std::move(s));
    }
    return pages;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFr3Template report;
    try {
        report = ParseFr3Template(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const EFr3Error&) {
        return 0;
    }

    TEmptyScope scope;
    for (const TFr3Page& p : report.pages)
        for (const TFr3Band& b : p.bands)
            for (const TFr3Object& o : b.objects)
                if (o.kind == TFr3ObjectKind::Memo) {
                    try {
                        (void)ExpandReportText(o.text, scope);
                    } catch (const EReportExprError&) {
                    }
                }

    const std::filesystem::path file = fuzz::Scratch("fr3") / "saved.fr3";
    TFr3Template again;
    try {
        WriteFr3Template(report, file);
        again = ReadFr3Template(file);
    } catch (const EFr3Error& e) {
        fuzz::Broken(std::string("a template the program saved does not open again: ") + e.what());
    }
    if (Shape(again) != Shape(report))
        fuzz::Broken("saving a template changed its pages, bands or objects");
    if (again.variables != report.variables)
        fuzz::Broken("saving a template changed its variables");
    return 0;
}
