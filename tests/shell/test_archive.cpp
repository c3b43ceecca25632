// The archive format: round trips, Info-ZIP interoperation and refusals of
// foreign, damaged and hostile archives.

#include "core/u_Archive.h"
#include "core/u_Codec.h"
#include "test_util.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace kv {
namespace {

using TFiles = std::map<std::string, std::string>; // relative UTF-8 name -> bytes

fs::path U8(const std::string& s) {
    return fs::path(std::u8string(s.begin(), s.end()));
}

std::string Text(const fs::path& p) {
    const std::u8string s = p.generic_u8string();
    return std::string(s.begin(), s.end());
}

const std::string kEmojiName = "\xF0\x9F\x98\x80.txt"; // no GBK form

// Text that deflates well interleaved with random blocks that do not.
std::string MixedData(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s;
    s.reserve(size + 1024);
    while (s.size() < size) {
        if (rng() % 2) {
            s += "第" + std::to_string(rng() % 1000) + "标段 water conservancy works\r\n";
        } else {
            for (int i = 0; i < 700; ++i)
                s += static_cast<char>(rng());
        }
    }
    s.resize(size);
    return s;
}

// The what() of the EArchiveError `f` throws; empty when it throws none.
std::string ArchiveError(const std::function<void()>& f) {
    try {
        f();
    } catch (const EArchiveError& e) {
        return e.what();
    }
    return {};
}

#define EXPECT_CONTAINS(text, part)                                                                \
    do {                                                                                           \
        const std::string text_ = (text);                                                          \
        EXPECT_NE(text_.find(part), std::string::npos) << "\"" << text_ << "\" lacks " << (part);  \
    } while (0)

void WriteFiles(const fs::path& dir, const TFiles& files) {
    for (const auto& [name, data] : files)
        test::WriteFile(dir / U8(name), data);
}

// Every file below `dir`, by relative name.
TFiles FilesBelow(const fs::path& dir) {
    TFiles files;
    if (!fs::exists(dir))
        return files;
    for (const auto& item : fs::recursive_directory_iterator(dir))
        if (item.is_regular_file())
            files[Text(item.path().lexically_relative(dir))] = test::ReadFile(item.path());
    return files;
}

// Everything (files and folders) below `dir`, by relative name.
std::vector<std::string> AllBelow(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& item : fs::recursive_directory_iterator(dir))
        names.push_back(Text(item.path().lexically_relative(dir)));
    std::sort(names.begin(), names.end());
    return names;
}

// Compares without printing megabytes when contents differ.
void ExpectSameFiles(const TFiles& actual, const TFiles& expected) {
    std::vector<std::string> actualNames, expectedNames;
    for (const auto& item : actual)
        actualNames.push_back(item.first);
    for (const auto& item : expected)
        expectedNames.push_back(item.first);
    ASSERT_EQ(actualNames, expectedNames);
    for (const auto& [name, data] : expected)
        EXPECT_TRUE(actual.at(name) == data)
            << name << ": " << actual.at(name).size() << " bytes, expected " << data.size();
}

// ---- walking the records, as a reader would -----------------------------

std::uint16_t Get16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b.at(at)) |
                                      static_cast<unsigned char>(b.at(at + 1)) << 8);
}
std::uint32_t Get32(const std::string& b, std::size_t at) {
    return Get16(b, at) | static_cast<std::uint32_t>(Get16(b, at + 2)) << 16;
}
void Set16(std::string& b, std::size_t at, std::uint16_t v) {
    b.at(at) = static_cast<char>(v & 0xFF);
    b.at(at + 1) = static_cast<char>(v >> 8);
}
void Set32(std::string& b, std::size_t at, std::uint32_t v) {
    Set16(b, at, static_cast<std::uint16_t>(v & 0xFFFF));
    Set16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}
std::string Le16(std::uint16_t v) {
    std::string s(2, '\0');
    Set16(s, 0, v);
    return s;
}
std::string Le32(std::uint32_t v) {
    std::string s(4, '\0');
    Set32(s, 0, v);
    return s;
}

struct TLayout {
    std::size_t end = 0; // end of central directory record
    std::uint32_t centralOffset = 0;
    std::uint32_t centralSize = 0;
    struct TEntry {
        std::size_t central = 0;
        std::size_t local = 0;
        std::size_t data = 0;
        std::uint16_t flags = 0;
        std::string rawName;
    };
    std::vector<TEntry> entries;
};

