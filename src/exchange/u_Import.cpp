// The standard-interface import: the preparation and assignment rules of
// every table, in the order the import runs them, so the whole order reads
// in one place.
#include "exchange/u_Import.h"

#include "exchange/u_ExchangeFields.h"

#include "core/u_Codec.h"

#include "core/u_PublicFun.h"
#include "store/uKVStream.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kv {

using exchange::I_Exterior;
using exchange::TDataSet;

namespace {

// FlagLock of the records the import adds.
constexpr std::int32_t kTenderLock = 9;
constexpr std::int32_t kBidLock = 13;
constexpr std::int32_t kMixLock = 11; // concrete mixes of the bid side

// ---- data sets -----------------------------------------------------------------------------------
// Texts are cut to these widths on the way in and to the record field's
// capacity again when stored. The lists come from the exchange field tables.

namespace imported = exchange::fields::imported;
constexpr std::string_view kJBXXFields = imported::JBXX;
constexpr std::string_view kBillFields = imported::Bill;
constexpr std::string_view kNormContentFields = imported::NormContent;
constexpr std::string_view kNormFeeFields = imported::NormFee;
constexpr std::string_view kQTXMFields = imported::QTXM;
constexpr std::string_view kLXXMFields = imported::LXXM;
constexpr std::string_view kGCHZFields = imported::GCHZ;
constexpr std::string_view kZYCLFields = imported::ZYCL;
constexpr std::string_view kCJHZFields = imported::CJHZ;
constexpr std::string_view kJGCLFields = imported::JGCL;
constexpr std::string_view kJGJXFields = imported::JGJX;
constexpr std::string_view kPHBFields = imported::PHB;
constexpr std::string_view kPHBCLFields = imported::PHBCL;
constexpr std::string_view kJXTBFields = imported::JXTB;
constexpr std::string_view kJXTBCLFields = imported::JXTBCL;
constexpr std::string_view kFSDFields = imported::FSD;
constexpr std::string_view kSSLFields = imported::SSL;
constexpr std::string_view kSSLGXFields = imported::SSLGX;
constexpr std::string_view kFLSZFields = imported::FLSZ;

// Groups of bill fields.
constexpr std::string_view kPrices = "Rate,Total,EquipmentRate,EquipmentTotal";
constexpr std::string_view kLimits =
    "ArchitecturePriceUpper,ArchitecturePriceLower,EquipmentPriceUpper,EquipmentPriceLower";

// ---- texts and values ----------------------------------------------------------------------------

std::string Trim(std::string_view s) { return std::string(TrimBlanks(s)); }

bool SameText(std::string_view a, std::string_view b) { return EqualsNoCase(a, b); }

template <typename F> void ForEachName(std::string_view names, F&& f) {
    while (!names.empty()) {
        const std::size_t comma = names.find(',');
        f(names.substr(0, comma));
        names = comma == std::string_view::npos ? std::string_view{} : names.substr(comma + 1);
    }
}

// A value of the file as a number; text that is not a number, null and
// infinities read as 0.
double NumberOf(const exchange::TFieldValue& v) {
    if (const auto* d = std::get_if<double>(&v))
        return std::isfinite(*d) ? *d : 0;
    if (const auto* i = std::get_if<std::int32_t>(&v))
        return *i;
    if (const auto* b = std::get_if<bool>(&v))
        return *b ? 1 : 0;
    if (const auto* s = std::get_if<std::string>(&v)) {
        double d = 0;
        return ParseDouble(*s, d) && std::isfinite(d) ? d : 0;
    }
    return 0;
}

std::int32_t IntOf(const exchange::TFieldValue& v) {
    const double d = std::round(NumberOf(v));
    return d >= INT32_MIN && d <= INT32_MAX ? static_cast<std::int32_t>(d) : 0;
}

bool BoolOf(const exchange::TFieldValue& v) {
    if (const auto* b = std::get_if<bool>(&v))
        return *b;
    if (const auto* s = std::get_if<std::string>(&v)) {
        const std::string t = Trim(*s);
        return SameText(t, "true") || t == "1";
    }
    return NumberOf(v) != 0;
}

// The record field a data-set field goes to: the level travels as iLevel.
std::string_view RecordName(std::string_view field) { return field == "iLevel" ? "Level" : field; }

// ---- records -------------------------------------------------------------------------------------

// Every table the import writes starts its records with the UID.
TGuid UidOf(const TDataItem& item) {
    TGuid g;
    std::memcpy(g.data(), item.Data(), g.size());
    return g;
}

std::int32_t LockOf(const TDataItem& item) { return std::get<std::int32_t>(item.Get("FlagLock")); }
void SetLock(TDataItem& item, std::int32_t lock) { item.Set("FlagLock", lock); }
std::string TextOf(const TDataItem& item, std::string_view field) { return std::get<std::string>(item.Get(field)); }

TDataItem& AppendNew(TDataList& list) { return *list.Item(list.Append(list.NewItem())); }

// Writes field `from` of the current row into record field `to`. Numbers,
// flags and texts are converted to the record field's type (a number that
// does not read is 0, texts are cut to the field); a UID that is not a
// GUID leaves the record's own.
void CopyField(TDataItem& item, std::string_view to, const TDataSet& row, std::string_view from) {
    const TFieldDef* field = item.Layout().Find(to);
    if (!field)
        throw std::invalid_argument("没有字段“" + std::string(to) + "”");
    const exchange::TFieldValue& v = row.Value(from);
    std::uint8_t* record = item.Data();
    switch (field->type) {
    case TFieldType::Guid: {
        TGuid g;
        if (StringToGuid(Trim(row.AsString(from)), g))
            SetField(record, *field, g);
        return;
    }
    case TFieldType::Int: SetField(record, *field, IntOf(v)); return;
    case TFieldType::Float: SetField(record, *field, NumberOf(v)); return;
    case TFieldType::Bool: SetField(record, *field, BoolOf(v)); return;
    case TFieldType::SText:
    case TFieldType::ZText: SetField(record, *field, row.AsString(from)); return;
    }
}

// Copies the named data-set fields into the record fields of the same name.
void Copy(TDataItem& item, const TDataSet& row, std::string_view names) {
    ForEachName(names, [&](std::string_view name) { CopyField(item, RecordName(name), row, name); });
}

// Copies every field of the data set but Handle.
void CopyAll(TDataItem& item, const TDataSet& row) {
    for (int i = 0; i < row.FieldCount(); ++i) {
        const std::string& name = row.Field(i).name;
        if (name != "Handle")
            CopyField(item, RecordName(name), row, name);
    }
}

void Fill(TDataItem& item, std::string_view names, const TFieldValue& value) {
    ForEachName(names, [&](std::string_view name) { item.Set(name, value); });
}

void FillAll(TDataList& list, std::string_view names, const TFieldValue& value) {
    for (int i = 0; i < list.Count(); ++i)
        Fill(*list.Item(i), names, value);
}

// ---- matching by UID -----------------------------------------------------------------------------

struct TGuidHash {
    std::size_t operator()(const TGuid& g) const noexcept {
        std::uint64_t a, b;
        std::memcpy(&a, g.data(), 8);
        std::memcpy(&b, g.data() + 8, 8);
        return std::hash<std::uint64_t>{}(a ^ (b * 0x9E3779B97F4A7C15ull));
    }
};

// UID -> index of the first record with it.
using TUidIndex = std::unordered_map<TGuid, int, TGuidHash>;

TUidIndex IndexByUid(const TDataList& list) {
    TUidIndex index;
    index.reserve(static_cast<std::size_t>(list.Count()));
    for (int i = 0; i < list.Count(); ++i)
        index.emplace(UidOf(*list.Item(i)), i);
    return index;
}

// The UID of the current row; none when its text is not a GUID.
std::optional<TGuid> RowUid(const TDataSet& row) {
    TGuid g;
    if (StringToGuid(Trim(row.AsString("UID")), g))
        return g;
    return std::nullopt;
}

TDataItem* Find(const TDataList& list, const TUidIndex& index, const TDataSet& row) {
    const std::optional<TGuid> uid = RowUid(row);
    if (!uid)
        return nullptr;
    const auto it = index.find(*uid);
    return it == index.end() ? nullptr : list.Item(it->second);
}

// Where the rows of a file go in a table whose records they update: a row
// whose UID a record has goes to that record; any other row becomes a new
// record directly after the anchor, the record most recently found or
// added, or before there is one at the top or the end of the table. The
// walk runs on a linked list of slots (slot 0 heads the list, slot i+1 is
// record i, new records follow), so that positions never go stale; Apply
// then inserts every new record in one pass over the table.
class TAnchorPlan {
public:
    enum class TStart { Top, End };
    struct TPlace {
        int slot;
        bool added;
    };

