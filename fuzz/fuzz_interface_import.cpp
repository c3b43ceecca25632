// The import of a standard interface file (tender bill or priced file): the
// interface library unites the file with a small project held in memory
// into the intermediate database IOTemp.db (RunExterior, what the export
// Exterior does), then the program copies the intermediate tables into an
// empty sub-project (TImport), which is saved and loaded again.
//
// Odd-sized inputs are imported on the tender side, even-sized ones on the
// bid side. The project code is that of the sample files, so that their
// priced files pass the bid side's check.
//
// Properties: an import object comes back exactly when the status is Ok;
// the message ends within its buffer; no intermediate database outlives
// the import object; the sub-project saves and loads with the same rows.
// Refusal: the status of TExteriorResult (RunExterior throws nothing);
// std::runtime_error from TImport.

#include "exchange/u_Import.h"
#include "exchange/u_Interfaces.h"
#include "fuzz_store.h"
#include "fuzz_util.h"
#include "library/u_DataBaseFile.h"
#include "library/u_KVBDExports.h"
#include "library/u_WriteLog.h"
#include "library/memory_provider.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kv;
namespace fs = std::filesystem;

const char* kProjectGuid = "{5C3E9A71-2B84-4F6D-9E15-A07B3C62D9F4}";
const char* kBasis = "水利工程工程量清单计价规范";

// A project with two basic-information rows and a few bill rows carrying
// variables of the sample files; every other table is empty.
test::TMemoryProvider* NewProvider() {
    auto* p = new test::TMemoryProvider;
    p->Tables["JBXX"] = {{{"UID", std::string("{11111111-2222-3333-4444-555555555555}")},
                          {"Name", std::string("工程名称")},
                          {"Variable", std::string("JBXX_GCSX_GCMC")}},
                         {{"UID", std::string("{66666666-7777-8888-9999-000000000000}")},
                          {"Name", std::string("投标总价")},
                          {"Variable", std::string("YSST_GCHZ_HJ")}}};
    p->Tables["JZBF"] = {{{"UID", std::string("{0A1B2C3D-0000-4000-8000-000000000001}")},
                          {"Type", std::string("9")},
                          {"Variable", std::string("JZBF")}},
                         {{"UID", std::string("{0A1B2C3D-0000-4000-8000-000000000002}")},
                          {"Code", std::string("500101002001")},
                          {"Type", std::string("8")},
                          {"Variable", std::string("JZ-1-0003")}}};
    p->Tables["CSXM"] = {{{"UID", std::string("{0A1B2C3D-0000-4000-8000-000000000003}")},
                          {"Type", std::string("8")},
                          {"Variable", std::string("CS-1-0001")}}};
    return p;
}

// Hands out a new provider with one reference for the caller, as the
// program's push object does. It lives on the stack: counting is a no-op.
class TFuzzPush final : public exchange::IDataPush {
public:
    std::int32_t AddRef() override { return 1; }
    std::int32_t Release() override { return 1; }
    std::int32_t GetProvider(exchange::IDataProvider** provider) override {
        auto* p = NewProvider();
        p->AddRef();
        *provider = p;
        return 0;
    }
};

const fs::path& Home() {
    return fuzz::Scratch("interface_import");
}

// The program's half: the intermediate tables into an empty sub-project.
void ImportIntoSubProject(exchange::I_Exterior& exterior, bool tenderSide) {
    const fs::path container = Home() / "sub.dat";
    std::error_code ec;
    fs::remove(container, ec);
    TKVDataBase db(container);
    TPrjAttri attributes;
    TImportSettings settings;
    settings.TenderSide = tenderSide;
    try {
        TImport(db, exterior, attributes, settings).Run();
    } catch (const std::runtime_error&) {
        return;
    }
    fuzz::ExpectSaveAndLoadKeepRows(db);
}

} // namespace

// The library writes its log into the program folder, KVBD_HOME.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::setenv("KVBD_HOME", Home().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path file = Home() / "in.组价文件";
    fuzz::WriteBytes(file, data, size);
    const bool tenderSide = size % 2 == 1;

    TFuzzPush push;
    exchange::I_Exterior* raw = nullptr;
    exchange::TExteriorResult result;
    library::RunExterior(&raw, &push, file.string(), kBasis, kProjectGuid, tenderSide, result, Home());
    if (!std::memchr(result.Message, '\0', sizeof result.Message))
        fuzz::Broken("the import's message does not end within its buffer");
    if ((raw != nullptr) != (result.Status == exchange::TExteriorStatus::Ok))
        fuzz::Broken(std::string("an import object came back with the wrong status: ") + result.Message);
    if (raw) {
        exchange::TIntf<exchange::I_Exterior> imported(raw);
        raw->Release(); // the library handed over one reference
        ImportIntoSubProject(*imported.get(), tenderSide);
    }
    std::error_code ec;
    if (fs::exists(Home() / library::kIntermediateFileName, ec))
        fuzz::Broken("the intermediate database outlived the import");
    fs::remove(Home() / library::kLogFileName, ec);
    return 0;
}
