#pragma once
// The XML document module: an in-memory tree with a reader and a writer for
// the encodings the program meets (GB2312/GBK, UTF-8, UTF-16). Text is held
// as UTF-8 in memory whatever the file's encoding, and a document is written
// in the encoding it declares.
//
// Element values and attribute values are kept in their escaped form (as
// they stand in the file) and unescaped when read through a node, so a
// document that is loaded and saved keeps its text exactly.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class EXmlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TXmlNodeKind : std::uint8_t {
    Element = 0,
    Comment = 1,
    CData = 2,
    Declaration = 3,
    StyleSheet = 4,
    DocType = 5,
    DtdElement = 6,
    DtdAttList = 7,
    DtdEntity = 8,
    DtdNotation = 9,
    OtherMarkup = 10,
    Instruction = 11,
    CharData = 12,
    Unknown = 13,
};

// How the bytes of a file are encoded (detected on loading from the first
// bytes; chosen for saving).
enum class TXmlEncoding : std::uint8_t { Ansi, Utf8, Utf16LE, Utf16BE };

enum class TXmlLayout : std::uint8_t { Readable, Compact, Unix };

class TSimpleXml;

// "&", "<", ">", "'" and '"' replaced by their entities.
std::string XmlEscape(std::string_view text);
// Entities and numeric character references replaced by their characters.
std::string XmlUnescape(std::string_view text);

class TXmlNode {
public:
    TXmlNodeKind Kind() const { return kind_; }
    TSimpleXml* Document() const { return doc_; }
    TXmlNode* Parent() const { return parent_; }

    std::string_view Name() const { return name_; }
    // Checks the name ("Illegal character in node name ...").
    void SetName(std::string_view name);

    // The node's text, unescaped (elements, character data), or as stored
    // (comments, CDATA and the other kinds).
    std::string Value() const;
    std::string_view ValueRaw() const { return value_; }
    // Stores the text (escaping it for elements and character data).
    void SetValue(std::string_view text);

    int NodeCount() const { return static_cast<int>(children_.size()); }
    TXmlNode* Nodes(int index) const { return children_.at(static_cast<std::size_t>(index)); }
    // First child element with that name, or null.
    TXmlNode* NodeByName(std::string_view name) const;
    // Appends a new child element.
    TXmlNode* NodeNew(std::string_view name);
    // Appends a new child of any kind.
    TXmlNode* NodeAdd(TXmlNodeKind kind, std::string_view name = {}, std::string_view value = {});
    void NodeDelete(int index);
    int IndexOf(const TXmlNode* child) const;
    TXmlNode* NextSibling() const;

    int AttributeCount() const { return static_cast<int>(attributes_.size()); }
    std::string_view AttributeName(int index) const { return attributes_.at(static_cast<std::size_t>(index)).name; }
    std::string AttributeValue(int index) const;
    std::string_view AttributeValueRaw(int index) const { return attributes_.at(static_cast<std::size_t>(index)).value; }
    // Unescaped value, empty when the attribute is absent.
    std::string ReadAttribute(std::string_view name) const;
    bool HasAttribute(std::string_view name) const;
    // Replaces the attribute of that name or appends it; the value is escaped.
    void WriteAttribute(std::string_view name, std::string_view value);
    void DeleteAttribute(std::string_view name);

private:
    friend class TSimpleXml;
    friend class TXmlParser;
    struct TAttr {
        std::string_view name;
        std::string_view value; // escaped
    };
    TXmlNode(TSimpleXml* doc, TXmlNode* parent, TXmlNodeKind kind) : kind_(kind), doc_(doc), parent_(parent) {}

    TXmlNodeKind kind_;
    TSimpleXml* doc_;
    TXmlNode* parent_;
    std::string_view name_;
    std::string_view value_;
    std::vector<TAttr> attributes_;
    std::vector<TXmlNode*> children_;
};

class TSimpleXml {
public:
    // A declaration <?xml version="1.0" encoding="UTF-8"?> and an empty root.
    TSimpleXml();
    explicit TSimpleXml(std::string_view rootName);
    ~TSimpleXml();
    TSimpleXml(const TSimpleXml&) = delete;
    TSimpleXml& operator=(const TSimpleXml&) = delete;

    void Clear();

    // Replaces the document by the parsed content. Throws EXmlError.
    void LoadFromFile(const std::filesystem::path& file);
    void LoadFromString(std::string_view bytes);
    // Writes the document (atomically for files). Throws EXmlError.
    void SaveToFile(const std::filesystem::path& file) const;
    std::string SaveToString() const;

    // The first element among the top-level nodes, or null.
    TXmlNode* Root() const;
    int NodeCount() const { return static_cast<int>(top_.size()); }
    TXmlNode* Nodes(int index) const { return top_.at(static_cast<std::size_t>(index)); }
    TXmlNode* NodeAdd(TXmlNodeKind kind, std::string_view name = {}, std::string_view value = {});

    // The encoding the declaration names (empty without one).
    std::string Encoding() const;
    // Sets the declaration's "encoding" (inserting a declaration first when
    // the first node is not one and `name` is not empty).
    void SetEncoding(std::string_view name);

    TXmlEncoding ExternalEncoding = TXmlEncoding::Utf8;
    TXmlLayout Layout = TXmlLayout::Readable;
    std::string IndentString = "  ";
    bool StrictParsing = false;

    // Copies text into storage that lives as long as the document.
    std::string_view Keep(std::string_view text);

private:
    friend class TXmlNode;
    friend class TXmlParser;
    TXmlNode* NewNode(TXmlNode* parent, TXmlNodeKind kind);
    void Reset();
    void Load(std::string&& bytes);
    static std::string Decode(std::string&& bytes, TXmlEncoding& detected);

    std::deque<TXmlNode> pool_;            // every node of the document
    std::vector<TXmlNode*> top_;
    std::string source_;                   // the loaded text (UTF-8), viewed by the nodes
    std::deque<std::string> kept_;         // text set after loading
};

// Checks a node name; false when it holds a character names may not have.
bool IsValidXmlName(std::string_view name);

} // namespace kv
