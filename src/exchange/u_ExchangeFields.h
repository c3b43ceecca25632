#pragma once
// The one description of every exchange data set: for each table, its
// fields in order and how each field is held in the four places that must
// agree on it:
//
//   column    the intermediate database table the import fills ("*": one of
//             the common columns Handle and UID every table starts with);
//   imported  the data set the program reads that table into (its widths cut
//             the texts on the way into the project);
//   asked     the data set the import asks the project's own rows into, to
//             match file rows to them (names and codes as wide as the
//             intermediate columns, so that long ones still match);
//   exported  the data set the export asks the project's rows into (its
//             widths are the longest texts an exchange file carries).
//
// A use is a token: "" not there, "i" integer, "f" float, "b" boolean,
// "m" long text, "t<n>" text of n GBK bytes (of n characters for a
// column). A misspelt token, a duplicate name, or a field the program reads
// that the intermediate table lacks does not compile. The lists in the short
// form of TDataSet::AddFields, the intermediate schema and the attributes of
// the exported items (ExportedAttributes) are built from these tables at
// compile time; lists that keep an order of their own (the union's columns,
// the attributes of bill titles and lists) are checked against them with
// CoversColumns, HasFields and ListHasFields in static_asserts.
//
// The widths differ by use on purpose: the intermediate columns take what a
// file may hold, the program cuts to what its records keep, and the export
// to what other software reads.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace kv::exchange {

// How one field is held in one use.
struct TFieldUse {
    char kind = 0; // 0 not there, '*' common column, 'i', 'f', 'b', 'm', 't'
    int width = 0; // 't' only

    constexpr TFieldUse() = default;
    // Not constexpr-evaluable for a bad token: a misspelt table does not compile.
    constexpr TFieldUse(const char* token) {
        if (!token[0])
            return;
        kind = token[0];
        switch (kind) {
        case '*':
        case 'i':
        case 'f':
        case 'b':
        case 'm':
            if (token[1])
                throw "field use: nothing may follow the kind";
            return;
        case 't':
            if (!token[1])
                throw "field use: text without a width";
            for (const char* p = token + 1; *p; ++p) {
                if (*p < '0' || *p > '9')
                    throw "field use: width is not a number";
                width = width * 10 + (*p - '0');
            }
            if (width <= 0)
                throw "field use: text of no width";
            return;
        default: throw "field use: unknown kind";
        }
    }

    constexpr bool Present() const { return kind != 0; }
    constexpr bool Text() const { return kind == 't' || kind == 'm'; }
};

struct TExchangeField {
    std::string_view name;
    TFieldUse column, imported, asked, exported;
};

using TFieldUseOf = TFieldUse TExchangeField::*;

