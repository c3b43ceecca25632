#pragma once
// The PDF work that assembles a tender or bid file's one PDF: merging the
// rendered reports in order, page counts, the outline of bookmarks, and a
// text watermark. Every change writes a new file beside the target and
// renames it over the target, so a failure leaves the old file.

#include <filesystem>
#include <string>
#include <vector>

namespace kv {

// Joins the pages of `files` in order into `target` (which may be one of
// them). False (nothing written) when a file cannot be read or the target
// not written.
bool MergePDF(const std::vector<std::filesystem::path>& files, const std::filesystem::path& target);

// Pages of a PDF file; -1 when it cannot be read.
int GetPDFPageCount(const std::filesystem::path& file);

// One bookmark: its title, the page it opens (from 1) and the index of its
// parent among the bookmarks before it (-1 for a top-level one).
struct TPdfBookmark {
    std::string title;
    int page = 1;
    int parent = -1;
};

// Replaces the file's outline with `bookmarks` (in order) and has viewers
// open with the outline shown. False when the file cannot be read or
// written or a bookmark names a page the file does not have.
bool SetPDFBookmarks(const std::filesystem::path& file, const std::vector<TPdfBookmark>& bookmarks);

// The file's outline, depth first, each bookmark with its level (0 for
// top-level ones, in `parent`) and page; empty when it has none or cannot be read.
std::vector<TPdfBookmark> ReadPDFBookmarks(const std::filesystem::path& file);

// Stamps `text` across every page, in grey at `size` points, `transparency`
// percent transparent. False when the file cannot be read or written.
bool AddWatermarkPDF(const std::filesystem::path& file, const std::string& text, int size, int transparency);

} // namespace kv