    TAnchorPlan(TDataList& list, TStart start) : list_(list), start_(start), records_(list.Count()) {
        next_.resize(static_cast<std::size_t>(records_) + 1);
        for (int i = 0; i <= records_; ++i)
            next_[static_cast<std::size_t>(i)] = i < records_ ? i + 1 : -1;
        index_.reserve(static_cast<std::size_t>(records_));
        for (int i = 0; i < records_; ++i)
            index_.emplace(UidOf(*list.Item(i)), i + 1);
    }

    // A new record is found by the rows after it as any other record.
    TPlace Place(const TDataSet& row) {
        const std::optional<TGuid> uid = RowUid(row);
        if (uid) {
            if (const auto it = index_.find(*uid); it != index_.end()) {
                anchor_ = it->second;
                return {anchor_, false};
            }
        }
        const int after = anchor_ >= 0 ? anchor_ : (start_ == TStart::Top ? 0 : records_);
        const int slot = static_cast<int>(next_.size());
        next_.push_back(next_[static_cast<std::size_t>(after)]);
        next_[static_cast<std::size_t>(after)] = slot;
        if (uid)
            index_.emplace(*uid, slot);
        anchor_ = slot;
        return {slot, true};
    }

    // Inserts the new records (with a new record's defaults); the table
    // must not have changed since the plan was made.
    void Apply() {
        items_.assign(next_.size(), nullptr);
        int at = 0;
        for (int slot = next_[0]; slot >= 0; slot = next_[static_cast<std::size_t>(slot)], ++at) {
            if (slot > records_)
                list_.Insert(at);
            items_[static_cast<std::size_t>(slot)] = list_.Item(at);
        }
    }

