#include "library/u_DataBaseFile.h"

#include "exchange/u_ExchangeFields.h"
#include "library/u_WriteLog.h"
#include "core/u_PublicFun.h"

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <strings.h>

namespace kv::library {

namespace {

TDbColumn ColumnOf(const exchange::TExchangeField& f) {
    TDbColumn c{std::string(f.name), TDbKind::Double, 0};
    switch (f.column.kind) {
    case 't':
        c.kind = TDbKind::Text;
        c.width = f.column.width;
        break;
    case 'm': c.kind = TDbKind::LongText; break;
    case 'i': c.kind = TDbKind::Int; break;
    case 'b': c.kind = TDbKind::Bit; break;
    default: c.kind = TDbKind::Double; break;
    }
    return c;
}

// The tables as the exchange field tables describe them; the common
// columns Handle, PHandle and UID are not listed.
std::vector<TDbTable> BuildTables() {
    std::vector<TDbTable> t;
    for (const exchange::TExchangeTable& table : exchange::kIntermediateTables) {
        TDbTable& out = t.emplace_back(TDbTable{std::string(table.name), {}});
        for (const exchange::TExchangeField& f : table.fields)
            if (f.column.Present() && f.column.kind != '*')
                out.columns.push_back(ColumnOf(f));
    }
    return t;
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

const TDbColumn* FindColumn(const TDbTable& table, std::string_view name) {
    static const TDbColumn common[] = {
        {"Handle", TDbKind::Int, 0}, {"PHandle", TDbKind::Int, 0}, {"UID", TDbKind::Guid, 0}};
    for (const auto& c : common)
        if (SameName(c.name, name))
            return &c;
    for (const auto& c : table.columns)
        if (SameName(c.name, name))
            return &c;
    return nullptr;
}

std::string CreateStatement(const TDbTable& t) {
    // STRICT tables refuse text that is not a number in a number column;
    // the CHECKs refuse yes/no values other than 0 and 1. The width of a
    // text column and the numbers are checked before a value is bound
    // (Check), so these only back that up.
    std::string sql = "CREATE TABLE [" + t.name + "] (Handle INTEGER PRIMARY KEY, PHandle INTEGER, UID BLOB";
    for (const auto& c : t.columns) {
        sql += ", [" + c.name + "] ";
        switch (c.kind) {
        case TDbKind::Int: sql += "INTEGER"; break;
        case TDbKind::Double: sql += "REAL"; break;
        case TDbKind::Text:
        case TDbKind::LongText: sql += "TEXT"; break;
        case TDbKind::Bit: sql += "INTEGER CHECK([" + c.name + "] IN (0, 1))"; break;
        case TDbKind::Guid: sql += "BLOB"; break;
        }
    }
    return sql + ") STRICT";
}

// Characters of UTF-8 text: the bytes that do not continue a sequence.
std::size_t Utf8Length(std::string_view s) {
    std::size_t n = 0;
    for (const char c : s)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The number as an integer column of the original engine takes it: a
// fraction rounds half to even. Nothing when it is out of the 32-bit range.
std::optional<std::int64_t> RoundedInteger(double d) {
    if (!std::isfinite(d))
        return std::nullopt;
    double r = std::round(d);
    if (std::fabs(d - std::trunc(d)) == 0.5)
        r = 2.0 * std::round(d / 2.0);
    if (r < std::numeric_limits<std::int32_t>::min() || r > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int64_t>(r);
}

// At most `n` characters of UTF-8 text, for messages that quote a value.
std::string Quoted(std::string_view s, std::size_t n = 30) {
    std::size_t chars = 0, at = 0;
    for (; at < s.size(); ++at)
        if ((static_cast<unsigned char>(s[at]) & 0xC0) != 0x80 && chars++ == n)
            break;
    return "“" + std::string(s.substr(0, at)) + (at < s.size() ? "…”" : "”");
}

void DefaultLog(std::string_view message) {
    try {
        WriteLog(message);
    } catch (const EInOutError&) {
        // A log that cannot be written does not stop an import.
    }
}

} // namespace

void TDbRows::Clear() {
    cells.clear();
    texts.clear();
    bytes.clear();
    count = 0;
}

void TDbRows::Seal() {
    for (const TText& t : texts)
        cells[t.cell] = std::string_view(bytes.data() + t.at, t.size);
}

TDbArg ArgOf(const TDbValue& v) {
    return std::visit([](const auto& x) -> TDbArg { return TDbArg(x); }, v);
}

const std::vector<TDbTable>& IntermediateTables() {
    static const std::vector<TDbTable> tables = BuildTables();
    return tables;
}

const TDbTable* FindIntermediateTable(std::string_view name) {
    for (const auto& t : IntermediateTables())
        if (SameName(t.name, name))
            return &t;
    return nullptr;
}

// ---- TDbQuery --------------------------------------------------------------------------

TDbQuery::TDbQuery(sqlite3_stmt* stmt, const TDbTable& table) : stmt_(stmt), table_(table) {}

TDbQuery::~TDbQuery() { sqlite3_finalize(stmt_); }

bool TDbQuery::Next() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        throw EDataBaseError(sqlite3_errmsg(sqlite3_db_handle(stmt_)));
    return false;
}

int TDbQuery::ColumnCount() const { return sqlite3_column_count(stmt_); }

std::string TDbQuery::ColumnName(int index) const { return sqlite3_column_name(stmt_, index); }

int TDbQuery::ColumnIndex(std::string_view name) const {
    for (int i = 0; i < ColumnCount(); ++i)
        if (SameName(sqlite3_column_name(stmt_, i), name))
            return i;
    return -1;
}

TDbValue TDbQuery::Value(int index) const {
    switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_NULL: return std::monostate{};
    case SQLITE_INTEGER: {
        const std::int64_t v = sqlite3_column_int64(stmt_, index);
        const TDbColumn* c = FindColumn(table_, sqlite3_column_name(stmt_, index));
        if (c && c->kind == TDbKind::Bit)
            return v != 0;
        return v;
    }
    case SQLITE_FLOAT: return sqlite3_column_double(stmt_, index);
    case SQLITE_BLOB: {
        // GUIDs are stored as their 16 bytes and read as braced text.
        TGuid g;
        if (sqlite3_column_bytes(stmt_, index) != static_cast<int>(g.size()))
            return std::monostate{};
        std::memcpy(g.data(), sqlite3_column_blob(stmt_, index), g.size());
        return GuidToString(g);
    }
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
        return std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, index)));
    }
    }
}

