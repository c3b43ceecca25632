// The union of a standard-interface file with the project's tables: one
// routine per data set, in the order the union runs them.
#include "library/u_XMLUnionData.h"

#include "library/u_WriteLog.h"
#include "core/u_PublicFun.h"

#include "exchange/u_ExchangeFields.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <span>
#include <strings.h>

namespace kv::library {

namespace {

using exchange::TDataSet;
using exchange::TFieldType;

// The attribute's stored (still escaped) text, the first of that name;
// nothing when the element has none.
std::optional<std::string_view> Raw(const TXmlNode& node, std::string_view name) {
    for (int i = 0; i < node.AttributeCount(); ++i)
        if (node.AttributeName(i) == name)
            return node.AttributeValueRaw(i);
    return std::nullopt;
}

// An attribute's text, empty when absent. Most texts carry no character
// reference and are handed on as they are stored; the others are
// unescaped into `kept`, which must outlive the row they go into.
std::string_view Text(const TXmlNode& node, std::string_view name, std::deque<std::string>& kept) {
    const std::string_view raw = Raw(node, name).value_or(std::string_view{});
    if (raw.find('&') == std::string_view::npos)
        return raw;
    return kept.emplace_back(XmlUnescape(raw));
}

// Attribute text as a decimal number; absent or not a number is null.
TDbArg Number(const TXmlNode& node, std::string_view name) {
    const auto raw = Raw(node, name);
    if (!raw)
        return std::monostate{};
    double v = 0;
    const bool ok = raw->find('&') == std::string_view::npos ? ParseDouble(*raw, v) : ParseDouble(XmlUnescape(*raw), v);
    if (!ok || !std::isfinite(v))
        return std::monostate{};
    return v;
}

double NumberOr0(const TXmlNode& node, std::string_view name) {
    const TDbArg v = Number(node, name);
    return std::holds_alternative<double>(v) ? std::get<double>(v) : 0.0;
}

// A number's text when the attribute is one, else empty.
std::string NumberAttributeText(const TXmlNode& node, std::string_view name) {
    return std::holds_alternative<double>(Number(node, name)) ? node.ReadAttribute(name) : std::string();
}

// Attribute text as a decimal integer, else `fallback`.
TDbArg Integer(const TXmlNode& node, std::string_view name, TDbArg fallback) {
    const std::string text = node.ReadAttribute(name);
    std::int32_t v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size())
        return fallback;
    return std::int64_t{v};
}

std::int32_t IntegerOr0(const TXmlNode& node, std::string_view name) {
    return static_cast<std::int32_t>(std::get<std::int64_t>(Integer(node, name, std::int64_t{0})));
}

// "true" / "false" in any case, or a number that is not zero.
bool Flag(const TXmlNode& node, std::string_view name) {
    const std::string text = node.ReadAttribute(name);
    if (strcasecmp(text.c_str(), "true") == 0)
        return true;
    double v = 0;
    return ParseDouble(text, v) && v != 0;
}

// The first attribute of "A|B" that the element has; files written by our
// own export use the second spelling where the two directions differ.
std::string_view Spelling(const TXmlNode& node, std::string_view names) {
    for (size_t bar; (bar = names.find('|')) != std::string_view::npos; names.remove_prefix(bar + 1))
        if (node.HasAttribute(names.substr(0, bar)))
            return names.substr(0, bar);
    return names;
}

// Refills a row's values.
template <class... A>
void Assign(std::vector<TDbArg>& v, A&&... values) {
    v.clear();
    (v.emplace_back(std::forward<A>(values)), ...);
}

// How an attribute becomes a column value.
enum class TConv {
    Text,          // as read
    Number,        // null when not a number
    AsText,        // the text, converted by the database: a row whose text is not a number is
                   // refused; an attribute that is not there is no value
    IntegerOrNull, // null when not an integer
    Mark,          // yes/no
    Running,       // 1, 2, 3... in document order, whatever the element says
};

struct TCol {
    const char* column;
    const char* attribute; // "A|B": the first one present
    TConv conv;
};

TDbArg Convert(const TXmlNode& node, const TCol& c, int running, std::deque<std::string>& kept) {
    const std::string_view name = Spelling(node, c.attribute);
    switch (c.conv) {
    case TConv::Text: return Text(node, name, kept);
    case TConv::AsText: return node.HasAttribute(name) ? TDbArg{Text(node, name, kept)} : TDbArg{};
    case TConv::Number: return Number(node, name);
    case TConv::IntegerOrNull: return Integer(node, name, std::monostate{});
    case TConv::Mark: return Flag(node, name);
    // A text column stores the number's text.
    case TConv::Running: return std::int64_t{running};
    }
    return std::monostate{};
}

// Column names of an insert: Handle, PHandle, UID, then the given ones.
std::vector<std::string> ColumnsOf(std::span<const TCol> cols, const char* extra = nullptr) {
    std::vector<std::string> out{"Handle", "PHandle", "UID"};
    for (const auto& c : cols)
        out.emplace_back(c.column);
    if (extra)
        out.emplace_back(extra);
    return out;
}

// Whether the union writes every column of `table` (after Handle, PHandle
// and UID) once and nothing else; the column lists below are checked at
// compile time, so a column added to a table is written or does not compile.
constexpr bool Writable(std::string_view table, std::span<const TCol> cols, const char* extra = nullptr) {
    std::string_view names[32] = {};
    std::size_t n = 0;
    for (const TCol& c : cols)
        names[n++] = c.column;
    if (extra)
        names[n++] = extra;
    return exchange::CoversColumns(table, std::span<const std::string_view>(names, n));
}

constexpr TCol TextCol(const char* n) { return {n, n, TConv::Text}; }
constexpr TCol NumberCol(const char* n) { return {n, n, TConv::Number}; }
constexpr TCol AsTextCol(const char* n) { return {n, n, TConv::AsText}; }
constexpr TCol kRunning{"OrdCode", "OrdCode", TConv::Running};
constexpr TCol kFormulas{"Fomulas", "Formulas|Fomulas", TConv::Text};

constexpr std::string_view kJBXXColumns[] = {"UID", "OrdCode", "Name", "Unit", "Content", "Remark", "Variable"};
static_assert(exchange::CoversColumns("JBXX", kJBXXColumns));

constexpr TCol kFLSZCols[] = {TextCol("Code"),        TextCol("Name"),        NumberCol("MeasuresFee"),
                              NumberCol("IndirectFee"), NumberCol("ProfitFee"), NumberCol("TaxesFee"),
                              TextCol("Remark")};
static_assert(Writable("FLSZ", kFLSZCols));

// A bill row and its contents, in the order UniteBill gives their values.
constexpr std::string_view kBillColumns[] = {
    "Handle", "PHandle", "UID", "OrdCode", "Code", "Type", "Name", "Attr", "Unit", "Ratio", "Fomulas",
    "Quantity", "Rate", "Total", "EquipmentRate", "EquipmentTotal", "RateClass", "Labor", "Machine",
    "Material", "Other", "Measures", "Overhead", "Fees", "Profit", "LaborReserve", "Materialreserve", "Taxes",
    "RatePrivilege", "Remark", "Variable", "Mainflag", "RateGroup", "DEID", "TechnicalTerm",
    "ArchitecturePriceUpper", "ArchitecturePriceLower", "EquipmentPriceUpper", "EquipmentPriceLower", "BRate",
    "BEquipmentRate"};
constexpr std::string_view kContentColumns[] = {"Handle", "PHandle", "UID",      "OrdCode", "Code",
                                                "Name",   "Spe",     "Unit",     "Quantity", "Price",
                                                "LimitedPrice", "Remark", "ResourceType"};
constexpr std::string_view kFeeColumns[] = {"Handle", "PHandle", "UID",    "OrdCode", "Name",  "Unit",
                                            "Rate",   "Total",   "Remark", "Formula", "FeeID"};
static_assert(exchange::CoversColumns("JZBF", kBillColumns) && exchange::CoversColumns("JDBF", kBillColumns) &&
              exchange::CoversColumns("JSBF", kBillColumns) && exchange::CoversColumns("CSXM", kBillColumns));
static_assert(exchange::CoversColumns("JZBF_DEHL", kContentColumns) &&
              exchange::CoversColumns("JDBF_DEHL", kContentColumns) &&
              exchange::CoversColumns("JSBF_DEHL", kContentColumns) &&
              exchange::CoversColumns("CSXM_DEHL", kContentColumns));
static_assert(exchange::CoversColumns("JZBF_DEQF", kFeeColumns) &&
              exchange::CoversColumns("JDBF_DEQF", kFeeColumns) &&
              exchange::CoversColumns("JSBF_DEQF", kFeeColumns) &&
              exchange::CoversColumns("CSXM_DEQF", kFeeColumns));

// The project rows' fields the union reads: the keys it matches by and the
// UIDs it takes over, and the texts of the cost-total row.
namespace T = exchange::tables;
constexpr auto kAsked = &exchange::TExchangeField::asked;
static_assert(exchange::HasFields(T::JBXX, kAsked, "UID,OrdCode,Name,Unit,Remark,Variable"));
static_assert(exchange::HasFields(T::Bill, kAsked, "UID,Variable"));
static_assert(exchange::HasFields(T::QTXM, kAsked, "UID,Name") && exchange::HasFields(T::GCHZ, kAsked, "UID,Name"));
static_assert(exchange::HasFields(T::ZYCL, kAsked, "UID,Code") && exchange::HasFields(T::JGCL, kAsked, "UID,Name") &&
              exchange::HasFields(T::JGJX, kAsked, "UID,Name"));

std::vector<std::string> Names(std::span<const std::string_view> names) {
    return {names.begin(), names.end()};
}

// Outlines with levels; the level goes to iLevel after these.
constexpr TCol kQTXMCols[] = {TextCol("OrdCode"),  TextCol("Name"),    TextCol("Unit"),
                              TextCol("Quantity"), NumberCol("Price"), NumberCol("Total"),
                              TextCol("Remark"),   TextCol("Variable")};
constexpr TCol kLXXMCols[] = {TextCol("OrdCode"),  TextCol("Name"),     TextCol("Spe"),
                              TextCol("Unit"),     TextCol("Quantity"), NumberCol("Price"),
                              NumberCol("Total"),  TextCol("Remark"),   TextCol("Variable")};
constexpr TCol kGCHZCols[] = {TextCol("OrdCode"), TextCol("Name"),   TextCol("Unit"),
                              NumberCol("Total"), TextCol("Remark"), TextCol("Variable")};
static_assert(Writable("QTXM", kQTXMCols, "iLevel") && Writable("LXXM", kLXXMCols, "iLevel") &&
              Writable("GCHZ", kGCHZCols, "iLevel"));

// Flat tables.
constexpr TCol kZYCLCols[] = {kRunning,           TextCol("Code"),   TextCol("Name"),
                              TextCol("Spe"),     TextCol("Unit"),   NumberCol("Quantity"),
                              NumberCol("Price"), NumberCol("LimitedPrice"), NumberCol("MaterialsBC"),
                              TextCol("TC"),      TextCol("Remark")};
constexpr TCol kCJHZCols[] = {TextCol("OrdCode"),        TextCol("Code"),
                              TextCol("Name"),           TextCol("Spe"),
                              TextCol("Unit"),           AsTextCol("Quantity"),
                              AsTextCol("Price"),        AsTextCol("LimitedPrice"),
                              AsTextCol("MaterialsBC"),  TextCol("TC"),
                              TextCol("Remark"),         AsTextCol("ResourceType"),
                              {"ResourceMark", "ResourceMark", TConv::Mark}};
constexpr TCol kJGCLCols[] = {kRunning,
                              TextCol("Code"),
                              TextCol("Name"),
                              TextCol("Spe"),
                              TextCol("Unit"),
                              NumberCol("Quantity"),
                              NumberCol("SupplyPrice"),
                              {"YSPrice", "Price|YSPrice", TConv::Number},
                              {"SupplyCondition", "SupplyConditions|SupplyCondition", TConv::Text},
                              TextCol("TC"),
                              TextCol("Remark")};
constexpr TCol kJGJXCols[] = {kRunning,           TextCol("Code"),      TextCol("Name"),
                              TextCol("Spe"),     TextCol("Unit"),      NumberCol("Quantity"),
                              NumberCol("Price"), NumberCol("LimitedPrice"), TextCol("Remark")};
constexpr TCol kPHBCols[] = {TextCol("OrdCode"),          TextCol("Code"),           TextCol("ConcreteStrength"),
                             TextCol("CementStrength"),   TextCol("Grading"),        TextCol("WaterCementRatio"),
                             AsTextCol("Cement"),         AsTextCol("Sand"),         AsTextCol("Pebble"),
                             AsTextCol("Water"),          AsTextCol("Admixture"),    AsTextCol("Additive"),
                             AsTextCol("Price"),          AsTextCol("ConcreteBC"),   TextCol("Remark")};
constexpr TCol kPHBCLCols[] = {TextCol("Code"), TextCol("Unit"), NumberCol("LimitedPrice"), NumberCol("MaterialsBC")};
constexpr TCol kJXTBCols[] = {TextCol("OrdCode"),        TextCol("Code"),         TextCol("Name"),
                              TextCol("Spe"),            NumberCol("FirstKindCost"), NumberCol("Labour"),
                              NumberCol("Gasoline"),     NumberCol("Diesel"),     NumberCol("Electricity"),
                              NumberCol("Wind"),         NumberCol("Water"),      NumberCol("Coal"),
                              NumberCol("Firewood"),     NumberCol("SecondKindCost"), NumberCol("Total"),
                              NumberCol("MachineBC"),    TextCol("Remark"),       NumberCol("Depreciation"),
                              NumberCol("Service"),      NumberCol("Installation"),
                              {"Mark", "Mark", TConv::IntegerOrNull}};
constexpr TCol kJXTBCLCols[] = {TextCol("Code"), TextCol("Unit"), NumberCol("LimitedPrice")};
constexpr TCol kFSDCols[] = {TextCol("Code"), TextCol("Name"),     TextCol("Unit"),
                             kFormulas,       AsTextCol("Total"),  TextCol("Remark")};
constexpr TCol kSSLCols[] = {TextCol("Code"),    TextCol("Name"),    TextCol("Unit"),
                             kFormulas,          NumberCol("Price"), NumberCol("Ratio"),
                             NumberCol("Total"), TextCol("Remark")};
constexpr TCol kSSLGXCols[] = {TextCol("Code"), TextCol("Name"), kFormulas, NumberCol("Price")};
static_assert(Writable("ZYCL", kZYCLCols) && Writable("CJHZ", kCJHZCols) && Writable("JGCL", kJGCLCols) &&
              Writable("JGJX", kJGJXCols) && Writable("PHB", kPHBCols) && Writable("PHB_CL", kPHBCLCols) &&
              Writable("JXTB", kJXTBCols) && Writable("JXTB_CL", kJXTBCLCols) && Writable("FDJ", kFSDCols) &&
              Writable("SDJ", kFSDCols) && Writable("DDJ", kFSDCols) && Writable("SSL", kSSLCols) &&
              Writable("SSLGX", kSSLGXCols));

// The element children of `node` in document order.
template <class F>
void ForEachElement(const TXmlNode* node, F&& f) {
    for (int i = 0; node && i < node->NodeCount(); ++i)
        if (const TXmlNode* child = node->Nodes(i); child->Kind() == TXmlNodeKind::Element)
            f(*child);
}

// Every element below `table`, depth first in document order, each before
// its children; depth 1 for the children of `table`. No recursion, so a
// deeply nested file cannot exhaust the stack.
template <class F>
void Walk(const TXmlNode* table, F&& f) {
    std::vector<std::pair<const TXmlNode*, int>> stack;
    const auto push = [&](const TXmlNode* parent, int depth) {
        for (int i = parent->NodeCount() - 1; i >= 0; --i)
            if (const TXmlNode* child = parent->Nodes(i); child->Kind() == TXmlNodeKind::Element)
                stack.emplace_back(child, depth);
    };
    if (table)
        push(table, 1);
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        f(*node, depth);
        push(node, depth + 1);
    }
}

