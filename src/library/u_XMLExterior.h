#pragma once
// The import object handed back by Exterior: reads the tables of the
// intermediate database into the caller's data sets. It owns the database
// file; the last release closes it and deletes the file.

#include "exchange/u_Interfaces.h"
#include "library/u_DataBaseFile.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace kv::library {

using exchange::TDataSet;

// Appends the rows of `table` (all, or those under `parent`) in Handle order;
// every field of `ds` but RECID takes the column of the same name, nulls
// included. A field without such a column is an error.
void CopyRows(TDataBaseFile& db, std::string_view table, std::optional<std::int32_t> parent, TDataSet& ds);

class TXMLExterior final : public exchange::TInterfaced<exchange::I_Exterior> {
public:
    explicit TXMLExterior(const std::filesystem::path& path);
    ~TXMLExterior() override;

    std::int32_t GetProject(TDataSet& ds) override { return Copy("Project", std::nullopt, ds); }
    std::int32_t GetJBXX(std::int32_t, TDataSet& ds) override { return Copy("JBXX", std::nullopt, ds); }
    std::int32_t GetJZBF(std::int32_t p, TDataSet& ds) override { return Copy("JZBF", p, ds); }
    std::int32_t GetJZBF_DEHL(std::int32_t p, TDataSet& ds) override { return Copy("JZBF_DEHL", p, ds); }
    std::int32_t GetJZBF_DEQF(std::int32_t p, TDataSet& ds) override { return Copy("JZBF_DEQF", p, ds); }
    std::int32_t GetJDBF(std::int32_t p, TDataSet& ds) override { return Copy("JDBF", p, ds); }
    std::int32_t GetJDBF_DEHL(std::int32_t p, TDataSet& ds) override { return Copy("JDBF_DEHL", p, ds); }
    std::int32_t GetJDBF_DEQF(std::int32_t p, TDataSet& ds) override { return Copy("JDBF_DEQF", p, ds); }
    std::int32_t GetJSBF(std::int32_t p, TDataSet& ds) override { return Copy("JSBF", p, ds); }
    std::int32_t GetJSBF_DEHL(std::int32_t p, TDataSet& ds) override { return Copy("JSBF_DEHL", p, ds); }
    std::int32_t GetJSBF_DEQF(std::int32_t p, TDataSet& ds) override { return Copy("JSBF_DEQF", p, ds); }
    std::int32_t GetCSXM(std::int32_t p, TDataSet& ds) override { return Copy("CSXM", p, ds); }
    std::int32_t GetCSXM_DEHL(std::int32_t p, TDataSet& ds) override { return Copy("CSXM_DEHL", p, ds); }
    std::int32_t GetCSXM_DEQF(std::int32_t p, TDataSet& ds) override { return Copy("CSXM_DEQF", p, ds); }
    std::int32_t GetQTXM(std::int32_t p, TDataSet& ds) override { return Copy("QTXM", p, ds); }
    std::int32_t GetLXXM(std::int32_t p, TDataSet& ds) override { return Copy("LXXM", p, ds); }
    std::int32_t GetGCHZ(std::int32_t p, TDataSet& ds) override { return Copy("GCHZ", p, ds); }
    std::int32_t GetZYCL(std::int32_t p, TDataSet& ds) override { return Copy("ZYCL", p, ds); }
    std::int32_t GetCJHZ(std::int32_t p, TDataSet& ds) override { return Copy("CJHZ", p, ds); }
    std::int32_t GetJGCL(std::int32_t p, TDataSet& ds) override { return Copy("JGCL", p, ds); }
    std::int32_t GetJGJX(std::int32_t p, TDataSet& ds) override { return Copy("JGJX", p, ds); }
    std::int32_t GetPHB(std::int32_t p, TDataSet& ds) override { return Copy("PHB", p, ds); }
    std::int32_t GetPHB_CL(std::int32_t p, TDataSet& ds) override { return Copy("PHB_CL", p, ds); }
    std::int32_t GetJXTB(std::int32_t p, TDataSet& ds) override { return Copy("JXTB", p, ds); }
    std::int32_t GetJXTB_CL(std::int32_t p, TDataSet& ds) override { return Copy("JXTB_CL", p, ds); }
    std::int32_t GetFDJ(std::int32_t p, TDataSet& ds) override { return Copy("FDJ", p, ds); }
    std::int32_t GetSDJ(std::int32_t p, TDataSet& ds) override { return Copy("SDJ", p, ds); }
    std::int32_t GetDDJ(std::int32_t p, TDataSet& ds) override { return Copy("DDJ", p, ds); }
    std::int32_t GetSSL(std::int32_t p, TDataSet& ds) override { return Copy("SSL", p, ds); }
    std::int32_t GetSSLGX(std::int32_t p, TDataSet& ds) override { return Copy("SSLGX", p, ds); }
    std::int32_t GetFLSZ(std::int32_t p, TDataSet& ds) override { return Copy("FLSZ", p, ds); }
    const char* LastError() const override { return lastError_.c_str(); }

private:
    std::int32_t Copy(std::string_view table, std::optional<std::int32_t> parent, TDataSet& ds);

    std::unique_ptr<TDataBaseFile> db_;
    std::filesystem::path path_;
    std::string lastError_;
};

} // namespace kv::library
