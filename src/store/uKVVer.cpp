#include "store/uKVVer.h"

#include "store/uKVFields.h"
#include "store/uKVRecords.h"

#include <algorithm>
#include <cstring>

namespace kv {

TVerControl::TVerControl(std::unique_ptr<TVerControl> prev) : prev_(std::move(prev)) {
    Buffer.assign(prev_ ? prev_->RecordSize() : 1, 0);
}

int TVerControl::Normalise(int v) const {
    return (v >= 1 && v <= Version()) ? v : 0;
}

std::size_t TVerControl::RecordSize(int storedVersion) const {
    const int v = Normalise(storedVersion);
    if (v == Version() || !prev_)
        return RecordSize();
    return prev_->RecordSize(storedVersion);
}

void TVerControl::Convert(std::uint8_t* dest, const std::uint8_t* src, int storedVersion) {
    const int v = Normalise(storedVersion);
    if (v == Version()) {
        std::memcpy(dest, src, RecordSize());
    } else if (v < Version() && prev_) {
        prev_->Convert(Buffer.data(), src, storedVersion);
        Convert(dest);
    }
}

namespace {

// A layout that never changed: version 0 of its table.
template <std::size_t Size> class TVer0 : public TVerControl {
public:
    TVer0() : TVerControl(nullptr) {}
    void Convert(std::uint8_t*) override {}
    std::size_t RecordSize() const override { return Size; }
    int Version() const override { return 0; }
};

using TJBXXControlVer0 = TVer0<sizeof(TJBXXRecord)>;
using TFeeCal0VerControl = TVer0<sizeof(TFeeCalRecord)>;
using TOOUnitVerControlVer0 = TVer0<kOOUnitV0Size>;
using TFBFXVerControlVer0 = TVer0<kFBFXV0Size>;
using TDEQF0VerControl = TVer0<sizeof(TDEQFRecord)>;
using TDEHLVerControlVer0 = TVer0<sizeof(TDEHLRecord)>;
using TRCJUnitVerControlVer0 = TVer0<kRCJUnitV0Size>;
using TPHBVerControlVer0 = TVer0<sizeof(TPHBRecord)>;
using TPHBCLVerControlVer0 = TVer0<sizeof(TPHBCLRecord)>;
using TConstructVerControlVer0 = TVer0<kConstructV0Size>;
using TConstructCLVerControlVer0 = TVer0<sizeof(TConstructCLRecord)>;
using TFSDVerControlVer0 = TVer0<sizeof(TFSDRecord)>;
using TSSLVerControlVer0 = TVer0<sizeof(TSSLRecord)>;
using TSSLGXVerControlVer0 = TVer0<sizeof(TSSLGXRecord)>;
using TQTZYXMControlVer0 = TVer0<sizeof(TQTZYXMRecord)>;

// Offsets keep their place between versions: a step copies the bytes the
// older layout had and fills the fields it adds.
template <typename Rec> Rec& As(std::uint8_t* p) {
    return *reinterpret_cast<Rec*>(p);
}

// Copies the fields below `end` one by one: text by its length, so unused
// capacity and padding come out zero as in a freshly written record.
void CopyFieldsBelow(std::uint8_t* dest, const std::uint8_t* src, TLayoutId layout,
                     std::size_t end) {
    const TRecordDef& def = RecordDef(layout);
    std::memset(dest, 0, def.size);
    for (const TFieldDef& f : def.fields) {
        if (f.offset >= end)
            continue;
        const std::uint8_t* s = src + f.offset;
        std::uint8_t* d = dest + f.offset;
        switch (f.type) {
        case TFieldType::Guid: std::memcpy(d, s, 16); break;
        case TFieldType::Int: std::memcpy(d, s, 4); break;
        case TFieldType::Float: std::memcpy(d, s, 8); break;
        case TFieldType::Bool: *d = *s; break;
        case TFieldType::SText: {
            const std::size_t len = std::min<std::size_t>(*s, f.capacity);
            *d = static_cast<std::uint8_t>(len);
            std::memcpy(d + 1, s + 1, len);
            break;
        }
        case TFieldType::ZText:
            std::memcpy(d, s, strnlen(reinterpret_cast<const char*>(s), f.capacity - 1u));
            break;
        }
    }
}

class TOOUnitVerControlVer1 : public TVerControl {
public:
    TOOUnitVerControlVer1() : TVerControl(std::make_unique<TOOUnitVerControlVer0>()) {}
    void Convert(std::uint8_t* dest) override {
        CopyFieldsBelow(dest, Buffer.data(), TLayoutId::OOUnit, offsetof(TOOUnitRecord, Level));
        As<TOOUnitRecord>(dest).Level = -1;
    }
    std::size_t RecordSize() const override { return sizeof(TOOUnitRecord); }
    int Version() const override { return 1; }
};

class TFBFXVerControlVer1 : public TVerControl {
public:
    TFBFXVerControlVer1() : TVerControl(std::make_unique<TFBFXVerControlVer0>()) {}
    void Convert(std::uint8_t* dest) override {
        CopyFieldsBelow(dest, Buffer.data(), TLayoutId::FBFX,
                        offsetof(TFBFXRecord, ArchitecturePriceUpper));
        auto& r = As<TFBFXRecord>(dest);
        r.ArchitecturePriceUpper = r.ArchitecturePriceLower = -1.0;
        r.EquipmentPriceUpper = r.EquipmentPriceLower = -1.0;
    }
    std::size_t RecordSize() const override { return sizeof(TFBFXRecord); }
    int Version() const override { return 1; }
};

class TRCJUnitVerControlVer1 : public TVerControl {
public:
    TRCJUnitVerControlVer1() : TVerControl(std::make_unique<TRCJUnitVerControlVer0>()) {}
    void Convert(std::uint8_t* dest) override {
        CopyFieldsBelow(dest, Buffer.data(), TLayoutId::RCJUnit,
                        offsetof(TRCJUnitRecord, TenderProvided));
        As<TRCJUnitRecord>(dest).TenderProvided = 0;
        As<TRCJUnitRecord>(dest).InEvaluation = 0;
    }
    std::size_t RecordSize() const override { return sizeof(TRCJUnitRecord); }
    int Version() const override { return 1; }
};

class TRCJUnitVerControlVer2 : public TVerControl {
public:
    TRCJUnitVerControlVer2() : TVerControl(std::make_unique<TRCJUnitVerControlVer1>()) {}
    void Convert(std::uint8_t* dest) override {
        CopyFieldsBelow(dest, Buffer.data(), TLayoutId::RCJUnit,
                        offsetof(TRCJUnitRecord, ResourceMark));
        As<TRCJUnitRecord>(dest).ResourceMark = 0;
    }
    std::size_t RecordSize() const override { return sizeof(TRCJUnitRecord); }
    int Version() const override { return 2; }
};

class TConstructVerControlVer1 : public TVerControl {
public:
    TConstructVerControlVer1() : TVerControl(std::make_unique<TConstructVerControlVer0>()) {}
    void Convert(std::uint8_t* dest) override {
        CopyFieldsBelow(dest, Buffer.data(), TLayoutId::Construct,
                        offsetof(TConstructRecord, Depreciation));
        auto& r = As<TConstructRecord>(dest);
        r.Depreciation = r.Service = r.Installation = -1.0;
        r.Mark = -1;
    }
    std::size_t RecordSize() const override { return sizeof(TConstructRecord); }
    int Version() const override { return 1; }
};

} // namespace

std::unique_ptr<TVerControl> NewJBXXConverter() { return std::make_unique<TJBXXControlVer0>(); }
std::unique_ptr<TVerControl> NewFeeCalConverter() { return std::make_unique<TFeeCal0VerControl>(); }
std::unique_ptr<TVerControl> NewOOUnitConverter() { return std::make_unique<TOOUnitVerControlVer1>(); }
std::unique_ptr<TVerControl> NewFBFXConverter() { return std::make_unique<TFBFXVerControlVer1>(); }
std::unique_ptr<TVerControl> NewDEQFConverter() { return std::make_unique<TDEQF0VerControl>(); }
std::unique_ptr<TVerControl> NewDEHLConverter() { return std::make_unique<TDEHLVerControlVer0>(); }
std::unique_ptr<TVerControl> NewRCJUnitConverter() { return std::make_unique<TRCJUnitVerControlVer2>(); }
std::unique_ptr<TVerControl> NewPHBConverter() { return std::make_unique<TPHBVerControlVer0>(); }
std::unique_ptr<TVerControl> NewPHBCLConverter() { return std::make_unique<TPHBCLVerControlVer0>(); }
std::unique_ptr<TVerControl> NewConstructConverter() { return std::make_unique<TConstructVerControlVer1>(); }
std::unique_ptr<TVerControl> NewConstructCLConverter() { return std::make_unique<TConstructCLVerControlVer0>(); }
std::unique_ptr<TVerControl> NewFSDConverter() { return std::make_unique<TFSDVerControlVer0>(); }
std::unique_ptr<TVerControl> NewSSLConverter() { return std::make_unique<TSSLVerControlVer0>(); }
std::unique_ptr<TVerControl> NewSSLGXConverter() { return std::make_unique<TSSLGXVerControlVer0>(); }
std::unique_ptr<TVerControl> NewQTZYXMConverter() { return std::make_unique<TQTZYXMControlVer0>(); }

} // namespace kv
