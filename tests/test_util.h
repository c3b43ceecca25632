#pragma once
// Helpers shared by the test suites.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

namespace kv::test {

// A fresh folder removed when the test ends.
class TTempDir {
public:
    TTempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kvbd-test-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TTempDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Sets KVBD_HOME (the program folder as the program and its library see
// it) for one test and puts the old value back.
class THomeGuard {
public:
    explicit THomeGuard(const std::filesystem::path& home) {
        if (const char* v = std::getenv("KVBD_HOME"))
            old_ = v;
        setenv("KVBD_HOME", home.c_str(), 1);
    }
    ~THomeGuard() {
        if (old_)
            setenv("KVBD_HOME", old_->c_str(), 1);
        else
            unsetenv("KVBD_HOME");
    }
    THomeGuard(const THomeGuard&) = delete;
    THomeGuard& operator=(const THomeGuard&) = delete;

private:
    std::optional<std::string> old_;
};

inline void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

inline std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A copy of the built program folder, to run against without touching it.
inline void CopyProgramFolder(const std::filesystem::path& target) {
    std::filesystem::copy(KVBD_TEST_PROGRAM_DIR, target,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
}

// What a command prints on its standard output.
inline std::string CommandOutput(const std::string& command) {
    std::string text;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
            text.append(buf, n);
        pclose(p);
    }
    return text;
}

// The text of one page of a PDF (from 1), through pdftotext.
inline std::string PdfPageText(const std::filesystem::path& pdf, int page) {
    return CommandOutput("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf.string() +
                         "' - 2>/dev/null");
}

} // namespace kv::test
