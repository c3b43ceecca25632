// The platform's packed tender file: the block table of each header
// version, the checksum over every byte, positions that lie, the 7z payload
// (ours and Debian's 7z), extraction that stays inside its folder,
// Configuration.xml, and the steps that read either form of tender file.

#include "packaging/u_EdfFile.h"
#include "packaging/u_OvraPacker.h"
#include "packaging/u_TenderFile.h"
#include "core/u_Prompt.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>

#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kv {
namespace {

const char* kConfiguration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Configuration version=\"3\" addversion=\"1\" prjguid=\"{8E41A3C2-5D07-4B9A-A6F1-3C92E7D05B14}\">"
    "<Summarys><Summary Token=\"tb\"><Items><Item Token=\"ZB_Prj_Zbr\" Value=\"别处\"/></Items></Summary>"
    "<Summary Token=\"zb\"><Items><Item Token=\"ZB_Prj_ProjectName\" Value=\"青龙河水库除险加固工程\"/>"
    "<Item Token=\"ZB_Prj_ProjectCode\" Value=\"QLSK-2026-017\"/><Item Token=\"ZB_Prj_Zbr\" Value=\"青龙县水利局\"/>"
    "</Items></Summary></Summarys>"
    "<Attachments><Attachment Token=\"其他\" Value=\"说明.pdf\"/>"
    "<Attachment Token=\"招标工程量清单QX\" Value=\"示例招标工程.QX\"/></Attachments></Configuration>";

TEST(PackedTenderFile, EveryHeaderVersionReadsItsBlockTable) {
    test::TTempDir dir;
    for (const std::uint16_t version : {1, 2, 7}) {
        const fs::path file = dir / ("v" + std::to_string(version));
        WritePackedTenderFile(file, "payload bytes", version, "text A", "第二段");
        TOvraPackerHelper packer;
        ASSERT_TRUE(packer.Verify(file)) << version;
        EXPECT_EQ(packer.HeaderVersion, version);
        EXPECT_EQ(test::ReadFile(file).substr(packer.PayloadPosition, packer.PayloadSize), "payload bytes");
        EXPECT_EQ(packer.TextA, "text A");
        EXPECT_EQ(packer.TextB, "第二段");
    }
}

TEST(PackedTenderFile, OneChangedByteAnywhereFailsVerification) {
    test::TTempDir dir;
    const fs::path file = dir / "t.招标文件";
    WritePackedTenderFile(file, std::string(64, 'p'), 2, "a", "b");
    const std::string bytes = test::ReadFile(file);
    TOvraPackerHelper packer;
    for (size_t at = 0; at < bytes.size(); ++at) {
        std::string changed = bytes;
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        test::WriteFile(file, changed);
        EXPECT_FALSE(packer.Verify(file)) << "byte " << at;
    }
}

TEST(PackedTenderFile, PositionsOutsideTheFileAreRefused) {
    test::TTempDir dir;
    const fs::path file = dir / "t";
    WritePackedTenderFile(file, "payload", 2);
    std::string bytes = test::ReadFile(file);
    TOvraPackerHelper packer;
    // The payload's size field (header offset 55) claims 4 GiB - 1.
    for (int i = 0; i < 4; ++i)
        bytes[9 + 55 + static_cast<size_t>(i)] = '\xFF';
    test::WriteFile(file, bytes);
    EXPECT_FALSE(packer.Parse(file));
    // Too short for its header; no marker.
    test::WriteFile(file, std::string(kPackedMarker) + "\x02");
    EXPECT_FALSE(packer.Parse(file));
    test::WriteFile(file, "<?xml version=\"1.0\"?><a/>");
    EXPECT_FALSE(packer.Verify(file));
    EXPECT_FALSE(packer.Verify(dir / "missing"));
}

TEST(PackedTenderFile, PayloadsOfOursAndOfDebians7zAreRead) {
    test::TTempDir dir;
    test::WriteFile(dir / "src" / "Configuration.xml", kConfiguration);
    test::WriteFile(dir / "src" / "示例招标工程.QX", "project file");
    std::vector<fs::path> payloads = {dir / "ours.7z"};
    Make7z(payloads[0], {dir / "src" / "Configuration.xml", dir / "src" / "示例招标工程.QX"});
    // Debian's p7zip, when it is there (the test machine installs it).
    const std::string command = "cd '" + (dir / "src").string() + "' && 7z a -bd -y '" + (dir / "debian.7z").string() +
                                "' Configuration.xml 示例招标工程.QX > /dev/null 2>&1";
    if (std::system(command.c_str()) == 0)
        payloads.push_back(dir / "debian.7z");
    else
        ADD_FAILURE() << "7z is missing";
    for (const auto& payload : payloads) {
        const fs::path file = dir / (payload.stem().string() + ".招标文件");
        WritePackedTenderFile(file, test::ReadFile(payload));
        const fs::path folder = dir / ("out-" + payload.stem().string());
        const TTenderFileInfo info = OpenPackedTenderFile(file, folder);
        EXPECT_EQ(info.form, "packed");
        EXPECT_EQ(info.version, "3.1");
        EXPECT_EQ(info.projectId, "{8E41A3C2-5D07-4B9A-A6F1-3C92E7D05B14}");
        EXPECT_EQ(info.projectName, "青龙河水库除险加固工程");
        EXPECT_EQ(info.projectCode, "QLSK-2026-017");
        EXPECT_EQ(info.tenderee, "青龙县水利局");
        EXPECT_EQ(info.projectFile, "示例招标工程.QX");
        EXPECT_EQ(test::ReadFile(folder / "示例招标工程.QX"), "project file") << payload;
    }
}

// A payload archive of Configuration.xml and a project file of `qxSize` bytes.
std::string Payload(const fs::path& dir, std::size_t qxSize) {
    test::WriteFile(dir / "src" / "Configuration.xml", kConfiguration);
    test::WriteFile(dir / "src" / "示例招标工程.QX", std::string(qxSize, 'q'));
    Make7z(dir / "payload.7z", {dir / "src" / "Configuration.xml", dir / "src" / "示例招标工程.QX"});
    return test::ReadFile(dir / "payload.7z");
}

// A packed file whose payload is `payload` followed by `zeros` zero bytes
// (7z readers ignore what follows the archive). The zeros are a hole in the
// file and their checksum is computed without them, so a file of hundreds
// of megabytes costs neither disk nor time to make.
void WriteLargePacked(const fs::path& file, const std::string& payload, std::uint64_t zeros) {
    WritePackedTenderFile(file, payload, 2);
    std::string bytes = test::ReadFile(file);
    bytes.resize(bytes.size() - 4); // the checksum
    const std::size_t sizeField = 9 + 55;
    const std::uint64_t size = payload.size() + zeros;
    for (int i = 0; i < 4; ++i)
        bytes[sizeField + static_cast<std::size_t>(i)] = static_cast<char>(size >> (8 * i));
    // Text blocks A and B (empty) lie after the payload.
    const std::uint64_t after = bytes.size() + zeros;
    for (const std::size_t field : {9 + 63, 9 + 79})
        for (int i = 0; i < 8; ++i)
            bytes[field + static_cast<std::size_t>(i)] = static_cast<char>(after >> (8 * i));
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
    const std::string block(1 << 20, '\0');
    const uLong blockCrc = crc32(0, reinterpret_cast<const Bytef*>(block.data()), static_cast<uInt>(block.size()));
    for (std::uint64_t left = zeros; left > 0; left -= block.size())
        crc = crc32_combine(crc, blockCrc, static_cast<z_off_t>(block.size())); // zeros is whole MiB
    std::string tail(4, '\0');
    for (int i = 0; i < 4; ++i)
        tail[static_cast<std::size_t>(i)] = static_cast<char>(crc >> (8 * i));
    test::WriteFile(file, bytes);
    fs::resize_file(file, after);
    std::ofstream(file, std::ios::binary | std::ios::app) << tail;
}

// Files larger than any limit on reading whole files are verified and
// unpacked as streams: the process reading a 300 MB file stays small.
TEST(PackedTenderFile, LargeFilesAreReadAsStreams) {
    test::TTempDir dir;
    const std::uint64_t zeros = 300ull << 20;
    const fs::path file = dir / "large.招标文件";
    WriteLargePacked(file, Payload(dir.path(), 1000), zeros);
    ASSERT_GT(fs::file_size(file), zeros);

    // In a process of its own, so that its peak memory is its own.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        int code = 3;
        try {
            const TTenderFileInfo info = OpenPackedTenderFile(file, dir / "out");
            code = info.projectName == "青龙河水库除险加固工程" ? 0 : 1;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            code = 2;
        }
        _exit(code);
    }
    long residentKiB = 0;
    std::ifstream("/proc/self/statm") >> residentKiB >> residentKiB;
    residentKiB *= sysconf(_SC_PAGESIZE) / 1024;
    int status = 0;
    rusage usage{};
    ASSERT_EQ(wait4(child, &status, 0, &usage), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(test::ReadFile(dir / "out" / "示例招标工程.QX"), std::string(1000, 'q'));
    EXPECT_LT(usage.ru_maxrss - residentKiB, 64 * 1024) << "peak KiB above the parent's";
}

// Before anything is written, the free space of the disk is compared with
// what the step needs, and the message says how much is missing.
TEST(PackedTenderFile, TooLittleDiskSpaceIsReportedBeforeWriting) {
    test::TTempDir dir;
    const fs::path file = dir / "t.招标文件";
    WritePackedTenderFile(file, Payload(dir.path(), 1u << 20));
    TOvraPackerHelper packer;
    ASSERT_TRUE(packer.Parse(file));
    const std::uintmax_t copyAndPayload = fs::file_size(file) + packer.PayloadSize;
    struct Case {
        std::uintmax_t free;
        std::string message; // its beginning
        bool copied;
    } cases[] = {
        {copyAndPayload - 1, "磁盘空间不足：读取招标文件需要 ", false},
        // Enough for the copy and the payload, not for the 1 MB project file.
        {copyAndPayload, "磁盘空间不足：解压文件“示例招标工程.QX”需要 1.0 MB，可用 ", true},
    };
    for (const Case& c : cases) {
        SetFreeSpaceQuery([&](const fs::path&) { return c.free; });
        const fs::path out = dir / ("out" + std::to_string(c.free));
        std::string message;
        try {
            OpenPackedTenderFile(file, out);
        } catch (const std::runtime_error& e) {
            message = e.what();
        }
        SetFreeSpaceQuery({});
        EXPECT_EQ(message.substr(0, c.message.size()), c.message) << message;
        EXPECT_EQ(fs::exists(out / file.filename()), c.copied) << c.free;
        EXPECT_FALSE(fs::exists(out / "示例招标工程.QX")) << c.free;
    }
}

TEST(PackedTenderFile, ExtractionStaysInsideItsFolder) {
    test::TTempDir dir;
    const fs::path archivePath = dir / "evil.7z";
    {
        archive* a = archive_write_new();
        archive_write_set_format_7zip(a);
        ASSERT_EQ(archive_write_open_filename(a, archivePath.c_str()), ARCHIVE_OK);
        for (const char* name : {"../escaped.txt", "ok.txt"}) {
            archive_entry* e = archive_entry_new();
            archive_entry_set_pathname(e, name);
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_perm(e, 0644);
            archive_entry_set_size(e, 2);
            archive_write_header(a, e);
            archive_write_data(a, "hi", 2);
            archive_entry_free(e);
        }
        archive_write_close(a);
        archive_write_free(a);
    }
    EXPECT_FALSE(UnZip(archivePath, dir / "out"));
    EXPECT_FALSE(fs::exists(dir / "escaped.txt"));
    EXPECT_TRUE(fs::exists(dir / "out" / "ok.txt"));
    EXPECT_FALSE(UnZip(dir / "missing.7z", dir / "out"));
}

// The one set of steps behind the new-bid window, the open command and
// kvbd-cli: what each form logs, in which order, where it stops, and that the
// folder is cleared before the copy.
TEST(TenderFileSteps, EachFormLogsItsStepsInOrderAndStopsWhereItFails) {
    test::TTempDir dir;
    const fs::path program = KVBD_TEST_PROGRAM_DIR, bare = dir / "bare";
    fs::create_directories(bare);
    const fs::path packed = dir / "p.招标文件", broken = dir / "b.招标文件", edf = dir / "e.补充文件",
                   noSummary = dir / "n.补充文件";
    WritePackedTenderFile(packed, Payload(dir.path(), 10));
    std::string bytes = test::ReadFile(packed);
    bytes[bytes.size() / 2] ^= 0x20;
    test::WriteFile(broken, bytes);
    TEdfContent content;
    content.params = {{"DocumentIdentifier", "{E}"}, {"DocumentVersion", "4"}};
    content.streams = {{"summary", "<S><I MarkCode=\"Prj_ProjectName\" Content=\"某水库\"/></S>"},
                       {"BUSINESS_QX", "qx"}};
    WriteEdfFile(edf, content);
    content.streams.erase(content.streams.begin());
    WriteEdfFile(noSummary, content);

    const std::string verify = "正在验证招标文件...", decrypt = "正在解密招标文件...", unzip = "正在解压文件...",
                      done = "招标文件解析完成", invalid = "无效招标文件";
    struct Case {
        fs::path program, file;
        TTenderForms forms;
        TTenderStop stop;
        std::vector<std::string> log;
        std::string prompt, projectName, projectFile;
    } cases[] = {
        {program, packed, TTenderForms::Any, TTenderStop::None, {verify, decrypt, unzip, done}, "",
         "青龙河水库除险加固工程", "示例招标工程.QX"},
        {program, edf, TTenderForms::Any, TTenderStop::None, {verify, decrypt, done}, "", "某水库", "e.QX"},
        {program, edf, TTenderForms::Edf, TTenderStop::None, {decrypt, done}, "", "某水库", "e.QX"},
        {program, edf, TTenderForms::Packed, TTenderStop::NotVerified, {verify, "招标文件验证失败"}, "", "", ""},
        {program, packed, TTenderForms::Edf, TTenderStop::EdfOpen, {decrypt, invalid}, "打开EDF文件出错！", "", ""},
        {program, broken, TTenderForms::Any, TTenderStop::EdfOpen, {verify, decrypt, invalid}, "打开EDF文件出错！",
         "", ""},
        {bare, edf, TTenderForms::Any, TTenderStop::EdfLibrary, {verify, decrypt, invalid}, "error", "", ""},
        {program, noSummary, TTenderForms::Any, TTenderStop::EdfSummary, {verify, decrypt, invalid}, "", "", "n.QX"},
    };
    for (const Case& c : cases) {
        const std::string name = c.file.filename().string() + " forms " + std::to_string(int(c.forms));
        const fs::path folder = dir / "投标文件";
        test::WriteFile(folder / "stale.txt", "from before");
        std::vector<std::string> log;
        TScriptedPrompt prompt;
        const TTenderRead r =
            ReadTenderFileInto(c.program, c.file, folder, [&](const std::string& line) { log.push_back(line); }, &prompt,
                               c.forms);
        EXPECT_EQ(r.stop, c.stop) << name;
        EXPECT_EQ(log, c.log) << name;
        EXPECT_EQ(prompt.Shown().empty() ? "" : prompt.Shown().back().text, c.prompt) << name;
        EXPECT_EQ(r.info.projectName, c.projectName) << name;
        EXPECT_EQ(r.info.projectFile, c.projectFile) << name;
        EXPECT_FALSE(fs::exists(folder / "stale.txt")) << name;
        EXPECT_TRUE(fs::exists(folder / c.file.filename())) << name; // the copy
        if (!c.projectFile.empty()) {
            EXPECT_TRUE(fs::exists(folder / c.projectFile)) << name;
        }
    }
    // A file chosen inside the folder is read where it is, not deleted with
    // the folder's other files.
    const fs::path inside = dir / "投标文件" / edf.filename();
    fs::copy_file(edf, inside, fs::copy_options::overwrite_existing);
    const TTenderRead r = ReadTenderFileInto(program, inside, dir / "投标文件");
    EXPECT_EQ(r.stop, TTenderStop::None);
    EXPECT_EQ(r.projectFile, dir / "投标文件" / "e.QX");
    EXPECT_EQ(test::ReadFile(inside), test::ReadFile(edf));
}

TEST(PackedTenderFile, ConfigurationWithoutTheProjectFileLeavesItEmpty) {
    test::TTempDir dir;
    test::WriteFile(dir / "Configuration.xml",
                    "<Configuration version=\"1\" addversion=\"0\" prjguid=\"x\"><Attachments/></Configuration>");
    const TTenderFileInfo info = ReadConfiguration(dir / "Configuration.xml");
    EXPECT_EQ(info.projectFile, "");
    EXPECT_EQ(info.version, "1.0");
    test::WriteFile(dir / "Configuration.xml", "<Configuration");
    EXPECT_THROW(ReadConfiguration(dir / "Configuration.xml"), std::exception);
}

} // namespace
} // namespace kv
