#pragma once
// INI files with the rules of Windows profile files: section and key names
// compared without regard to ASCII letter case, the first of duplicate
// sections or keys wins, values trimmed (and one pair of enclosing quotes
// dropped), a missing file reads as empty. Files are read as UTF-8 or GBK
// and written as GBK with CRLF line ends, keeping order and comments.
//
// Key names keep their leading blanks: " FLSZ_ZY" and "FLSZ_ZY" are two
// different keys, and settings files rely on that.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class TIniFile {
public:
    TIniFile() = default;
    // Reads the file; a missing or unreadable file gives an empty one.
    static TIniFile Load(const std::filesystem::path& file);
    // Parses file bytes (UTF-8 with or without mark, or GBK).
    static TIniFile Parse(std::string_view bytes);

    // Writes the file atomically in GBK. Throws EFileError.
    void Save(const std::filesystem::path& file) const;
    std::string ToText() const; // UTF-8, CRLF

    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view def = {}) const;
    // Integer in the forms the Windows program accepted: optional sign,
    // decimal, "$" or "0x" hexadecimal; anything else gives `def`.
    int ReadInteger(std::string_view section, std::string_view key, int def) const;
    // An integer, true when not 0; text such as "true" gives `def`.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;

    // Throws std::invalid_argument for a key, section or value that would not
    // read back as written (line breaks, "=", a leading ";" or "[").
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(std::string_view section) const;
    void EraseSection(std::string_view section);
    void DeleteKey(std::string_view section, std::string_view key);

private:
    struct Line {
        std::string text;  // raw text of comments and other lines
        std::string key;   // empty for non-key lines
        std::string value;
        bool isKey = false;
    };
    struct Section {
        std::string name;  // empty name + !hasHeader: lines before the first section
        bool hasHeader = false;
        std::vector<Line> lines;
    };

    const Section* FindSection(std::string_view name) const;
    Section* FindSection(std::string_view name);
    static const Line* FindKey(const Section& s, std::string_view key);

    std::vector<Section> sections_;
};

// Parses an integer the way the settings readers do (see ReadInteger);
// false when the text is not such an integer.
bool ParseProfileInt(std::string_view text, int& value);

} // namespace kv