// The UIDs of the project's rows by a key field, handed out in row order:
// the n-th file row with a key takes the UID of the n-th project row with
// it, so that rows sharing a key (norms without a variable, two items of
// one name) are not merged into one record. An empty key matches nothing.
class TUidsByKey {
public:
    TUidsByKey() = default;
    TUidsByKey(TDataSet& ds, std::string_view key) {
        for (ds.First(); !ds.Eof(); ds.Next()) {
            std::string k = ds.AsString(key);
            if (k.empty())
                continue;
            TEntry& e = uids_[std::move(k)];
            if (e.first.empty())
                e.first = ds.AsString("UID");
            else
                e.more.push_back(ds.AsString("UID"));
        }
    }

    // The UID of the next file row with `key`: the next project row's, or a fresh one.
    TDbArg Next(std::string_view key) {
        if (key.empty())
            return NewGuid();
        const auto it = uids_.find(key);
        if (it == uids_.end())
            return NewGuid();
        TEntry& e = it->second;
        const std::size_t n = e.used++;
        if (n == 0)
            return std::string_view(e.first);
        return n - 1 < e.more.size() ? TDbArg{std::string_view(e.more[n - 1])} : TDbArg{NewGuid()};
    }

private:
    struct TEntry {
        std::string first;             // most keys have one row
        std::vector<std::string> more; // the rows after it
        std::size_t used = 0;
    };
    TTextMap<TEntry> uids_;
};