TLayout Walk(const std::string& b, const TArchiveSignatures& sig) {
    TLayout l;
    bool found = false;
    for (std::size_t i = b.size() - 22 + 1; i-- > 0 && !found;)
        if (Get32(b, i) == sig.endOfCentralDir) {
            l.end = i;
            found = true;
        }
    if (!found)
        throw std::runtime_error("no end record");
    const std::uint16_t count = Get16(b, l.end + 10);
    l.centralSize = Get32(b, l.end + 12);
    l.centralOffset = Get32(b, l.end + 16);
    std::size_t pos = l.centralOffset;
    for (std::uint16_t k = 0; k < count; ++k) {
        if (Get32(b, pos) != sig.centralHeader)
            throw std::runtime_error("no central header at " + std::to_string(pos));
        TLayout::TEntry e;
        e.central = pos;
        e.flags = Get16(b, pos + 8);
        e.local = Get32(b, pos + 42);
        if (Get32(b, e.local) != sig.localHeader)
            throw std::runtime_error("no local header at " + std::to_string(e.local));
        e.data = e.local + 30 + Get16(b, e.local + 26) + Get16(b, e.local + 28);
        e.rawName = b.substr(pos + 46, Get16(b, pos + 28));
        l.entries.push_back(e);
        pos += 46 + Get16(b, pos + 28) + Get16(b, pos + 30) + Get16(b, pos + 32);
    }
    return l;
}

void SwapSignatures(const fs::path& file, const TArchiveSignatures& from,
                    const TArchiveSignatures& to) {
    std::string b = test::ReadFile(file);
    const TLayout l = Walk(b, from);
    for (const auto& e : l.entries) {
        Set32(b, e.central, to.centralHeader);
        Set32(b, e.local, to.localHeader);
    }
    Set32(b, l.end, to.endOfCentralDir);
    test::WriteFile(file, b);
}

// A stored archive with names, flags and extra fields exactly as given, the
// way archives from other tools may carry them.
struct TRawEntry {
    std::string rawName;
    std::uint16_t flags = 0;
    std::string extra;
};

std::string RawArchive(const std::vector<TRawEntry>& entries, const TArchiveSignatures& sig) {
    const std::string data = "x";
    const std::uint32_t crc = 0x8CDC1683; // CRC-32 of "x"
    std::string out, central;
    for (const TRawEntry& e : entries) {
        const std::string fields = Le16(e.flags) + Le16(0) + Le32(0) + Le32(crc) + Le32(1) +
                                   Le32(1) + Le16(static_cast<std::uint16_t>(e.rawName.size())) +
                                   Le16(static_cast<std::uint16_t>(e.extra.size()));
        central += Le32(sig.centralHeader) + Le16(20) + Le16(20) + fields + Le16(0) + Le16(0) +
                   Le16(0) + Le32(0) + Le32(static_cast<std::uint32_t>(out.size())) + e.rawName +
                   e.extra;
        out += Le32(sig.localHeader) + Le16(20) + fields + e.rawName + e.extra + data;
    }
    const auto count = static_cast<std::uint16_t>(entries.size());
    return out + central + Le32(sig.endOfCentralDir) + Le16(0) + Le16(0) + Le16(count) +
           Le16(count) + Le32(static_cast<std::uint32_t>(central.size())) +
           Le32(static_cast<std::uint32_t>(out.size())) + Le16(0);
}

// The Info-ZIP Unicode Path extra field: the UTF-8 name for the header name
// whose CRC it carries.
std::string UnicodePathExtra(const std::string& headerName, const std::string& utf8) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (unsigned char c : headerName) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    const std::string body = std::string(1, '\x01') + Le32(~crc) + utf8;
    return Le16(0x7075) + Le16(static_cast<std::uint16_t>(body.size())) + body;
}

// ---- external commands --------------------------------------------------

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}
std::string Quote(const fs::path& p) {
    return Quote(p.string());
}

