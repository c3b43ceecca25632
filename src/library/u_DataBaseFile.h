#pragma once
// The intermediate database of an import: the exchange file united with the
// project's rows, one table per exchange table, read back table by table by
// the main program. SQLite file IOTemp.db beside the library. Every value
// reaches the database as a bound parameter; table and column names come
// from the schema below, never from the data.

#include "core/u_PublicFun.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kv::library {

inline constexpr const char* kIntermediateFileName = "IOTemp.db";

class EDataBaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A cell: null, integer, float, yes/no or text (UTF-8).
using TDbValue = std::variant<std::monostate, std::int64_t, double, bool, std::string>;

// A value handed to one insert: text is borrowed for the call only, and a
// GUID column also takes the GUID itself.
using TDbArg = std::variant<std::monostate, std::int64_t, double, bool, std::string_view, TGuid>;

// The value as an insert takes it, borrowing its text.
TDbArg ArgOf(const TDbValue& v);

enum class TDbKind { Int, Double, Text, LongText, Bit, Guid };

struct TDbColumn {
    std::string name;
    TDbKind kind;
    int width = 0; // characters, for Text
};

struct TDbTable {
    std::string name;
    std::vector<TDbColumn> columns; // after Handle, PHandle, UID
};

// Every table in the order of creation, with the columns that follow the
// common three.
const std::vector<TDbTable>& IntermediateTables();
const TDbTable* FindIntermediateTable(std::string_view name);

// Rows of one table in Handle order.
class TDbQuery {
public:
    ~TDbQuery();
    TDbQuery(const TDbQuery&) = delete;
    TDbQuery& operator=(const TDbQuery&) = delete;

    bool Next();
    // -1 when the table has no such column (compared without regard to case).
    int ColumnIndex(std::string_view name) const;
    int ColumnCount() const;
    std::string ColumnName(int index) const;
    TDbValue Value(int index) const;

private:
    friend class TDataBaseFile;
    TDbQuery(sqlite3_stmt* stmt, const TDbTable& table);
    sqlite3_stmt* stmt_;
    const TDbTable& table_;
};

// Rows checked and brought into the form they are bound in (see
// TDataBaseFile::Insert), their texts copied.
struct TDbRows {
    struct TText {
        std::uint32_t cell, at, size; // the cell's text is bytes[at, at + size)
    };
    std::vector<TDbArg> cells; // row after row; text cells point into `bytes` once Seal has run
    std::vector<TText> texts;
    std::string bytes;
    int count = 0;

    void Clear();
    // Points the text cells at their bytes; nothing may be added after it.
    void Seal();
};

// A prepared insert into one table with a fixed list of columns.
class TDbInsert {
public:
    TDbInsert(const TDbInsert&) = delete;
    TDbInsert& operator=(const TDbInsert&) = delete;

private:
    friend class TDataBaseFile;
    TDbInsert() = default;
    sqlite3_stmt* stmt_ = nullptr; // one row
    mutable sqlite3_stmt* many_ = nullptr; // kQueuedRows rows, prepared when first needed
    std::string sql_;                      // the statement up to "VALUES ", for many_
    const TDbTable* table_ = nullptr;
    std::vector<const TDbColumn*> columns_;
    mutable TDbRows queued_; // rows waiting for the next Flush
};

class TDataBaseFile {
public:
    // Opens the database at `path`, creating an empty file when there is
    // none. Throws EDataBaseError when it cannot be opened.
    explicit TDataBaseFile(std::filesystem::path path);
    virtual ~TDataBaseFile();
    TDataBaseFile(const TDataBaseFile&) = delete;
    TDataBaseFile& operator=(const TDataBaseFile&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    // Creates every table. A statement that fails is logged and skipped.
    virtual void CreateSchema();
    // Creates the "<table>_PHandle" index of every table that has none yet.
    // A fill goes much faster without them, so they come after it.
    void CreateIndexes();

    // One counter for all tables; the first row gets 1.
    std::int32_t NextHandle() { return ++HandleCounter; }
    std::int32_t HandleCounter = 0;

    // Inserts one row. `columns` name columns of `table` (the common three
    // included); a GUID column takes a GUID or GUID text, anything else
    // becomes null (stored as the 16 bytes, read back as braced text).
    // Number columns take numbers and number text as the original engine
    // did: an integer column rounds a fraction half to even (2.5 -> 2,
    // 3.5 -> 4). A row that is refused (text longer than its column, text
    // that is not a number in a number column, an integer out of range, a
    // duplicate Handle) is logged as "ExcuteSQL: ...", counted (see
    // RefusedRows) and missing; the result says whether it went in.
    bool InsertRecord(std::string_view table, const std::vector<std::string>& columns,
                      const std::vector<TDbValue>& values);
    // The same in two steps, for many rows of one shape: the prepared insert
    // lives as long as the database object; null (logged) for an unknown
    // table or column.
    const TDbInsert* PrepareInsert(std::string_view table, const std::vector<std::string>& columns);
    bool Insert(const TDbInsert& insert, const std::vector<TDbValue>& values);
    bool Insert(const TDbInsert& insert, std::span<const TDbArg> values);

    // The same for fills: rows go in many to a statement, at the latest
    // with Flush (which EndBatch, CreateIndexes and OpenTable call). The
    // values are copied. A row refused before it is queued (text too long,
    // no number for a number column, values that do not match the columns)
    // is logged and counted and the result is false; a row the database
    // refuses is logged and counted at the flush and missing, and the other
    // rows of its statement go in.
    bool Queue(const TDbInsert& insert, std::span<const TDbArg> values);
    void Flush();
    static constexpr int kQueuedRows = 64;

    // Fills go faster inside one transaction.
    void BeginBatch();
    void EndBatch();

    // Rows of `table` in Handle order, all of them or those whose PHandle is
    // `parent`. Throws EDataBaseError for an unknown table.
    std::unique_ptr<TDbQuery> OpenTable(std::string_view table, std::optional<std::int32_t> parent = std::nullopt);

    // Where "ExcuteSQL: " lines go; KVBDLog.txt unless replaced.
    std::function<void(std::string_view)> Log;

    // Rows that did not go in, and why the first and the latest did not.
    int RefusedRows() const { return refused_; }
    const std::string& FirstRefusal() const { return firstRefusal_; }
    const std::string& LastRefusal() const { return lastRefusal_; }
    // Counts and logs a row that did not go in for a reason of the caller's.
    void Refuse(std::string reason);

private:
    bool Exec(const std::string& sql);
    // Appends the row to `rows` when it may go in, else logs why not.
    bool Check(const TDbInsert& insert, std::span<const TDbArg> values, TDbRows& rows);
    // Binds rows [first, first + count) of sealed `rows` and steps once;
    // a failure leaves the database's message in stepError_.
    bool Step(sqlite3_stmt* stmt, const TDbRows& rows, int first, int count);
    // Refuses row `row` of sealed `rows` after the database failed it.
    void RefuseStored(const TDbInsert& insert, const TDbRows& rows, int row);
    void Flush(const TDbInsert& insert);

    std::filesystem::path path_;
    sqlite3* db_ = nullptr;
    std::map<std::string, std::unique_ptr<TDbInsert>> inserts_; // by statement text
    TDbRows one_; // the row of Insert
    std::string stepError_;
    int refused_ = 0;
    std::string firstRefusal_, lastRefusal_;
};

} // namespace kv::library
