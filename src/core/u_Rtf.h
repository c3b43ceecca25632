#pragma once
// Rich text as RTF: the notes of a project (ATemp.zb, ATemp.tb, .rtf files)
// and the rich views of report templates. The reader keeps what the notes
// and the forms use: paragraphs and their alignment, fonts, sizes, bold,
// italic, underline and colours, text given as bytes of the font's code
// page (GBK for Chinese fonts) or as \u escapes. Pictures, tables, fields
// and the document's other destinations are left out. The writer produces
// plain ASCII that a GBK-only reader and a Unicode reader both take.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct TRtfCharFormat {
    bool bold = false, italic = false, underline = false;
    std::string font;                  // UTF-8; empty: the reader's default
    int halfPoints = 0;                // \fs; 0: the reader's default size
    std::optional<std::uint32_t> rgb; // 0xRRGGBB; none: the automatic colour
    bool operator==(const TRtfCharFormat&) const = default;
};

struct TRtfRun {
    TRtfCharFormat format;
    std::string text; // UTF-8; "\n" a line break inside the paragraph, "\t" a tab
};

struct TRtfParagraph {
    char align = 'l'; // 'l', 'c', 'r' or 'j'
    std::vector<TRtfRun> runs;
};

struct TRtfDocument {
    std::vector<TRtfParagraph> paragraphs;
    int skippedPictures = 0; // \pict groups left out while reading
    // The text, paragraphs separated by "\n".
    std::string PlainText() const;
};

// Whether the text is an RTF document ("{\rtf" after blanks).
bool IsRtf(std::string_view text);
// Whether the text is an HTML document (what earlier versions stored as notes).
bool LooksLikeHtml(std::string_view text);

// The text of stored notes (RTF, HTML of earlier versions, or text), for
// forms that print them as plain text.
std::string NotesText(std::string_view stored);

// Never fails: what cannot be read is left out.
TRtfDocument ReadRtf(std::string_view rtf);
// The document as RTF, ASCII only: text outside ASCII as \uN followed by its
// GBK bytes (\'hh) for readers without Unicode, or '?' when GBK has no form.
std::string WriteRtf(const TRtfDocument& doc);

} // namespace kv