    TDataItem& Item(int slot) const { return *items_[static_cast<std::size_t>(slot)]; }

private:
    TDataList& list_;
    TStart start_;
    int records_;
    TUidIndex index_;        // UID -> slot
    std::vector<int> next_;  // following slot, -1 at the end
    std::vector<TDataItem*> items_;
    int anchor_ = -1;
};

// Places the rows (up to the first without a UID when `endAtEmptyUid`),
// then hands every row in file order to assign(record, row, added).
template <typename F>
void PlaceRows(TDataList& list, TDataSet& rows, TAnchorPlan::TStart start, bool endAtEmptyUid, F&& assign) {
    TAnchorPlan plan(list, start);
    std::vector<TAnchorPlan::TPlace> places;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        if (endAtEmptyUid && rows.AsString("UID").empty())
            break;
        places.push_back(plan.Place(rows));
    }
    plan.Apply();
    rows.First();
    for (const auto& place : places) {
        assign(plan.Item(place.slot), rows, place.added);
        rows.Next();
    }
}

// ---- bills ---------------------------------------------------------------------------------------

struct TBillReaders {
    TExteriorGetter items, contents, fees;
};

const TBillReaders kBillReaders[] = {
    {&I_Exterior::GetJZBF, &I_Exterior::GetJZBF_DEHL, &I_Exterior::GetJZBF_DEQF},
    {&I_Exterior::GetJDBF, &I_Exterior::GetJDBF_DEHL, &I_Exterior::GetJDBF_DEQF},
    {&I_Exterior::GetJSBF, &I_Exterior::GetJSBF_DEHL, &I_Exterior::GetJSBF_DEQF},
    {&I_Exterior::GetCSXM, &I_Exterior::GetCSXM_DEHL, &I_Exterior::GetCSXM_DEQF},
};

// The row kind: "7" provisional sum, "8" bill item, "9" bill fee item,
// "10" norm, "11" norm fee; anything that does not read is 0.
int TypeOf(const TDataSet& row) {
    const std::string text = Trim(row.AsString("Type"));
    int type = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), type);
    return ec == std::errc() && end == text.data() + text.size() ? type : 0;
}

// The tender side builds the bill from the file, without norms.
void AssignTenderBill(TDataList& list, TDataSet& rows, const TSetSettings& set) {
    for (rows.First(); !rows.Eof(); rows.Next()) {
        if (rows.AsString("UID").empty())
            break;
        const int type = TypeOf(rows);
        if (type >= 10)
            continue;
        TDataItem& item = AppendNew(list);
        Copy(item, rows,
             "OrdCode,Code,Type,Name,Attr,Unit,Variable,TechnicalTerm,Remark,Fomulas,Quantity,UID,Labor,Machine");
        Fill(item, "Ratio,Material,Other,Measures,Overhead,Fees,Profit,Materialreserve,Taxes,RatePrivilege,"
                   "LaborReserve,DEID,RateClass",
             0.0);
        SetLock(item, kTenderLock);
        const bool keepPrices = set.IsImportQDUnitPrice ? type >= 7 && type <= 9 : type == 7;
        if (keepPrices) {
            Copy(item, rows, kPrices);
            Copy(item, rows, kLimits);
        } else {
            Fill(item, kPrices, 0.0);
            if (set.NeedZBImportSXX) {
                Copy(item, rows, kLimits);
            } else {
                Fill(item, kLimits, 0.0);
                if (set.NeedZBImportBDJ) {
                    CopyField(item, "ArchitecturePriceUpper", rows, "BRate");
                    CopyField(item, "EquipmentPriceUpper", rows, "BEquipmentRate");
                }
            }
        }
        if (type == 8 || type == 9)
            Copy(item, rows, "Mainflag");
    }
}