// ---- TDataBaseFile ---------------------------------------------------------------------

TDataBaseFile::TDataBaseFile(std::filesystem::path path) : Log(DefaultLog), path_(std::move(path)) {
    // Nothing here asks SQLite how much memory it uses; without the count
    // every allocation of a fill is cheaper. Too late (and ignored) when
    // SQLite is already in use in this process.
    static const int memStatusOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)memStatusOff;
    const int rc = sqlite3_open_v2(path_.string().c_str(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        db_ = nullptr;
        DefaultLog("CreateDB" + message);
        throw EDataBaseError(message);
    }
    // The file lives for one import and is deleted after it: nothing is
    // synced, and the journal stays in memory. It is still needed: a
    // statement of many rows that fails on one of them must take back the
    // rows it has written. One connection at a time, on one thread. A cache
    // large enough for a bill of tens of thousands of items keeps the fill
    // off the disk until its single commit.
    sqlite3_exec(db_, "PRAGMA journal_mode=MEMORY; PRAGMA temp_store=MEMORY; PRAGMA synchronous=OFF; "
                      "PRAGMA locking_mode=EXCLUSIVE; PRAGMA cache_size=-262144",
                 nullptr, nullptr, nullptr);
}

TDataBaseFile::~TDataBaseFile() {
    try {
        Flush();
    } catch (...) {
        // A log that cannot be written loses nothing more here.
    }
    for (auto& [sql, insert] : inserts_) {
        sqlite3_finalize(insert->stmt_);
        sqlite3_finalize(insert->many_);
    }
    sqlite3_close(db_);
}

