#pragma once
// The contract between the program and the interface library KVBD: the
// reference-counted interfaces that cross the boundary and the result of the
// two exports. Both sides are built from this header by the same compiler.
// No C++ exception crosses the boundary: the exports report through
// TExteriorResult, the operations through their return codes.

#include "exchange/u_DataSet.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace kv::exchange {

// Raised again by the program when the library refused an import file; the
// program's import command shows its message.
class EImportException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Checked by Exterior and ExportL: a library from another build refuses.
inline constexpr std::int32_t kContractVersion = 2;

class IInterface {
public:
    virtual std::int32_t AddRef() = 0;
    virtual std::int32_t Release() = 0;

protected:
    virtual ~IInterface() = default;
};

// Implements the counting; the object deletes itself with its last release.
template <class I>
class TInterfaced : public I {
public:
    std::int32_t AddRef() override { return ++refs_; }
    std::int32_t Release() override {
        const std::int32_t left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

private:
    std::atomic<std::int32_t> refs_{0};
};

// Holds one reference.
template <class I>
class TIntf {
public:
    TIntf() = default;
    explicit TIntf(I* p) : p_(p) {
        if (p_)
            p_->AddRef();
    }
    TIntf(const TIntf& o) : TIntf(o.p_) {}
    TIntf(TIntf&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    TIntf& operator=(TIntf o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~TIntf() {
        if (p_)
            p_->Release();
    }
    I* get() const { return p_; }
    I* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset() { *this = TIntf(); }

private:
    I* p_ = nullptr;
};

struct TProjInfo {
    std::array<std::uint8_t, 16> GUID{};
    std::string Name; // at most 255 GBK bytes
    std::string ContractNo;
    std::string Basis;
};

// Return codes of the provider's operations.
inline constexpr std::int32_t kProviderOk = 0;
inline constexpr std::int32_t kProviderNoDataSet = -1;
inline constexpr std::int32_t kProviderRowFailed = 1001;

// Fills data sets from the open sub-project; the parent is ignored and the
// whole table delivered.
class IDataProvider : public IInterface {
public:
    virtual std::int32_t GetProjInfo(TProjInfo& info) = 0;
    virtual std::int32_t GetAttributes(TDataSet* ds) = 0;
    virtual std::int32_t GetJBXX(std::int32_t parent, TDataSet* ds) = 0;
    virtual std::int32_t GetJZBF(std::int32_t parent, TDataSet* ds) = 0;
    virtual std::int32_t GetJZBF_DEHL(std::int32_t parent, TDataSet* ds) = 0;
    virtual std::int32_t GetJZBF_DEQF(std::int32_t parent, TDataSet* ds) = 0;
    virtual std::int32_t GetJDBF(std::int32_t parent, TDataSet* ds) = 0;
    virtual std::int32_t GetJDBF_DEHL(std::int32_t parent, TDataSet* ds) = 0;
    virtual std::int32_t GetJDBF_DEQF(std::int32_t parent, TDataSet* ds) = 0;
    virtual std::int32_t GetJSBF(std::int32_t parent, TDataSet* ds) = 0;
    virtual std::int32_t GetJSBF_DEHL(std::int32_t parent, TDataSet* ds) = 0;
    virtual std::int32_t GetJSBF_DEQF(std::int32_t parent, TDataSet* ds) = 0;
    virtual std::int32_t GetCSXM(std::int32_t parent, TDataSet* ds) = 0;
    virtual std::int32_t GetCSXM_DEHL(std::int32_t parent, TDataSet* ds) = 0;
    virtual std::int32_t GetCSXM_DEQF(std::int32_t parent, TDataSet* ds) = 0;
    virtual std::int32_t GetQTXM(std::int32_t parent, TDataSet* ds) = 0;
    virtual std::int32_t GetLXXM(std::int32_t parent, TDataSet* ds) = 0;
    virtual std::int32_t GetGCHZ(std::int32_t parent, TDataSet* ds) = 0;
    virtual std::int32_t GetZYCL(std::int32_t parent, TDataSet* ds) = 0;
    virtual std::int32_t GetCJHZ(std::int32_t parent, TDataSet* ds) = 0;
    virtual std::int32_t GetJGCL(std::int32_t parent, TDataSet* ds) = 0;
    virtual std::int32_t GetJGJX(std::int32_t parent, TDataSet* ds) = 0;
    virtual std::int32_t GetPHB(std::int32_t parent, TDataSet* ds) = 0;
    virtual std::int32_t GetJXTB(std::int32_t parent, TDataSet* ds) = 0;
    virtual std::int32_t GetFDJ(std::int32_t parent, TDataSet* ds) = 0;
    virtual std::int32_t GetSDJ(std::int32_t parent, TDataSet* ds) = 0;
    virtual std::int32_t GetDDJ(std::int32_t parent, TDataSet* ds) = 0;
    virtual std::int32_t GetSSL(std::int32_t parent, TDataSet* ds) = 0;
    virtual std::int32_t GetSSLGX(std::int32_t parent, TDataSet* ds) = 0;
    virtual std::int32_t GetFLSZ(std::int32_t parent, TDataSet* ds) = 0;
};

class IDataPush : public IInterface {
public:
    // A new provider over the sub-project on every call, with one reference
    // for the caller.
    virtual std::int32_t GetProvider(IDataProvider** provider) = 0;
};

// The imported tables, read row by row into the caller's data sets. Each
// operation returns 0; on an error it returns -1 and LastError says why.
class I_Exterior : public IInterface {
public:
    virtual std::int32_t GetProject(TDataSet& ds) = 0;
    virtual std::int32_t GetJBXX(std::int32_t parent, TDataSet& ds) = 0;
    virtual std::int32_t GetJZBF(std::int32_t parent, TDataSet& ds) = 0;
    virtual std::int32_t GetJZBF_DEHL(std::int32_t parent, TDataSet& ds) = 0;
    virtual std::int32_t GetJZBF_DEQF(std::int32_t parent, TDataSet& ds) = 0;
    virtual std::int32_t GetJDBF(std::int32_t parent, TDataSet& ds) = 0;
    virtual std::int32_t GetJDBF_DEHL(std::int32_t parent, TDataSet& ds) = 0;
    virtual std::int32_t GetJDBF_DEQF(std::int32_t parent, TDataSet& ds) = 0;
    virtual std::int32_t GetJSBF(std::int32_t parent, TDataSet& ds) = 0;
    virtual std::int32_t GetJSBF_DEHL(std::int32_t parent, TDataSet& ds) = 0;
    virtual std::int32_t GetJSBF_DEQF(std::int32_t parent, TDataSet& ds) = 0;
    virtual std::int32_t GetCSXM(std::int32_t parent, TDataSet& ds) = 0;
    virtual std::int32_t GetCSXM_DEHL(std::int32_t parent, TDataSet& ds) = 0;
    virtual std::int32_t GetCSXM_DEQF(std::int32_t parent, TDataSet& ds) = 0;
    virtual std::int32_t GetQTXM(std::int32_t parent, TDataSet& ds) = 0;
    virtual std::int32_t GetLXXM(std::int32_t parent, TDataSet& ds) = 0;
    virtual std::int32_t GetGCHZ(std::int32_t parent, TDataSet& ds) = 0;
    virtual std::int32_t GetZYCL(std::int32_t parent, TDataSet& ds) = 0;
    virtual std::int32_t GetCJHZ(std::int32_t parent, TDataSet& ds) = 0;
    virtual std::int32_t GetJGCL(std::int32_t parent, TDataSet& ds) = 0;
    virtual std::int32_t GetJGJX(std::int32_t parent, TDataSet& ds) = 0;
    virtual std::int32_t GetPHB(std::int32_t parent, TDataSet& ds) = 0;
    virtual std::int32_t GetPHB_CL(std::int32_t parent, TDataSet& ds) = 0;
    virtual std::int32_t GetJXTB(std::int32_t parent, TDataSet& ds) = 0;
    virtual std::int32_t GetJXTB_CL(std::int32_t parent, TDataSet& ds) = 0;
    virtual std::int32_t GetFDJ(std::int32_t parent, TDataSet& ds) = 0;
    virtual std::int32_t GetSDJ(std::int32_t parent, TDataSet& ds) = 0;
    virtual std::int32_t GetDDJ(std::int32_t parent, TDataSet& ds) = 0;
    virtual std::int32_t GetSSL(std::int32_t parent, TDataSet& ds) = 0;
    virtual std::int32_t GetSSLGX(std::int32_t parent, TDataSet& ds) = 0;
    virtual std::int32_t GetFLSZ(std::int32_t parent, TDataSet& ds) = 0;
    virtual const char* LastError() const = 0;
};

// What Exterior and ExportL report. The texts are UTF-8 and always end in a
// zero byte within their buffers.
enum class TExteriorStatus : std::int32_t { Ok = 0, Refused = 1, Failed = 2 };

struct TExteriorResult {
    TExteriorStatus Status = TExteriorStatus::Ok;
    char Message[1024] = {};
    // Rows of the file that the intermediate database refused (missing from
    // the imported tables), and the first of them: its element and why.
    // The program does not import a file with refused rows.
    std::int32_t RefusedRows = 0;
    char FirstRefusal[1024] = {};
};

// The two exports of the library, looked up by these names. Texts are
// UTF-8, zero-terminated and owned by the caller. `version` must be
// kContractVersion. Exterior hands back the import object with one
// reference for the caller, or null when the import failed or was refused.
using TExteriorFn = void (*)(std::int32_t version, I_Exterior** out, IDataPush* push, const char* file,
                             const char* basis, const char* projectGuid, bool tenderSide, TExteriorResult* result);
using TExportLFn = void (*)(std::int32_t version, IDataPush* push, const char* file, TExteriorResult* result);
inline constexpr const char* kExteriorName = "Exterior";
inline constexpr const char* kExportLName = "ExportL";

} // namespace kv::exchange
