#pragma once
// Field descriptions of every record layout and the table catalogue: the
// names by which the rest of the program reads and writes fields without
// knowing offsets.

#include "store/uKVRecords.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace kv {

enum class TFieldType : std::uint8_t { Guid, Int, Float, Bool, SText, ZText };

struct TFieldDef {
    const char* caption;   // grid and report name; "" when the field has none
    const char* exchange;  // exchange name; "" when none
    std::uint16_t offset;
    TFieldType type;
    std::uint16_t capacity; // text bytes (S[n]/Z[n]: n)

    // The key by which the field is named in JSON: caption, else exchange name.
    std::string_view Key() const { return *caption ? caption : exchange; }
    // Fields kept in the record that no view, report or exchange uses.
    bool Internal() const { return !*caption && !*exchange; }
};

struct TRecordDef {
    const char* name;
    std::size_t size;
    std::span<const TFieldDef> fields;

    // By caption first, then by exchange name; null when neither matches.
    const TFieldDef* Find(std::string_view name) const;
};

enum class TLayoutId : std::uint8_t {
    JBXX, FeeCal, OOUnit, FBFX, DEQF, DEHL, RCJUnit, PHB, PHBCL, Construct, ConstructCL, FSD, SSL,
    SSLGX, QTZYXM
};
const TRecordDef& RecordDef(TLayoutId id);

// The 23 tables in load and save order.
enum class TTableId : std::uint8_t {
    JBXX, FLSZ, GCHZ, QTXM, LXXM, JZGC, JDGC, JSGC, CSXM, ZYCL, CJHZ, JGCL, JGJX, PHB, PHBCL,
    JXTB, JXTBCL, FDJ, SDJ, DDJ, SSL, SSLGX, QTZYXM
};
inline constexpr int kTableCount = 23;

struct TTableDef {
    TTableId id;
    const char* code;         // block name in the container
    const char* name;         // Chinese name
    const char* moduleCode;   // name used by checks and reports ("" when none)
    const char* exchangeCode; // intermediate table of the interface library ("" when none)
    const char* saveText;     // progress text while saving
    TLayoutId layout;
};

std::span<const TTableDef> TableCatalogue();
const TTableDef& TableDef(TTableId id);
// By table code (exact), then by module code; null when unknown.
const TTableDef* FindTable(std::string_view code);

// A field's value in memory: text as UTF-8.
using TFieldValue = std::variant<TGuidBytes, std::int32_t, double, bool, std::string>;

TFieldValue GetField(const std::uint8_t* record, const TFieldDef& field);
// Stores a value, converting between numbers, booleans and text where the
// conversion is exact; text is stored as GBK cut to the field's capacity.
// Throws std::invalid_argument for a value the field cannot take.
void SetField(std::uint8_t* record, const TFieldDef& field, const TFieldValue& value);

} // namespace kv
