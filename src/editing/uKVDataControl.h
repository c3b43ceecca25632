#pragma once
// Views between tables and grids: a view copies its table into its grid
// (LoadData), rebuilds the table from the grid (SaveData) and carries the
// row commands under the lock rules. Which column shows which field comes
// from GridColumns.ini.

#include "editing/uKVGrid.h"
#include "core/u_Prompt.h"
#include "store/uKVData.h"

#include <QObject>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace kv {

class TIniFile;

// Lifts every lock while it is on (switched by the project window).
bool& MaintenanceMode();

// The lock value's rules; an empty or non-numeric lock cell is `nullopt`.
bool LockAllowsEdit(std::optional<int> lock, bool tenderSide);
bool LockAllowsDelete(std::optional<int> lock, bool tenderSide);
// The lock a row added by the user gets.
inline int NewRowLock(bool tenderSide) { return tenderSide ? 6 : 11; }

// A view's logical fields, the grids that use it and its blank number.
struct TViewDef {
    const char* listName;        // "JBXXFields"
    TLayoutId layout;
    double blank;                // numbers equal to this show as an empty cell
    std::vector<const char*> fields;
    std::vector<const char*> grids;
};
const std::vector<TViewDef>& ViewDefs();
const TViewDef* ViewDefOfGrid(const QString& gridName);

// The columns a grid has before GridColumns.ini is applied: one per logical
// field of its list, the identity column captioned "UID" and the lock
// column "FlagLock".
std::vector<TGridColumn> GridDesign(const QString& gridName);

class TDataControl {
public:
    TDataControl(const TViewDef& view, TDataList* table, bool tenderSide);
    virtual ~TDataControl() = default;
    TDataControl(const TDataControl&) = delete;
    TDataControl& operator=(const TDataControl&) = delete;

    virtual void BindTreeList(TGridModel* grid, const TIniFile& gridColumns);
    // Makes this view's lock rule the grid's editing rule.
    void InstallEditRule();
    virtual void LoadData();
    virtual void SaveData();
    virtual void AddRow();
    virtual void InsertRow();
    virtual void DeleteRow(IUserPrompt& prompt);
    virtual void DeleteAllRows(IUserPrompt& prompt);

    // Binds a logical field to a column position; names the view cannot
    // bind (markers, unknown text) change nothing.
    void BindField(const std::string& name, int position);
    int FieldPosition(const std::string& name) const;
    // Whether the field bound at a column position is a number, and which kind.
    TNumberKind NumberKindAt(int position) const;
    int LockPosition() const { return lockPos_; }
    // Where the lock and identity columns ended up after the column settings.
    void SetKeyPositions(int lock, int identity) {
        lockPos_ = lock;
        idPos_ = identity;
    }
    int IdentityPosition() const { return idPos_; }

    TGridModel* Grid() const { return grid_; }
    TDataList* Table() const { return table_; }
    const TViewDef& Def() const { return def_; }
    bool TenderSide() const { return tenderSide_; }

    // The lock value of a grid row (nullopt when empty or not a number).
    std::optional<int> RowLock(int row) const;

    // Several sub-projects bind their views to the same grids; only the
    // active views (the current sub-project's) react to the grid's signals.
    bool Active = true;

protected:
    void SetTable(TDataList* table) { table_ = table; }
    // Grid row <-> record, for the bound fields.
    void RowFromRecord(int row, const TDataItem& item);
    void RecordFromRow(TDataItem& item, int row) const;
    void FillGrid(TDataList* list);
    void FillList(TDataList& list) const;
    // Deletes or empties one row by its lock; true when the row is gone.
    bool DeleteByLock(int row);
    int NewRow(int before);

private:
    struct TBound {
        const TFieldDef* field = nullptr;
        int position = 100;
    };
    const TViewDef& def_;
    TDataList* table_;
    bool tenderSide_;
    TGridModel* grid_ = nullptr;
    std::vector<TBound> bound_; // one per logical field
    int lockPos_ = 100, idPos_ = 100;
    const TFieldDef* lockField_ = nullptr;
    const TFieldDef* idField_ = nullptr;

protected:
    // Context of the view's connections to its grid: they end with the view.
    QObject connections_;
};

// The norms that one bill row carries while its grid is open.
class TZMRecord : public TRowRecord {
public:
    TDEHLDataList NormContents;
    TDEQFDataList NormFees;
    void AssignNormContents(const TDataList* list);
    void AssignNormFees(const TDataList* list);
};

// A norm sub-grid: shows the list it points at and saves into it on every
// change of its grid.
class TNormDataControl : public TDataControl {
public:
    TNormDataControl(const TViewDef& view, bool tenderSide) : TDataControl(view, nullptr, tenderSide) {}
    void BindTreeList(TGridModel* grid, const TIniFile& gridColumns) override;
    void SetNormList(TDataList* list);
    void LoadData() override;
    void SaveData() override;
};

class TDEHLDataControl : public TNormDataControl {
public:
    explicit TDEHLDataControl(bool tenderSide);
};

class TDEQFDataControl : public TNormDataControl {
public:
    explicit TDEQFDataControl(bool tenderSide);
};

// A bill view: keeps a TZMRecord per row and drives the two norm views.
class TFBFXDataControl : public TDataControl {
public:
    TFBFXDataControl(TFBFXDataList* table, bool tenderSide, TDEQFDataControl* fees, TDEHLDataControl* contents);
    void BindTreeList(TGridModel* grid, const TIniFile& gridColumns) override;
    void LoadData() override;
    void SaveData() override;
    // Points the norm views at the row's norms (creating them when missing).
    void ShowNormOf(int row);

private:
    TDEQFDataControl* fees_;
    TDEHLDataControl* contents_;
};

// The views of the plain tables, one class each.
#define KV_VIEW(Name)                                                                             \
    class Name : public TDataControl {                                                            \
    public:                                                                                       \
        Name(TDataList* table, bool tenderSide);                                                  \
    };
KV_VIEW(TJBXXDataControl)
KV_VIEW(TFeeDataControl)
KV_VIEW(TGCHZDataControl)
KV_VIEW(TQTXMDataControl)
KV_VIEW(TLXXMDataControl)
KV_VIEW(TZYCLDataControl)
KV_VIEW(TCJHZDataControl)
KV_VIEW(TJGCLDataControl)
KV_VIEW(TJGJXDataControl)
KV_VIEW(TPHBDataControl)
KV_VIEW(TConstructControl)
KV_VIEW(TFSDControl)
KV_VIEW(TSSLControl)
KV_VIEW(TSSLGXControl)
KV_VIEW(TQTZYXMDataControl)
#undef KV_VIEW

// Binds a column of the named grid to a logical field of `view`.
void BindColumnField(const QString& gridName, const std::string& fieldName, int position, TDataControl* view);

// Orders, captions, binds, aligns, sizes, shows and locks the grid's columns
// from GridColumns.ini (`views`: the views bound to this grid).
void ApplyColumnSettings(TGridModel& grid, const TIniFile& gridColumns, bool allVisible, bool tenderSide,
                         const std::vector<TDataControl*>& views);

} // namespace kv
