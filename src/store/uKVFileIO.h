#pragma once
// The container file of one sub-project: a 28-byte header, a directory of
// 64-byte block entries and one block per table. Every save writes a new
// file next to the old one and renames it over it.

#include "store/uKVData.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kv {

struct TContainerHeader {
    std::int32_t saveCounter = 1;
    std::vector<TBlockEntry> directory;
};

class TFileIO {
public:
    explicit TFileIO(std::filesystem::path fileName) : fileName_(std::move(fileName)) {}

    // Creates the folder when missing and writes a new empty container,
    // replacing a file of that name.
    static std::unique_ptr<TFileIO> Create(const std::filesystem::path& fileName);

    const std::filesystem::path& FileName() const { return fileName_; }

    // Reads every block named `code` into `list` (appending rows).
    void LoadTable(const std::string& code, TDataList& list) const;
    // Replaces (or adds) the block named `code` with the list's rows.
    void SaveTable(const std::string& code, const TDataList& list) const;

    struct TTableRef {
        std::string code;
        TDataList* list;
    };
    // Loads several tables with one pass over the file.
    void LoadTables(const std::vector<TTableRef>& tables) const;
    // Saves several tables in one rewrite: the same blocks, directory order,
    // versions and save counter as one SaveTable per table in this order.
    // `progress` is called before each table's block is written.
    void SaveTables(const std::vector<TTableRef>& tables,
                    const std::function<void(int index)>& progress = {}) const;

    // Header and directory, checked against the file's length.
    TContainerHeader ReadHeader() const;

private:
    std::filesystem::path fileName_;
};

// Header and directory of a container held in a stream.
TContainerHeader ReadContainerHeader(TStreamReader& stream);

} // namespace kv
