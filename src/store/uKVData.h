#pragma once
// Rows and tables of a sub-project. A row (TDataItem) owns one record buffer
// in the table's newest layout; a table (TDataList) owns its rows and the
// converter that reads older layouts. Bill items also own their fee lines
// and norm contents.

#include "store/uKVFields.h"
#include "store/uKVStream.h"
#include "store/uKVVer.h"

#include <memory>
#include <string>
#include <vector>

namespace kv {

class TDataList;

// Record storage for rows read from a file: large zero-filled chunks, so
// loading a big table is a few allocations instead of one per row. Memory
// comes back when the list is cleared or destroyed.
class TRecordArena {
public:
    TRecordArena() = default;
    ~TRecordArena();
    TRecordArena(const TRecordArena&) = delete;
    TRecordArena& operator=(const TRecordArena&) = delete;
    std::uint8_t* Allocate(std::size_t bytes); // zero-filled, 16-byte aligned
    void Reset();

private:
    struct TChunk {
        std::uint8_t* p;
        std::size_t size;
    };
    std::vector<TChunk> chunks_;
    std::size_t used_ = 0;
};

class TDataItem {
public:
    virtual ~TDataItem() = default;
    TDataItem(const TDataItem&) = delete;
    TDataItem& operator=(const TDataItem&) = delete;

    std::uint8_t* Data() { return data_; }
    const std::uint8_t* Data() const { return data_; }
    TDataList* Owner() const { return owner_; }
    std::size_t RecordSize() const;
    const TRecordDef& Layout() const;
    int Index() const;

    // Field access by caption or exchange name; throws std::invalid_argument
    // for a name the layout does not have.
    TFieldValue Get(std::string_view field) const;
    void Set(std::string_view field, const TFieldValue& value);

protected:
    // `storage`: a zero-filled record from the list's arena, or null for a
    // buffer of the row's own.
    TDataItem(TDataList* owner, std::uint8_t* storage);

private:
    TDataList* owner_;
    std::unique_ptr<std::uint8_t[]> own_;
    std::uint8_t* data_;
};

// A row whose record is `Rec`.
template <typename Rec> class TTypedItem : public TDataItem {
public:
    TTypedItem(TDataList* owner, std::uint8_t* storage) : TDataItem(owner, storage) {}
    Rec& R() { return *reinterpret_cast<Rec*>(Data()); }
    const Rec& R() const { return *reinterpret_cast<const Rec*>(Data()); }
};

class TDataList {
public:
    virtual ~TDataList();
    TDataList(const TDataList&) = delete;
    TDataList& operator=(const TDataList&) = delete;

    // A row with the table's defaults and a fresh UID, not yet in the list.
    virtual std::unique_ptr<TDataItem> NewItem();
    virtual void LoadFromStream(const TBlockEntry& entry, TStreamReader& stream);
    virtual void SaveToStream(TBlockEntry& entry, TStreamWriter& stream) const;
    virtual void Assign(const TDataList& source);
    virtual std::int64_t DataSize() const;

    int Add();
    int Insert(int index);
    void Delete(int index);
    void Clear();
    int Count() const { return static_cast<int>(items_.size()); }
    int IndexOf(const TDataItem* item) const;
    int IndexOfData(const void* data) const;
    TDataItem* Item(int index) const { return items_.at(static_cast<std::size_t>(index)).get(); }
    // Takes a row made by CreateItem/NewItem (for loaders and imports).
    int Append(std::unique_ptr<TDataItem> item);

    const TRecordDef& Layout() const { return RecordDef(layout_); }
    TLayoutId LayoutId() const { return layout_; }
    TVerControl& Converter() const { return *converter_; }
    // A zero-filled row of this list (no defaults, no UID).
    std::unique_ptr<TDataItem> CreateItem();
    // Appends the rows of a block of plain records that starts at
    // entry.position, taking record storage from `arena`.
    void LoadRecords(const TBlockEntry& entry, TStreamReader& stream, TRecordArena& arena);

    // Name used in messages (the table code when the list belongs to a
    // database, else the layout name).
    const std::string& DisplayName() const { return displayName_; }
    void SetDisplayName(std::string name) { displayName_ = std::move(name); }

protected:
    TDataList(TLayoutId layout, std::unique_ptr<TVerControl> converter);
    // Sets the table's default fields in a zero-filled record.
    virtual void InitDefaults(std::uint8_t* record) const = 0;
    virtual std::unique_ptr<TDataItem> MakeItem(std::uint8_t* storage = nullptr) = 0;
    bool HasUID() const { return layout_ != TLayoutId::QTZYXM; }
    // Refuses a block version newer than the newest layout this list knows.
    void CheckVersion(const TBlockEntry& entry) const;
    TRecordArena& Arena();

