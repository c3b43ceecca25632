// The check rules: tables of rules per family and the functions that run
// them, registered by code at the end; the families share the finding
// helpers above them.
#include "checks/u_CheckRules.h"

#include "core/u_Codec.h"
#include "core/u_PublicFun.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kv {
namespace {

// ---- small helpers ---------------------------------------------------------------------

std::string Num(double value) { return CheckNumberText(value); }

// The number a text holds; 0 when it holds none.
double ToNumber(std::string_view text) {
    double value = 0;
    return ParseDouble(text, value) ? value : 0;
}

bool Blank(std::string_view text) { return TrimBlanks(text).empty(); }

std::string Trimmed(std::string_view text) { return std::string(TrimBlanks(text)); }

// Key for lists that ignore the letter case.
std::string FoldCase(std::string_view text) { return UpperAscii(text); }

// The unit factor of a unit text: the integer its leading digits and
// points spell ("100m3" is 100); 1 when they spell no integer or 0.
int UnitFactor(std::string_view unit) {
    std::size_t n = 0;
    while (n < unit.size() && ((unit[n] >= '0' && unit[n] <= '9') || unit[n] == '.'))
        ++n;
    int value = 0;
    const auto [end, ec] = std::from_chars(unit.data(), unit.data() + n, value);
    if (n == 0 || ec != std::errc() || end != unit.data() + n || value == 0)
        return 1;
    return value;
}

// Rules run over every row many times: they read texts as the stored GBK
// bytes where ASCII or a fixed name decides, instead of converting each.
// Blanks, digits and points are the same bytes in GBK as in UTF-8, and no
// byte of a GBK character is one of them.

// A fixed name as stored.
struct TGbkName {
    explicit TGbkName(std::string_view utf8) : gbk(Utf8ToGbk(utf8)) {}
    bool Is(std::string_view raw) const { return TrimBlanks(raw) == gbk; }
    const std::string gbk;
};

// The outline level of a bill row: its 类别 code as an integer.
int Level(const TFBFXRecord& row) {
    const std::string_view text = TrimBlanks(row.Type.Raw());
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        throw std::invalid_argument("类别不是整数: " + row.Type.Get());
    return value;
}

// ---- bills -----------------------------------------------------------------------------

// Row kinds as bits, so that a rule names the kinds it examines as a mask.
enum : unsigned {
    kNoKind = 0,
    kRoot = 1u << 0,        // 根
    kDivision = 1u << 1,    // 部
    kProvisional = 1u << 2, // 暂
    kItem = 1u << 3,        // 清
    kItemFee = 1u << 4,     // 清费
    kNorm = 1u << 5,        // 定
    kNormFee = 1u << 6,     // 定费
};
constexpr unsigned kItems = kProvisional | kItem | kItemFee;
constexpr unsigned kNorms = kNorm | kNormFee;
constexpr unsigned kAnyRow = ~0u; // every row, also one of no kind

// The kind of a bill row by its 类别 code, as RowKindName names them ("1" 根,
// "2" to "6" 部, "7" 暂, "8" 清, "9" 清费, "10" 定, "11" 定费), read from the
// stored bytes.
unsigned KindOf(const TFBFXRecord& row) {
    const std::string_view code = row.Type.Raw();
    if (code.size() == 1)
        switch (code[0]) {
        case '1': return kRoot;
        case '2': case '3': case '4': case '5': case '6': return kDivision;
        case '7': return kProvisional;
        case '8': return kItem;
        case '9': return kItemFee;
        default: return kNoKind;
        }
    if (code == "10")
        return kNorm;
    if (code == "11")
        return kNormFee;
    return kNoKind;
}

// Where a rule's findings go: AddResult of the rule (table, row, value, calValue).
using TFile = std::function<void(const std::string&, const TDataItem*, const std::string&, const std::string&)>;

// One bill during a scan: its rows with their kinds, and the filing of
// findings under the bill's code.
class TBill {
public:
    TBill(std::string code, TFBFXDataList& list, const TFile& file) : Code(std::move(code)), list_(list), file_(file) {
        kinds_.reserve(static_cast<std::size_t>(list.Count()));
        for (int i = 0; i < list.Count(); ++i)
            kinds_.push_back(KindOf(list.Items(i)->R()));
    }

    const std::string Code;

    int Count() const { return static_cast<int>(kinds_.size()); }
    TFBFXDataItem& Row(int i) const { return *list_.Items(i); }
    TFBFXRecord& R(int i) const { return list_.Items(i)->R(); }
    // The kind bit of row i; no kind outside the bill.
    unsigned Kind(int i) const { return i >= 0 && i < Count() ? kinds_[static_cast<std::size_t>(i)] : kNoKind; }
    bool Is(int i, unsigned kinds) const { return (Kind(i) & kinds) != 0; }
    bool IsLast(int i) const { return i == Count() - 1; }
    // A division whose next row is not a division (or that ends the bill).
    bool LeafDivision(int i) const { return Is(i, kDivision) && !Is(i + 1, kDivision); }
    bool ParentDivision(int i) const { return Is(i, kDivision) && Is(i + 1, kDivision); }

