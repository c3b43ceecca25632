#pragma once
// The program's side of an export or of the uniting step of an import: the
// interface library asks for one sub-project's tables through
// IDataProvider, and every operation copies one table, row by row, into the
// library's data set by the tables' exchange field names.

#include "exchange/u_Interfaces.h"
#include "store/uKVDataBase.h"

#include <string>

namespace kv {

// What the provider tells about the project beside its tables.
struct TProjectFacts {
    std::string name;       // 工程名称
    std::string basis;      // 工程计价依据
    std::string uniqueCode; // 工程唯一编码: the GUID text of the tender bill
};

class TDataProvider final : public exchange::TInterfaced<exchange::IDataProvider> {
public:
    // Saves every table of the sub-project first (unless `saveFirst` is
    // off), so its file holds what the library is about to read.
    TDataProvider(TKVDataBase& db, std::string guidText, TProjectFacts facts, bool saveFirst = true);

    std::int32_t GetProjInfo(exchange::TProjInfo& info) override;
    std::int32_t GetAttributes(exchange::TDataSet* ds) override;
    std::int32_t GetJBXX(std::int32_t, exchange::TDataSet* ds) override { return Copy(TTableId::JBXX, ds); }
    std::int32_t GetJZBF(std::int32_t, exchange::TDataSet* ds) override { return Copy(TTableId::JZGC, ds); }
    std::int32_t GetJDBF(std::int32_t, exchange::TDataSet* ds) override { return Copy(TTableId::JDGC, ds); }
    std::int32_t GetJSBF(std::int32_t, exchange::TDataSet* ds) override { return Copy(TTableId::JSGC, ds); }
    std::int32_t GetCSXM(std::int32_t, exchange::TDataSet* ds) override { return Copy(TTableId::CSXM, ds); }
    // The library never asks for norm contents and fees.
    std::int32_t GetJZBF_DEHL(std::int32_t, exchange::TDataSet*) override { return 0; }
    std::int32_t GetJZBF_DEQF(std::int32_t, exchange::TDataSet*) override { return 0; }
    std::int32_t GetJDBF_DEHL(std::int32_t, exchange::TDataSet*) override { return 0; }
    std::int32_t GetJDBF_DEQF(std::int32_t, exchange::TDataSet*) override { return 0; }
    std::int32_t GetJSBF_DEHL(std::int32_t, exchange::TDataSet*) override { return 0; }
    std::int32_t GetJSBF_DEQF(std::int32_t, exchange::TDataSet*) override { return 0; }
    std::int32_t GetCSXM_DEHL(std::int32_t, exchange::TDataSet*) override { return 0; }
    std::int32_t GetCSXM_DEQF(std::int32_t, exchange::TDataSet*) override { return 0; }
    std::int32_t GetQTXM(std::int32_t, exchange::TDataSet* ds) override { return Copy(TTableId::QTXM, ds); }
    std::int32_t GetLXXM(std::int32_t, exchange::TDataSet* ds) override { return Copy(TTableId::LXXM, ds); }
    std::int32_t GetGCHZ(std::int32_t, exchange::TDataSet* ds) override { return Copy(TTableId::GCHZ, ds); }
    std::int32_t GetZYCL(std::int32_t, exchange::TDataSet* ds) override { return Copy(TTableId::ZYCL, ds); }
    std::int32_t GetCJHZ(std::int32_t, exchange::TDataSet* ds) override { return Copy(TTableId::CJHZ, ds); }
    std::int32_t GetJGCL(std::int32_t, exchange::TDataSet* ds) override { return Copy(TTableId::JGCL, ds); }
    std::int32_t GetJGJX(std::int32_t, exchange::TDataSet* ds) override { return Copy(TTableId::JGJX, ds); }
    std::int32_t GetPHB(std::int32_t, exchange::TDataSet* ds) override { return Copy(TTableId::PHB, ds); }
    std::int32_t GetJXTB(std::int32_t, exchange::TDataSet* ds) override { return Copy(TTableId::JXTB, ds); }
    std::int32_t GetFDJ(std::int32_t, exchange::TDataSet* ds) override { return Copy(TTableId::FDJ, ds); }
    std::int32_t GetSDJ(std::int32_t, exchange::TDataSet* ds) override { return Copy(TTableId::SDJ, ds); }
    std::int32_t GetDDJ(std::int32_t, exchange::TDataSet* ds) override { return Copy(TTableId::DDJ, ds); }
    std::int32_t GetSSL(std::int32_t, exchange::TDataSet* ds) override { return Copy(TTableId::SSL, ds); }
    std::int32_t GetSSLGX(std::int32_t, exchange::TDataSet* ds) override { return Copy(TTableId::SSLGX, ds); }
    std::int32_t GetFLSZ(std::int32_t, exchange::TDataSet* ds) override { return Copy(TTableId::FLSZ, ds); }

private:
    // 0, -1 without a data set, 1001 when a field of some row could not be
    // set (the row is posted with the fields that could).
    std::int32_t Copy(TTableId table, exchange::TDataSet* ds);

    TKVDataBase& db_;
    std::string guidText_;
    TProjectFacts facts_;
};

class TDataPush final : public exchange::TInterfaced<exchange::IDataPush> {
public:
    // `guidText`: the sub-project's bill GUID for an export, empty for an
    // import. `saveFirst`: whether the providers save the sub-project first.
    TDataPush(TKVDataBase& db, std::string guidText, TProjectFacts facts, bool saveFirst = true)
        : db_(db), guidText_(std::move(guidText)), facts_(std::move(facts)), saveFirst_(saveFirst) {}
    std::int32_t GetProvider(exchange::IDataProvider** provider) override;

private:
    TKVDataBase& db_;
    std::string guidText_;
    TProjectFacts facts_;
    bool saveFirst_;
};

} // namespace kv