// A bill record the bid side has: its prices and costs from the file; the
// tender's quantities of provisional sums and bill items stay.
void AssignFoundBillItem(TDataItem& item, const TDataSet& row, const TSetSettings& set) {
    Copy(item, row, "Ratio,Labor,Machine,Material,Other,Measures,Overhead,Fees,Profit,Materialreserve,Taxes,"
                    "RatePrivilege,Variable,RateGroup,LaborReserve,DEID");
    const int type = TypeOf(row);
    if (type != 7) {
        Copy(item, row, kPrices);
        if (!set.NeedZBImportSXX && !set.NeedZBImportBDJ)
            Copy(item, row, kLimits);
    }
    if (type != 7 && type != 8)
        Copy(item, row, "Fomulas,Quantity");
    Fill(item, "RateClass", 0.0);
}

void AssignNewBillItem(TDataItem& item, const TDataSet& row, const TSetSettings& set) {
    Copy(item, row, "OrdCode,Code,Type,Name,Attr,Unit,Fomulas,Quantity,Rate,Total,EquipmentRate,EquipmentTotal,UID,"
                    "Ratio,Labor,Machine,Material,Other,Measures,Overhead,Fees,Profit,Materialreserve,Taxes,"
                    "RatePrivilege,Remark,Variable,Mainflag,RateGroup,TechnicalTerm,LaborReserve,DEID,RateClass");
    if (set.NeedZBImportBDJ)
        Fill(item, kLimits, 0.0);
    else if (!set.NeedZBImportSXX)
        Copy(item, row, kLimits);
    SetLock(item, kBidLock);
}

// Replaces the norm contents and norm fees of a bill record with the rows
// under `handle`.
void ReplaceNorms(TFBFXDataItem& item, std::int32_t handle, I_Exterior& exterior, const TBillReaders& readers) {
    TDataSet contents = TAssgin::Read(exterior, readers.contents, kNormContentFields, handle);
    TDataSet fees = TAssgin::Read(exterior, readers.fees, kNormFeeFields, handle);
    const std::pair<TDataList*, TDataSet*> lists[] = {{&item.NormContents, &contents}, {&item.FeeLines, &fees}};
    for (const auto& [list, rows] : lists) {
        list->Clear();
        for (rows->First(); !rows->Eof(); rows->Next()) {
            TDataItem& norm = AppendNew(*list);
            CopyAll(norm, *rows);
            SetLock(norm, kBidLock);
        }
    }
}

// ---- tables that append every row ----------------------------------------------------------------

struct TAppendRule {
    TExteriorGetter get;
    std::string_view fields;
    std::string_view copied; // empty: every field of the data set but Handle
    bool tenderToo;          // imported on the tender side as well (FlagLock 9 there)
    std::optional<std::int32_t> bidLock; // none: a new record's FlagLock stays
};

void AppendRows(TDataList& list, I_Exterior& exterior, const TImportSettings& settings, const TAppendRule& rule) {
    if (settings.TenderSide && !rule.tenderToo)
        return;
    TDataSet rows = TAssgin::Read(exterior, rule.get, rule.fields);
    for (rows.First(); !rows.Eof(); rows.Next()) {
        TDataItem& item = AppendNew(list);
        if (rule.copied.empty())
            CopyAll(item, rows);
        else
            Copy(item, rows, rule.copied);
        if (settings.TenderSide)
            SetLock(item, kTenderLock);
        else if (rule.bidLock)
            SetLock(item, *rule.bidLock);
    }
}

// LXXM was emptied by its preparation: new rows after the anchor come in file order.
const TAppendRule kLXXMRule{&I_Exterior::GetLXXM, kLXXMFields, {}, true, kBidLock};
const TAppendRule kPHBRule{&I_Exterior::GetPHB, kPHBFields, {}, false, kMixLock};
const TAppendRule kPHBCLRule{&I_Exterior::GetPHB_CL, kPHBCLFields, "Code,Unit,LimitedPrice,MaterialsBC", false, {}};
const TAppendRule kJXTBCLRule{&I_Exterior::GetJXTB_CL, kJXTBCLFields, "Code,Unit,LimitedPrice", false, {}};
const TAppendRule kFDJRule{&I_Exterior::GetFDJ, kFSDFields, {}, false, kBidLock};
const TAppendRule kSDJRule{&I_Exterior::GetSDJ, kFSDFields, {}, false, kBidLock};
const TAppendRule kDDJRule{&I_Exterior::GetDDJ, kFSDFields, {}, false, kBidLock};
const TAppendRule kSSLRule{&I_Exterior::GetSSL, kSSLFields, {}, false, {}};
const TAppendRule kSSLGXRule{&I_Exterior::GetSSLGX, kSSLGXFields, {}, false, {}};
const TAppendRule kCJHZRule{&I_Exterior::GetCJHZ, kCJHZFields, {}, false, kBidLock};
const TAppendRule kFLSZRule{&I_Exterior::GetFLSZ, kFLSZFields, {}, false, kBidLock};