    void File(const TDataItem& row, const std::string& value, const std::string& calValue = {}) const {
        file_(Code, &row, value, calValue);
    }

private:
    TFBFXDataList& list_;
    const TFile& file_;
    std::vector<unsigned> kinds_;
};

struct TBillDef {
    const char* code;
    TFBFXDataList TKVDataBase::*list;
};

constexpr TBillDef kBills[] = {
    {"JZBF", &TKVDataBase::JZGC},
    {"JDBF", &TKVDataBase::JDGC},
    {"JSBF", &TKVDataBase::JSGC},
    {"LSBF", &TKVDataBase::CSXM},
};
constexpr std::span<const TBillDef> kAllBills{kBills};
constexpr std::span<const TBillDef> kEquipmentBills = kAllBills.subspan(1, 2); // JDBF, JSBF

using TRowScan = std::function<void(const TBill&, int)>;
using TBillEnd = std::function<void(const TBill&)>;

// The scan that every bill rule runs: per bill, per row, progress first and
// then the rule's test; `endBill` after the last row of each bill. Any error
// inside a bill stops the rule with the bill named.
void ScanBills(const TCheckBase& rule, TKVDataBase& db, const TFile& file, const TRowScan& scanRow,
               const TBillEnd& endBill = {}, std::span<const TBillDef> bills = kAllBills) {
    const std::string& description = rule.ConfigItem.Description;
    for (const TBillDef& def : bills) {
        try {
            const TBill bill(def.code, db.*def.list, file);
            const std::string text = "正在" + description + "[" + def.code + "]...";
            for (int i = 0; i < bill.Count(); ++i) {
                if (rule.Progress)
                    rule.Progress(i, bill.Count() - 1, text);
                scanRow(bill, i);
            }
            if (endBill)
                endBill(bill);
        } catch (...) {
            throw std::runtime_error("检查" + description + "[" + def.code + "]出错！");
        }
    }
}

// ---- A. entries of bill rows -----------------------------------------------------------

bool NameEmpty(const TFBFXRecord& r) { return Blank(r.Name.Raw()); }
bool CodeEmpty(const TFBFXRecord& r) { return Blank(r.Code.Raw()); }
bool UnitEmpty(const TFBFXRecord& r) { return Blank(r.Unit.Raw()); }
bool CodeNotTwelveDigits(const TFBFXRecord& r) {
    const std::string code = r.Code.Get();
    double value = 0;
    return !(code.size() == 12 && ParseDouble(code, value));
}
bool QuantityMissing(const TFBFXRecord& r) {
    double formula = 0;
    return ReadNumber(r.Quantity) == 0 || !ParseDouble(r.Fomulas.Raw(), formula) || formula == 0;
}
bool QuantityNegative(const TFBFXRecord& r) { return ReadNumber(r.Quantity) < 0; }
bool QuantityNotPositive(const TFBFXRecord& r) { return ReadNumber(r.Quantity) <= 0; }
bool QuantityZero(const TFBFXRecord& r) { return ReadNumber(r.Quantity) == 0; }
bool NoPositivePrice(const TFBFXRecord& r) { return !(ReadNumber(r.Rate) > 0 || ReadNumber(r.EquipmentRate) > 0); }
bool RateNegative(const TFBFXRecord& r) { return ReadNumber(r.Rate) < 0; }
bool EquipmentRateNegative(const TFBFXRecord& r) { return ReadNumber(r.EquipmentRate) < 0; }
bool RatioZero(const TFBFXRecord& r) { return ReadNumber(r.Ratio) == 0; }
bool RatioNegative(const TFBFXRecord& r) { return ReadNumber(r.Ratio) < 0; }
bool NoKind(const TFBFXRecord& r) { return KindOf(r) == kNoKind; }

std::string CodeText(const TFBFXRecord& r) { return r.Code.Get(); }
std::string TypeText(const TFBFXRecord& r) { return r.Type.Get(); }
std::string QuantityText(const TFBFXRecord& r) { return Num(r.Quantity); }
std::string RateText(const TFBFXRecord& r) { return Num(r.Rate); }
std::string EquipmentRateText(const TFBFXRecord& r) { return Num(r.EquipmentRate); }
std::string RatioText(const TFBFXRecord& r) { return Num(r.Ratio); }
std::string NoValue(const TFBFXRecord&) { return {}; }

// A rule that reports single rows of some kinds by one test.
struct TEntryRule {
    std::string_view code;
    unsigned tenderKinds; // rows examined on the tender side
    unsigned bidKinds;    // rows examined on the bid side
    bool (*found)(const TFBFXRecord&);
    std::string (*value)(const TFBFXRecord&); // NoValue: the finding carries none
};

constexpr TEntryRule kEntryRules[] = {
    {"FBFXFBMCKZ", kDivision, kDivision, NameEmpty, NoValue},
    {"FBFXQDBMKZ", kItem, kItem, CodeEmpty, NoValue},
    {"FBFXQDBMCD", kItem, kItem, CodeNotTwelveDigits, CodeText},
    {"FBFXQDMCKZ", kItem | kItemFee, kItem | kItemFee, NameEmpty, NoValue},
    {"FBFXQDJLDWISNULL", kItem, kItem, UnitEmpty, NoValue},
    {"FBFXQDJLDWISNULL_FY", kItemFee, kItemFee, UnitEmpty, NoValue},
    {"FBFXQDJLDWISNULL_QF", kItem, kItem, UnitEmpty, NoValue},
    {"FBFXQDJLDWISNULL_ZG", kProvisional, kProvisional, UnitEmpty, NoValue},
    {"FBFXQDGCLISNULL", kItem, kItem, QuantityMissing, NoValue},
    {"FBFXQDGCLFZ", kItem, kItem, QuantityNegative, QuantityText},
    {"FBFXQDGCLKZ", kItems, kItems, QuantityNotPositive, QuantityText},
    {"FBFXQDGCLKZ_FY", kItemFee, kItemFee, QuantityNotPositive, QuantityText},
    {"FBFXQDGCLKZ_QF", kItem, kItem, QuantityNotPositive, QuantityText},
    {"FBFXQDGCLKZ_ZG", kProvisional, kProvisional, QuantityNotPositive, QuantityText},
    {"FBFXQDJADJFZ", kItems, kItems, NoPositivePrice, RateText},
    {"FBFXQDSBFFZ", kItem | kItemFee, kItem | kItemFee, EquipmentRateNegative, EquipmentRateText},
    {"FBFXDEBMKZ", kNorms, kNorm, CodeEmpty, NoValue},
    {"FBFXDEMCKZ", kNorms, kNorms, NameEmpty, NoValue},
    {"FBFXDEDWKZ", kNorms, kNorm, UnitEmpty, NoValue},
    {"FBFXDEJADJFZ", kNorms, kNorms, RateNegative, RateText},
    {"FBFXDESBFFZ", kNorms, kNorms, EquipmentRateNegative, EquipmentRateText},
    {"FBFXDEXSKZ", kNorms, kNorms, RatioZero, RatioText},
    {"FBFXDEXSFZ", kNorms, kNorms, RatioNegative, RatioText},
    {"FBFXDEGCLKZ", kNorms, kNorms, QuantityZero, QuantityText},
    {"FBFXDEGCLFZ", kNorms, kNorms, QuantityNegative, QuantityText},
    {"FBFXDEJASBDJFZ", kNorms, kNorms, NoPositivePrice, RateText},
    {"FBFXLXKZ", kAnyRow, kAnyRow, NoKind, TypeText},
};

// Position of a code in a rule table, at compile time (an unknown code
// does not compile).
template <class Rule, std::size_t N> consteval std::size_t RuleIndex(const Rule (&rules)[N], std::string_view code) {
    for (std::size_t i = 0; i < N; ++i)
        if (rules[i].code == code)
            return i;
    throw "unknown rule code";
}

template <std::size_t Index> class TEntryCheck : public TCheckBase {
public:
    using TCheckBase::TCheckBase;
    void Check(TKVDataBase& db, const TCheckProgress& progress) override {
        TCheckBase::Check(db, progress);
        const TEntryRule& rule = kEntryRules[Index];
        const unsigned kinds = Context.tenderSide ? rule.tenderKinds : rule.bidKinds;
        ScanBills(*this, db, [this](const auto&... a) { this->AddResult(a...); }, [&](const TBill& bill, int i) {
            if ((kinds == kAnyRow || bill.Is(i, kinds)) && rule.found(bill.R(i)))
                bill.File(bill.Row(i), rule.value(bill.R(i)));
        });
    }
};

#define KV_ENTRY_RULE(code) using T##code = TEntryCheck<RuleIndex(kEntryRules, #code)>;
KV_ENTRY_RULE(FBFXFBMCKZ)
KV_ENTRY_RULE(FBFXQDBMKZ)
KV_ENTRY_RULE(FBFXQDBMCD)
KV_ENTRY_RULE(FBFXQDMCKZ)
KV_ENTRY_RULE(FBFXQDJLDWISNULL)
KV_ENTRY_RULE(FBFXQDJLDWISNULL_FY)
KV_ENTRY_RULE(FBFXQDJLDWISNULL_QF)
KV_ENTRY_RULE(FBFXQDJLDWISNULL_ZG)
KV_ENTRY_RULE(FBFXQDGCLISNULL)
KV_ENTRY_RULE(FBFXQDGCLFZ)
KV_ENTRY_RULE(FBFXQDGCLKZ)
KV_ENTRY_RULE(FBFXQDGCLKZ_FY)
KV_ENTRY_RULE(FBFXQDGCLKZ_QF)
KV_ENTRY_RULE(FBFXQDGCLKZ_ZG)
KV_ENTRY_RULE(FBFXQDJADJFZ)
KV_ENTRY_RULE(FBFXQDSBFFZ)
KV_ENTRY_RULE(FBFXDEBMKZ)
KV_ENTRY_RULE(FBFXDEMCKZ)
KV_ENTRY_RULE(FBFXDEDWKZ)
KV_ENTRY_RULE(FBFXDEJADJFZ)
KV_ENTRY_RULE(FBFXDESBFFZ)
KV_ENTRY_RULE(FBFXDEXSKZ)
KV_ENTRY_RULE(FBFXDEXSFZ)
KV_ENTRY_RULE(FBFXDEGCLKZ)
KV_ENTRY_RULE(FBFXDEGCLFZ)
KV_ENTRY_RULE(FBFXDEJASBDJFZ)
KV_ENTRY_RULE(FBFXLXKZ)
#undef KV_ENTRY_RULE

// ---- B. duplicates ---------------------------------------------------------------------

// Division names seen in any bill of the run; a repeat reports the first
// row with the name and the repeating row.
class TFBFXFBMCCF : public TCheckBase {
public:
    using TCheckBase::TCheckBase;
    void Check(TKVDataBase& db, const TCheckProgress& progress) override {
        TCheckBase::Check(db, progress);
        std::unordered_map<std::string, const TDataItem*> seen;
        ScanBills(*this, db, [this](const auto&... a) { this->AddResult(a...); }, [&](const TBill& bill, int i) {
            if (!bill.Is(i, kDivision))
                return;
            const std::string name = Trimmed(bill.R(i).Name.Get());
            const auto [first, added] = seen.emplace(FoldCase(name), &bill.Row(i));
            if (!added) {
                bill.File(*first->second, name);
                bill.File(bill.Row(i), name);
            }
        });
    }
};

// Item codes seen in any bill of the run. The code is looked up as it
// stands but kept trimmed, and empty codes never count as repeats.
class TFBFXQDBMCF : public TCheckBase {
public:
    using TCheckBase::TCheckBase;
    void Check(TKVDataBase& db, const TCheckProgress& progress) override {
        TCheckBase::Check(db, progress);
        std::unordered_map<std::string, const TDataItem*> seen;
        ScanBills(*this, db, [this](const auto&... a) { this->AddResult(a...); }, [&](const TBill& bill, int i) {
            if (!bill.Is(i, kItem))
                return;
            const std::string code = bill.R(i).Code.Get();
            const std::string trimmed = Trimmed(code);
            const auto first = seen.find(FoldCase(code));
            if (first == seen.end())
                seen.emplace(FoldCase(trimmed), &bill.Row(i));
            else if (!trimmed.empty()) {
                bill.File(*first->second, code);
                bill.File(bill.Row(i), code);
            }
        });
    }
};

// ---- C. price ranges -------------------------------------------------------------------

// The fields of one of the two unit prices of a bill row.
struct TPriceFields {
    double TFBFXRecord::*rate;
    double TFBFXRecord::*total;
    double TFBFXRecord::*upper;
    double TFBFXRecord::*lower;
};

enum TPrice : std::size_t { kArchitecture = 0, kEquipment = 1 };

constexpr TPriceFields kPrices[] = {
    {&TFBFXRecord::Rate, &TFBFXRecord::Total, &TFBFXRecord::ArchitecturePriceUpper,
     &TFBFXRecord::ArchitecturePriceLower},
    {&TFBFXRecord::EquipmentRate, &TFBFXRecord::EquipmentTotal, &TFBFXRecord::EquipmentPriceUpper,
     &TFBFXRecord::EquipmentPriceLower},
};

// Bill items priced outside their limits (a limit of 0 is no limit).
class TFBFXQDSXX : public TCheckBase {
public:
    using TCheckBase::TCheckBase;
    void Check(TKVDataBase& db, const TCheckProgress& progress) override {
        TCheckBase::Check(db, progress);
        ScanBills(*this, db, [this](const auto&... a) { this->AddResult(a...); }, [&](const TBill& bill, int i) {
            if (!bill.Is(i, kItem))
                return;
            const TFBFXRecord& r = bill.R(i);
            const auto outside = [&r](const TPriceFields& f) {
                const double price = ReadNumber(r.*f.rate), lower = ReadNumber(r.*f.lower),
                             upper = ReadNumber(r.*f.upper);
                return (lower != 0 && price < lower) || (upper != 0 && price > upper);
            };
            if (outside(kPrices[kArchitecture]) || outside(kPrices[kEquipment]))
                bill.File(bill.Row(i), Num(r.Rate));
        });
    }
};

// FBJAFControl and FBSBFControl: one price against its upper limit (more
// than a cent above) and its lower limit (less than a cent above).
template <TPrice P> class TPriceControl : public TCheckBase {
public:
    using TCheckBase::TCheckBase;
    void Check(TKVDataBase& db, const TCheckProgress& progress) override {
        TCheckBase::Check(db, progress);
        const TPriceFields& f = kPrices[P];
        ScanBills(
            *this, db, [this](const auto&... a) { this->AddResult(a...); },
            [&](const TBill& bill, int i) {
                if (!bill.Is(i, kItem | kItemFee))
                    return;
                const TFBFXRecord& r = bill.R(i);
                const double price = ReadNumber(r.*f.rate), upper = ReadNumber(r.*f.upper),
                             lower = ReadNumber(r.*f.lower);
                if (upper != 0 && price - upper > 0.01)
                    bill.File(bill.Row(i), Num(price), Num(upper));
                if (lower != 0 && price - lower < 0.01)
                    bill.File(bill.Row(i), Num(price), Num(lower));
            },
            {}, P == kArchitecture ? kAllBills : kEquipmentBills);
    }
};
using TFBJAFControl = TPriceControl<kArchitecture>;
using TFBSBFControl = TPriceControl<kEquipment>;

// Bill items whose prices stray from their upper limits by more than the
// share of basic information JBXX_ZB_SF allows upwards or JBXX_ZB_XF
// downwards.
class TFBFXQDSXX2 : public TCheckBase {
public:
    using TCheckBase::TCheckBase;
    void Check(TKVDataBase& db, const TCheckProgress& progress) override {
        TCheckBase::Check(db, progress);
        double up = 0, down = 0;
        const TJBXXDataList& info = db.JBXXList();
        for (int i = 0; i < info.Count(); ++i) {
            const TJBXXRecord& r = info.Items(i)->R();
            const std::string variable = r.Variable.Get();
            if (EqualsNoCase(variable, "JBXX_ZB_SF"))
                up = ToNumber(r.Content.Get());
            else if (EqualsNoCase(variable, "JBXX_ZB_XF"))
                down = ToNumber(r.Content.Get());
        }
        if (up == 0 && down == 0)
            return;
        ScanBills(*this, db, [this](const auto&... a) { this->AddResult(a...); }, [&](const TBill& bill, int i) {
            if (!bill.Is(i, kItem))
                return;
            const TFBFXRecord& r = bill.R(i);
            for (const TPriceFields& f : kPrices) {
                const double upper = ReadNumber(r.*f.upper);
                if (upper == 0)
                    continue;
                const double price = ReadNumber(r.*f.rate);
                const double d = (price - upper) / upper;
                if (up != 0 && d - up > 0.00000001)
                    bill.File(bill.Row(i), Num(price));
                if (down != 0 && down + d < -0.00000001)
                    bill.File(bill.Row(i), Num(price));
            }
        });
    }
};

// ---- D. recalculation with write-back --------------------------------------------------

constexpr double kTolerance = 0.500001;

// Reports a stated value off its calculation by more than the tolerance
// and puts the calculated value in its place.
void Settle(const TBill& bill, TFBFXDataItem& row, double TFBFXRecord::*field, double calculated) {
    const double stated = row.R().*field;
    if (std::fabs(ReadNumber(stated) - calculated) > kTolerance) {
        bill.File(row, Num(stated), Num(calculated));
        row.R().*field = calculated;
    }
}

// base × rate of the first fee line with the name; 0 without one.
double FeeLineAmount(const TFBFXDataItem& row, const TGbkName& name) {
    for (int i = 0; i < row.FeeLines.Count(); ++i) {
        const TDEQFRecord& line = row.FeeLines.Items(i)->R();
        if (name.Is(line.Name.Raw()))
            return ToNumber(line.Formula.Raw()) * (ReadNumber(line.Rate) / 100);
    }
    return 0;
}

double QuantityTimesRate(const TFBFXDataItem& row) { return ReadNumber(row.R().Quantity) * ReadNumber(row.R().Rate); }
double QuantityTimesEquipmentRate(const TFBFXDataItem& row) {
    return ReadNumber(row.R().Quantity) * ReadNumber(row.R().EquipmentRate);
}
double UnitPriceSum(const TFBFXDataItem& row) {
    const TFBFXRecord& r = row.R();
    double sum = 0;
    for (const double part : {r.Labor, r.MaterialCost, r.MachineCost, r.Other, r.Measures, r.Fees, r.Overhead,
                              r.Profit, r.LaborReserve, r.Materialreserve, r.Taxes})
        sum += ReadNumber(part);
    return sum - ReadNumber(r.RatePrivilege);
}
const TGbkName kDiscountName("综合单价优惠"), kTaxesName("税金"), kProfitName("利润"), kOverheadName("管理费"),
    kMeasuresName("措施费"), kFeesName("规费");

double DiscountLine(const TFBFXDataItem& row) { return FeeLineAmount(row, kDiscountName); }
double TaxesLine(const TFBFXDataItem& row) { return FeeLineAmount(row, kTaxesName); }
double ProfitLine(const TFBFXDataItem& row) { return FeeLineAmount(row, kProfitName); }
double OverheadLine(const TFBFXDataItem& row) { return FeeLineAmount(row, kOverheadName); }
double MeasuresLine(const TFBFXDataItem& row) { return FeeLineAmount(row, kMeasuresName); }

// A rule that recalculates one field of single rows.
struct TRecalcRule {
    std::string_view code;
    unsigned kinds;
    double TFBFXRecord::*field; // stated; receives the calculated value
    double (*calculate)(const TFBFXDataItem&);
    bool positiveOnly;          // only rows whose stated value is above 0
};

constexpr TRecalcRule kRecalcRules[] = {
    {"QDSBFHJ", kItems, &TFBFXRecord::EquipmentTotal, QuantityTimesEquipmentRate, false},
    {"QDJAFHJ", kItems, &TFBFXRecord::Total, QuantityTimesRate, false},
    {"DESBFHJ", kNorms, &TFBFXRecord::EquipmentTotal, QuantityTimesEquipmentRate, false},
    {"DEJAFHJ", kNorms, &TFBFXRecord::Total, QuantityTimesRate, false},
    {"DESBF", kNorm, &TFBFXRecord::EquipmentRate, UnitPriceSum, true},
    {"DEJAF", kNorm, &TFBFXRecord::Rate, UnitPriceSum, true},
    {"DEDJYH", kNorms, &TFBFXRecord::RatePrivilege, DiscountLine, false},
    {"DESJ", kNorms, &TFBFXRecord::Taxes, TaxesLine, false},
    {"DELR", kNorms, &TFBFXRecord::Profit, ProfitLine, false},
    {"DEGLF", kNorms, &TFBFXRecord::Overhead, OverheadLine, false},
    {"DECSF", kNorms, &TFBFXRecord::Measures, MeasuresLine, false},
};

template <std::size_t Index> class TRecalcCheck : public TCheckBase {
public:
    using TCheckBase::TCheckBase;
    void Check(TKVDataBase& db, const TCheckProgress& progress) override {
        TCheckBase::Check(db, progress);
        const TRecalcRule& rule = kRecalcRules[Index];
        ScanBills(*this, db, [this](const auto&... a) { this->AddResult(a...); }, [&](const TBill& bill, int i) {
            if (!bill.Is(i, rule.kinds))
                return;
            TFBFXDataItem& row = bill.Row(i);
            if (rule.positiveOnly && !(ReadNumber(row.R().*rule.field) > 0))
                return;
            Settle(bill, row, rule.field, rule.calculate(row));
        });
    }
};

#define KV_RECALC_RULE(code) using T##code = TRecalcCheck<RuleIndex(kRecalcRules, #code)>;
KV_RECALC_RULE(QDSBFHJ)
KV_RECALC_RULE(QDJAFHJ)
KV_RECALC_RULE(DESBFHJ)
KV_RECALC_RULE(DEJAFHJ)
KV_RECALC_RULE(DESBF)
KV_RECALC_RULE(DEJAF)
KV_RECALC_RULE(DEDJYH)
KV_RECALC_RULE(DESJ)
KV_RECALC_RULE(DELR)
KV_RECALC_RULE(DEGLF)
KV_RECALC_RULE(DECSF)
#undef KV_RECALC_RULE

// QDJAF and QDSBF: a bill item's unit price against the totals of the
// norms right under it, each scaled from the norm's unit to the item's.
template <TPrice P> class TItemPriceCheck : public TCheckBase {
public:
    using TCheckBase::TCheckBase;
    void Check(TKVDataBase& db, const TCheckProgress& progress) override {
        TCheckBase::Check(db, progress);
        const TPriceFields& f = kPrices[P];
        TFBFXDataItem* item = nullptr; // the open block's item
        int factor = 1;
        double sum = 0;
        ScanBills(
            *this, db, [this](const auto&... a) { this->AddResult(a...); },
            [&](const TBill& bill, int i) {
                const TFBFXRecord& r = bill.R(i);
                if (bill.Is(i, kItem)) { // drops a block still open
                    item = &bill.Row(i);
                    factor = UnitFactor(r.Unit.Raw());
                    sum = 0;
                    return;
                }
                if (!item)
                    return;
                if (bill.Is(i, kNorms))
                    sum += ReadNumber(r.*f.total) * ReadNumber(r.Ratio) / UnitFactor(r.Unit.Raw()) * factor;
                if (!bill.Is(i + 1, kNorms)) {
                    Settle(bill, *item, f.rate, sum);
                    item = nullptr;
                }
            },
            [&](const TBill&) { item = nullptr; });
    }
};
using TQDJAF = TItemPriceCheck<kArchitecture>;
using TQDSBF = TItemPriceCheck<kEquipment>;

// FBJAFHJ and FBSBFHJ: a leaf division's total against the items under it.
template <TPrice P> class TDivisionTotalCheck : public TCheckBase {
public:
    using TCheckBase::TCheckBase;
    void Check(TKVDataBase& db, const TCheckProgress& progress) override {
        TCheckBase::Check(db, progress);
        const TPriceFields& f = kPrices[P];
        TFBFXDataItem* division = nullptr;
        double sum = 0;
        ScanBills(
            *this, db, [this](const auto&... a) { this->AddResult(a...); },
            [&](const TBill& bill, int i) {
                if (bill.LeafDivision(i)) {
                    division = &bill.Row(i);
                    sum = 0;
                } else if (division && bill.Is(i, kItems))
                    sum += ReadNumber(bill.R(i).*f.total);
                if (division && (bill.IsLast(i) || bill.Is(i + 1, kDivision))) {
                    Settle(bill, *division, f.total, sum);
                    division = nullptr;
                }
            },
            [&](const TBill&) { division = nullptr; });
    }
};
using TFBJAFHJ = TDivisionTotalCheck<kArchitecture>;
using TFBSBFHJ = TDivisionTotalCheck<kEquipment>;

// FBFBJAFHJ and FBFBSBFHJ: a parent division's total against the divisions
// (and rows one level down) under it.
template <TPrice P> class TParentTotalCheck : public TCheckBase {
public:
    using TCheckBase::TCheckBase;
    void Check(TKVDataBase& db, const TCheckProgress& progress) override {
        TCheckBase::Check(db, progress);
        const TPriceFields& f = kPrices[P];
        TFBFXDataItem* parent = nullptr;
        int level = 0;
        double sum = 0;
        const auto close = [&](const TBill& bill) {
            if (parent)
                Settle(bill, *parent, f.total, sum);
            parent = nullptr;
        };
        ScanBills(
            *this, db, [this](const auto&... a) { this->AddResult(a...); },
            [&](const TBill& bill, int i) {
                const int rowLevel = Level(bill.R(i));
                if (parent && rowLevel <= level)
                    close(bill);
                if (bill.ParentDivision(i) || (bill.Is(i, kDivision) && bill.IsLast(i))) {
                    parent = &bill.Row(i); // drops a block still open
                    level = rowLevel;
                    sum = 0;
                } else if (parent && (bill.LeafDivision(i) || rowLevel == level + 1))
                    sum += ReadNumber(bill.R(i).*f.total);
            },
            close);
    }
};
using TFBFBJAFHJ = TParentTotalCheck<kArchitecture>;
using TFBFBSBFHJ = TParentTotalCheck<kEquipment>;

// ---- E. fee rates against the rate settings --------------------------------------------

class TDEQFXYFJC : public TCheckBase {
public:
    using TCheckBase::TCheckBase;
    void Check(TKVDataBase& db, const TCheckProgress& progress) override {
        TCheckBase::Check(db, progress);
        std::string region, category, nature;
        if (ICheckHost* host = Context.host) {
            region = Trimmed(host->GetTaxRegion());
            category = Trimmed(host->GetProjectCategory());
            nature = Trimmed(host->GetProjectNature());
        }
        // The rates of the last matching rate-settings row of the bill.
        struct TRates {
            double upper = 0, lower = 0, overhead = 0, fees = 0, profit = 0, taxes = 0;
        } rates;
        const auto matches = [](double a, double b) { return std::fabs(a - b) <= 0.01; };
        ScanBills(
            *this, db, [this](const auto&... a) { this->AddResult(a...); },
            [&](const TBill& bill, int i) {
                if (!bill.Is(i, kNorms))
                    return;
                TFBFXDataItem& row = bill.Row(i);
                const TDEQFDataList& lines = row.FeeLines;
                if (lines.Count() == 0)
                    return;
                // A blank rate class matches no settings row, and a blank
                // rate is no setting at all, like -1.
                const auto setting = [](double rate) { return rate == EmptyNumberF ? -1 : rate; };
                for (int k = 0; k < db.FLSZ.Count() && row.R().RateClass != EmptyNumber; ++k) {
                    const TFeeCalRecord& s = db.FLSZ.Items(k)->R();
                    if (s.RateID == row.R().RateClass) {
                        rates = {setting(s.MeasuresUpper), setting(s.MeasuresLower), setting(s.MeasuresFee),
                                 setting(s.IndirectFee),   setting(s.ProfitFee),     setting(s.TaxesFee)};
                        break;
                    }
                }
                const bool measuresRow = kMeasuresName.Is(row.R().Name.Raw());
                for (int k = 0; k < lines.Count(); ++k) {
                    const TDEQFRecord& line = lines.Items(k)->R();
                    const double r = ReadNumber(line.Rate);
                    const std::string_view name = line.Name.Raw();
                    if (!region.empty() && kTaxesName.Is(name) && rates.taxes != -1 && !matches(r, rates.taxes))
                        bill.File(row, "税金" + Num(line.Rate), Num(rates.taxes));
                    if (category.empty())
                        continue;
                    const auto [label, expected] =
                        kProfitName.Is(name)     ? std::pair{"利润", &rates.profit}
                        : kOverheadName.Is(name) ? std::pair{"管理费", &rates.overhead}
                        : kFeesName.Is(name)     ? std::pair{"规费", &rates.fees}
                                                 : std::pair<const char*, double*>{nullptr, nullptr};
                    if (expected && *expected != -1 && !matches(r, *expected))
                        bill.File(row, label + Num(line.Rate), Num(*expected));
                    if (measuresRow && !nature.empty() && rates.upper != -1 && rates.lower != -1 &&
                        (r > rates.upper + 0.01 || r < rates.lower - 0.01))
                        bill.File(row, "措施费" + Num(line.Rate), Num(rates.upper) + "-" + Num(rates.lower));
                }
            },
            [&](const TBill&) { rates = {}; });
    }
};

// ---- F. main materials -----------------------------------------------------------------

struct TMaterialRule {
    std::string_view code;
    bool (*found)(const TRCJUnitRecord&);
    std::string (*value)(const TRCJUnitRecord&);
};

constexpr TMaterialRule kMaterialRules[] = {
    {"RCJZYCLSLFZ", [](const TRCJUnitRecord& r) { return ReadNumber(r.Quantity) < 0; },
     [](const TRCJUnitRecord& r) { return Num(r.Quantity); }},
    {"RCJZYCLSLKZ", [](const TRCJUnitRecord& r) { return ReadNumber(r.Quantity) == 0; },
     [](const TRCJUnitRecord& r) { return Num(r.Quantity); }},
    {"RCJZYCLDJKZ", [](const TRCJUnitRecord& r) { return ReadNumber(r.Price) == 0; },
     [](const TRCJUnitRecord& r) { return Num(r.Price); }},
    {"RCJZYCLDJFZ", [](const TRCJUnitRecord& r) { return ReadNumber(r.Price) < 0; },
     [](const TRCJUnitRecord& r) { return Num(r.Price); }},
    {"RCJZYCLCLDJXYXJ", [](const TRCJUnitRecord& r) { return ReadNumber(r.Price) < ReadNumber(r.LimitedPrice); },
     [](const TRCJUnitRecord& r) { return Num(r.Price) + " < " + Num(r.LimitedPrice); }},
    {"RCJZYCLCLXJFZ", [](const TRCJUnitRecord& r) { return ReadNumber(r.LimitedPrice) < 0; },
     [](const TRCJUnitRecord& r) { return Num(r.LimitedPrice); }},
};

template <std::size_t Index> class TMaterialCheck : public TCheckBase {
public:
    using TCheckBase::TCheckBase;
    void Check(TKVDataBase& db, const TCheckProgress& progress) override {
        TCheckBase::Check(db, progress);
        const TMaterialRule& rule = kMaterialRules[Index];
        for (int i = 0; i < db.ZYCL.Count(); ++i) {
            const TRCJUnitDataItem* row = db.ZYCL.Items(i);
            if (rule.found(row->R()))
                AddResult("ZYCL", row, rule.value(row->R()), {});
        }
    }
};

#define KV_MATERIAL_RULE(code) using T##code = TMaterialCheck<RuleIndex(kMaterialRules, #code)>;
KV_MATERIAL_RULE(RCJZYCLSLFZ)
KV_MATERIAL_RULE(RCJZYCLSLKZ)
KV_MATERIAL_RULE(RCJZYCLDJKZ)
KV_MATERIAL_RULE(RCJZYCLDJFZ)
KV_MATERIAL_RULE(RCJZYCLCLDJXYXJ)
KV_MATERIAL_RULE(RCJZYCLCLXJFZ)
#undef KV_MATERIAL_RULE

// ---- G. summaries ----------------------------------------------------------------------

// A summary table whose total row must equal the sum of its first-level rows.
struct TSummaryRule {
    std::string_view code;
    TOOUnitDataList TKVDataBase::*list;
    std::string_view key;   // 引用号 of the total row
    std::string_view table; // where findings are filed
};

constexpr TSummaryRule kSummaryRules[] = {
    {"GCHZHJ", &TKVDataBase::GCHZ, "YSST_GCHZ_HJ", "GCHZ"},
    {"QTXMHJ", &TKVDataBase::QTXM, "YSST_QTXM_HH", "QTXM"},
    {"LXXMHJ", &TKVDataBase::LXXM, "YSST_LXGZ_HJ", "LXGZ"},
};

template <std::size_t Index> class TSummaryCheck : public TCheckBase {
public:
    using TCheckBase::TCheckBase;
    void Check(TKVDataBase& db, const TCheckProgress& progress) override {
        TCheckBase::Check(db, progress);
        const TSummaryRule& rule = kSummaryRules[Index];
        const TOOUnitDataList& list = db.*rule.list;
        const TOOUnitDataItem* totalRow = nullptr; // the last one when several
        double sum = 0;
        for (int i = 0; i < list.Count(); ++i) {
            const TOOUnitDataItem* row = list.Items(i);
            if (row->R().Variable.Get() == rule.key)
                totalRow = row;
            else if (row->R().Level == 1)
                sum += ReadNumber(row->R().Total);
        }
        if (!totalRow)
            return;
        const double stated = totalRow->R().Total;
        if (!SameAmount(stated, sum))
            AddResult(std::string(rule.table), totalRow, Num(stated), Num(sum));
    }
};

#define KV_SUMMARY_RULE(code) using T##code = TSummaryCheck<RuleIndex(kSummaryRules, #code)>;
KV_SUMMARY_RULE(GCHZHJ)
KV_SUMMARY_RULE(QTXMHJ)
KV_SUMMARY_RULE(LXXMHJ)
#undef KV_SUMMARY_RULE

// The temporary works may cost at most a tenth of the building works. Runs
// after the calculators; without either of their totals there is nothing
// to compare.
class TGCHZLSGCBJ : public TCheckBase {
public:
    using TCheckBase::TCheckBase;
    void Check(TKVDataBase& db, const TCheckProgress& progress) override {
        TCheckBase::Check(db, progress);
        const TVariable* temporary = Context.variables.FindVariable("GCHZ.LSBFHJ");
        const TVariable* building = Context.variables.FindVariable("GCHZ.JZBFHJ");
        if (!temporary || !building)
            return;
        const double value = ToNumber(temporary->Value);
        const double limit = 0.1 * ToNumber(building->Value);
        if (value > limit && !SameAmount(value, limit))
            AddResult("GCHZ", temporary->Item, Num(value), Num(limit));
    }
};

// The project total of the basic information against the totals of the
// sub-projects' cost summaries.
class TJBXXTBZZJ : public TCheckBase {
public:
    using TCheckBase::TCheckBase;
    void Check(TKVDataBase& db, const TCheckProgress& progress) override {
        TCheckBase::Check(db, progress);
        static constexpr std::string_view kKey = "YSST_GCHZ_HJ";
        const TJBXXDataList& info = db.JBXXList();
        const auto* subs = Context.subProjects;
        if (info.Count() == 0 || !subs || subs->empty())
            return;
        const TJBXXDataItem* totalRow = nullptr;
        for (int i = 0; i < info.Count() && !totalRow; ++i)
            if (info.Items(i)->R().Variable.Get() == kKey)
                totalRow = info.Items(i);
        const double stated = totalRow ? ToNumber(totalRow->R().Content.Get()) : 0;
        double sum = 0;
        for (const auto& sub : *subs) {
            if (!sub || !sub->DataBase)
                continue;
            const TOOUnitDataList& summary = sub->DataBase->GCHZ;
            for (int i = 0; i < summary.Count(); ++i)
                if (summary.Items(i)->R().Variable.Get() == kKey) {
                    sum += ReadNumber(summary.Items(i)->R().Total);
                    break;
                }
        }
        if (!SameAmount(stated, sum))
            AddResult("JBXX", totalRow, Num(stated), Num(sum));
    }
};

} // namespace