bool TDataBaseFile::Exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    Log(std::string("ExcuteSQL: ") + (error ? error : "?"));
    sqlite3_free(error);
    return false;
}

void TDataBaseFile::CreateSchema() {
    for (const auto& t : IntermediateTables())
        Exec(CreateStatement(t));
}

void TDataBaseFile::CreateIndexes() {
    Flush();
    for (const auto& t : IntermediateTables())
        Exec("CREATE INDEX IF NOT EXISTS [" + t.name + "_PHandle] ON [" + t.name + "](PHandle)");
}

void TDataBaseFile::BeginBatch() { Exec("BEGIN"); }

void TDataBaseFile::EndBatch() {
    Flush();
    Exec("COMMIT");
}

const TDbInsert* TDataBaseFile::PrepareInsert(std::string_view table, const std::vector<std::string>& columns) {
    const TDbTable* t = FindIntermediateTable(table);
    if (!t || columns.empty()) {
        Log("ExcuteSQL: no table " + std::string(table) + " or no columns to insert");
        return nullptr;
    }
    auto insert = std::unique_ptr<TDbInsert>(new TDbInsert);
    insert->table_ = t;
    std::string sql = "INSERT INTO [" + t->name + "] (";
    for (size_t i = 0; i < columns.size(); ++i) {
        const TDbColumn* c = FindColumn(*t, columns[i]);
        if (!c) {
            Log("ExcuteSQL: table " + t->name + " has no column named " + columns[i]);
            return nullptr;
        }
        insert->columns_.push_back(c);
        sql += (i ? ", [" : "[") + c->name + "]";
    }
    sql += ") VALUES ";
    insert->sql_ = sql;
    sql += "(";
    for (size_t i = 0; i < columns.size(); ++i)
        sql += i ? ", ?" : "?";
    sql += ")";

    if (auto it = inserts_.find(sql); it != inserts_.end())
        return it->second.get();
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &insert->stmt_, nullptr) != SQLITE_OK) {
        Log(std::string("ExcuteSQL: ") + sqlite3_errmsg(db_));
        sqlite3_finalize(insert->stmt_);
        return nullptr;
    }
    return inserts_.emplace(std::move(sql), std::move(insert)).first->second.get();
}

bool TDataBaseFile::InsertRecord(std::string_view table, const std::vector<std::string>& columns,
                                 const std::vector<TDbValue>& values) {
    const TDbInsert* insert = PrepareInsert(table, columns);
    return insert && Insert(*insert, values);
}

bool TDataBaseFile::Insert(const TDbInsert& insert, const std::vector<TDbValue>& values) {
    std::vector<TDbArg> args;
    args.reserve(values.size());
    for (const auto& v : values)
        args.push_back(ArgOf(v));
    return Insert(insert, args);
}

bool TDataBaseFile::Insert(const TDbInsert& insert, std::span<const TDbArg> values) {
    one_.Clear();
    if (!Check(insert, values, one_))
        return false;
    one_.Seal();
    if (Step(insert.stmt_, one_, 0, 1))
        return true;
    RefuseStored(insert, one_, 0);
    return false;
}

bool TDataBaseFile::Queue(const TDbInsert& insert, std::span<const TDbArg> values) {
    if (!Check(insert, values, insert.queued_))
        return false;
    if (insert.queued_.count == kQueuedRows)
        Flush(insert);
    return true;
}

void TDataBaseFile::Flush() {
    for (auto& [sql, insert] : inserts_)
        Flush(*insert);
}

