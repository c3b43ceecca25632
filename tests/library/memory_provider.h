#pragma once
// A provider over a project held in memory: per table a list of rows, each a
// list of (field, value). Every operation delivers its whole table; a field
// the caller's data set lacks is skipped quietly, as the program's provider
// does, and counts as a failed row (1001).

#include "exchange/u_Interfaces.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kv::test {

using TMemoryRow = std::vector<std::pair<std::string, exchange::TFieldValue>>;

class TMemoryProvider final : public exchange::TInterfaced<exchange::IDataProvider> {
public:
    // Rows by the operation's table: "Attributes", "JBXX", "JZBF", ... "FLSZ".
    std::map<std::string, std::vector<TMemoryRow>> Tables;
    // Which operations were called, in order.
    std::vector<std::string> Calls;

    std::int32_t GetProjInfo(exchange::TProjInfo&) override { return 0; }
    std::int32_t GetAttributes(exchange::TDataSet* ds) override { return Fill("Attributes", ds); }

#define KV_OP(name)                                                                                                 \
    std::int32_t Get##name(std::int32_t, exchange::TDataSet* ds) override { return Fill(#name, ds); }
    KV_OP(JBXX) KV_OP(JZBF) KV_OP(JZBF_DEHL) KV_OP(JZBF_DEQF) KV_OP(JDBF) KV_OP(JDBF_DEHL) KV_OP(JDBF_DEQF)
    KV_OP(JSBF) KV_OP(JSBF_DEHL) KV_OP(JSBF_DEQF) KV_OP(CSXM) KV_OP(CSXM_DEHL) KV_OP(CSXM_DEQF) KV_OP(QTXM)
    KV_OP(LXXM) KV_OP(GCHZ) KV_OP(ZYCL) KV_OP(CJHZ) KV_OP(JGCL) KV_OP(JGJX) KV_OP(PHB) KV_OP(JXTB) KV_OP(FDJ)
    KV_OP(SDJ) KV_OP(DDJ) KV_OP(SSL) KV_OP(SSLGX) KV_OP(FLSZ)
#undef KV_OP

private:
    std::int32_t Fill(const std::string& table, exchange::TDataSet* ds) {
        Calls.push_back(table);
        if (!ds)
            return exchange::kProviderNoDataSet;
        std::int32_t result = exchange::kProviderOk;
        for (const auto& row : Tables[table]) {
            ds->Append();
            for (const auto& [field, value] : row) {
                if (ds->FieldIndex(field) < 0) {
                    result = exchange::kProviderRowFailed;
                    continue;
                }
                ds->SetField(field, value);
            }
            ds->Post();
        }
        return result;
    }
};

} // namespace kv::test
