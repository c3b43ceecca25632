// The exchange field tables against the record layouts, which the tables
// cannot see at compile time: every field the library asks the provider for
// is one the provider writes, and every field the import reads goes to a
// record field of that name. A field nobody writes would travel empty
// without an error anywhere.

#include "exchange/u_ExchangeFields.h"
#include "store/uKVFields.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace kv {
namespace {

using exchange::TExchangeField;

// The exchange names of a record layout.
std::set<std::string, std::less<>> ExchangeNames(const TRecordDef& layout) {
    std::set<std::string, std::less<>> out;
    for (const TFieldDef& f : layout.fields)
        if (*f.exchange)
            out.emplace(f.exchange);
    return out;
}

struct TCase {
    std::string_view table; // intermediate table
    const TRecordDef& layout;
};

std::vector<TCase> Cases() {
    const std::pair<TTableId, std::string_view> tables[] = {
        {TTableId::JBXX, "JBXX"},   {TTableId::FLSZ, "FLSZ"},     {TTableId::GCHZ, "GCHZ"},
        {TTableId::QTXM, "QTXM"},   {TTableId::LXXM, "LXXM"},     {TTableId::JZGC, "JZBF"},
        {TTableId::JDGC, "JDBF"},   {TTableId::JSGC, "JSBF"},     {TTableId::CSXM, "CSXM"},
        {TTableId::ZYCL, "ZYCL"},   {TTableId::CJHZ, "CJHZ"},     {TTableId::JGCL, "JGCL"},
        {TTableId::JGJX, "JGJX"},   {TTableId::PHB, "PHB"},       {TTableId::PHBCL, "PHB_CL"},
        {TTableId::JXTB, "JXTB"},   {TTableId::JXTBCL, "JXTB_CL"}, {TTableId::FDJ, "FDJ"},
        {TTableId::SDJ, "SDJ"},     {TTableId::DDJ, "DDJ"},       {TTableId::SSL, "SSL"},
        {TTableId::SSLGX, "SSLGX"}};
    std::vector<TCase> out;
    for (const auto& [id, table] : tables)
        out.push_back({table, RecordDef(TableDef(id).layout)});
    for (const char* bill : {"JZBF", "JDBF", "JSBF", "CSXM"}) {
        out.push_back({std::string_view(exchange::FindExchangeTable(std::string(bill) + "_DEHL")->name),
                       RecordDef(TLayoutId::DEHL)});
        out.push_back({std::string_view(exchange::FindExchangeTable(std::string(bill) + "_DEQF")->name),
                       RecordDef(TLayoutId::DEQF)});
    }
    return out;
}

bool IsBill(std::string_view t) { return t == "JZBF" || t == "JDBF" || t == "JSBF" || t == "CSXM"; }

TEST(ExchangeFields, EveryIntermediateTableHasARecordLayout) {
    std::set<std::string_view> covered;
    for (const TCase& c : Cases())
        covered.insert(c.table);
    for (const auto& t : exchange::kIntermediateTables)
        if (t.name != "Project")
            EXPECT_TRUE(covered.count(t.name)) << t.name;
}

TEST(ExchangeFields, TheProviderWritesWhatTheLibraryAsksFor) {
    for (const TCase& c : Cases()) {
        const auto names = ExchangeNames(c.layout);
        const exchange::TExchangeTable* table = exchange::FindExchangeTable(c.table);
        ASSERT_TRUE(table) << c.table;
        for (const TExchangeField& f : table->fields) {
            // Written by the provider beside the record's fields.
            if (f.name == "Handle" || (IsBill(c.table) && (f.name == "BRate" || f.name == "BEquipmentRate")))
                continue;
            // Sporadic works have no code; the export writes it empty.
            if (c.table == "LXXM" && f.name == "Code")
                continue;
            if (f.asked.Present())
                EXPECT_TRUE(names.count(f.name)) << c.table << " asks " << f.name;
            if (f.exported.Present())
                EXPECT_TRUE(names.count(f.name)) << c.table << " exports " << f.name;
        }
    }
}

TEST(ExchangeFields, TheImportReadsIntoRecordFieldsOfTheSameName) {
    for (const TCase& c : Cases()) {
        const auto names = ExchangeNames(c.layout);
        for (const TExchangeField& f : exchange::FindExchangeTable(c.table)->fields) {
            if (!f.imported.Present() || f.name == "Handle")
                continue;
            // The control prices only decide the limits of a bill row.
            if (IsBill(c.table) && (f.name == "BRate" || f.name == "BEquipmentRate"))
                continue;
            // The outline level is iLevel in the intermediate tables.
            const std::string_view record = f.name == "iLevel" ? std::string_view("Level") : f.name;
            EXPECT_TRUE(names.count(record)) << c.table << " imports " << f.name;
        }
    }
}

} // namespace
} // namespace kv