void RegisterCheckRules(TCheckFactory& factory) {
#define KV_RULE(code) factory.Register<T##code>(#code)
    KV_RULE(JBXXTBZZJ);
    KV_RULE(FBFXFBMCCF);
    KV_RULE(FBFXFBMCKZ);
    KV_RULE(FBFXQDBMCD);
    KV_RULE(FBFXQDBMKZ);
    KV_RULE(FBFXQDBMCF);
    KV_RULE(FBFXQDMCKZ);
    KV_RULE(FBFXQDGCLISNULL);
    KV_RULE(FBFXQDGCLFZ);
    KV_RULE(FBFXQDJLDWISNULL);
    KV_RULE(FBFXDEBMKZ);
    KV_RULE(FBFXDEMCKZ);
    KV_RULE(FBFXDEDWKZ);
    KV_RULE(FBFXDEJADJFZ);
    KV_RULE(FBFXDESBFFZ);
    KV_RULE(FBFXDEXSKZ);
    KV_RULE(FBFXDEXSFZ);
    KV_RULE(FBFXDEGCLKZ);
    KV_RULE(FBFXDEGCLFZ);
    KV_RULE(FBFXQDJADJFZ);
    KV_RULE(FBFXQDSBFFZ);
    KV_RULE(RCJZYCLSLFZ);
    KV_RULE(RCJZYCLSLKZ);
    KV_RULE(RCJZYCLDJKZ);
    KV_RULE(RCJZYCLDJFZ);
    KV_RULE(RCJZYCLCLDJXYXJ);
    KV_RULE(RCJZYCLCLXJFZ);
    KV_RULE(FBSBFHJ);
    KV_RULE(FBJAFHJ);
    KV_RULE(FBSBFControl);
    KV_RULE(FBJAFControl);
    KV_RULE(FBFBSBFHJ);
    KV_RULE(FBFBJAFHJ);
    KV_RULE(GCHZHJ);
    KV_RULE(QTXMHJ);
    KV_RULE(LXXMHJ);
    KV_RULE(QDSBFHJ);
    KV_RULE(QDJAFHJ);
    KV_RULE(QDSBF);
    KV_RULE(QDJAF);
    KV_RULE(DESBFHJ);
    KV_RULE(DEJAFHJ);
    KV_RULE(DESBF);
    KV_RULE(DEJAF);
    KV_RULE(DEDJYH);
    KV_RULE(DESJ);
    KV_RULE(DELR);
    KV_RULE(DEGLF);
    KV_RULE(DECSF);
    KV_RULE(DEQFXYFJC);
    factory.Register<TGCHZLSGCBJ>("Expression22");
    KV_RULE(FBFXQDSXX);
    KV_RULE(FBFXLXKZ);
    KV_RULE(FBFXQDSXX2);
    KV_RULE(FBFXDEJASBDJFZ);
    KV_RULE(FBFXQDGCLKZ);
    KV_RULE(FBFXQDGCLKZ_QF);
    KV_RULE(FBFXQDGCLKZ_FY);
    KV_RULE(FBFXQDGCLKZ_ZG);
    KV_RULE(FBFXQDJLDWISNULL);
    KV_RULE(FBFXQDJLDWISNULL_FY);
    KV_RULE(FBFXQDJLDWISNULL_QF);
    KV_RULE(FBFXQDJLDWISNULL_ZG);
#undef KV_RULE
}

} // namespace kv