// At most `n` characters of UTF-8 text.
std::string Cut(std::string_view s, std::size_t n) {
    std::size_t chars = 0, at = 0;
    for (; at < s.size(); ++at)
        if ((static_cast<unsigned char>(s[at]) & 0xC0) != 0x80 && chars++ == n)
            break;
    return std::string(s.substr(0, at)) + (at < s.size() ? "…" : "");
}

// An element as a message names it: its name with its code, name and
// variable, those it has.
std::string Describe(const TXmlNode& e) {
    std::string keys;
    for (const char* a : {"Code", "Name", "Variable"})
        if (const std::string v = e.ReadAttribute(a); !v.empty())
            keys += std::string(keys.empty() ? "" : "，") + a + "=" + Cut(v, 30);
    return std::string(e.Name()) + (keys.empty() ? "" : "（" + keys + "）");
}

} // namespace

TXMLUnionData::TXMLUnionData(TDataBaseFile& db, exchange::IDataProvider* provider, const std::filesystem::path& file,
                             std::string basis, std::string projectGuid, bool tenderSide, TUnionSettings settings)
    : db_(db), provider_(provider), basis_(std::move(basis)), projectGuid_(std::move(projectGuid)),
      tenderSide_(tenderSide), settings_(std::move(settings)) {
    file_.Load(file);
}

