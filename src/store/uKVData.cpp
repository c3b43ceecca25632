#include "store/uKVData.h"

#include "platform/Memory.h"
#include "core/u_PublicFun.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace kv {
namespace {

void PutNumber(std::uint8_t* rec, std::size_t offset) {
    std::memcpy(rec + offset, &EmptyNumberF, 8);
}

void PutInt(std::uint8_t* rec, std::size_t offset) {
    std::memcpy(rec + offset, &EmptyNumber, 4);
}

// FlagLock of every table with a UID sits at offset 16.
void PutLock(std::uint8_t* rec) {
    PutInt(rec, 16);
}

void PutNumbers(std::uint8_t* rec, std::size_t first, std::size_t last) {
    for (std::size_t off = first; off <= last; off += 8)
        PutNumber(rec, off);
}

[[noreturn]] void Damaged(const std::string& table, const std::string& what) {
    throw EStoreError("数据表" + table + "已损坏：" + what);
}

} // namespace

// ---- TRecordArena -------------------------------------------------------------

namespace {
constexpr std::size_t kArenaChunk = 32u << 20;
}

TRecordArena::~TRecordArena() {
    Reset();
}

std::uint8_t* TRecordArena::Allocate(std::size_t bytes) {
    bytes = (bytes + 15) & ~std::size_t{15};
    if (chunks_.empty() || used_ + bytes > chunks_.back().size) {
        const std::size_t size = std::max(kArenaChunk, bytes);
        auto* p = static_cast<std::uint8_t*>(platform::AllocateLarge(size));
        if (!p)
            throw std::bad_alloc();
        chunks_.push_back({p, size});
        used_ = 0;
    }
    std::uint8_t* p = chunks_.back().p + used_;
    used_ += bytes;
    return p;
}

void TRecordArena::Reset() {
    for (const auto& c : chunks_)
        platform::FreeLarge(c.p, c.size);
    chunks_.clear();
    used_ = 0;
}

// ---- TDataItem ---------------------------------------------------------------

TDataItem::TDataItem(TDataList* owner, std::uint8_t* storage)
    : owner_(owner),
      own_(storage ? nullptr : new std::uint8_t[owner->Layout().size]()),
      data_(storage ? storage : own_.get()) {}

std::size_t TDataItem::RecordSize() const {
    return owner_->Layout().size;
}

const TRecordDef& TDataItem::Layout() const {
    return owner_->Layout();
}

int TDataItem::Index() const {
    return owner_->IndexOf(this);
}

TFieldValue TDataItem::Get(std::string_view field) const {
    const TFieldDef* f = Layout().Find(field);
    if (!f)
        throw std::invalid_argument("没有字段“" + std::string(field) + "”");
    return GetField(Data(), *f);
}

void TDataItem::Set(std::string_view field, const TFieldValue& value) {
    const TFieldDef* f = Layout().Find(field);
    if (!f)
        throw std::invalid_argument("没有字段“" + std::string(field) + "”");
    SetField(Data(), *f, value);
}

// ---- TDataList ---------------------------------------------------------------

TDataList::TDataList(TLayoutId layout, std::unique_ptr<TVerControl> converter)
    : layout_(layout), converter_(std::move(converter)), displayName_(RecordDef(layout).name) {}

TDataList::~TDataList() = default;

std::unique_ptr<TDataItem> TDataList::CreateItem() {
    return MakeItem();
}

std::unique_ptr<TDataItem> TDataList::NewItem() {
    auto item = MakeItem();
    if (HasUID()) {
        const TGuid g = NewGuid();
        std::memcpy(item->Data(), g.data(), 16);
    }
    InitDefaults(item->Data());
    return item;
}

int TDataList::Add() {
    items_.push_back(NewItem());
    return Count() - 1;
}

int TDataList::Append(std::unique_ptr<TDataItem> item) {
    items_.push_back(std::move(item));
    return Count() - 1;
}

int TDataList::Insert(int index) {
    if (index < 0 || index > Count())
        throw std::out_of_range("行号超出范围");
    items_.insert(items_.begin() + index, NewItem());
    return index;
}

