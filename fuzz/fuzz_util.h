#pragma once
// What the fuzz targets share: a scratch folder per process for the readers
// that take a path, writing an input there, and a loud stop (abort, so that
// libFuzzer keeps the input) when a property of the code under test fails.
//
// Only the exceptions a reader documents as its refusal are caught by the
// targets; anything else escapes and ends the run as a finding.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

namespace kv::fuzz {

[[noreturn]] inline void Broken(std::string_view what) {
    std::fprintf(stderr, "\n==kvbd-fuzz== %.*s\n", static_cast<int>(what.size()), what.data());
    std::fflush(stderr);
    std::abort();
}

// A folder of its own under the temporary folder (TMPDIR), named after the
// target and the process, removed when the process ends normally.
class TScratch {
public:
    explicit TScratch(const char* target) {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec)
            base = "/tmp";
        const std::string name =
            "kvbd-fuzz-" + std::string(target) + "-" + std::to_string(::getpid()) + "-XXXXXX";
        std::string pattern = (base / name).string();
        if (!::mkdtemp(pattern.data())) {
            std::perror("kvbd-fuzz: mkdtemp");
            std::abort();
        }
        path_ = pattern;
    }
    ~TScratch() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TScratch(const TScratch&) = delete;
    TScratch& operator=(const TScratch&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The scratch folder of this process (made at the first call).
inline const std::filesystem::path& Scratch(const char* target) {
    static const TScratch scratch(target);
    return scratch.Path();
}

inline void WriteBytes(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "kvbd-fuzz: cannot write %s\n", file.c_str());
        std::abort();
    }
}

inline void WriteBytes(const std::filesystem::path& file, const std::uint8_t* data, std::size_t size) {
    WriteBytes(file, std::string_view(reinterpret_cast<const char*>(data), size));
}

// True when `folder` holds nothing, or nothing but an entry named `name`:
// the check that an extraction into folder/name wrote nowhere else.
inline bool HoldsNothingBut(const std::filesystem::path& folder, const std::string& name) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string() != name)
            return false;
    return !ec;
}

// A fresh folder root/inner/dest for one extraction; the caller checks
// afterwards with ExtractedInside that root and root/inner hold nothing else.
struct TExtractTarget {
    std::filesystem::path root, inner, dest;

    explicit TExtractTarget(const std::filesystem::path& scratch)
        : root(scratch / "x"), inner(root / "y"), dest(inner / "out") {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
        std::filesystem::create_directories(inner, ec);
    }
    bool ExtractedInside() const { return HoldsNothingBut(root, "y") && HoldsNothingBut(inner, "out"); }
    void Remove() const {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

} // namespace kv::fuzz