void TXMLUnionData::Write(const char* table, Row& row, const TXmlNode& element) {
    row.first.insert(row.first.begin(), {"Handle", "PHandle"});
    std::vector<TDbArg> values{std::monostate{}, std::monostate{}};
    for (const auto& v : row.second)
        values.push_back(ArgOf(v));
    Insert(db_.PrepareInsert(table, row.first), values, element);
}

std::int32_t TXMLUnionData::Insert(const TDbInsert* insert, std::vector<TDbArg>& values, const TXmlNode& element,
                                   std::int32_t parent) {
    const std::int32_t handle = db_.NextHandle();
    values[0] = std::int64_t{handle};
    values[1] = std::int64_t{parent};
    bool queued = false;
    if (insert)
        queued = db_.Queue(*insert, values);
    else
        db_.Refuse("中间库没有可写入它的表");
    // A row refused at once is this element's; one refused later by the
    // database itself is named by its table and Handle.
    if (!queued && db_.RefusedRows() == 1)
        firstRefusal_ = Describe(element) + "：" + db_.LastRefusal();
    kept_.clear();
    return handle;
}

std::string TXMLUnionData::FirstRefusal() const {
    return firstRefusal_.empty() ? db_.FirstRefusal() : firstRefusal_;
}

TDataSet TXMLUnionData::AskProject(Ask ask, std::string_view fields) {
    TDataSet ds;
    ds.AddFields(fields);
    if (provider_)
        (provider_.get()->*ask)(0, &ds);
    return ds;
}

