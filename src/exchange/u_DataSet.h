#pragma once
// The in-memory data set that carries rows across the boundary between the
// program and the interface library, in both directions. The side that asks
// for rows creates it, defines its fields and frees it; the other side only
// appends rows. Text is UTF-8 in memory; a text field's width counts GBK
// bytes, as in the records the rows end up in, and longer text is cut there
// without splitting a character.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kv::exchange {

class EDataSetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TFieldType { Integer, String, Float, Boolean, Memo };

struct TFieldDef {
    std::string name;
    TFieldType type;
    int size = 0; // GBK bytes, String only
};

using TFieldValue = std::variant<std::monostate, std::int32_t, double, bool, std::string>;

class TDataSet {
public:
    void AddField(std::string name, TFieldType type, int size = 0);
    // Fields in a short form, "Handle:i,UID:t38,Attr:m,Ratio:f,Mark:b":
    // i integer, f float, b boolean, m long text, t<n> text of n bytes.
    void AddFields(std::string_view list);
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    const TFieldDef& Field(int index) const { return fields_.at(static_cast<size_t>(index)); }
    // -1 when there is no such field; names match exactly.
    int FieldIndex(std::string_view name) const;

    // Writing: Append starts a row, SetField fills it, Post stores it.
    void Append();
    void SetField(std::string_view name, TFieldValue value);
    void Post();

    // Reading the stored rows.
    int RecordCount() const { return static_cast<int>(rows_.size()); }
    void First() { current_ = 0; }
    void Next() { ++current_; }
    bool Eof() const { return current_ >= rows_.size(); }
    const TFieldValue& Value(std::string_view name) const;
    bool IsNull(std::string_view name) const { return std::holds_alternative<std::monostate>(Value(name)); }
    // Floats in the general form of exchange files (FloatToStr), null as
    // empty text, booleans as "True" / "False".
    std::string AsString(std::string_view name) const;
    double AsFloat(std::string_view name) const;
    std::int32_t AsInteger(std::string_view name) const;
    bool AsBoolean(std::string_view name) const;
    // Moves to the first row whose field reads as `text` (exact); false
    // when there is none (the position stays).
    bool Locate(std::string_view name, std::string_view text);

private:
    int Require(std::string_view name) const;
    TFieldValue Convert(const TFieldDef& field, TFieldValue value) const;

    std::vector<TFieldDef> fields_;
    std::vector<std::vector<TFieldValue>> rows_;
    std::vector<TFieldValue> editing_;
    bool appending_ = false;
    size_t current_ = 0;
};

} // namespace kv::exchange
