#include "checks/u_Calculators.h"

#include "core/u_Codec.h"

#include "checks/u_Expression.h"

#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

namespace kv {
namespace {

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// One calculator's run: where it publishes and how it reports.
class TCalculator {
public:
    TCalculator(TCalculatorManger& manager, TKVDataBase& db, const TCheckProgress& progress,
                std::string table, const char* text)
        : Manager(manager), DataBase(db), Table(std::move(table)), progress_(progress),
          text_(text) {}

    // Before row `index` of a table of `count` rows.
    void Report(int index, int count) const {
        if (progress_)
            progress_(index, count, text_);
    }

    // Publishes `Table.suffix` for `row` (null: no row).
    template <class Item> void Publish(const std::string& suffix, Item* row, long double value) {
        Manager.AddVariable(Table, Table + "." + suffix, row ? row->R().UID : TGuidBytes{}, row,
                            CheckNumberText(static_cast<double>(value)));
    }

    TCalculatorManger& Manager;
    TKVDataBase& DataBase;
    const std::string Table;

private:
    const TCheckProgress& progress_;
    const char* text_;
};

// Bills: the stated totals of the root row against the sums over the
// top-level divisions (类别 "2").
void CalculateBill(TCalculator& c, TFBFXDataList& list) {
    TFBFXDataItem* root = nullptr;
    long double total = 0, equipment = 0;
    for (int i = 0; i < list.Count(); ++i) {
        c.Report(i, list.Count());
        TFBFXDataItem* row = list.Items(i);
        if (i == 0)
            root = row;
        else if (row->R().Type.Raw() == "2") {
            total += ReadNumber(row->R().Total);
            equipment += ReadNumber(row->R().EquipmentTotal);
        }
    }
    c.Publish("JAHJ", root, root ? ReadNumber(root->R().Total) : 0);
    c.Publish("SBHJ", root, root ? ReadNumber(root->R().EquipmentTotal) : 0);
    c.Publish("JAHJ~", root, total);
    c.Publish("SBHJ~", root, equipment);
}

void CalculateGCHZ(TCalculator& c) {
    static constexpr std::pair<const char*, const char*> kKeys[] = {
        {"YSST_GCHZ_HJ", "GCZZJ"},  {"YSST_JZBF_HJ", "JZBFHJ"}, {"YSST_JDBF_HJ", "JDBFHJ"},
        {"YSST_JSBF_HJ", "JSBFHJ"}, {"YSST_LSBF_HJ", "LSBFHJ"}, {"YSST_QTXM_HJ", "QTXMHJ"},
    };
    TOOUnitDataList& list = c.DataBase.GCHZ;
    for (int i = 0; i < list.Count(); ++i) {
        c.Report(i, list.Count());
        TOOUnitDataItem* row = list.Items(i);
        const std::string key = row->R().Variable.Get();
        for (const auto& [k, name] : kKeys)
            if (key == k)
                c.Publish(name, row, ReadNumber(row->R().Total));
    }
}

// A fee row of the other items (safety construction fee, insurance).
struct TFeeRow {
    TOOUnitDataItem* row = nullptr;
    long double total = 0, price = 0, quantity = 0;
};

void CalculateQTXM(TCalculator& c) {
    // A quantity text names the bill totals without brackets (JZBF.HJ for
    // construction plus equipment, JZBF.AZHJ for construction alone).
    const auto quantityOf = [&c](const std::string& text) {
        static const char* const kBills[] = {"JZBF", "JDBF", "JSBF", "LSBF"};
        std::string s = UpperAscii(text);
        std::erase(s, '[');
        std::erase(s, ']');
        for (const std::string x : kBills)
            ReplaceAll(s, x + ".HJ", x + ".JAHJ + " + x + ".SBHJ");
        for (const std::string x : kBills)
            ReplaceAll(s, x + ".AZHJ", x + ".JAHJ");
        for (const std::string x : kBills)
            ReplaceAll(s, x + ".JAHJ", "[" + x + ".JAHJ]");
        for (const std::string x : kBills)
            ReplaceAll(s, x + ".SBHJ", "[" + x + ".SBHJ]");
        TExpressionParser parser(c.Manager);
        parser.Prepare(s);
        return parser.Result();
    };
    const auto feeRow = [&](TOOUnitDataItem* row) {
        const TOOUnitRecord& r = row->R();
        TFeeRow fee;
        fee.row = row;
        fee.total = ReadNumber(r.Total);
        const double price = ReadNumber(r.Price);
        fee.price = TrimBlanks(r.Unit.Get()) == "%" ? price / 100 : price;
        fee.quantity = quantityOf(r.Quantity.Get());
        return fee;
    };

    TOOUnitDataList& list = c.DataBase.QTXM;
    TOOUnitDataItem* totalRow = nullptr;
    std::optional<std::int64_t> level; // the total row's
    long double hj = 0, sum = 0, sumDirect = 0, bxfSum = 0;
    TFeeRow aqsgf, bxf;
    for (int i = 0; i < list.Count(); ++i) {
        c.Report(i, list.Count());
        TOOUnitDataItem* row = list.Items(i);
        const TOOUnitRecord& r = row->R();
        const std::string key = r.Variable.Get();
        if (key == "YSST_QTXM_HH") {
            hj = ReadNumber(r.Total);
            totalRow = row;
            level = r.Level;
            continue;
        }
        const double total = ReadNumber(r.Total);
        sum += total;
        if (level && r.Level == *level + 1)
            sumDirect += total;
        if (key == "YSST_QTXM_AQSGF")
            aqsgf = feeRow(row);
        else if (key == "YSST_QTXM_BXF")
            bxf = feeRow(row);
        else if (key.find("YSST_QTXM_BXF") != std::string::npos)
            bxfSum += total;
    }
    c.Publish("HJ", totalRow, hj);
    c.Publish("HJ~", totalRow, sum);
    c.Publish("HJ~EX", totalRow, sumDirect);
    c.Publish("AQSGFHJ", aqsgf.row, aqsgf.total);
    c.Publish("AQSGFDJ", aqsgf.row, aqsgf.price);
    c.Publish("AQSGFSL", aqsgf.row, aqsgf.quantity);
    c.Publish("BXFHJ", bxf.row, bxf.total);
    c.Publish("BXFHJ~", bxf.row, bxfSum);
    c.Publish("BXFDJ", bxf.row, bxf.price);
    c.Publish("BXFSL", bxf.row, bxf.quantity);
}

// Sporadic works: labour, materials and machinery groups, each a heading
// followed by its rows.
void CalculateLXGZ(TCalculator& c) {
    struct TGroup {
        const char* code;
        TOOUnitDataItem* row = nullptr;
        std::int64_t level = 0;
        long double stated = 0, sum = 0, sumDirect = 0;
    };
    TGroup groups[] = {{.code = "RG"}, {.code = "CL"}, {.code = "JX"}};
    TOOUnitDataList& list = c.DataBase.LXXM;
    TOOUnitDataItem* totalRow = nullptr;
    long double hj = 0;
    TGroup* current = nullptr;
    for (int i = 0; i < list.Count(); ++i) {
        c.Report(i, list.Count());
        TOOUnitDataItem* row = list.Items(i);
        const TOOUnitRecord& r = row->R();
        const std::string key = r.Variable.Get();
        if (key == "YSST_LXGZ_HJ") {
            hj = ReadNumber(r.Total);
            totalRow = row;
            continue;
        }
        TGroup* heading = nullptr;
        for (TGroup& g : groups)
            if (key == std::string("YSST_LXGZ_") + g.code)
                heading = &g;
        if (heading) {
            heading->stated = ReadNumber(r.Total);
            heading->row = row;
            heading->level = r.Level;
            current = heading;
            continue;
        }
        if (!current)
            continue; // before the first heading
        current->sum += ReadNumber(r.Total);
        if (r.Level == current->level + 1)
            current->sumDirect += ReadNumber(r.Total);
    }
    c.Publish("HJ", totalRow, hj);
    for (const TGroup& g : groups) {
        const std::string code = g.code;
        c.Publish(code, g.row, g.stated);
        c.Publish(code + "~", g.row, g.sum);
        // Published as named and in upper case: expressions are upper-cased
        // before their names are looked up, so only the second is reachable.
        c.Publish(code + "~Ex", g.row, g.sumDirect);
        c.Publish(code + "~EX", g.row, g.sumDirect);
    }
}

// The calculators in their order: module name, progress text, calculation.
struct TRegItem {
    const char* Name;
    const char* Text;
    void (*Calculate)(TCalculator&);
};

const TRegItem kCalculators[] = {
    {"JZBF", "建筑工程模块计算", [](TCalculator& c) { CalculateBill(c, c.DataBase.JZGC); }},
    {"JDBF", "机电工程模块计算", [](TCalculator& c) { CalculateBill(c, c.DataBase.JDGC); }},
    {"JSBF", "金属结构工程模块计算", [](TCalculator& c) { CalculateBill(c, c.DataBase.JSGC); }},
    {"LSBF", "措施项目工程模块计算", [](TCalculator& c) { CalculateBill(c, c.DataBase.CSXM); }},
    {"GCHZ", "工程汇总模块计算", CalculateGCHZ},
    {"QTXM", "其他项目模块计算", CalculateQTXM},
    {"LXGZ", "零星工程模块计算", CalculateLXGZ},
};

} // namespace

// The calculators are the fixed table above; nothing to register at run time.
TCalculatorManger::TCalculatorManger() = default;

bool TCalculatorManger::Calculate(ICheckHost* /*host*/, TKVDataBase& db,
                                  const TCheckProgress& progress) {
    Clear();
    const int last = static_cast<int>(std::size(kCalculators)) - 1;
    const auto report = [&](int i, const char* text) {
        if (progress)
            progress(i, last, text);
    };
    for (int i = 0; i <= last; ++i) {
        report(i, "计算初始化...");
        TCalculator calculator(*this, db, progress, kCalculators[i].Name, kCalculators[i].Text);
        kCalculators[i].Calculate(calculator);
        report(i, "模块计算中...");
    }
    return true;
}

void TCalculatorManger::AddVariable(const std::string& table, const std::string& name,
                                    const TGuidBytes& rowUid, TDataItem* item,
                                    const std::string& value) {
    auto v = std::make_unique<TVariable>();
    v->Table = table;
    v->Item = item;
    v->RowUID = rowUid;
    v->Value = value;
    v->Name = name;
    variables_.emplace_back(table, std::move(v));
}

const TVariable* TCalculatorManger::FindVariable(const std::string& name) const {
    const std::string_view wanted = TrimBlanks(name);
    for (const auto& [table, v] : variables_)
        if (TrimBlanks(v->Name) == wanted)
            return v.get();
    return nullptr;
}

} // namespace kv