void TXMLUnionData::Unite() {
    try {
        db_.BeginBatch();
        UniteJBXX();
        UniteFLSZ();
        UniteBills();
        UniteLevels();
        UniteResources();
        db_.EndBatch();
    } catch (const std::exception& e) {
        db_.EndBatch();
        WriteLog(std::string("Union: ") + e.what());
        throw;
    }
}

void TXMLUnionData::UniteJBXX() {
    TDataSet project = AskProject(&exchange::IDataProvider::GetJBXX, exchange::fields::asked::JBXX);

    const auto texts = [](const auto& get) {
        std::vector<TDbValue> v;
        for (const char* f : {"OrdCode", "Name", "Unit", "Content", "Remark", "Variable"})
            v.emplace_back(get(f));
        return v;
    };
    const std::vector<std::string> columns = Names(kJBXXColumns);

    if (TXmlNode* table = file_.FindTable("BasicInforTable")) {
        for (int i = 0; i < table->NodeCount(); ++i) {
            const TXmlNode& item = *table->Nodes(i);
            if (item.Kind() != TXmlNodeKind::Element)
                continue;
            Row row{columns, {}};
            if (project.Locate("Variable", item.ReadAttribute("Variable"))) {
                row.second.emplace_back(project.AsString("UID"));
                for (auto& v : texts([&](const char* f) { return item.ReadAttribute(f); }))
                    row.second.push_back(std::move(v));
            } else {
                row.second.emplace_back(NewGuidString());
                for (auto& v : texts([](const char*) { return std::string(); }))
                    row.second.push_back(std::move(v));
            }
            Write("JBXX", row, item);
        }
    }

    // The cost total of the file replaces the project's.
    if (project.Locate("Variable", "YSST_GCHZ_HJ")) {
        if (TXmlNode* costs = file_.FindTable("CostTable")) {
            for (int i = 0; i < costs->NodeCount(); ++i) {
                const TXmlNode& item = *costs->Nodes(i);
                if (item.Kind() != TXmlNodeKind::Element || item.ReadAttribute("Variable") != "YSST_GCHZ_HJ")
                    continue;
                Row row{columns, {}};
                row.second.emplace_back(project.AsString("UID"));
                for (auto& v : texts([&](const char* f) {
                         return std::string(f) == "Content" ? NumberAttributeText(item, "Total") : project.AsString(f);
                     }))
                    row.second.push_back(std::move(v));
                Write("JBXX", row, item);
                break;
            }
        }
    }

    TXmlNode* attributes = file_.FindTable("AttributeTable");
    TXmlNode* attribute = nullptr;
    for (int i = 0; attributes && !attribute && i < attributes->NodeCount(); ++i)
        if (attributes->Nodes(i)->Kind() == TXmlNodeKind::Element)
            attribute = attributes->Nodes(i);
    if (!attribute)
        throw exchange::EImportException("节点丢失，无法导入！");
    const std::string basis = attribute->ReadAttribute("Basis");
    // Files of our own export name it "Guid".
    const std::string guid = attribute->ReadAttribute(Spelling(*attribute, "GUID|Guid"));
    if (!tenderSide_ && guid != projectGuid_)
        throw exchange::EImportException("组价文件与招标清单不符，无法导入。");
    if (attribute->ReadAttribute("Area") != settings_.Area)
        throw exchange::EImportException("请使用对应地区的文件导入！");

    for (const auto& [name, content, variable] :
         {std::tuple<const char*, std::string, const char*>{"工程计价依据", basis, "Basis"},
          std::tuple<const char*, std::string, const char*>{"工程唯一编码", guid, "GUID"}}) {
        Row row{columns, {NewGuidString(), std::string(), std::string(name), std::string(), content, std::string(),
                          std::string(variable)}};
        Write("JBXX", row, *attribute);
    }
}