// ---- materials and machines ----------------------------------------------------------------------

// The tender side appends every row; the bid side updates the records it
// finds by UID and appends (or ignores) the others.
struct TResourceRule {
    TExteriorGetter get;
    std::string_view fields;
    std::string_view tenderCopy, tenderZero;
    bool tenderEvaluated; // tender rows take part in the evaluation
    std::string_view foundCopy, foundZero;
    bool foundLocked;     // found records get FlagLock 13
    std::string_view addCopy, addZero; // rows not found; ignored when addCopy is empty
};

const TResourceRule kZYCLRule{
    .get = &I_Exterior::GetZYCL,
    .fields = kZYCLFields,
    .tenderCopy = "OrdCode,Code,Name,Spe,Unit,TC,Remark,UID",
    .tenderZero = "Quantity,Price,LimitedPrice,MaterialsBC,SupplyPrice,YSPrice",
    .tenderEvaluated = true,
    .foundCopy = "Quantity,Price,LimitedPrice,MaterialsBC",
    .foundZero = "SupplyPrice,YSPrice",
    .foundLocked = false,
    .addCopy = "OrdCode,Code,Name,Spe,Unit,Quantity,Price,LimitedPrice,MaterialsBC,TC,Remark,UID",
    .addZero = "SupplyPrice,YSPrice",
};
const TResourceRule kJGCLRule{
    .get = &I_Exterior::GetJGCL,
    .fields = kJGCLFields,
    .tenderCopy = "OrdCode,Code,Name,Spe,Unit,SupplyPrice,SupplyCondition,TC,Remark,UID",
    .tenderZero = "Quantity,YSPrice,Price,LimitedPrice,MaterialsBC",
    .tenderEvaluated = false,
    .foundCopy = "Quantity,YSPrice",
    .foundZero = "Price,LimitedPrice,MaterialsBC",
    .foundLocked = true,
    .addCopy = {},
    .addZero = {},
};
// Client-supplied machines found on the bid side take their quantities and
// prices from the file, as client-supplied materials do.
const TResourceRule kJGJXRule{
    .get = &I_Exterior::GetJGJX,
    .fields = kJGJXFields,
    .tenderCopy = "OrdCode,Code,Name,Spe,Unit,Remark,UID,Price,Quantity,LimitedPrice",
    .tenderZero = "MaterialsBC,SupplyPrice,YSPrice",
    .tenderEvaluated = false,
    .foundCopy = "Quantity,Price,LimitedPrice",
    .foundZero = {},
    .foundLocked = true,
    .addCopy = {},
    .addZero = {},
};

void AssignResources(TDataList& list, I_Exterior& exterior, const TImportSettings& settings,
                     const TResourceRule& rule) {
    TDataSet rows = TAssgin::Read(exterior, rule.get, rule.fields);
    if (settings.TenderSide) {
        for (rows.First(); !rows.Eof(); rows.Next()) {
            TDataItem& item = AppendNew(list);
            Copy(item, rows, rule.tenderCopy);
            Fill(item, rule.tenderZero, 0.0);
            if (rule.tenderEvaluated)
                item.Set("参与评审的材料或设备", true);
            SetLock(item, kTenderLock);
        }
        return;
    }
    TUidIndex index = IndexByUid(list);
    for (rows.First(); !rows.Eof(); rows.Next()) {
        if (TDataItem* found = Find(list, index, rows)) {
            Copy(*found, rows, rule.foundCopy);
            Fill(*found, rule.foundZero, 0.0);
            if (rule.foundLocked)
                SetLock(*found, kBidLock);
        } else if (!rule.addCopy.empty()) {
            TDataItem& item = AppendNew(list);
            Copy(item, rows, rule.addCopy);
            Fill(item, rule.addZero, 0.0);
            SetLock(item, kBidLock);
            index.emplace(UidOf(item), list.Count() - 1);
        }
    }
}

// The reserve sum of the other items.
bool IsReserve(std::string_view variable) { return variable == "YSST_QTXM_YLJ"; }

} // namespace

bool IsImportable(std::int32_t flagLock, bool tenderSide) {
    if (flagLock == -1 || flagLock == 3)
        return true;
    return tenderSide ? flagLock == 1 || (flagLock >= 11 && flagLock <= 20)
                      : flagLock == 2 || (flagLock >= 6 && flagLock <= 10);
}

// ---- preparation -------------------------------------------------------------------------------

void TPerpare::PrepareTable(TDataList& list, bool) { list.Clear(); }