void TDataList::Delete(int index) {
    if (index < 0 || index >= Count())
        throw std::out_of_range("行号超出范围");
    items_.erase(items_.begin() + index);
}

void TDataList::Clear() {
    items_.clear();
    if (arena_)
        arena_->Reset();
}

TRecordArena& TDataList::Arena() {
    if (!arena_)
        arena_ = std::make_unique<TRecordArena>();
    return *arena_;
}

int TDataList::IndexOf(const TDataItem* item) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item)
            return static_cast<int>(i);
    return -1;
}

int TDataList::IndexOfData(const void* data) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->Data() == data)
            return static_cast<int>(i);
    return -1;
}

void TDataList::CheckVersion(const TBlockEntry& entry) const {
    if (entry.version > converter_->Version())
        throw EStoreError("数据表" + displayName_ + "的数据版本" + std::to_string(entry.version) +
                          "高于本程序支持的版本" + std::to_string(converter_->Version()) +
                          "，请使用新版程序打开");
}

void TDataList::LoadRecords(const TBlockEntry& entry, TStreamReader& stream, TRecordArena& arena) {
    CheckVersion(entry);
    const std::int64_t begin = entry.position;
    const std::size_t size = converter_->RecordSize(entry.version);
    if (entry.size < 0 || begin < 0 || begin > stream.Size() || entry.size > stream.Size() - begin)
        Damaged(displayName_, "数据块超出文件范围");
    if (entry.size % static_cast<std::int64_t>(size) != 0)
        Damaged(displayName_, "数据块大小不是记录长度的整数倍");
    stream.Seek(begin);
    const std::int64_t count = entry.size / static_cast<std::int64_t>(size);
    items_.reserve(items_.size() + static_cast<std::size_t>(count));
    std::vector<std::uint8_t> buffer(size);
    const bool newest = entry.version == converter_->Version();
    for (std::int64_t i = 0; i < count; ++i) {
        auto item = MakeItem(arena.Allocate(Layout().size));
        if (newest) {
            stream.Read(item->Data(), size);
        } else {
            stream.Read(buffer.data(), size);
            converter_->Convert(item->Data(), buffer.data(), entry.version);
        }
        items_.push_back(std::move(item));
    }
}

void TDataList::LoadFromStream(const TBlockEntry& entry, TStreamReader& stream) {
    LoadRecords(entry, stream, Arena());
}

void TDataList::SaveToStream(TBlockEntry& entry, TStreamWriter& stream) const {
    entry.version = converter_->Version();
    entry.position = stream.Position();
    for (const auto& item : items_)
        stream.Write(item->Data(), Layout().size);
    entry.size = stream.Position() - entry.position;
}

void TDataList::Assign(const TDataList& source) {
    Clear();
    const std::size_t size = std::min(Layout().size, source.Layout().size);
    for (const auto& src : source.items_) {
        const int i = Add();
        std::memcpy(Item(i)->Data(), src->Data(), size);
    }
}

std::int64_t TDataList::DataSize() const {
    return static_cast<std::int64_t>(Layout().size) * Count();
}

// ---- simple tables -----------------------------------------------------------

#define KV_LIST_CTOR(ListName, LayoutName, Converter)                                             \
    ListName::ListName() : TDataListOf(TLayoutId::LayoutName, Converter()) {}

KV_LIST_CTOR(TJBXXDataList, JBXX, NewJBXXConverter)
KV_LIST_CTOR(TFeeCalDataList, FeeCal, NewFeeCalConverter)
KV_LIST_CTOR(TOOUnitDataList, OOUnit, NewOOUnitConverter)
KV_LIST_CTOR(TDEQFDataList, DEQF, NewDEQFConverter)
KV_LIST_CTOR(TDEHLDataList, DEHL, NewDEHLConverter)
KV_LIST_CTOR(TRCJUnitDataList, RCJUnit, NewRCJUnitConverter)
KV_LIST_CTOR(TPHBCalDataList, PHB, NewPHBConverter)
KV_LIST_CTOR(TPHBCLDataList, PHBCL, NewPHBCLConverter)
KV_LIST_CTOR(TConstructDataList, Construct, NewConstructConverter)
KV_LIST_CTOR(TConstructCLDataList, ConstructCL, NewConstructCLConverter)
KV_LIST_CTOR(TFSDDataList, FSD, NewFSDConverter)
KV_LIST_CTOR(TSSLDataList, SSL, NewSSLConverter)
KV_LIST_CTOR(TSSLGXDataList, SSLGX, NewSSLGXConverter)
KV_LIST_CTOR(TQTZYXMDataList, QTZYXM, NewQTZYXMConverter)
KV_LIST_CTOR(TFBFXDataList, FBFX, NewFBFXConverter)
#undef KV_LIST_CTOR

