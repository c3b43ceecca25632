// The project attributes file ATemp.arr, as the program reads it from an
// unpacked project or straight out of a project archive.
//
// Property: both editions read the same fields (the bid edition only adds
// the carried item, the first of exactly five machine-information items).
// Refusal: EAttrFileError.

#include "fuzz_util.h"
#include "shell/project/u_PrjAttri.h"

#include <cstdint>
#include <optional>
#include <string>

namespace {

using namespace kv;

std::optional<TPrjAttri> Parse(const std::string& bytes, bool tenderSide) {
    try {
        return ParseAttrFile(bytes, tenderSide);
    } catch (const EAttrFileError&) {
        return std::nullopt;
    }
}

bool SameFields(const TPrjAttri& a, const TPrjAttri& b) {
    return a.owner == b.owner && a.projectName == b.projectName && a.password == b.password &&
           a.lockPassword == b.lockPassword && a.fileTag == b.fileTag && a.machineInfo == b.machineInfo &&
           a.formalFlag == b.formalFlag;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const auto tender = Parse(bytes, true);
    const auto bid = Parse(bytes, false);
    if (tender.has_value() != bid.has_value())
        fuzz::Broken("one edition reads ATemp.arr, the other refuses it");
    if (!bid)
        return 0;
    if (!SameFields(*tender, *bid) || !tender->carriedItem.empty())
        fuzz::Broken("the two editions read different attributes from one ATemp.arr");
    const std::string& carried = bid->carriedItem;
    if (!carried.empty() && bid->machineInfo.compare(0, carried.size() + 1, carried + ";") != 0)
        fuzz::Broken("the carried item is not the first machine-information item");
    (void)IsPasswordHash(bid->password);
    (void)IsPasswordHash(bid->lockPassword);
    return 0;
}