void TJBXXPerpare::PrepareTable(TDataList& list, bool tenderSide, bool lockHang) {
    if (!tenderSide)
        return;
    for (int i = 0; i < list.Count(); ++i) {
        TDataItem& item = *list.Item(i);
        if (!(lockHang && TextOf(item, "Variable") == "JBXX_TB_ZLMB"))
            item.Set("Content", std::string());
    }
}

void TFBFXPerpare::PrepareTable(TDataList& list, bool tenderSide) {
    if (tenderSide) {
        list.Clear();
        return;
    }
    for (int i = list.Count() - 1; i >= 0; --i) {
        const std::string type = Trim(TextOf(*list.Item(i), "Type"));
        if (type.empty() || type == "10" || type == "11")
            list.Delete(i);
    }
}

void TQTXMPerpare::PrepareTable(TDataList& list, bool tenderSide) {
    if (tenderSide) {
        list.Clear();
        return;
    }
    for (int i = 0; i < list.Count(); ++i) {
        TDataItem& item = *list.Item(i);
        if (IsImportable(LockOf(item), false)) {
            Fill(item, "Price,Total", 0.0);
            item.Set("Quantity", std::string());
        }
    }
}

void TGCHZPerpare::PrepareTable(TDataList& list, bool tenderSide) {
    if (tenderSide)
        list.Clear();
    else
        FillAll(list, "Total", 0.0);
}

void TZYCLPerpare::PrepareTable(TDataList& list, bool tenderSide) {
    if (tenderSide)
        list.Clear();
    else
        FillAll(list, "Quantity,Price,LimitedPrice", 0.0);
}

void TJGCLPerpare::PrepareTable(TDataList& list, bool tenderSide) {
    if (tenderSide)
        list.Clear();
    else
        FillAll(list, "Quantity,YSPrice", 0.0);
}

// ---- assignment --------------------------------------------------------------------------------

TDataSet TAssgin::Read(I_Exterior& exterior, TExteriorGetter get, std::string_view fields, std::int32_t parent) {
    TDataSet ds;
    ds.AddFields(fields);
    if ((exterior.*get)(parent, ds) != 0) {
        const char* error = exterior.LastError();
        throw std::runtime_error(error && *error ? error : "读取导入数据失败");
    }
    return ds;
}

void TJBXXAssgin::AssignTable(TDataList& list, I_Exterior& exterior, const TImportSettings& settings,
                              TPrjAttri& attributes) {
    TDataSet rows = Read(exterior, &I_Exterior::GetJBXX, kJBXXFields);
    // A project without basic information still takes the pricing basis
    // and the unique code of a tender bill: nothing else is found then.
    const bool tender = settings.TenderSide;
    const TUidIndex index = IndexByUid(list);
    for (rows.First(); !rows.Eof(); rows.Next()) {
        if (TDataItem* found = Find(list, index, rows)) {
            // The bid side always fills in the bid total and the bidder,
            // whoever locked the rows.
            const std::string variable = Trim(TextOf(*found, "Variable"));
            if (IsImportable(LockOf(*found), tender) ||
                (!tender && (SameText(variable, "YSST_GCHZ_HJ") || SameText(variable, "JBXX_TB_TBR"))))
                Copy(*found, rows, "Content");
        } else if (tender) {
            const std::string variable = Trim(rows.AsString("Variable"));
            const std::string content = Trim(rows.AsString("Content"));
            if (SameText(variable, "Basis"))
                attributes.basis = content;
            else if (SameText(variable, "GUID") && !content.empty())
                attributes.guid = content;
        }
    }
}

void TFBFXAssgin::AssignTable(TFBFXDataList& list, I_Exterior& exterior, const TImportSettings& settings, int kind) {
    if (kind < 0 || kind >= static_cast<int>(std::size(kBillReaders)))
        throw std::invalid_argument("未知的清单类别" + std::to_string(kind));
    const TBillReaders& readers = kBillReaders[kind];
    TDataSet rows = Read(exterior, readers.items, kBillFields);
    if (settings.TenderSide) {
        AssignTenderBill(list, rows, settings.Set);
        return;
    }
    // Norm rows deleted by the preparation come back as new rows after the
    // bill item they follow.
    PlaceRows(list, rows, TAnchorPlan::TStart::End, true, [&](TDataItem& item, const TDataSet& row, bool added) {
        if (added)
            AssignNewBillItem(item, row, settings.Set);
        else
            AssignFoundBillItem(item, row, settings.Set);
        ReplaceNorms(static_cast<TFBFXDataItem&>(item), row.AsInteger("Handle"), exterior, readers);
    });
}