void TJBXXDataList::InitDefaults(std::uint8_t* r) const {
    PutLock(r);
}

void TFeeCalDataList::InitDefaults(std::uint8_t* r) const {
    PutLock(r);
    PutNumbers(r, offsetof(TFeeCalRecord, MeasuresUpper), offsetof(TFeeCalRecord, Discount));
    PutInt(r, offsetof(TFeeCalRecord, RateID));
}

void TOOUnitDataList::InitDefaults(std::uint8_t* r) const {
    PutLock(r);
    PutNumber(r, offsetof(TOOUnitRecord, Total));
    PutNumber(r, offsetof(TOOUnitRecord, Price));
}

void TDEQFDataList::InitDefaults(std::uint8_t* r) const {
    PutLock(r);
    PutNumber(r, offsetof(TDEQFRecord, Rate));
    PutNumber(r, offsetof(TDEQFRecord, Total));
    PutInt(r, offsetof(TDEQFRecord, FeeID));
}

void TDEHLDataList::InitDefaults(std::uint8_t* r) const {
    PutLock(r);
    PutNumbers(r, offsetof(TDEHLRecord, Quantity), offsetof(TDEHLRecord, LimitedPrice));
}

void TRCJUnitDataList::InitDefaults(std::uint8_t* r) const {
    PutLock(r);
    PutNumbers(r, offsetof(TRCJUnitRecord, Quantity), offsetof(TRCJUnitRecord, MaterialsBC));
    PutNumber(r, offsetof(TRCJUnitRecord, SupplyPrice));
    PutNumber(r, offsetof(TRCJUnitRecord, YSPrice));
}

void TPHBCalDataList::InitDefaults(std::uint8_t* r) const {
    PutLock(r);
    PutNumbers(r, offsetof(TPHBRecord, Cement), offsetof(TPHBRecord, ConcreteBC));
    PutNumber(r, offsetof(TPHBRecord, unused2));
}

void TPHBCLDataList::InitDefaults(std::uint8_t* r) const {
    PutLock(r);
    PutNumber(r, offsetof(TPHBCLRecord, LimitedPrice));
    PutNumber(r, offsetof(TPHBCLRecord, MaterialsBC));
}

void TConstructDataList::InitDefaults(std::uint8_t* r) const {
    PutLock(r);
    PutNumbers(r, offsetof(TConstructRecord, FirstKindCost), offsetof(TConstructRecord, MachineBC));
    PutNumber(r, offsetof(TConstructRecord, unused1));
}

void TConstructCLDataList::InitDefaults(std::uint8_t* r) const {
    PutLock(r);
    PutNumber(r, offsetof(TConstructCLRecord, LimitedPrice));
}

void TFSDDataList::InitDefaults(std::uint8_t* r) const {
    PutLock(r);
    PutNumber(r, offsetof(TFSDRecord, Total));
}

void TSSLDataList::InitDefaults(std::uint8_t* r) const {
    PutLock(r);
    PutNumbers(r, offsetof(TSSLRecord, Price), offsetof(TSSLRecord, Total));
}

void TSSLGXDataList::InitDefaults(std::uint8_t* r) const {
    PutLock(r);
    PutNumber(r, offsetof(TSSLGXRecord, Price));
}

void TQTZYXMDataList::InitDefaults(std::uint8_t*) const {}

// ---- bills -------------------------------------------------------------------