int RunCommand(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string PasswordOption(const std::string& password) {
    return password.empty() ? std::string() : "-P " + Quote(password) + " ";
}

// ---- sample content -----------------------------------------------------

const TFiles& SampleFiles() {
    static const TFiles files = {
        {"招标说明.pdf", MixedData(3 << 20, 1)},
        {"工程/ATemp.xml", "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<Root Name=\"堤防\"/>"},
        {"工程/子目录/空.txt", ""},
        {"附件/" + kEmojiName, "no GBK form"},
    };
    return files;
}

std::string BareName(const std::string& name) {
    return name.substr(name.rfind('/') + 1);
}

// ==== round trips ==========================================================

struct TRoundTrip {
    const char* label;
    std::string password;
    bool storeFolders;
};

class ArchiveRoundTrip : public ::testing::TestWithParam<TRoundTrip> {};

TEST_P(ArchiveRoundTrip, ExtractsTheSameBytesUnderTheSameNames) {
    const TRoundTrip& p = GetParam();
    test::TTempDir tmp;
    WriteFiles(tmp / "src", SampleFiles());
    const fs::path archive = tmp / "标书.kvbd";

    std::map<std::string, int> packed, unpacked; // last percent seen per entry
    const auto track = [](std::map<std::string, int>& seen) {
        return [&seen](const std::string& name, int percent) {
            auto [it, fresh] = seen.emplace(name, percent);
            EXPECT_TRUE(fresh || percent >= it->second) << name << " went back to " << percent;
            it->second = percent;
        };
    };
    {
        TArchiveWriter writer(archive);
        TAddOptions options;
        options.password = p.password;
        options.progress = track(packed);
        writer.AddFolder(tmp / "src", p.storeFolders, options);
        writer.Commit();
    }

    TFiles expected;
    for (const auto& [name, data] : SampleFiles())
        expected[p.storeFolders ? name : BareName(name)] = data;

    TArchiveReader reader(archive);
    std::vector<std::string> names;
    for (const TArchiveEntry& e : reader.Entries()) {
        names.push_back(e.name);
        EXPECT_EQ(e.encrypted, !p.password.empty()) << e.name;
        EXPECT_FALSE(e.isFolder) << e.name;
    }
    std::vector<std::string> expectedNames; // in the order of their relative paths
    for (const auto& [name, data] : SampleFiles())
        expectedNames.push_back(p.storeFolders ? name : BareName(name));
    EXPECT_EQ(names, expectedNames);

    TExtractOptions options;
    options.password = p.password;
    options.progress = track(unpacked);
    reader.ExtractAll(tmp / "dest", options);
    ExpectSameFiles(FilesBelow(tmp / "dest"), expected);

    const std::string xml = p.storeFolders ? "工程/ATemp.xml" : "ATemp.xml";
    EXPECT_EQ(reader.ReadEntry(xml, p.password), SampleFiles().at("工程/ATemp.xml"));

    for (const std::string& name : expectedNames) {
        EXPECT_EQ(packed[name], 100) << name;
        EXPECT_EQ(unpacked[name], 100) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Archive, ArchiveRoundTrip,
                         ::testing::Values(TRoundTrip{"Plain", "", true},
                                           TRoundTrip{"Password", "hv4739", true},
                                           TRoundTrip{"PlainFlat", "", false},
                                           TRoundTrip{"ChinesePasswordFlat", "投标密码", false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ArchiveNames, GbkWhenTheNameFitsElseFlaggedUtf8) {
    struct Case {
        std::string given;
        std::string stored;
        bool utf8Flag;
        std::string read;
    } cases[] = {
        {"plain.txt", "plain.txt", false, "plain.txt"},
        {"工程\\ATemp.xml", "\xB9\xA4\xB3\xCC/ATemp.xml", false, "工程/ATemp.xml"},
        {kEmojiName, kEmojiName, true, kEmojiName},
        // One character without a GBK form sends the whole name as UTF-8.
        {"工程/" + kEmojiName, "工程/" + kEmojiName, true, "工程/" + kEmojiName},
    };
    test::TTempDir tmp;
    const fs::path archive = tmp / "names.kvbd";
    {
        TArchiveWriter writer(archive);
        for (const Case& c : cases)
            writer.AddData("data", c.given);
        writer.Commit();
    }
    const TLayout layout = Walk(test::ReadFile(archive), TArchiveSignatures::Program());
    TArchiveReader reader(archive);
    ASSERT_EQ(layout.entries.size(), std::size(cases));
    ASSERT_EQ(reader.Entries().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(layout.entries[i].rawName, c.stored) << c.read;
        EXPECT_EQ((layout.entries[i].flags & 0x0800) != 0, c.utf8Flag) << c.read;
        EXPECT_EQ(layout.entries[i].flags & 0x0008, 0) << c.read; // sizes are in the header
        EXPECT_EQ(reader.Entries()[i].name, c.read);
    }
}

TEST(ArchiveNames, DecodesNamesFromOtherTools) {
    struct Case {
        const char* label;
        TRawEntry raw;
        std::string read;
    } cases[] = {
        {"UTF-8 flag", {"招标.txt", 0x0800, ""}, "招标.txt"},
        {"GBK bytes", {"\xD5\xD0\xB1\xEA.txt", 0, ""}, "招标.txt"},
        {"Unicode path field", {"??.txt", 0, UnicodePathExtra("??.txt", "招标.txt")}, "招标.txt"},
        // A field left behind after the name was changed no longer applies.
        {"stale Unicode path field",
         {"old.txt", 0, UnicodePathExtra("new.txt", "招标.txt")},
         "old.txt"},
        // Info-ZIP on Linux writes UTF-8 without the flag; these bytes are
        // also valid GBK, so UTF-8 must be tried first.
        {"UTF-8 without the flag", {"招标说明.txt", 0, ""}, "招标说明.txt"},
        {"backslashes", {"工程\\sub\\a.txt", 0x0800, ""}, "工程/sub/a.txt"},
        {"folder", {"工程/", 0x0800, ""}, "工程/"},
    };
    std::vector<TRawEntry> raw;
    for (const Case& c : cases)
        raw.push_back(c.raw);
    test::TTempDir tmp;
    test::WriteFile(tmp / "foreign.zip", RawArchive(raw, TArchiveSignatures::StandardZip()));

    TArchiveReader reader(tmp / "foreign.zip", TArchiveSignatures::StandardZip());
    ASSERT_EQ(reader.Entries().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(reader.Entries()[i].name, cases[i].read) << cases[i].label;
        EXPECT_EQ(reader.Entries()[i].isFolder, cases[i].read.back() == '/') << cases[i].label;
    }
    EXPECT_EQ(reader.ReadEntry("招标.txt"), "x");
}

// A project archive is unpacked into the work folder and packed again on
// every save: GBK names come back as the same bytes, rare characters (the
// user-defined areas), the euro sign and bytes that are no GBK character
// included.
TEST(ArchiveNames, GbkNamesAreWrittenBackByteForByte) {
    const std::vector<std::string> raw = {
        "\xD5\xC5\xAA\xA1\xC3\xF7.txt", // 张, user-defined AAA1, 明
        "\xF8\xA1\x80.txt",             // user-defined F8A1, euro sign
        "\xA1\x40\xD5.txt",             // user-defined A140, a lead byte before '.'
        "\xFF\xB9\xA4.txt",             // 0xFF, 工
        "\xB9\xA4\xB3\xCC/\xAA\xA2.txt", // a folder 工程
    };
    std::vector<TRawEntry> entries;
    for (const std::string& name : raw)
        entries.push_back({name, 0, ""});
    test::TTempDir tmp;
    test::WriteFile(tmp / "in.kvbd", RawArchive(entries, TArchiveSignatures::Program()));
    TArchiveReader(tmp / "in.kvbd").ExtractAll(tmp / "work", {});
    TArchiveWriter writer(tmp / "out.kvbd");
    writer.AddFolder(tmp / "work", true);
    writer.Commit();

    std::set<std::string> written;
    for (const auto& e : Walk(test::ReadFile(tmp / "out.kvbd"), TArchiveSignatures::Program()).entries) {
        EXPECT_EQ(e.flags & 0x0800, 0) << e.rawName;
        if (e.rawName.back() != '/')
            written.insert(e.rawName);
    }
    EXPECT_EQ(written, std::set<std::string>(raw.begin(), raw.end()));
    EXPECT_TRUE(fs::exists(tmp / "work" / U8("张\xEE\x80\x80明.txt")));
}

// ==== Info-ZIP =============================================================

class ArchiveInterop : public ::testing::TestWithParam<std::string> {};

TEST_P(ArchiveInterop, UnzipReadsOurArchives) {
    const std::string& password = GetParam();
    const TFiles files = {
        {"dir/plain.txt", "plain text\n"},
        {"工程/ATemp.xml", SampleFiles().at("工程/ATemp.xml")},
        {"招标说明.pdf", MixedData(1 << 20, 2)},
        {"空.txt", ""},
        {kEmojiName, "flagged UTF-8 name"},
    };
    test::TTempDir tmp;
    WriteFiles(tmp / "src", files);
    const fs::path archive = tmp / "ours.zip";
    {
        TArchiveWriter writer(archive);
        TAddOptions options;
        options.password = password;
        writer.AddFolder(tmp / "src", true, options);
        writer.Commit();
    }
    SwapSignatures(archive, TArchiveSignatures::Program(), TArchiveSignatures::StandardZip());
    const std::string pw = PasswordOption(password);

    EXPECT_EQ(RunCommand("unzip -tqq " + pw + Quote(archive)), 0);

    // Entry order is the order of relative paths; unzip -p concatenates the
    // contents in that order whatever it makes of the GBK names.
    ASSERT_EQ(RunCommand("unzip -p " + pw + Quote(archive) + " > " + Quote(tmp / "all.bin")), 0);
    std::string all;
    for (const auto& [name, data] : files)
        all += data;
    EXPECT_TRUE(test::ReadFile(tmp / "all.bin") == all);

    // unzip recodes every non-ASCII name of an archive made on DOS, so only
    // the ASCII names can be compared; the count shows nothing was dropped.
    ASSERT_EQ(RunCommand("unzip -qq " + pw + Quote(archive) + " -d " + Quote(tmp / "out")), 0);
    EXPECT_EQ(test::ReadFile(tmp / "out" / "dir" / "plain.txt"), files.at("dir/plain.txt"));
    EXPECT_EQ(FilesBelow(tmp / "out").size(), files.size());
}

TEST_P(ArchiveInterop, WeReadZipArchives) {
    const std::string& password = GetParam();
    const TFiles files = {
        {"a.txt", "first\n"},
        {"sub/b.bin", MixedData(1 << 20, 3)},
        {"sub/empty.txt", ""},
        {"sub/deeper/c.xml", "<c/>"},
    };
    test::TTempDir tmp;
    WriteFiles(tmp / "src", files);
    const fs::path archive = tmp / "theirs.zip";
    ASSERT_EQ(RunCommand("cd " + Quote(tmp / "src") + " && zip -qr " + PasswordOption(password) +
                         Quote(archive) + " ."),
              0);
    SwapSignatures(archive, TArchiveSignatures::StandardZip(), TArchiveSignatures::Program());

    TArchiveReader reader(archive);
    std::vector<std::string> folders;
    for (const TArchiveEntry& e : reader.Entries()) {
        if (e.isFolder)
            folders.push_back(e.name);
        else
            EXPECT_EQ(e.encrypted, !password.empty()) << e.name;
    }
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, (std::vector<std::string>{"sub/", "sub/deeper/"}));

    TExtractOptions options;
    options.password = password;
    reader.ExtractAll(tmp / "dest", options);
    ExpectSameFiles(FilesBelow(tmp / "dest"), files);
    EXPECT_EQ(reader.ReadEntry("sub/deeper/c.xml", password), "<c/>");

    if (!password.empty()) {
        // zip sets the data-descriptor flag, so the check byte is taken from the time.
        options.password = password + "x";
        EXPECT_CONTAINS(ArchiveError([&] { reader.ExtractAll(tmp / "dest2", options); }),
                        "密码错误");
        EXPECT_FALSE(fs::exists(tmp / "dest2"));
    }
}

INSTANTIATE_TEST_SUITE_P(Archive, ArchiveInterop, ::testing::Values("", "pw"),
                         [](const auto& info) {
                             return info.param.empty() ? std::string("Plain")
                                                       : std::string("Password");
                         });

// ==== refusals =============================================================

TEST(ArchiveSignatures, ReaderKnowsOnlyTheSignaturesItIsGiven) {
    const TArchiveSignatures program = TArchiveSignatures::Program();
    const TArchiveSignatures standard = TArchiveSignatures::StandardZip();
    struct Case {
        const char* label;
        TArchiveSignatures written;
        TArchiveSignatures read;
        bool accepted;
    } cases[] = {
        {"standard read as program", standard, program, false},
        {"program read as standard", program, standard, false},
        {"standard read as standard", standard, standard, true},
    };
    for (const Case& c : cases) {
        test::TTempDir tmp;
        {
            TArchiveWriter writer(tmp / "a.zip", c.written);
            writer.AddData("content", "a.txt");
            writer.Commit();
        }
        if (c.accepted) {
            TArchiveReader reader(tmp / "a.zip", c.read);
            EXPECT_EQ(reader.ReadEntry("a.txt"), "content") << c.label;
        } else {
            EXPECT_CONTAINS(ArchiveError([&] { TArchiveReader reader(tmp / "a.zip", c.read); }),
                            "不是有效的压缩文件");
        }
    }
}

TEST(ArchiveHostile, UnsafeNamesRefuseTheWholeArchive) {
    test::TTempDir tmp;
    const std::string outside = Text(tmp / "outside" / "x");
    std::string outsideBackslashed = outside;
    std::replace(outsideBackslashed.begin(), outsideBackslashed.end(), '/', '\\');
    struct Case {
        std::string raw;
        std::string reported; // as the reader names it
    } cases[] = {
        {"../x", "../x"},   {"a/../../x", "a/../../x"},    {"..\\x", "../x"}, {"a/..", "a/.."},
        {outside, outside}, {outsideBackslashed, outside}, {"C:x", "C:x"},    {"C:/x", "C:/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        const fs::path archive = tmp / "evil.kvbd";
        {
            TArchiveWriter writer(archive);
            writer.AddData("harmless", "ok.txt"); // first, so a late check would have written it
            writer.AddData("evil", c.raw);
            writer.Commit();
        }
        TArchiveReader reader(archive);
        for (bool recreateFolders : {true, false}) {
            TExtractOptions options;
            options.recreateFolders = recreateFolders;
            const std::string message =
                ArchiveError([&] { reader.ExtractAll(tmp / "dest" / "deeper", options); });
            EXPECT_CONTAINS(message, "路径不安全");
            EXPECT_CONTAINS(message, c.reported);
            EXPECT_EQ(AllBelow(tmp.path()), std::vector<std::string>{"evil.kvbd"});
        }
    }
}

TEST(ArchiveHostile, DamagedArchivesAreRefusedAndLeaveOnlyCompleteFiles) {
    const TFiles files = {{"a.bin", MixedData(20000, 4)}, {"b.txt", std::string(60000, 'b')}};
    test::TTempDir source;
    const fs::path good = source / "good.kvbd";
    {
        TArchiveWriter writer(good);
        TAddOptions stored;
        stored.level = 0;
        writer.AddData(files.at("a.bin"), "a.bin", stored);
        writer.AddData(files.at("b.txt"), "b.txt");
        writer.Commit();
    }
    const std::string bytes = test::ReadFile(good);
    const TLayout l = Walk(bytes, TArchiveSignatures::Program());
    const TLayout::TEntry& a = l.entries.at(0); // stored
    const TLayout::TEntry& b = l.entries.at(1); // deflated

    struct Case {
        const char* label;
        std::function<void(std::string&)> damage;
        const char* message;
    } cases[] = {
        {"cut in half", [](std::string& s) { s.resize(s.size() / 2); }, "不完整"},
        {"central directory cut short",
         [&](std::string& s) {
             s = s.substr(0, l.centralOffset + l.centralSize / 2) + s.substr(l.end);
         },
         "已损坏"},
        {"more entries than the directory holds",
         [&](std::string& s) {
             Set16(s, l.end + 8, 3);
             Set16(s, l.end + 10, 3);
         },
         "已损坏"},
        {"directory beyond the end",
         [&](std::string& s) { Set32(s, l.end + 16, static_cast<std::uint32_t>(s.size())); },
         "已损坏"},
        {"huge directory size", [&](std::string& s) { Set32(s, l.end + 12, 0xFFFFFFF0); },
         "已损坏"},
        {"name longer than the directory",
         [&](std::string& s) { Set16(s, a.central + 28, 0xFFFF); }, "已损坏"},
        {"local header beyond the data",
         [&](std::string& s) { Set32(s, a.central + 42, l.centralOffset); }, "已损坏"},
        {"local header signature", [&](std::string& s) { Set32(s, b.local, 0x04034B50); },
         "已损坏"},
        {"CRC",
         [&](std::string& s) {
             Set32(s, a.central + 16, Get32(s, a.central + 16) ^ 1);
             Set32(s, a.local + 14, Get32(s, a.local + 14) ^ 1);
         },
         "已损坏"},
        {"stored data changed", [&](std::string& s) { s[a.data + 100] ^= 0x55; }, "已损坏"},
        {"more data than the declared size", [&](std::string& s) { Set32(s, b.central + 24, 1); },
         "已损坏"},
        {"less data than the declared size",
         [&](std::string& s) { Set32(s, a.central + 24, 20010); }, "已损坏"},
        {"deflate stream garbage",
         [&](std::string& s) { std::fill_n(s.begin() + static_cast<long>(b.data), 16, '\xFF'); },
         "已损坏"},
        {"deflate stream cut short",
         [&](std::string& s) { Set32(s, b.central + 20, Get32(s, b.central + 20) - 8); }, "已损坏"},
        {"ZIP64 marker", [&](std::string& s) { Set32(s, l.end + 16, 0xFFFFFFFF); }, "不支持"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test::TTempDir tmp;
        std::string damaged = bytes;
        c.damage(damaged);
        test::WriteFile(tmp / "bad.kvbd", damaged);
        const std::string message = ArchiveError([&] {
            TArchiveReader reader(tmp / "bad.kvbd");
            reader.ExtractAll(tmp / "dest", {});
        });
        EXPECT_CONTAINS(message, c.message);
        // Entries before the damaged one may be there, whole; nothing else.
        for (const auto& [name, data] : FilesBelow(tmp / "dest")) {
            ASSERT_TRUE(files.count(name)) << "unexpected file " << name;
            EXPECT_TRUE(files.at(name) == data) << name << " is incomplete";
        }
        for (const std::string& name : AllBelow(tmp.path()))
            EXPECT_TRUE(name == "bad.kvbd" || name.rfind("dest", 0) == 0) << name;
    }
}

TEST(ArchiveHostile, WrongOrMissingPasswordWritesNothing) {
    test::TTempDir tmp;
    const fs::path archive = tmp / "secret.kvbd";
    {
        TArchiveWriter writer(archive);
        TAddOptions options;
        options.password = "right";
        writer.AddData("first", "a.txt", options);
        writer.AddData(MixedData(100000, 5), "sub/b.bin", options);
        writer.Commit();
    }
    TArchiveReader reader(archive);
    struct Case {
        std::string password;
        const char* message;
    } cases[] = {{"wrong", "密码错误"}, {"", "需要输入密码"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        TExtractOptions options;
        options.password = c.password;
        EXPECT_CONTAINS(ArchiveError([&] { reader.ExtractAll(tmp / "dest", options); }), c.message);
        EXPECT_CONTAINS(
            ArchiveError([&] { reader.ExtractEntry("sub/b.bin", tmp / "one.bin", options); }),
            c.message);
        EXPECT_CONTAINS(ArchiveError([&] { reader.ReadEntry("a.txt", c.password); }), c.message);
        EXPECT_EQ(AllBelow(tmp.path()), std::vector<std::string>{"secret.kvbd"});
    }
}

TEST(ArchiveHostile, ReadEntryRefusesHugeEntries) {
    test::TTempDir tmp;
    {
        TArchiveWriter writer(tmp / "a.kvbd");
        writer.AddData("small", "settings.ini");
        writer.Commit();
    }
    std::string bytes = test::ReadFile(tmp / "a.kvbd");
    const TLayout l = Walk(bytes, TArchiveSignatures::Program());
    Set32(bytes, l.entries[0].central + 24, (64u << 20) + 1); // claims just over 64 MiB
    test::WriteFile(tmp / "a.kvbd", bytes);

    TArchiveReader reader(tmp / "a.kvbd");
    EXPECT_CONTAINS(ArchiveError([&] { reader.ReadEntry("settings.ini"); }), "太大");
}

// ==== extraction options and lookups =======================================

TEST(ArchiveExtract, WithoutFoldersEveryFileLandsInTheDestination) {
    test::TTempDir tmp;
    {
        TArchiveWriter writer(tmp / "a.kvbd");
        writer.AddData("top", "top.txt");
        writer.AddData("", "空目录/");
        writer.AddData("deep", "a/b/c.txt");
        writer.AddData("xml", "工程/ATemp.xml");
        writer.Commit();
    }
    TArchiveReader reader(tmp / "a.kvbd");
    ASSERT_TRUE(reader.Entries()[1].isFolder);

    TExtractOptions flat;
    flat.recreateFolders = false;
    reader.ExtractAll(tmp / "flat", flat);
    EXPECT_EQ(AllBelow(tmp / "flat"), (std::vector<std::string>{"ATemp.xml", "c.txt", "top.txt"}));
    EXPECT_EQ(test::ReadFile(tmp / "flat" / "c.txt"), "deep");

    reader.ExtractAll(tmp / "tree", {});
    EXPECT_EQ(AllBelow(tmp / "tree"),
              (std::vector<std::string>{"a", "a/b", "a/b/c.txt", "top.txt", "工程",
                                        "工程/ATemp.xml", "空目录"}));
}

TEST(ArchiveExtract, OverwriteFalseRefusesExistingFilesBeforeWriting) {
    test::TTempDir tmp;
    {
        TArchiveWriter writer(tmp / "a.kvbd");
        writer.AddData("new a", "a.txt");
        writer.AddData("new b", "b.txt");
        writer.Commit();
    }
    test::WriteFile(tmp / "dest" / "b.txt", "old b");
    TArchiveReader reader(tmp / "a.kvbd");

    TExtractOptions keep;
    keep.overwrite = false;
    EXPECT_CONTAINS(ArchiveError([&] { reader.ExtractAll(tmp / "dest", keep); }), "b.txt");
    EXPECT_CONTAINS(
        ArchiveError([&] { reader.ExtractEntry("b.txt", tmp / "dest" / "b.txt", keep); }),
        "已存在");
    EXPECT_EQ(FilesBelow(tmp / "dest"), (TFiles{{"b.txt", "old b"}}));

    reader.ExtractAll(tmp / "dest", {});
    EXPECT_EQ(FilesBelow(tmp / "dest"), (TFiles{{"a.txt", "new a"}, {"b.txt", "new b"}}));
}

TEST(ArchiveExtract, KeepAttributesRestoresTimeAndReadOnly) {
    using namespace std::chrono;
    test::TTempDir tmp;
    std::tm local{};
    local.tm_year = 2021 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 4;
    local.tm_hour = 5;
    local.tm_min = 6;
    local.tm_sec = 8;
    local.tm_isdst = -1;
    const auto when = time_point_cast<fs::file_time_type::duration>(
        file_clock::from_sys(system_clock::from_time_t(std::mktime(&local))));

    test::WriteFile(tmp / "src" / "locked.txt", "locked");
    test::WriteFile(tmp / "src" / "open.txt", "open");
    for (const char* name : {"locked.txt", "open.txt"})
        fs::last_write_time(tmp / "src" / name, when);
    fs::permissions(tmp / "src" / "locked.txt",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    {
        TArchiveWriter writer(tmp / "a.kvbd");
        writer.AddFolder(tmp / "src", false);
        writer.Commit();
    }
    TArchiveReader reader(tmp / "a.kvbd");
    ASSERT_EQ(reader.Entries().size(), 2u);
    const TArchiveEntry& locked = reader.Entries()[0];
    EXPECT_TRUE(locked.readOnly);
    EXPECT_FALSE(reader.Entries()[1].readOnly);
    // The DOS fields hold local time; the entry reports them read as UTC.
    EXPECT_EQ(locked.modified,
              (sys_days(2021y / March / 4) + 5h + 6min + 8s).time_since_epoch().count());

    const auto writable = [](const fs::path& p) {
        return (fs::status(p).permissions() & fs::perms::owner_write) != fs::perms::none;
    };
    reader.ExtractAll(tmp / "kept", {});
    EXPECT_EQ(fs::last_write_time(tmp / "kept" / "locked.txt"), when);
    EXPECT_FALSE(writable(tmp / "kept" / "locked.txt"));
    EXPECT_TRUE(writable(tmp / "kept" / "open.txt"));

    TExtractOptions plain;
    plain.keepAttributes = false;
    reader.ExtractAll(tmp / "plain", plain);
    EXPECT_NE(fs::last_write_time(tmp / "plain" / "locked.txt"), when);
    EXPECT_TRUE(writable(tmp / "plain" / "locked.txt"));

    // A read-only file from an earlier extraction is replaced all the same.
    reader.ExtractAll(tmp / "kept", {});
    EXPECT_EQ(test::ReadFile(tmp / "kept" / "locked.txt"), "locked");
}

TEST(ArchiveExtract, EntriesAreFoundByTheirExactName) {
    test::TTempDir tmp;
    {
        TArchiveWriter writer(tmp / "a.kvbd");
        writer.AddData("<xml/>", "工程/ATemp.xml");
        writer.Commit();
    }
    TArchiveReader reader(tmp / "a.kvbd");
    reader.ExtractEntry("工程/ATemp.xml", tmp / "new" / "folder" / "copy.xml", {});
    EXPECT_EQ(test::ReadFile(tmp / "new" / "folder" / "copy.xml"), "<xml/>");

    for (const std::string unknown : {"ATemp.xml", "工程/atemp.xml", "工程"}) {
        SCOPED_TRACE(unknown);
        EXPECT_CONTAINS(ArchiveError([&] { reader.ReadEntry(unknown); }), unknown);
        EXPECT_CONTAINS(ArchiveError([&] { reader.ExtractEntry(unknown, tmp / "x", {}); }),
                        unknown);
    }
    EXPECT_FALSE(fs::exists(tmp / "x"));
}

// ==== writer ===============================================================

TEST(ArchiveWriter, TargetChangesOnlyOnCommit) {
    test::TTempDir tmp;
    const fs::path target = tmp / "a.kvbd";
    test::WriteFile(target, "previous archive");
    {
        TArchiveWriter writer(target);
        writer.AddData("abandoned", "a.txt");
    }
    EXPECT_EQ(AllBelow(tmp.path()), std::vector<std::string>{"a.kvbd"});
    EXPECT_EQ(test::ReadFile(target), "previous archive");
    {
        TArchiveWriter writer(target);
        writer.AddData("kept", "a.txt");
        writer.Commit();
        EXPECT_CONTAINS(ArchiveError([&] { writer.AddData("late", "b.txt"); }), "已经保存");
    }
    EXPECT_EQ(AllBelow(tmp.path()), std::vector<std::string>{"a.kvbd"});
    EXPECT_EQ(TArchiveReader(target).ReadEntry("a.txt"), "kept");
}

TEST(ArchiveWriter, RefusesWhatTheFormatCannotHoldAndCarriesOn) {
    test::TTempDir tmp;
    // Sparse: 4 GiB of nothing on disk.
    { std::ofstream(tmp / "huge.bin").put('\0'); }
    fs::resize_file(tmp / "huge.bin", 4ull << 30);

    TArchiveWriter writer(tmp / "a.kvbd");
    writer.AddData("before", "before.txt");
    EXPECT_CONTAINS(ArchiveError([&] { writer.AddFile(tmp / "huge.bin", "huge.bin"); }), "4 GB");
    for (int i = 1; i < 0xFFFF; ++i)
        writer.AddData("", "e" + std::to_string(i));
    EXPECT_CONTAINS(ArchiveError([&] { writer.AddData("", "one too many"); }), "65535");
    writer.Commit();

    TArchiveReader reader(tmp / "a.kvbd");
    EXPECT_EQ(reader.Entries().size(), 0xFFFFu);
    EXPECT_EQ(reader.ReadEntry("before.txt"), "before");
    EXPECT_EQ(reader.Entries().back().name, "e65534");
}

} // namespace
} // namespace kv