    // Declared before the rows: rows go first when the list is destroyed.
    std::unique_ptr<TRecordArena> arena_;
    std::vector<std::unique_ptr<TDataItem>> items_;

private:
    TLayoutId layout_;
    std::unique_ptr<TVerControl> converter_;
    std::string displayName_;
};

template <typename ItemT> class TDataListOf : public TDataList {
public:
    ItemT* Items(int index) const { return static_cast<ItemT*>(Item(index)); }

protected:
    using TDataList::TDataList;
    std::unique_ptr<TDataItem> MakeItem(std::uint8_t* storage = nullptr) override {
        return std::make_unique<ItemT>(this, storage);
    }
};

// ---- rows ------------------------------------------------------------------

using TJBXXDataItem = TTypedItem<TJBXXRecord>;
using TFeeCalDataItem = TTypedItem<TFeeCalRecord>;
using TOOUnitDataItem = TTypedItem<TOOUnitRecord>;
using TDEQFDataItem = TTypedItem<TDEQFRecord>;
using TDEHLDataItem = TTypedItem<TDEHLRecord>;
using TRCJUnitDataItem = TTypedItem<TRCJUnitRecord>;
using TPHBDataItem = TTypedItem<TPHBRecord>;
using TPHBCLDataItem = TTypedItem<TPHBCLRecord>;
using TConstructDataItem = TTypedItem<TConstructRecord>;
using TConstructCLDataItem = TTypedItem<TConstructCLRecord>;
using TFSDDataItem = TTypedItem<TFSDRecord>;
using TSSLDataItem = TTypedItem<TSSLRecord>;
using TSSLGXDataItem = TTypedItem<TSSLGXRecord>;
using TQTZYXMDataItem = TTypedItem<TQTZYXMRecord>;

// ---- tables ----------------------------------------------------------------

#define KV_SIMPLE_LIST(ListName, ItemName, LayoutName)                                            \
    class ListName : public TDataListOf<ItemName> {                                               \
    public:                                                                                       \
        ListName();                                                                               \
                                                                                                  \
    protected:                                                                                    \
        void InitDefaults(std::uint8_t* record) const override;                                   \
    };

KV_SIMPLE_LIST(TJBXXDataList, TJBXXDataItem, JBXX)
KV_SIMPLE_LIST(TFeeCalDataList, TFeeCalDataItem, FeeCal)
KV_SIMPLE_LIST(TOOUnitDataList, TOOUnitDataItem, OOUnit)
KV_SIMPLE_LIST(TDEQFDataList, TDEQFDataItem, DEQF)
KV_SIMPLE_LIST(TDEHLDataList, TDEHLDataItem, DEHL)
KV_SIMPLE_LIST(TRCJUnitDataList, TRCJUnitDataItem, RCJUnit)
KV_SIMPLE_LIST(TPHBCalDataList, TPHBDataItem, PHB)
KV_SIMPLE_LIST(TPHBCLDataList, TPHBCLDataItem, PHBCL)
KV_SIMPLE_LIST(TConstructDataList, TConstructDataItem, Construct)
KV_SIMPLE_LIST(TConstructCLDataList, TConstructCLDataItem, ConstructCL)
KV_SIMPLE_LIST(TFSDDataList, TFSDDataItem, FSD)
KV_SIMPLE_LIST(TSSLDataList, TSSLDataItem, SSL)
KV_SIMPLE_LIST(TSSLGXDataList, TSSLGXDataItem, SSLGX)
KV_SIMPLE_LIST(TQTZYXMDataList, TQTZYXMDataItem, QTZYXM)
#undef KV_SIMPLE_LIST

// A bill item with its fee lines and norm contents.
class TFBFXDataItem : public TTypedItem<TFBFXRecord> {
public:
    TFBFXDataItem(TDataList* owner, std::uint8_t* storage);
    TDEQFDataList FeeLines;
    TDEHLDataList NormContents;
};

// Bill tables: a block is one group per item (record, "ZMQF" sub-header and
// fee lines, "DEHL" sub-header and norm contents).
class TFBFXDataList : public TDataListOf<TFBFXDataItem> {
public:
    TFBFXDataList();
    void LoadFromStream(const TBlockEntry& entry, TStreamReader& stream) override;
    void SaveToStream(TBlockEntry& entry, TStreamWriter& stream) const override;
    std::int64_t DataSize() const override;

protected:
    void InitDefaults(std::uint8_t* record) const override;
};

} // namespace kv
