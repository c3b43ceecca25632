#include "store/uKVFileIO.h"

#include <cstring>
#include <unordered_map>

namespace fs = std::filesystem;

namespace kv {
namespace {

constexpr std::size_t kHeaderBytes = 28;
constexpr char kMagic[] = "QXKVB";

void WriteHeader(TStreamWriter& out, const TContainerHeader& h) {
    std::uint8_t head[kHeaderBytes] = {};
    head[0] = 5;
    std::memcpy(head + 1, kMagic, 5);
    const std::uint16_t major = 1, minor = 0;
    const std::int32_t count = static_cast<std::int32_t>(h.directory.size());
    std::memcpy(head + 16, &major, 2);
    std::memcpy(head + 18, &minor, 2);
    std::memcpy(head + 20, &h.saveCounter, 4);
    std::memcpy(head + 24, &count, 4);
    out.Write(head, sizeof head);
    std::uint8_t entry[TBlockEntry::kBytes];
    for (const auto& e : h.directory) {
        e.ToBytes(entry);
        out.Write(entry, sizeof entry);
    }
}

std::int64_t HeaderSize(std::size_t entries) {
    return static_cast<std::int64_t>(kHeaderBytes + TBlockEntry::kBytes * entries);
}

} // namespace

TContainerHeader ReadContainerHeader(TStreamReader& in) {
    std::uint8_t head[kHeaderBytes];
    if (in.Size() < static_cast<std::int64_t>(kHeaderBytes))
        throw EStoreError("文件标示不对！");
    in.Seek(0);
    in.Read(head, sizeof head);
    if (head[0] != 5 || std::memcmp(head + 1, kMagic, 5) != 0)
        throw EStoreError("文件标示不对！");
    std::uint16_t major, minor;
    std::memcpy(&major, head + 16, 2);
    std::memcpy(&minor, head + 18, 2);
    if (major != 1)
        throw EStoreError("文件大版本号不对！");
    if (minor != 0)
        throw EStoreError("文件小版本号不对！");
    TContainerHeader h;
    std::int32_t count;
    std::memcpy(&h.saveCounter, head + 20, 4);
    std::memcpy(&count, head + 24, 4);
    if (count < 0 || HeaderSize(static_cast<std::size_t>(count)) > in.Size())
        throw EStoreError("文件目录已损坏：目录项数目超出文件范围");
    h.directory.reserve(static_cast<std::size_t>(count));
    std::uint8_t entry[TBlockEntry::kBytes];
    for (std::int32_t i = 0; i < count; ++i) {
        in.Read(entry, sizeof entry);
        TBlockEntry e = TBlockEntry::FromBytes(entry);
        if (e.size < 0 || e.position < 0 || e.position > in.Size() || e.size > in.Size() - e.position)
            throw EStoreError("文件目录已损坏：数据表" + e.name + "的数据块超出文件范围");
        h.directory.push_back(std::move(e));
    }
    return h;
}

std::unique_ptr<TFileIO> TFileIO::Create(const fs::path& fileName) {
    std::error_code ec;
    if (fileName.has_parent_path())
        fs::create_directories(fileName.parent_path(), ec);
    TAtomicFileWriter out(fileName);
    WriteHeader(out, TContainerHeader{});
    out.Commit();
    return std::make_unique<TFileIO>(fileName);
}

TContainerHeader TFileIO::ReadHeader() const {
    TFileReader in(fileName_);
    return ReadContainerHeader(in);
}

void TFileIO::LoadTable(const std::string& code, TDataList& list) const {
    LoadTables({{code, &list}});
}

void TFileIO::LoadTables(const std::vector<TTableRef>& tables) const {
    TFileReader in(fileName_);
    const TContainerHeader h = ReadContainerHeader(in);
    for (const auto& t : tables)
        for (const auto& e : h.directory)
            if (e.name == t.code)
                t.list->LoadFromStream(e, in);
}

void TFileIO::SaveTable(const std::string& code, const TDataList& list) const {
    SaveTables({{code, const_cast<TDataList*>(&list)}});
}

void TFileIO::SaveTables(const std::vector<TTableRef>& tables,
                         const std::function<void(int)>& progress) const {
    TFileReader in(fileName_);
    TContainerHeader h = ReadContainerHeader(in);

    // Which list writes each directory entry. A code listed twice in a
    // damaged directory gets the rows once; its later entries become empty
    // blocks, so the next load does not double the rows.
    std::unordered_map<std::string, int> tableOf;
    for (std::size_t i = 0; i < tables.size(); ++i)
        tableOf.emplace(tables[i].code, static_cast<int>(i));
    std::vector<int> writer(h.directory.size(), -1);
    std::vector<bool> placed(tables.size(), false);
    for (std::size_t d = 0; d < h.directory.size(); ++d) {
        auto it = tableOf.find(h.directory[d].name);
        if (it == tableOf.end())
            continue;
        writer[d] = placed[it->second] ? -2 : it->second;
        placed[it->second] = true;
    }
    for (std::size_t i = 0; i < tables.size(); ++i) {
        if (placed[i])
            continue;
        TBlockEntry e;
        e.name = tables[i].code.substr(0, 25);
        h.directory.push_back(e);
        writer.push_back(static_cast<int>(i));
        placed[i] = true;
    }
    // A counter read from the file may be near its end: it wraps.
    h.saveCounter = static_cast<std::int32_t>(static_cast<std::uint32_t>(h.saveCounter) +
                                              static_cast<std::uint32_t>(tables.size()));

    // Every block's size is known before writing, so the directory is final
    // when it is written and the file is written front to back once.
    std::vector<TBlockEntry> old = h.directory;
    std::int64_t pos = HeaderSize(h.directory.size());
    for (std::size_t d = 0; d < h.directory.size(); ++d) {
        auto& e = h.directory[d];
        e.position = pos;
        if (writer[d] >= 0) {
            e.version = tables[writer[d]].list->Converter().Version();
            e.size = tables[writer[d]].list->DataSize();
        } else if (writer[d] == -2) {
            e.size = 0;
        }
        pos += e.size;
    }

    TAtomicFileWriter out(fileName_);
    WriteHeader(out, h);
    for (std::size_t d = 0; d < h.directory.size(); ++d) {
        const auto& e = h.directory[d];
        if (writer[d] >= 0) {
            if (progress)
                progress(writer[d]);
            TBlockEntry written;
            tables[writer[d]].list->SaveToStream(written, out);
            if (written.size != e.size || written.position != e.position)
                throw EStoreError("保存数据表" + e.name + "时大小不一致");
        } else if (writer[d] == -1 && e.size > 0) {
            in.CopyTo(old[d].position, e.size, out);
        }
    }
    out.Commit();
}

} // namespace kv