void TXMLUnionData::UniteFLSZ() {
    const auto& cols = kFLSZCols;
    const TDbInsert* insert = db_.PrepareInsert("FLSZ", ColumnsOf(cols));
    std::vector<TDbArg> v;
    ForEachElement(file_.FindTable("RateSetBBTable"), [&](const TXmlNode& item) {
        Assign(v, std::monostate{}, std::monostate{}, NewGuid());
        for (const auto& c : cols)
            v.push_back(Convert(item, c, 0, kept_));
        Insert(insert, v, item);
    });
}

// ---- bills --------------------------------------------------------------------------

void TXMLUnionData::UniteBills() {
    using P = exchange::IDataProvider;
    UniteBill(file_.ConstrucTable(), "JZBF", &P::GetJZBF, "ConstrucTitle", "ConstructNorm");
    UniteBill(file_.ElectromechanicaTable(), "JDBF", &P::GetJDBF, "ElectromechanicalTitle", "ElectromechanicalNorm");
    UniteBill(file_.MetalTable(), "JSBF", &P::GetJSBF, "MetalTitle", "MetalNorm");
    UniteBill(file_.FindTable("MeasureProjectTable"), "CSXM", &P::GetCSXM, "MeasureProjectTitle",
              "MeasureProjectNorm");
}

void TXMLUnionData::UniteBill(TXmlNode* table, const char* name, Ask ask, const char* title, const char* norm) {
    TDataSet project = AskProject(ask, exchange::fields::asked::Bill);
    TUidsByKey uids(project, "Variable");

    // The contents of bill rows by their variable and of norms by their
    // number; a later entry replaces an earlier one.
    if (!contentsBuilt_) {
        ForEachElement(file_.FindTable("ListTable"),
                       [&](const TXmlNode& e) { listContents_[e.ReadAttribute("Variant")] = &e; });
        ForEachElement(file_.FindTable("NormTable"),
                       [&](const TXmlNode& e) { normContents_[IntegerOr0(e, "DEID")] = &e; });
        contentsBuilt_ = true;
    }
    const auto& lists = listContents_;
    const auto& norms = normContents_;

    static const std::vector<std::string> columns = Names(kBillColumns);
    static const std::vector<std::string> contentColumns = Names(kContentColumns);
    static const std::vector<std::string> feeColumns = Names(kFeeColumns);
    const TDbInsert* bill = db_.PrepareInsert(name, columns);
    const TContentInserts contents{db_.PrepareInsert(std::string(name) + "_DEHL", contentColumns),
                                   db_.PrepareInsert(std::string(name) + "_DEQF", feeColumns)};
    std::vector<TDbArg> v;
    v.reserve(columns.size());

    Walk(table, [&](const TXmlNode& e, int depth) {
        const auto text = [&](std::string_view attribute) { return Text(e, attribute, kept_); };
        const bool isTitle = e.Name() == title;
        const std::string_view variable = text("Variable");
        // A bill's main flag is a number; "True" is what our own export writes.
        const std::string mainflag = e.ReadAttribute("Mainflag");
        const bool main = strcasecmp(mainflag.c_str(), "true") == 0 ||
                          std::get<std::int64_t>(Integer(e, "Mainflag", std::int64_t{0})) != 0;
        const std::int32_t deid = IntegerOr0(e, "DEID");
        const auto list = lists.find(variable);

        // A title's Type is its depth (stored as text).
        Assign(v, std::monostate{}, std::monostate{}, uids.Next(variable), text("OrdCode"), text("Code"), isTitle ? TDbArg{std::int64_t{depth}} : TDbArg{text("Type")},
               text("Name"), text("Attr"), text("Unit"), Number(e, "Ratio"), text(Spelling(e, "Formulas|Fomulas")),
               Number(e, "Quantity"), Number(e, "Rate"), Number(e, "Total"), Number(e, "EquipmentRate"),
               Number(e, "EquipmentTotal"), Number(e, "RateClass"), Number(e, settings_.HasBRate ? "BRate" : "Labor"),
               Number(e, settings_.HasBRate ? "BequipmentRate" : "Machine"), Number(e, "Material"),
               Number(e, "Other"), Number(e, "Measures"), Number(e, "Overhead"), Number(e, "Fees"),
               Number(e, "Profit"), Number(e, "LaborReserve"), Number(e, "Materialreserve"), Number(e, "Taxes"),
               Number(e, "RatePrivilege"), text("Remark"), variable, main, text("RateGroup"), std::int64_t{deid},
               text("TechnicalTerm"), Number(e, "ArchitecturePriceUpper"), Number(e, "ArchitecturePriceLower"),
               Number(e, "EquipmentPriceUpper"), Number(e, "EquipmentPriceLower"), Number(e, "BRate"),
               Number(e, "BEquipmentRate"));
        const std::int32_t h = Insert(bill, v, e);

        if (list != lists.end())
            UniteContents(contents, *list->second, "ListResourceItem", "ListRateItem", h);
        if (e.Name() == norm)
            if (const auto n = norms.find(deid); n != norms.end())
                UniteContents(contents, *n->second, "NormResourceItem", "NormRateItem", h);
    });
}