namespace tables {

using F = TExchangeField;

// clang-format off
//                name                column   imported  asked    exported
inline constexpr F JBXX[] = {
    {"Handle",   "*",    "i",    "i",    "i"},
    {"UID",      "*",    "t38",  "t38",  "t38"},
    {"OrdCode",  "t30",  "t30",  "t30",  "t10"},
    {"Name",     "t255", "t100", "t255", "t100"},
    {"Unit",     "t20",  "t20",  "t20",  "t20"},
    {"Content",  "t255", "t250", "t255", "t250"},
    {"Remark",   "t255", "t250", "t255", "t250"},
    {"Variable", "t30",  "t30",  "t30",  "t30"},
};

// The rows of GetAttributes: basic information, the pricing basis and the
// bill GUID. Export only; no intermediate table.
inline constexpr F Attributes[] = {
    {"Handle",   "", "", "", "i"},
    {"Content",  "", "", "", "t250"},
    {"Variable", "", "", "", "t30"},
};

// The project is not asked for its rate settings.
inline constexpr F FLSZ[] = {
    {"Handle",      "*",    "i",    "", "i"},
    {"UID",         "*",    "t38",  "", "t38"},
    {"Code",        "t30",  "t255", "", "t30"},
    {"Name",        "t255", "t255", "", "t255"},
    {"MeasuresFee", "f",    "f",    "", "f"},
    {"IndirectFee", "f",    "f",    "", "f"},
    {"ProfitFee",   "f",    "f",    "", "f"},
    {"TaxesFee",    "f",    "f",    "", "f"},
    {"Remark",      "t255", "t255", "", "t255"},
};

// The four bills; the building-works bill exports longer formulas (below).
inline constexpr F Bill[] = {
    {"Handle",                 "*",    "i",     "i",     "i"},
    {"UID",                    "*",    "t38",   "t100",  "t100"},
    {"OrdCode",                "t30",  "t255",  "t100",  "t100"},
    {"Code",                   "t30",  "t255",  "t100",  "t100"},
    {"Type",                   "t20",  "t255",  "t20",   "t10"},
    {"Name",                   "m",    "t2047", "t2047", "m"},
    {"Attr",                   "m",    "t2047", "t2047", "m"},
    {"Unit",                   "t20",  "t255",  "t30",   "t30"},
    {"Ratio",                  "f",    "f",     "f",     "f"},
    {"Fomulas",                "t255", "t255",  "t255",  "t100"},
    {"Quantity",               "f",    "f",     "f",     "f"},
    {"Rate",                   "f",    "f",     "f",     "f"},
    {"Total",                  "f",    "f",     "f",     "f"},
    {"EquipmentRate",          "f",    "f",     "f",     "f"},
    {"EquipmentTotal",         "f",    "f",     "f",     "f"},
    {"RateClass",              "i",    "i",     "i",     "i"},
    {"Labor",                  "f",    "f",     "f",     "f"},
    {"Machine",                "f",    "f",     "f",     "f"},
    {"Material",               "f",    "f",     "f",     "f"},
    {"Other",                  "f",    "f",     "f",     "f"},
    {"Measures",               "f",    "f",     "f",     "f"},
    {"Overhead",               "f",    "f",     "f",     "f"},
    {"Fees",                   "f",    "f",     "f",     "f"},
    {"Profit",                 "f",    "f",     "f",     "f"},
    {"LaborReserve",           "f",    "f",     "f",     "f"},
    {"Materialreserve",        "f",    "f",     "f",     "f"},
    {"Taxes",                  "f",    "f",     "f",     "f"},
    {"RatePrivilege",          "f",    "f",     "f",     "f"},
    {"Remark",                 "t255", "t255",  "t255",  "t100"},
    {"Variable",               "t100", "t255",  "t100",  "t100"},
    {"Mainflag",               "b",    "b",     "t10",   "t10"},
    {"RateGroup",              "t255", "t255",  "t255",  "t100"},
    {"DEID",                   "i",    "i",     "i",     "i"},
    {"TechnicalTerm",          "t255", "t255",  "t255",  "t100"},
    {"ArchitecturePriceUpper", "f",    "f",     "f",     "f"},
    {"ArchitecturePriceLower", "f",    "f",     "f",     "f"},
    {"EquipmentPriceUpper",    "f",    "f",     "f",     "f"},
    {"EquipmentPriceLower",    "f",    "f",     "f",     "f"},
    {"BRate",                  "f",    "f",     "f",     "f"},
    {"BEquipmentRate",         "f",    "f",     "f",     "f"},
};

// Norm contents (…_DEHL) and norm fee lines (…_DEQF) of a bill row; the
// program reads them, the project is never asked for them.
inline constexpr F NormContent[] = {
    {"Handle",       "*",    "i",    "", ""},
    {"UID",          "*",    "t38",  "", ""},
    {"OrdCode",      "t30",  "t30",  "", ""},
    {"Code",         "t30",  "t38",  "", ""},
    {"Name",         "t255", "t255", "", ""},
    {"Spe",          "t255", "t255", "", ""},
    {"Unit",         "t20",  "t30",  "", ""},
    {"Quantity",     "f",    "f",    "", ""},
    {"Price",        "f",    "f",    "", ""},
    {"LimitedPrice", "f",    "f",    "", ""},
    {"Remark",       "t255", "t255", "", ""},
    {"ResourceType", "t255", "t255", "", ""},
};
inline constexpr F NormFee[] = {
    {"Handle",  "*",    "i",    "", ""},
    {"UID",     "*",    "t38",  "", ""},
    {"OrdCode", "t30",  "t30",  "", ""},
    {"Name",    "t255", "t255", "", ""},
    {"Unit",    "t20",  "t30",  "", ""},
    {"Rate",    "f",    "f",    "", ""},
    {"Total",   "f",    "f",    "", ""},
    {"Remark",  "t255", "t255", "", ""},
    {"Formula", "t255", "t255", "", ""},
    {"FeeID",   "i",    "i",    "", ""},
};

// The outline level is "iLevel" in the intermediate tables and "Level" in
// the project's rows.
inline constexpr F QTXM[] = {
    {"Handle",   "*",    "i",    "i",    "i"},
    {"UID",      "*",    "t38",  "t38",  "t38"},
    {"OrdCode",  "t30",  "t10",  "t10",  "t10"},
    {"Name",     "t255", "t100", "t255", "t100"},
    {"Unit",     "t20",  "t20",  "t20",  "t20"},
    {"Quantity", "t255", "t100", "t100", "t100"},
    {"Price",    "f",    "f",    "f",    "f"},
    {"Total",    "f",    "f",    "f",    "f"},
    {"Remark",   "t255", "t250", "t250", "t250"},
    {"Variable", "t30",  "t30",  "t30",  "t30"},
    {"iLevel",   "i",    "i",    "",     ""},
    {"Level",    "",     "",     "i",    "i"},
};
// Sporadic works export a code the intermediate table does not keep.
inline constexpr F LXXM[] = {
    {"Handle",   "*",    "i",    "i",    "i"},
    {"UID",      "*",    "t38",  "t38",  "t38"},
    {"OrdCode",  "t30",  "t255", "t10",  "t10"},
    {"Code",     "",     "",     "t30",  "t10"},
    {"Name",     "t255", "t255", "t255", "t100"},
    {"Spe",      "t255", "t255", "t100", "t100"},
    {"Unit",     "t20",  "t255", "t20",  "t20"},
    {"Quantity", "t255", "t255", "t100", "t100"},
    {"Price",    "f",    "f",    "f",    "f"},
    {"Total",    "f",    "f",    "f",    "f"},
    {"Remark",   "t255", "t255", "t250", "t250"},
    {"Variable", "t30",  "t255", "t30",  "t30"},
    {"iLevel",   "i",    "i",    "",     ""},
    {"Level",    "",     "",     "i",    "i"},
};
inline constexpr F GCHZ[] = {
    {"Handle",   "*",    "i",    "i",    "i"},
    {"UID",      "*",    "t38",  "t38",  "t38"},
    {"OrdCode",  "t30",  "t255", "t10",  "t10"},
    {"Name",     "t255", "t255", "t255", "t100"},
    {"Unit",     "t20",  "t255", "t20",  "t20"},
    {"Total",    "f",    "f",    "f",    "f"},
    {"Remark",   "t255", "t255", "t250", "t250"},
    {"Variable", "t30",  "t255", "t30",  "t30"},
    {"iLevel",   "i",    "i",    "",     ""},
    {"Level",    "",     "",     "i",    "i"},
};

inline constexpr F ZYCL[] = {
    {"Handle",       "*",    "i",    "i",    "i"},
    {"UID",          "*",    "t38",  "t38",  "t38"},
    {"OrdCode",      "t30",  "t255", "t10",  "t10"},
    {"Code",         "t30",  "t255", "t30",  "t10"},
    {"Name",         "t255", "t255", "t255", "t100"},
    {"Spe",          "t255", "t255", "t100", "t100"},
    {"Unit",         "t20",  "t255", "t20",  "t20"},
    {"Quantity",     "f",    "f",    "f",    "f"},
    {"Price",        "f",    "f",    "f",    "f"},
    {"LimitedPrice", "f",    "f",    "f",    "f"},
    {"MaterialsBC",  "f",    "f",    "f",    "f"},
    {"TC",           "t30",  "t255", "t250", "t250"},
    {"Remark",       "t255", "t255", "t250", "t250"},
};
// The resource summary: the main-material fields, then the resource class
// and mark.
inline constexpr F CJHZ[] = {
    {"Handle",       "*",    "i",    "i",    "i"},
    {"UID",          "*",    "t38",  "t38",  "t38"},
    {"OrdCode",      "t30",  "t255", "t10",  "t10"},
    {"Code",         "t30",  "t255", "t30",  "t10"},
    {"Name",         "t255", "t255", "t255", "t100"},
    {"Spe",          "t255", "t255", "t100", "t100"},
    {"Unit",         "t20",  "t255", "t20",  "t20"},
    {"Quantity",     "f",    "f",    "f",    "f"},
    {"Price",        "f",    "f",    "f",    "f"},
    {"LimitedPrice", "f",    "f",    "f",    "f"},
    {"MaterialsBC",  "f",    "f",    "f",    "f"},
    {"TC",           "t30",  "t255", "t250", "t250"},
    {"Remark",       "t255", "t255", "t250", "t250"},
    {"ResourceType", "i",    "i",    "i",    "i"},
    {"ResourceMark", "b",    "b",    "b",    "b"},
};
inline constexpr F JGCL[] = {
    {"Handle",          "*",    "i",    "i",    "i"},
    {"UID",             "*",    "t38",  "t38",  "t38"},
    {"OrdCode",         "t30",  "t255", "t10",  "t10"},
    {"Code",            "t30",  "t255", "t30",  "t10"},
    {"Name",            "t255", "t255", "t255", "t100"},
    {"Spe",             "t255", "t255", "t100", "t100"},
    {"Unit",            "t20",  "t255", "t20",  "t20"},
    {"Quantity",        "f",    "f",    "f",    "f"},
    {"SupplyPrice",     "f",    "f",    "f",    "f"},
    {"YSPrice",         "f",    "f",    "f",    "f"},
    {"SupplyCondition", "t255", "t255", "t250", "t250"},
    {"TC",              "t30",  "t255", "t250", "t250"},
    {"Remark",          "t255", "t255", "t250", "t250"},
};
inline constexpr F JGJX[] = {
    {"Handle",       "*",    "i",    "i",    "i"},
    {"UID",          "*",    "t38",  "t38",  "t38"},
    {"OrdCode",      "t30",  "t255", "t10",  "t10"},
    {"Code",         "t30",  "t255", "t30",  "t10"},
    {"Name",         "t255", "t255", "t255", "t100"},
    {"Spe",          "t255", "t255", "t100", "t100"},
    {"Unit",         "t20",  "t255", "t20",  "t20"},
    {"Quantity",     "f",    "f",    "f",    "f"},
    {"Price",        "f",    "f",    "f",    "f"},
    {"LimitedPrice", "f",    "f",    "f",    "f"},
    {"Remark",       "t255", "t255", "t250", "t250"},
};
inline constexpr F PHB[] = {
    {"Handle",           "*",    "i",    "i",    "i"},
    {"UID",              "*",    "t38",  "t38",  "t38"},
    {"OrdCode",          "t30",  "t255", "t10",  "t10"},
    {"Code",             "t30",  "t255", "t30",  "t10"},
    {"ConcreteStrength", "t30",  "t255", "t100", "t100"},
    {"CementStrength",   "t30",  "t255", "t100", "t100"},
    {"Grading",          "t30",  "t255", "t20",  "t20"},
    {"WaterCementRatio", "t30",  "t255", "t30",  "t30"},
    {"Cement",           "f",    "f",    "f",    "f"},
    {"Sand",             "f",    "f",    "f",    "f"},
    {"Pebble",           "f",    "f",    "f",    "f"},
    {"Water",            "f",    "f",    "f",    "f"},
    {"Admixture",        "f",    "f",    "f",    "f"},
    {"Additive",         "f",    "f",    "f",    "f"},
    {"Price",            "f",    "f",    "f",    "f"},
    {"ConcreteBC",       "f",    "f",    "f",    "f"},
    {"Remark",           "t255", "t255", "t255", "t255"},
};
// Materials of the mixes and of the machine shifts: read from the file only.
inline constexpr F PHB_CL[] = {
    {"Handle",       "*",   "i",    "", ""},
    {"UID",          "*",   "t38",  "", ""},
    {"Code",         "t30", "t255", "", ""},
    {"Unit",         "t30", "t30",  "", ""},
    {"LimitedPrice", "f",   "f",    "", ""},
    {"MaterialsBC",  "f",   "f",    "", ""},
};
// Machine shifts travel out without depreciation, service, installation
// and mark.
inline constexpr F JXTB[] = {
    {"Handle",         "*",    "i",    "i",    "i"},
    {"UID",            "*",    "t38",  "t38",  "t38"},
    {"OrdCode",        "t30",  "t255", "t10",  "t10"},
    {"Code",           "t30",  "t255", "t30",  "t10"},
    {"Name",           "t255", "t255", "t255", "t100"},
    {"Spe",            "t255", "t255", "t100", "t100"},
    {"FirstKindCost",  "f",    "f",    "f",    "f"},
    {"Labour",         "f",    "f",    "f",    "f"},
    {"Gasoline",       "f",    "f",    "f",    "f"},
    {"Diesel",         "f",    "f",    "f",    "f"},
    {"Electricity",    "f",    "f",    "f",    "f"},
    {"Wind",           "f",    "f",    "f",    "f"},
    {"Water",          "f",    "f",    "f",    "f"},
    {"Coal",           "f",    "f",    "f",    "f"},
    {"Firewood",       "f",    "f",    "f",    "f"},
    {"SecondKindCost", "f",    "f",    "f",    "f"},
    {"Total",          "f",    "f",    "f",    "f"},
    {"MachineBC",      "f",    "f",    "f",    "f"},
    {"Remark",         "t255", "t255", "t30",  "t30"},
    {"Depreciation",   "f",    "f",    "",     ""},
    {"Service",        "f",    "f",    "",     ""},
    {"Installation",   "f",    "f",    "",     ""},
    {"Mark",           "i",    "i",    "",     ""},
};
inline constexpr F JXTB_CL[] = {
    {"Handle",       "*",   "i",    "", ""},
    {"UID",          "*",   "t38",  "", ""},
    {"Code",         "t30", "t255", "", ""},
    {"Unit",         "t30", "t30",  "", ""},
    {"LimitedPrice", "f",   "f",    "", ""},
};
// Compressed-air, water and electricity prices (one table each).
inline constexpr F FSD[] = {
    {"Handle",  "*",    "i",    "i",    "i"},
    {"UID",     "*",    "t38",  "t38",  "t38"},
    {"Code",    "t30",  "t255", "t30",  "t10"},
    {"Name",    "t255", "t255", "t255", "t100"},
    {"Unit",    "t20",  "t255", "t20",  "t20"},
    {"Fomulas", "t255", "t255", "t30",  "t30"},
    {"Total",   "f",    "f",    "f",    "f"},
    {"Remark",  "t255", "t255", "t250", "t250"},
};
inline constexpr F SSL[] = {
    {"Handle",  "*",    "i",    "i",    "i"},
    {"UID",     "*",    "t38",  "t38",  "t38"},
    {"Code",    "t30",  "t255", "t30",  "t10"},
    {"Name",    "t255", "t255", "t255", "t100"},
    {"Unit",    "t20",  "t255", "t20",  "t20"},
    {"Fomulas", "t255", "t255", "t30",  "t30"},
    {"Price",   "f",    "f",    "f",    "f"},
    {"Ratio",   "f",    "f",    "f",    "f"},
    {"Total",   "f",    "f",    "f",    "f"},
    {"Remark",  "t255", "t255", "t250", "t250"},
};
// Process formulas of 2048 characters leave as up to 4096 GBK bytes.
inline constexpr F SSLGX[] = {
    {"Handle",  "*",    "i",     "i",     "i"},
    {"UID",     "*",    "t38",   "t38",   "t38"},
    {"Code",    "t30",  "t255",  "t30",   "t10"},
    {"Name",    "t255", "t255",  "t255",  "t100"},
    {"Fomulas", "t255", "t2048", "t4096", "t4096"},
    {"Price",   "f",    "f",     "f",     "f"},
};
// clang-format on

// `table` with another use of one field.
template <std::size_t N>
constexpr std::array<F, N> With(const F (&table)[N], std::string_view name, TFieldUseOf use, TFieldUse to) {
    std::array<F, N> out{};
    bool found = false;
    for (std::size_t i = 0; i < N; ++i) {
        out[i] = table[i];
        if (table[i].name == name) {
            out[i].*use = to;
            found = true;
        }
    }
    if (!found)
        throw "With: no such field";
    return out;
}

// The building-works bill carries longer formulas out than the other three.
inline constexpr auto BillJZBF = With(Bill, "Fomulas", &F::exported, "t255");

} // namespace tables

