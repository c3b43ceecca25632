#pragma once
// What the basic-information grid accepts in the rows the platform reads:
// the bid bond must be a number, the bid duration and the quality target
// stay under 255 bytes (their record field and the platform's limit).

#include <string_view>

namespace kv {

enum class TCellVerdict {
    Keep,
    TakeBack,        // the cell returns to its stored value
    TakeBackTooLong, // the same, saying "该行最多输入255个字符！"
};

// The verdict on a value typed into the row with reference key `refNo`.
TCellVerdict BasicInfoCellVerdict(std::string_view refNo, std::string_view utf8Value);

} // namespace kv