const TXMLUnionData::TResourceSum* TXMLUnionData::ResourceSum(std::string_view code) {
    if (!resourceSumBuilt_) {
        ForEachElement(file_.ResourceSumTable(), [&](const TXmlNode& e) {
            resourceSum_.try_emplace(e.ReadAttribute("Code"),
                                     TResourceSum{e.ReadAttribute("OrdCode"), e.ReadAttribute("Name"),
                                                  e.ReadAttribute("Spe"), e.ReadAttribute("Unit"),
                                                  e.ReadAttribute("ResourceType"), NumberOr0(e, "Price"),
                                                  NumberOr0(e, "LimitedPrice")});
        });
        resourceSumBuilt_ = true;
    }
    const auto it = resourceSum_.find(code);
    return it == resourceSum_.end() ? nullptr : &it->second;
}

void TXMLUnionData::UniteContents(const TContentInserts& inserts, const TXmlNode& entry, const char* resourceItem,
                                  const char* rateItem, std::int32_t parent) {
    static const TResourceSum none;
    std::vector<TDbArg> v;
    ForEachElement(&entry, [&](const TXmlNode& item) {
        const auto text = [&](std::string_view attribute) { return Text(item, attribute, kept_); };
        if (item.Name() == resourceItem) {
            const std::string_view code = text("Code");
            const TResourceSum* found = ResourceSum(code);
            const TResourceSum& sum = found ? *found : none;
            const double limited = item.HasAttribute("LimitedPrice") ? NumberOr0(item, "LimitedPrice") : sum.limitedPrice;
            Assign(v, std::monostate{}, std::monostate{}, NewGuid(), std::string_view(sum.ordCode), code,
                   std::string_view(sum.name), std::string_view(sum.spe), std::string_view(sum.unit),
                   Number(item, "Quantity"), sum.price, limited, text("Remark"), std::string_view(sum.resourceType));
            Insert(inserts.resources, v, item, parent);
        } else if (item.Name() == rateItem) {
            Assign(v, std::monostate{}, std::monostate{}, NewGuid(), text("OrdCode"), text("Name"), text("Unit"),
                   Number(item, "Rate"), Number(item, "Total"), text("Remark"), text("Formula"),
                   std::int64_t{IntegerOr0(item, "FeeID")});
            Insert(inserts.rates, v, item, parent);
        }
    });
}

// ---- outlines with levels -----------------------------------------------------------

