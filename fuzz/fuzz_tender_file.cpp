// Tender files of the trading platform, in both forms:
//  - the packed form ("%QXS-4.0%"): header and blocks, the checksum, and the
//    whole opening (verify, unpack the 7z payload inside a folder, read
//    Configuration.xml), as the new-bid window and `tender-file info` do;
//  - the EDF container ("KVEDF"), read by the EDF reader.
// A mutated file almost never keeps its checksum, so each input is also
// tried with the checksum made right, to reach what lies behind it.
//
// Properties: a file that verifies parses; opening writes nothing outside
// its folder; an EDF container that reads writes back byte for byte, and a
// refused one leaves no content behind.
// Refusal: std::runtime_error from OpenPackedTenderFile; false from the
// parsers and ReadEdfFile.

#include "fuzz_util.h"
#include "packaging/u_EdfFile.h"
#include "packaging/u_OvraPacker.h"
#include "packaging/u_TenderFile.h"
#include "core/u_FileUtil.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

using namespace kv;
namespace fs = std::filesystem;

// The last four bytes: the CRC-32 of everything before them, little-endian.
void SealChecksum(std::string& bytes) {
    if (bytes.size() < 4)
        return;
    const std::uint32_t crc = Crc32(bytes, bytes.size() - 4);
    for (std::size_t i = 0; i < 4; ++i)
        bytes[bytes.size() - 4 + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
}

void FuzzEdf(std::string bytes, const fs::path& scratch) {
    const fs::path file = scratch / "in.edf";
    TEdfContent content;
    std::string error;
    fuzz::WriteBytes(file, bytes);
    (void)ReadEdfFile(file, content, &error);

    SealChecksum(bytes);
    fuzz::WriteBytes(file, bytes);
    if (!ReadEdfFile(file, content, &error)) {
        if (!content.params.empty() || !content.streams.empty())
            fuzz::Broken("a refused EDF container left content behind: " + error);
        return;
    }
    const fs::path again = scratch / "again.edf";
    try {
        WriteEdfFile(again, content);
    } catch (const std::invalid_argument& e) {
        fuzz::Broken(std::string("what was read from an EDF container cannot be written: ") + e.what());
    }
    if (ReadFileBytes(again) != bytes)
        fuzz::Broken("an EDF container does not write back byte for byte");
}

void FuzzPacked(std::string bytes, const fs::path& scratch) {
    const fs::path file = scratch / "in.招标文件";
    fuzz::WriteBytes(file, bytes);
    const bool parsed = TOvraPackerHelper().Parse(file);
    const bool verified = TOvraPackerHelper().Verify(file);
    if (verified && !parsed)
        fuzz::Broken("a packed tender file verifies but does not parse");
    if (!parsed)
        return;
    if (!verified) {
        SealChecksum(bytes);
        fuzz::WriteBytes(file, bytes);
    }
    const fuzz::TExtractTarget target(scratch);
    try {
        (void)OpenPackedTenderFile(file, target.dest);
    } catch (const std::runtime_error&) {
    }
    if (!target.ExtractedInside())
        fuzz::Broken("opening a packed tender file wrote outside its folder");
    target.Remove();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& scratch = fuzz::Scratch("tender_file");
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.compare(0, sizeof kEdfMagic - 1, kEdfMagic) == 0)
        FuzzEdf(std::move(bytes), scratch);
    else
        FuzzPacked(std::move(bytes), scratch);
    return 0;
}