// ---- lists in the short form of TDataSet::AddFields ----------------------------------------------

namespace detail {

constexpr std::size_t Digits(int n) {
    std::size_t d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

constexpr std::size_t ListLength(std::span<const TExchangeField> table, TFieldUseOf use) {
    std::size_t n = 0;
    for (const auto& f : table) {
        const TFieldUse& u = f.*use;
        if (!u.Present())
            continue;
        if (u.kind == '*')
            throw "a data set has no common columns";
        n += (n ? 1 : 0) + f.name.size() + 2 + (u.kind == 't' ? Digits(u.width) : 0);
    }
    return n;
}

template <std::size_t N>
constexpr std::array<char, N> Render(std::span<const TExchangeField> table, TFieldUseOf use) {
    std::array<char, N> out{};
    std::size_t at = 0;
    for (const auto& f : table) {
        const TFieldUse& u = f.*use;
        if (!u.Present())
            continue;
        if (at)
            out[at++] = ',';
        for (const char c : f.name)
            out[at++] = c;
        out[at++] = ':';
        out[at++] = u.kind;
        if (u.kind == 't') {
            const std::size_t d = Digits(u.width);
            int w = u.width;
            for (std::size_t i = d; i-- > 0; w /= 10)
                out[at + i] = static_cast<char>('0' + w % 10);
            at += d;
        }
    }
    return out;
}

template <const auto& Table, TFieldUseOf Use>
struct TList {
    static constexpr std::size_t size = ListLength(Table, Use);
    static constexpr std::array<char, size> text = Render<size>(Table, Use);
};

// The names of one use without Handle and UID, comma-separated.
constexpr bool Attribute(const TExchangeField& f, TFieldUseOf use) {
    return (f.*use).Present() && f.name != "Handle" && f.name != "UID";
}

constexpr std::size_t NamesLength(std::span<const TExchangeField> table, TFieldUseOf use) {
    std::size_t n = 0;
    for (const auto& f : table)
        if (Attribute(f, use))
            n += (n ? 1 : 0) + f.name.size();
    return n;
}

template <std::size_t N>
constexpr std::array<char, N> RenderNames(std::span<const TExchangeField> table, TFieldUseOf use) {
    std::array<char, N> out{};
    std::size_t at = 0;
    for (const auto& f : table) {
        if (!Attribute(f, use))
            continue;
        if (at)
            out[at++] = ',';
        for (const char c : f.name)
            out[at++] = c;
    }
    return out;
}

template <const auto& Table, TFieldUseOf Use>
struct TNames {
    static constexpr std::size_t size = NamesLength(Table, Use);
    static constexpr std::array<char, size> text = RenderNames<size>(Table, Use);
};

} // namespace detail

// The fields of one use of `Table`, e.g. "Handle:i,UID:t38,OrdCode:t10".
template <const auto& Table, TFieldUseOf Use>
inline constexpr std::string_view FieldList{detail::TList<Table, Use>::text.data(), detail::TList<Table, Use>::size};

// The names of the exported fields but Handle and UID, in order: the
// attributes of an exchange file's item, where they follow the data set.
template <const auto& Table>
inline constexpr std::string_view ExportedAttributes{
    detail::TNames<Table, &TExchangeField::exported>::text.data(),
    detail::TNames<Table, &TExchangeField::exported>::size};

// The export's data sets, and what the provider is asked to fill in general.
namespace fields {

inline constexpr std::string_view Attributes = FieldList<tables::Attributes, &TExchangeField::exported>;
inline constexpr std::string_view JBXX = FieldList<tables::JBXX, &TExchangeField::exported>;
inline constexpr std::string_view FLSZ = FieldList<tables::FLSZ, &TExchangeField::exported>;
inline constexpr std::string_view BillJZBF = FieldList<tables::BillJZBF, &TExchangeField::exported>;
inline constexpr std::string_view Bill = FieldList<tables::Bill, &TExchangeField::exported>;
inline constexpr std::string_view QTXM = FieldList<tables::QTXM, &TExchangeField::exported>;
inline constexpr std::string_view LXXM = FieldList<tables::LXXM, &TExchangeField::exported>;
inline constexpr std::string_view GCHZ = FieldList<tables::GCHZ, &TExchangeField::exported>;
inline constexpr std::string_view ZYCL = FieldList<tables::ZYCL, &TExchangeField::exported>;
inline constexpr std::string_view CJHZ = FieldList<tables::CJHZ, &TExchangeField::exported>;
inline constexpr std::string_view JGCL = FieldList<tables::JGCL, &TExchangeField::exported>;
inline constexpr std::string_view JGJX = FieldList<tables::JGJX, &TExchangeField::exported>;
inline constexpr std::string_view PHB = FieldList<tables::PHB, &TExchangeField::exported>;
inline constexpr std::string_view JXTB = FieldList<tables::JXTB, &TExchangeField::exported>;
inline constexpr std::string_view FSD = FieldList<tables::FSD, &TExchangeField::exported>;
inline constexpr std::string_view SSL = FieldList<tables::SSL, &TExchangeField::exported>;
inline constexpr std::string_view SSLGX = FieldList<tables::SSLGX, &TExchangeField::exported>;

// The data sets the program reads the intermediate tables into.
namespace imported {
inline constexpr std::string_view JBXX = FieldList<tables::JBXX, &TExchangeField::imported>;
inline constexpr std::string_view FLSZ = FieldList<tables::FLSZ, &TExchangeField::imported>;
inline constexpr std::string_view Bill = FieldList<tables::Bill, &TExchangeField::imported>;
inline constexpr std::string_view NormContent = FieldList<tables::NormContent, &TExchangeField::imported>;
inline constexpr std::string_view NormFee = FieldList<tables::NormFee, &TExchangeField::imported>;
inline constexpr std::string_view QTXM = FieldList<tables::QTXM, &TExchangeField::imported>;
inline constexpr std::string_view LXXM = FieldList<tables::LXXM, &TExchangeField::imported>;
inline constexpr std::string_view GCHZ = FieldList<tables::GCHZ, &TExchangeField::imported>;
inline constexpr std::string_view ZYCL = FieldList<tables::ZYCL, &TExchangeField::imported>;
inline constexpr std::string_view CJHZ = FieldList<tables::CJHZ, &TExchangeField::imported>;
inline constexpr std::string_view JGCL = FieldList<tables::JGCL, &TExchangeField::imported>;
inline constexpr std::string_view JGJX = FieldList<tables::JGJX, &TExchangeField::imported>;
inline constexpr std::string_view PHB = FieldList<tables::PHB, &TExchangeField::imported>;
inline constexpr std::string_view PHBCL = FieldList<tables::PHB_CL, &TExchangeField::imported>;
inline constexpr std::string_view JXTB = FieldList<tables::JXTB, &TExchangeField::imported>;
inline constexpr std::string_view JXTBCL = FieldList<tables::JXTB_CL, &TExchangeField::imported>;
inline constexpr std::string_view FSD = FieldList<tables::FSD, &TExchangeField::imported>;
inline constexpr std::string_view SSL = FieldList<tables::SSL, &TExchangeField::imported>;
inline constexpr std::string_view SSLGX = FieldList<tables::SSLGX, &TExchangeField::imported>;
} // namespace imported

// The data sets the import asks the project's own rows into.
namespace asked {
inline constexpr std::string_view JBXX = FieldList<tables::JBXX, &TExchangeField::asked>;
inline constexpr std::string_view Bill = FieldList<tables::Bill, &TExchangeField::asked>;
inline constexpr std::string_view QTXM = FieldList<tables::QTXM, &TExchangeField::asked>;
inline constexpr std::string_view LXXM = FieldList<tables::LXXM, &TExchangeField::asked>;
inline constexpr std::string_view GCHZ = FieldList<tables::GCHZ, &TExchangeField::asked>;
inline constexpr std::string_view ZYCL = FieldList<tables::ZYCL, &TExchangeField::asked>;
inline constexpr std::string_view CJHZ = FieldList<tables::CJHZ, &TExchangeField::asked>;
inline constexpr std::string_view JGCL = FieldList<tables::JGCL, &TExchangeField::asked>;
inline constexpr std::string_view JGJX = FieldList<tables::JGJX, &TExchangeField::asked>;
inline constexpr std::string_view PHB = FieldList<tables::PHB, &TExchangeField::asked>;
inline constexpr std::string_view JXTB = FieldList<tables::JXTB, &TExchangeField::asked>;
inline constexpr std::string_view FSD = FieldList<tables::FSD, &TExchangeField::asked>;
inline constexpr std::string_view SSL = FieldList<tables::SSL, &TExchangeField::asked>;
inline constexpr std::string_view SSLGX = FieldList<tables::SSLGX, &TExchangeField::asked>;
} // namespace asked

} // namespace fields

// ---- the intermediate database -------------------------------------------------------------------

struct TExchangeTable {
    std::string_view name;
    std::span<const TExchangeField> fields; // the columns are those with a `column` use
};

// Every intermediate table in the order of creation.
inline constexpr TExchangeTable kIntermediateTables[] = {
    {"Project", {}},
    {"JBXX", tables::JBXX},
    {"JZBF", tables::Bill},    {"JZBF_DEHL", tables::NormContent}, {"JZBF_DEQF", tables::NormFee},
    {"JDBF", tables::Bill},    {"JDBF_DEHL", tables::NormContent}, {"JDBF_DEQF", tables::NormFee},
    {"JSBF", tables::Bill},    {"JSBF_DEHL", tables::NormContent}, {"JSBF_DEQF", tables::NormFee},
    {"CSXM", tables::Bill},    {"CSXM_DEHL", tables::NormContent}, {"CSXM_DEQF", tables::NormFee},
    {"QTXM", tables::QTXM},
    {"LXXM", tables::LXXM},
    {"GCHZ", tables::GCHZ},
    {"ZYCL", tables::ZYCL},
    {"CJHZ", tables::CJHZ},
    {"JGCL", tables::JGCL},
    {"JGJX", tables::JGJX},
    {"PHB", tables::PHB},
    {"PHB_CL", tables::PHB_CL},
    {"JXTB", tables::JXTB},
    {"JXTB_CL", tables::JXTB_CL},
    {"FDJ", tables::FSD},
    {"SDJ", tables::FSD},
    {"DDJ", tables::FSD},
    {"SSL", tables::SSL},
    {"SSLGX", tables::SSLGX},
    {"FLSZ", tables::FLSZ},
};

constexpr const TExchangeTable* FindExchangeTable(std::string_view name) {
    for (const auto& t : kIntermediateTables)
        if (t.name == name)
            return &t;
    return nullptr;
}

// ---- checks --------------------------------------------------------------------------------------

namespace detail {

constexpr const TExchangeField* Find(std::span<const TExchangeField> table, std::string_view name, TFieldUseOf use) {
    for (const auto& f : table)
        if (f.name == name && (f.*use).Present())
            return &f;
    return nullptr;
}

// Each name once; the common columns are Handle and UID and nothing else;
// every field the program reads from an intermediate table is a column of it
// of the same sort (texts and long texts go together, numbers must match).
// A break stops the compiler at the throw that names it.
constexpr bool Consistent(std::span<const TExchangeField> table) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        const TExchangeField& f = table[i];
        for (std::size_t j = i + 1; j < table.size(); ++j)
            if (table[j].name == f.name)
                throw "exchange fields: a name appears twice in one table";
        const bool common = f.name == "Handle" || f.name == "UID";
        if (f.column.Present() && (f.column.kind == '*') != common)
            throw "exchange fields: only Handle and UID are common columns, and they are always";
        if (f.imported.Present()) {
            if (!f.column.Present())
                throw "exchange fields: the program reads a field the intermediate table lacks";
            if (f.column.kind != '*' && f.imported.Text() != f.column.Text())
                throw "exchange fields: a text is read as a number or a number as a text";
            if (f.column.kind != '*' && !f.imported.Text() && f.imported.kind != f.column.kind)
                throw "exchange fields: a number is read as a number of another kind";
        }
    }
    return true;
}