void TXMLUnionData::UniteLevels() {
    using P = exchange::IDataProvider;
    struct TLevelTable {
        const char* element;
        const char* table;
        Ask ask;
        std::string_view fields;
        bool matchByName;
        std::int64_t notInteger; // Level when it is there but not an integer
        std::span<const TCol> cols;
    };
    const TLevelTable tables[] = {
        {"OtherProjectTable", "QTXM", &P::GetQTXM, exchange::fields::asked::QTXM, true, 0, kQTXMCols},
        {"SporadicWorkProjectTable", "LXXM", &P::GetLXXM, exchange::fields::asked::LXXM, false, -1, kLXXMCols},
        {"CostTable", "GCHZ", &P::GetGCHZ, exchange::fields::asked::GCHZ, true, 0, kGCHZCols},
    };
    for (const auto& t : tables) {
        TDataSet project = AskProject(t.ask, t.fields);
        TUidsByKey uids = t.matchByName ? TUidsByKey(project, "Name") : TUidsByKey();
        const TDbInsert* insert = db_.PrepareInsert(t.table, ColumnsOf(t.cols, "iLevel"));
        std::vector<TDbArg> v;
        // Depth 0 for the children of the table element.
        Walk(file_.FindTable(t.element), [&](const TXmlNode& e, int depth) {
            Assign(v, std::monostate{}, std::monostate{}, uids.Next(Text(e, "Name", kept_)));
            for (const auto& c : t.cols)
                v.push_back(Convert(e, c, 0, kept_));
            v.push_back(e.HasAttribute("Level") ? Integer(e, "Level", t.notInteger) : TDbArg{std::int64_t{depth - 1}});
            Insert(insert, v, e);
        });
    }
}

// ---- flat tables ---------------------------------------------------------------------

void TXMLUnionData::UniteResources() {
    using P = exchange::IDataProvider;
    namespace F = exchange::fields::asked;
    enum class TMatch { Fresh, ByCode, ByName };
    struct TFlatTable {
        const char* table;
        TXmlNode* element;
        Ask ask; // null: the project is not asked
        std::string_view fields;
        TMatch match;
        std::span<const TCol> cols;
    };
    const TFlatTable tables[] = {
        {"ZYCL", file_.PrimaryMaterialTable(), &P::GetZYCL, F::ZYCL, TMatch::ByCode, kZYCLCols},
        {"CJHZ", file_.ResourceSumTable(), &P::GetCJHZ, F::CJHZ, TMatch::Fresh, kCJHZCols},
        {"JGCL", file_.BiddingMaterialTable(), &P::GetJGCL, F::JGCL, TMatch::ByName, kJGCLCols},
        {"JGJX", file_.BiddingMachineTable(), &P::GetJGJX, F::JGJX, TMatch::ByName, kJGJXCols},
        {"PHB", file_.ConcreteList(), &P::GetPHB, F::PHB, TMatch::Fresh, kPHBCols},
        {"PHB_CL", file_.ConcreteMaterial(), nullptr, {}, TMatch::Fresh, kPHBCLCols},
        {"JXTB", file_.ConstructionMachineryList(), &P::GetJXTB, F::JXTB, TMatch::Fresh, kJXTBCols},
        {"JXTB_CL", file_.CMMPU(), nullptr, {}, TMatch::Fresh, kJXTBCLCols},
        {"FDJ", file_.EWWBBTable("WindPriceTable"), &P::GetFDJ, F::FSD, TMatch::Fresh, kFSDCols},
        {"SDJ", file_.EWWBBTable("WaterPriceTable"), &P::GetSDJ, F::FSD, TMatch::Fresh, kFSDCols},
        {"DDJ", file_.EWWBBTable("ElectrovalenceTable"), &P::GetDDJ, F::FSD, TMatch::Fresh, kFSDCols},
        {"SSL", file_.EWWBBTable("BallastPriceTable"), &P::GetSSL, F::SSL, TMatch::Fresh, kSSLCols},
        {"SSLGX", file_.EWWBBTable("BallastListTable"), &P::GetSSLGX, F::SSLGX, TMatch::Fresh, kSSLGXCols},
    };
    for (const auto& t : tables) {
        TUidsByKey uids;
        if (t.ask) {
            TDataSet project = AskProject(t.ask, t.fields);
            if (t.match != TMatch::Fresh)
                uids = TUidsByKey(project, t.match == TMatch::ByCode ? "Code" : "Name");
        }
        const char* key = t.match == TMatch::ByCode ? "Code" : "Name";
        const TDbInsert* insert = db_.PrepareInsert(t.table, ColumnsOf(t.cols));
        std::vector<TDbArg> v;
        int running = 0;
        ForEachElement(t.element, [&](const TXmlNode& e) {
            ++running;
            Assign(v, std::monostate{}, std::monostate{},
                   t.match == TMatch::Fresh ? TDbArg{NewGuid()} : uids.Next(Text(e, key, kept_)));
            for (const auto& c : t.cols)
                v.push_back(Convert(e, c, running, kept_));
            Insert(insert, v, e);
        });
    }
}

} // namespace kv::library