void TQTXMAssgin::AssignTable(TDataList& list, I_Exterior& exterior, const TImportSettings& settings) {
    TDataSet rows = Read(exterior, &I_Exterior::GetQTXM, kQTXMFields);
    const bool tender = settings.TenderSide;
    PlaceRows(list, rows, TAnchorPlan::TStart::Top, false, [&](TDataItem& item, const TDataSet& row, bool added) {
        if (added) {
            Copy(item, row, "OrdCode,Name,Unit,Remark,Variable,iLevel,UID");
            // The tender side brings the amounts of the reserve sum only,
            // the bid side those of every other row.
            if (IsReserve(row.AsString("Variable")) == tender) {
                Copy(item, row, "Quantity,Price,Total");
            } else {
                item.Set("Quantity", std::string());
                Fill(item, "Price,Total", 0.0);
            }
            SetLock(item, tender ? kTenderLock : kBidLock);
        } else if (IsImportable(LockOf(item), tender)) {
            if (!tender) {
                Copy(item, row, "Quantity,Price,Total");
            } else {
                Copy(item, row, "Unit,Remark,iLevel");
                if (IsReserve(TextOf(item, "Variable")))
                    Copy(item, row, "Quantity,Price,Total");
            }
        }
    });
}

void TGCHZAssgin::AssignTable(TDataList& list, I_Exterior& exterior, const TImportSettings& settings) {
    TDataSet rows = Read(exterior, &I_Exterior::GetGCHZ, kGCHZFields);
    const bool tender = settings.TenderSide;
    PlaceRows(list, rows, TAnchorPlan::TStart::Top, false, [&](TDataItem& item, const TDataSet& row, bool added) {
        if (added) {
            Copy(item, row, "OrdCode,Name,Unit,Total,Remark,Variable,iLevel,UID");
            SetLock(item, tender ? kTenderLock : kBidLock);
        } else if (IsImportable(LockOf(item), tender)) {
            Copy(item, row, tender ? "Remark,Unit,iLevel" : "Total");
        }
    });
}

void TJXTBAssgin::AssignTable(TDataList& list, I_Exterior& exterior, const TImportSettings& settings) {
    TDataSet rows = Read(exterior, &I_Exterior::GetJXTB, kJXTBFields);
    for (rows.First(); !rows.Eof(); rows.Next()) {
        // Mark 1: a machine of the tender's list.
        const bool marked = IntOf(rows.Value("Mark")) == 1;
        if (settings.TenderSide && !marked)
            continue;
        TDataItem& item = AppendNew(list);
        CopyAll(item, rows);
        SetLock(item, marked ? kTenderLock : kBidLock);
    }
}

void TFeeAssgin::AssignTable(TDataList& list, I_Exterior& exterior, const TImportSettings& settings) {
    if (settings.Set.FLSZ_ZY)
        AppendRows(list, exterior, settings, kFLSZRule);
}

// The members that follow one of the rules above.
#define KV_BY_RULE(Name, Assign, Rule)                                                            \
    void Name::AssignTable(TDataList& list, I_Exterior& exterior, const TImportSettings& settings) { \
        Assign(list, exterior, settings, Rule);                                                   \
    }
KV_BY_RULE(TZYCLAssgin, AssignResources, kZYCLRule)
KV_BY_RULE(TJGCLAssgin, AssignResources, kJGCLRule)
KV_BY_RULE(TJGJXAssgin, AssignResources, kJGJXRule)
KV_BY_RULE(TLXXMAssgin, AppendRows, kLXXMRule)
KV_BY_RULE(TPHBAssgin, AppendRows, kPHBRule)
KV_BY_RULE(TPHBCLAssgin, AppendRows, kPHBCLRule)
KV_BY_RULE(TJXTBCLAssgin, AppendRows, kJXTBCLRule)
KV_BY_RULE(TFDJAssgin, AppendRows, kFDJRule)
KV_BY_RULE(TSDJAssgin, AppendRows, kSDJRule)
KV_BY_RULE(TDDJAssgin, AppendRows, kDDJRule)
KV_BY_RULE(TSSLAssgin, AppendRows, kSSLRule)
KV_BY_RULE(TSSLGXAssgin, AppendRows, kSSLGXRule)
KV_BY_RULE(TRCJHZAssgin, AppendRows, kCJHZRule)
#undef KV_BY_RULE

// ---- the import --------------------------------------------------------------------------------

TImport::TImport(TKVDataBase& db, I_Exterior& exterior, TPrjAttri& attributes, TImportSettings settings,
                 std::function<void(const std::string&)> progress)
    : db_(db), exterior_(exterior), attributes_(attributes), settings_(std::move(settings)),
      progress_(std::move(progress)) {}

void TImport::Say(const char* text) const {
    if (progress_ && text)
        progress_(text);
}

namespace {

// Every table of a sub-project as its container file holds it (bill items
// with their fee lines and norm contents), to be put back when an import
// stops partway.
class TTablesSnapshot {
public:
    explicit TTablesSnapshot(TKVDataBase& db) : db_(db) {
        for (int i = 0; i < kTableCount; ++i) {
            TMemoryWriter out;
            TBlockEntry entry;
            db.List(static_cast<TTableId>(i)).SaveToStream(entry, out);
            tables_.push_back({entry, std::move(out.Data())});
        }
    }