void TDataBaseFile::Flush(const TDbInsert& insert) {
    TDbRows& rows = insert.queued_;
    if (rows.count == 0)
        return;
    rows.Seal();
    if (rows.count == kQueuedRows && !insert.many_) {
        std::string sql = insert.sql_;
        for (int r = 0; r < kQueuedRows; ++r) {
            sql += r ? ", (" : "(";
            for (size_t i = 0; i < insert.columns_.size(); ++i)
                sql += i ? ", ?" : "?";
            sql += ")";
        }
        if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &insert.many_, nullptr) != SQLITE_OK) {
            sqlite3_finalize(insert.many_);
            insert.many_ = nullptr; // the rows go in one by one
        }
    }
    // A statement that fails takes back what it wrote; its rows are tried
    // again one by one, so that exactly the refused ones are logged and missing.
    if (rows.count != kQueuedRows || !insert.many_ || !Step(insert.many_, rows, 0, kQueuedRows))
        for (int r = 0; r < rows.count; ++r)
            if (!Step(insert.stmt_, rows, r, 1))
                RefuseStored(insert, rows, r);
    rows.Clear();
}

void TDataBaseFile::Refuse(std::string reason) {
    ++refused_;
    if (firstRefusal_.empty())
        firstRefusal_ = reason;
    Log("ExcuteSQL: " + reason);
    lastRefusal_ = std::move(reason);
}

void TDataBaseFile::RefuseStored(const TDbInsert& insert, const TDbRows& rows, int row) {
    std::string where = "[" + insert.table_->name + "]";
    const size_t width = rows.cells.size() / static_cast<size_t>(rows.count);
    if (const auto* handle = std::get_if<std::int64_t>(&rows.cells[static_cast<size_t>(row) * width]);
        handle && insert.columns_[0]->name == "Handle")
        where += " Handle " + std::to_string(*handle);
    Refuse(where + "：" + stepError_);
}

bool TDataBaseFile::Check(const TDbInsert& insert, std::span<const TDbArg> values, TDbRows& rows) {
    if (values.size() != insert.columns_.size()) {
        Refuse("[" + insert.table_->name + "] 的值与列数不符");
        return false;
    }
    const size_t cells = rows.cells.size(), texts = rows.texts.size(), bytes = rows.bytes.size();
    const auto refuse = [&](std::string why) {
        rows.cells.resize(cells);
        rows.texts.resize(texts);
        rows.bytes.resize(bytes);
        Refuse(std::move(why));
        return false;
    };
    const auto addText = [&](std::string_view text) {
        rows.texts.push_back({static_cast<std::uint32_t>(rows.cells.size()), static_cast<std::uint32_t>(rows.bytes.size()),
                              static_cast<std::uint32_t>(text.size())});
        rows.bytes.append(text);
        rows.cells.emplace_back(std::string_view{});
    };
    for (size_t i = 0; i < values.size(); ++i) {
        const TDbArg& v = values[i];
        const TDbColumn& column = *insert.columns_[i];
        if (column.kind == TDbKind::Guid) {
            // Stored as its 16 bytes; text that is not a GUID is stored as null.
            TGuid g;
            if (const auto* given = std::get_if<TGuid>(&v))
                rows.cells.emplace_back(*given);
            else if (const auto* s = std::get_if<std::string_view>(&v); s && StringToGuid(*s, g))
                rows.cells.emplace_back(g);
            else
                rows.cells.emplace_back(std::monostate{});
            continue;
        }
        const auto columnName = [&] { return "[" + insert.table_->name + "].[" + column.name + "]"; };
        if (column.kind == TDbKind::Int || column.kind == TDbKind::Double) {
            // Number text is taken as its number; a fraction in an integer
            // column is rounded. Integers, yes/no and null go as they are.
            double d = 0;
            if (const auto* s = std::get_if<std::string_view>(&v)) {
                if (!ParseDouble(*s, d) || !std::isfinite(d))
                    return refuse(columnName() + " 的值" + Quoted(*s) + "不是数字");
            } else if (const auto* x = std::get_if<double>(&v)) {
                d = *x;
            } else {
                rows.cells.push_back(std::holds_alternative<TGuid>(v) ? TDbArg{} : v);
                continue;
            }
            if (column.kind == TDbKind::Double) {
                rows.cells.emplace_back(d);
                continue;
            }
            const std::optional<std::int64_t> n = RoundedInteger(d);
            if (!n) {
                char text[40];
                sqlite3_snprintf(sizeof text, text, "%!.15g", d);
                return refuse(columnName() + " 的值 " + text + " 超出了整数的范围");
            }
            rows.cells.emplace_back(*n);
            continue;
        }
        std::string_view text;
        char number[40];
        if (const auto* s = std::get_if<std::string_view>(&v)) {
            text = *s;
        } else if (const auto* d = std::get_if<double>(&v); d && column.kind == TDbKind::Text) {
            // A number in a text column is stored as the text SQLite makes
            // of it, which must fit like any other text.
            sqlite3_snprintf(sizeof number, number, "%!.15g", *d);
            text = number;
        } else {
            // Integers, yes/no and null go as they are (as text an integer
            // has at most 20 characters, which every text column takes); a
            // GUID only into the GUID column.
            rows.cells.push_back(std::holds_alternative<TGuid>(v) ? TDbArg{} : v);
            continue;
        }
        if (column.kind == TDbKind::Text && text.size() > static_cast<size_t>(column.width) &&
            Utf8Length(text) > static_cast<size_t>(column.width))
            return refuse(columnName() + " 有 " + std::to_string(Utf8Length(text)) + " 个字符，超过了该列的 " +
                          std::to_string(column.width) + " 个字符");
        addText(text);
    }
    ++rows.count;
    return true;
}

