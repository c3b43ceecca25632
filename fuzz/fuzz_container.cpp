// The container file of a sub-project (<guid>.dat): header, directory and
// the block of every table, opened the way the program opens a sub-project.
//
// Properties: the header reads the same from memory and from the file; a
// container that loads saves, and loads again with the same rows.
// Refusal: EStoreError.

#include "fuzz_store.h"
#include "fuzz_util.h"
#include "store/uKVDataBase.h"
#include "store/uKVFileIO.h"
#include "store/uKVStream.h"

#include <cstdint>
#include <optional>
#include <string>

namespace {

using namespace kv;

template <typename Read>
std::optional<TContainerHeader> Header(Read&& read) {
    try {
        return read();
    } catch (const EStoreError&) {
        return std::nullopt;
    }
}

bool SameHeader(const TContainerHeader& a, const TContainerHeader& b) {
    if (a.saveCounter != b.saveCounter || a.directory.size() != b.directory.size())
        return false;
    for (std::size_t i = 0; i < a.directory.size(); ++i) {
        const TBlockEntry &x = a.directory[i], &y = b.directory[i];
        if (x.name != y.name || x.version != y.version || x.position != y.position || x.size != y.size)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path file = fuzz::Scratch("container") / "ATemp.dat";
    fuzz::WriteBytes(file, bytes);

    const auto fromMemory = Header([&] {
        TMemoryReader in(bytes);
        return ReadContainerHeader(in);
    });
    const auto fromFile = Header([&] { return TFileIO(file).ReadHeader(); });
    if (fromMemory.has_value() != fromFile.has_value() || (fromMemory && !SameHeader(*fromMemory, *fromFile)))
        fuzz::Broken("the container header reads differently from memory and from the file");

    TKVDataBase db(file);
    try {
        db.LoadAll();
    } catch (const EStoreError&) {
        return 0;
    }
    fuzz::ExpectSaveAndLoadKeepRows(db);
    return 0;
}