TFBFXDataItem::TFBFXDataItem(TDataList* owner, std::uint8_t* storage) : TTypedItem(owner, storage) {
    FeeLines.SetDisplayName(owner->DisplayName() + "DEQF");
    NormContents.SetDisplayName(owner->DisplayName() + "DEHL");
}

void TFBFXDataList::InitDefaults(std::uint8_t* r) const {
    PutLock(r);
    PutNumbers(r, offsetof(TFBFXRecord, Ratio), offsetof(TFBFXRecord, RatePrivilege));
    PutInt(r, offsetof(TFBFXRecord, DEID));
    PutInt(r, offsetof(TFBFXRecord, RateClass));
    PutNumbers(r, offsetof(TFBFXRecord, LaborReserve), offsetof(TFBFXRecord, EquipmentPriceLower));
}

void TFBFXDataList::LoadFromStream(const TBlockEntry& entry, TStreamReader& stream) {
    CheckVersion(entry);
    const std::size_t size = Converter().RecordSize(entry.version);
    if (entry.size < 0 || entry.position < 0 || entry.position > stream.Size() ||
        entry.size > stream.Size() - entry.position)
        Damaged(DisplayName(), "数据块超出文件范围");
    const std::int64_t end = entry.position + entry.size;
    stream.Seek(entry.position);
    std::vector<std::uint8_t> buffer(size);
    std::uint8_t header[TBlockEntry::kBytes];
    const bool newest = entry.version == Converter().Version();
    while (stream.Position() < end) {
        if (end - stream.Position() < static_cast<std::int64_t>(size + 2 * TBlockEntry::kBytes))
            Damaged(DisplayName(), "清单数据不完整");
        auto owned = MakeItem(Arena().Allocate(Layout().size));
        auto* item = static_cast<TFBFXDataItem*>(owned.get());
        if (newest) {
            stream.Read(item->Data(), size);
        } else {
            stream.Read(buffer.data(), size);
            Converter().Convert(item->Data(), buffer.data(), entry.version);
        }
        for (TDataList* nested : {static_cast<TDataList*>(&item->FeeLines),
                                  static_cast<TDataList*>(&item->NormContents)}) {
            if (end - stream.Position() < static_cast<std::int64_t>(TBlockEntry::kBytes))
                Damaged(DisplayName(), "清单数据不完整");
            stream.Read(header, sizeof header);
            TBlockEntry sub = TBlockEntry::FromBytes(header);
            // The stored position of a sub-header is not used: its records
            // follow it directly.
            sub.position = stream.Position();
            if (sub.size < 0 || sub.size > end - sub.position)
                Damaged(DisplayName(), "清单的定额数据超出数据块范围");
            nested->LoadRecords(sub, stream, Arena());
        }
        items_.push_back(std::move(owned));
    }
}

void TFBFXDataList::SaveToStream(TBlockEntry& entry, TStreamWriter& stream) const {
    entry.version = Converter().Version();
    entry.position = stream.Position();
    std::uint8_t header[TBlockEntry::kBytes];
    for (const auto& owned : items_) {
        const auto* item = static_cast<const TFBFXDataItem*>(owned.get());
        stream.Write(item->Data(), Layout().size);
        const std::pair<const char*, const TDataList*> nested[] = {{"ZMQF", &item->FeeLines},
                                                                   {"DEHL", &item->NormContents}};
        for (const auto& [name, list] : nested) {
            TBlockEntry sub;
            sub.name = name;
            sub.version = list->Converter().Version();
            sub.position = stream.Position();
            sub.size = list->DataSize();
            sub.ToBytes(header);
            stream.Write(header, sizeof header);
            TBlockEntry written;
            list->SaveToStream(written, stream);
        }
    }
    entry.size = stream.Position() - entry.position;
}

std::int64_t TFBFXDataList::DataSize() const {
    std::int64_t total = 0;
    for (const auto& owned : items_) {
        const auto* item = static_cast<const TFBFXDataItem*>(owned.get());
        total += static_cast<std::int64_t>(Layout().size) + 2 * TBlockEntry::kBytes +
                 item->FeeLines.DataSize() + item->NormContents.DataSize();
    }
    return total;
}

} // namespace kv