bool TDataBaseFile::Step(sqlite3_stmt* stmt, const TDbRows& rows, int first, int count) {
    const size_t width = rows.cells.size() / static_cast<size_t>(rows.count);
    const TDbArg* cell = rows.cells.data() + static_cast<size_t>(first) * width;
    const int params = static_cast<int>(static_cast<size_t>(count) * width);
    for (int at = 1; at <= params; ++at, ++cell) {
        if (const auto* s = std::get_if<std::string_view>(cell))
            sqlite3_bind_text(stmt, at, s->data(), static_cast<int>(s->size()), SQLITE_STATIC);
        else if (const auto* d = std::get_if<double>(cell))
            sqlite3_bind_double(stmt, at, *d);
        else if (const auto* n = std::get_if<std::int64_t>(cell))
            sqlite3_bind_int64(stmt, at, *n);
        else if (const auto* b = std::get_if<bool>(cell))
            sqlite3_bind_int(stmt, at, *b ? 1 : 0);
        else if (const auto* g = std::get_if<TGuid>(cell))
            sqlite3_bind_blob(stmt, at, g->data(), static_cast<int>(g->size()), SQLITE_STATIC);
        else
            sqlite3_bind_null(stmt, at);
    }
    const bool ok = sqlite3_step(stmt) == SQLITE_DONE;
    if (!ok)
        stepError_ = sqlite3_errmsg(db_);
    sqlite3_reset(stmt);
    return ok;
}

std::unique_ptr<TDbQuery> TDataBaseFile::OpenTable(std::string_view table, std::optional<std::int32_t> parent) {
    Flush();
    const TDbTable* t = FindIntermediateTable(table);
    if (!t)
        throw EDataBaseError("no such table: " + std::string(table));
    std::string sql = "SELECT * FROM [" + t->name + "]";
    if (parent)
        sql += " WHERE PHandle = ?";
    sql += " ORDER BY Handle";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        const std::string message = sqlite3_errmsg(db_);
        sqlite3_finalize(stmt);
        throw EDataBaseError(message);
    }
    if (parent)
        sqlite3_bind_int(stmt, 1, *parent);
    return std::unique_ptr<TDbQuery>(new TDbQuery(stmt, *t));
}

} // namespace kv::library
