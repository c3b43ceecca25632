// The program's archive format (project files, tender and bid files, the
// edition settings): the central directory, every entry read into memory,
// and the extraction of the whole archive into a folder.
//
// Properties: an entry read into memory has its declared size; an archive
// with an absolute name or a ".." part is never extracted; extraction
// writes nothing outside its destination.
// Refusal: EArchiveError.
//
// Inputs that start with the standard local-header signature are read with
// the standard ZIP signatures, all others with the program's.

#include "fuzz_util.h"
#include "core/u_Archive.h"
#include "core/u_Global.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace {

using namespace kv;

// Entries larger than this are not read into memory, and archives whose
// entries add up to more are not extracted (speed, not a limit of the reader).
constexpr std::uint64_t kReadLimit = 8u << 20;
constexpr std::uint64_t kExtractLimit = 8u << 20;
constexpr std::size_t kMostEntriesRead = 256;

// The passwords the program's own archives are made with.
const TSecuritySettings kSecurity{};

bool AbsoluteOrParent(std::string_view name) {
    if (!name.empty() && name.front() == '/')
        return true;
    for (std::size_t start = 0; start <= name.size();) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        if (name.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

std::string ReadEntry(TArchiveReader& reader, const TArchiveEntry& e) {
    if (!e.encrypted)
        return reader.ReadEntry(e.name);
    try {
        return reader.ReadEntry(e.name, kSecurity.SetInfoPassword);
    } catch (const EArchiveError&) {
        return reader.ReadEntry(e.name, kSecurity.PackPassword);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path& scratch = fuzz::Scratch("archive");
    const std::filesystem::path file = scratch / "in.QX";
    fuzz::WriteBytes(file, data, size);

    const bool standard = size >= 4 && std::memcmp(data, "PK\x03\x04", 4) == 0;
    std::unique_ptr<TArchiveReader> reader;
    try {
        reader = std::make_unique<TArchiveReader>(
            file, standard ? TArchiveSignatures::StandardZip() : TArchiveSignatures::Program());
    } catch (const EArchiveError&) {
        return 0;
    }

    // ReadEntry finds an entry by name: only the first of each name is read.
    std::set<std::string> read;
    std::uint64_t total = 0;
    for (const TArchiveEntry& e : reader->Entries()) {
        total += e.size;
        if (e.isFolder || e.size > kReadLimit || read.size() >= kMostEntriesRead ||
            !read.insert(e.name).second)
            continue;
        try {
            if (ReadEntry(*reader, e).size() != e.size)
                fuzz::Broken("an entry read into memory differs from its declared size: " + e.name);
        } catch (const EArchiveError&) {
        }
    }

    if (total > kExtractLimit)
        return 0;
    const fuzz::TExtractTarget target(scratch);
    TExtractOptions options;
    options.password = kSecurity.PackPassword;
    options.recreateFolders = size % 2 == 0;
    bool extracted = false;
    try {
        reader->ExtractAll(target.dest, options);
        extracted = true;
    } catch (const EArchiveError&) {
    }
    if (!target.ExtractedInside())
        fuzz::Broken("extracting an archive wrote outside the destination folder");
    if (extracted)
        for (const TArchiveEntry& e : reader->Entries())
            if (AbsoluteOrParent(e.name))
                fuzz::Broken("an archive with the unsafe name \"" + e.name + "\" was extracted");
    target.Remove();
    return 0;
}