constexpr bool AllConsistent() {
    for (const auto& t : kIntermediateTables)
        if (!Consistent(t.fields))
            return false;
    return Consistent(tables::Attributes) && Consistent(tables::BillJZBF);
}

} // namespace detail

static_assert(detail::AllConsistent(), "exchange field tables disagree with the intermediate columns");

// True when every name of the comma-separated `names` is a field of `use`
// in `table`; "Attribute=Field" names the field after the equals sign.
// For static_asserts beside lists kept elsewhere (attribute orders, copies).
constexpr bool HasFields(std::span<const TExchangeField> table, TFieldUseOf use, std::string_view names) {
    while (!names.empty()) {
        const std::size_t comma = names.find(',');
        std::string_view item = names.substr(0, comma);
        names = comma == std::string_view::npos ? std::string_view{} : names.substr(comma + 1);
        if (const std::size_t eq = item.find('='); eq != std::string_view::npos)
            item = item.substr(eq + 1);
        if (!detail::Find(table, item, use))
            return false;
    }
    return true;
}

// True when every name of the comma-separated `names` is a field of the
// short-form `list` ("Attribute=Field" as above).
constexpr bool ListHasFields(std::string_view list, std::string_view names) {
    while (!names.empty()) {
        const std::size_t comma = names.find(',');
        std::string_view item = names.substr(0, comma);
        names = comma == std::string_view::npos ? std::string_view{} : names.substr(comma + 1);
        if (const std::size_t eq = item.find('='); eq != std::string_view::npos)
            item = item.substr(eq + 1);
        bool found = false;
        for (std::string_view rest = list; !rest.empty() && !found;) {
            const std::size_t next = rest.find(',');
            const std::string_view field = rest.substr(0, next);
            found = field.substr(0, field.find(':')) == item;
            rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next + 1);
        }
        if (!found)
            return false;
    }
    return true;
}

// True when `name` is a column of the intermediate table `table` (the
// common ones, PHandle included).
constexpr bool HasColumn(std::string_view table, std::string_view name) {
    const TExchangeTable* t = FindExchangeTable(table);
    return t && (name == "PHandle" || detail::Find(t->fields, name, &TExchangeField::column));
}

constexpr bool HasColumns(std::string_view table, std::span<const std::string_view> names) {
    for (const std::string_view n : names)
        if (!HasColumn(table, n))
            return false;
    return true;
}

// True when `names` are columns of `table` and name each of its own columns
// (those after Handle, PHandle and UID) exactly once: a row written with
// them leaves no column out.
constexpr bool CoversColumns(std::string_view table, std::span<const std::string_view> names) {
    const TExchangeTable* t = FindExchangeTable(table);
    if (!t || !HasColumns(table, names))
        return false;
    for (const TExchangeField& f : t->fields) {
        if (!f.column.Present() || f.column.kind == '*')
            continue;
        int seen = 0;
        for (const std::string_view n : names)
            seen += n == f.name;
        if (seen != 1)
            return false;
    }
    return true;
}

} // namespace kv::exchange
