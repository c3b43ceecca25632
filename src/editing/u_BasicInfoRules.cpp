#include "editing/u_BasicInfoRules.h"

#include "core/u_Codec.h"

#include <charconv>
#include <cmath>
#include <string>

namespace kv {
namespace {

bool ReadsAsNumber(std::string_view text) {
    text = TrimBlanks(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double d = 0;
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
    return !text.empty() && ec == std::errc() && p == text.data() + text.size() && std::isfinite(d);
}

} // namespace

TCellVerdict BasicInfoCellVerdict(std::string_view refNo, std::string_view utf8Value) {
    if (refNo == "JBXX_TB_TBBZJ")
        return ReadsAsNumber(utf8Value) ? TCellVerdict::Keep : TCellVerdict::TakeBack;
    if ((refNo == "JBXX_TB_TBGQ" || refNo == "JBXX_TB_ZLMB") && Utf8ToGbk(utf8Value).size() >= 255)
        return TCellVerdict::TakeBackTooLong;
    return TCellVerdict::Keep;
}

} // namespace kv
