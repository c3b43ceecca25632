// The platform's packed tender file: the block table of each header
// version, the checksum over every byte, positions that lie, the 7z payload
// (ours and Debian's 7z), extraction that stays inside its folder, and
// Configuration.xml.

#include "packaging/u_OvraPacker.h"
#include "packaging/u_TenderFile.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>

#include <cstdlib>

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
        EXPECT_EQ(packer.Payload, "payload bytes");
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