    void Restore() {
        for (int i = 0; i < kTableCount; ++i) {
            TDataList& list = db_.List(static_cast<TTableId>(i));
            const auto& [entry, bytes] = tables_[static_cast<size_t>(i)];
            list.Clear();
            TMemoryReader in(bytes);
            list.LoadFromStream(entry, in);
        }
    }

private:
    TKVDataBase& db_;
    std::vector<std::pair<TBlockEntry, std::string>> tables_;
};

} // namespace

void TImport::Run() {
    // All or nothing: a read or a refusal in the middle would leave some
    // tables imported, some cleared by their preparation and the rest as
    // they were, which a save would then write. The tables and the project
    // attributes the import sets are put back before the error goes on.
    TTablesSnapshot snapshot(db_);
    const std::string basis = attributes_.basis, guid = attributes_.guid;
    try {
        RunTables();
    } catch (...) {
        snapshot.Restore();
        attributes_.basis = basis;
        attributes_.guid = guid;
        throw;
    }
}

void TImport::RunTables() {
    const bool tender = settings_.TenderSide;

    TJBXXPerpare::PrepareTable(db_.JBXX, tender, settings_.LockHang);
    Say("正在导入基本信息.....");
    TJBXXAssgin::AssignTable(db_.JBXX, exterior_, settings_, attributes_);

    TFBFXDataList* const bills[] = {&db_.JZGC, &db_.JDGC, &db_.JSGC, &db_.CSXM};
    for (int kind = 0; kind < 4; ++kind) {
        TFBFXPerpare::PrepareTable(*bills[kind], tender);
        Say("正在导入分部分项.....");
        TFBFXAssgin::AssignTable(*bills[kind], exterior_, settings_, kind);
    }

    struct TStep {
        TDataList& list;
        void (*prepare)(TDataList&, bool);
        void (*assign)(TDataList&, I_Exterior&, const TImportSettings&);
        const char* progress; // null: none
    };
    const TStep steps[] = {
        {db_.QTXM, &TQTXMPerpare::PrepareTable, &TQTXMAssgin::AssignTable, "正在导入其他项目....."},
        {db_.LXXM, &TLXXMPerpare::PrepareTable, &TLXXMAssgin::AssignTable, "正在导入零星项目....."},
        {db_.GCHZ, &TGCHZPerpare::PrepareTable, &TGCHZAssgin::AssignTable, "正在导入工程汇总....."},
        {db_.ZYCL, &TZYCLPerpare::PrepareTable, &TZYCLAssgin::AssignTable, "正在导入主要材料....."},
        {db_.CJHZ, &TRCJHZPerpare::PrepareTable, &TRCJHZAssgin::AssignTable, nullptr},
        {db_.JGCL, &TJGCLPerpare::PrepareTable, &TJGCLAssgin::AssignTable, "正在导入甲供材料....."},
        {db_.JGJX, &TJGJXPerpare::PrepareTable, &TJGJXAssgin::AssignTable, "正在导入甲供机械....."},
        {db_.PHB, &TPHBPerpare::PrepareTable, &TPHBAssgin::AssignTable, "正在导入配合比....."},
        {db_.PHBCL, &TPHBCLPerpare::PrepareTable, &TPHBCLAssgin::AssignTable, "正在导入配合比材料....."},
        {db_.JXTB, &TJXTBPerpare::PrepareTable, &TJXTBAssgin::AssignTable, "正在导入机械台班....."},
        {db_.JXTBCL, &TJXTBCLPerpare::PrepareTable, &TJXTBCLAssgin::AssignTable, "正在导入机械台班材料....."},
        {db_.FDJ, &TFDJPerpare::PrepareTable, &TFDJAssgin::AssignTable, nullptr},
        {db_.SDJ, &TSDJPerpare::PrepareTable, &TSDJAssgin::AssignTable, nullptr},
        {db_.DDJ, &TDDJPerpare::PrepareTable, &TDDJAssgin::AssignTable, nullptr},
        {db_.SSL, &TSSLPerpare::PrepareTable, &TSSLAssgin::AssignTable, nullptr},
        {db_.SSLGX, &TSSLGXPerpare::PrepareTable, &TSSLGXAssgin::AssignTable, nullptr},
        {db_.FLSZ, &TFeePerpare::PrepareTable, &TFeeAssgin::AssignTable, nullptr},
    };
    for (const TStep& step : steps) {
        step.prepare(step.list, tender);
        Say(step.progress);
        step.assign(step.list, exterior_, settings_);
    }
}

} // namespace kv
