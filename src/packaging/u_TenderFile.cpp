#include "packaging/u_TenderFile.h"

#include "packaging/u_BaseZbFile.h"
#include "packaging/u_OvraPacker.h"
#include "core/u_FileUtil.h"
#include "core/u_IniFile.h"
#include "core/u_Prompt.h"
#include "core/u_PublicFun.h"
#include "xml/u_SimpleXml.h"

#include <archive.h>
#include <archive_entry.h>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <limits>
#include <locale.h>
#include <memory>
#include <stdexcept>

namespace kv {

namespace fs = std::filesystem;

namespace {

// A relative path without "..", or nothing.
bool SafeRelative(const fs::path& p) {
    if (p.empty() || p.is_absolute() || p.has_root_name() || p.has_root_directory())
        return false;
    for (const auto& part : p)
        if (part == "..")
            return false;
    return true;
}

// 7z names are UTF-16; libarchive converts them through the thread's
// locale, so UTF-8 is in force for the time of one archive.
class TUtf8Locale {
public:
    TUtf8Locale() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))) {
        if (utf8_)
            old_ = uselocale(utf8_);
    }
    ~TUtf8Locale() {
        if (utf8_) {
            uselocale(old_);
            freelocale(utf8_);
        }
    }
    TUtf8Locale(const TUtf8Locale&) = delete;
    TUtf8Locale& operator=(const TUtf8Locale&) = delete;

private:
    locale_t utf8_;
    locale_t old_ = static_cast<locale_t>(0);
};

std::function<std::uintmax_t(const fs::path&)>& FreeSpaceQuery() {
    static std::function<std::uintmax_t(const fs::path&)> query;
    return query;
}

// A size as the user reads it: "1.5 GB", "300.0 MB", "12 KB", "100 字节".
std::string SizeText(std::uintmax_t bytes) {
    char text[32];
    const double v = static_cast<double>(bytes);
    if (bytes >= (1ull << 30))
        std::snprintf(text, sizeof text, "%.1f GB", v / (1ull << 30));
    else if (bytes >= (1ull << 20))
        std::snprintf(text, sizeof text, "%.1f MB", v / (1ull << 20));
    else if (bytes >= 1024)
        std::snprintf(text, sizeof text, "%.0f KB", v / 1024);
    else
        std::snprintf(text, sizeof text, "%ju 字节", bytes);
    return text;
}

} // namespace

std::uintmax_t FreeSpace(const fs::path& folder) {
    if (FreeSpaceQuery())
        return FreeSpaceQuery()(folder);
    std::error_code ec;
    fs::path at = folder;
    while (!at.empty() && !fs::exists(at, ec) && at.has_parent_path() && at.parent_path() != at)
        at = at.parent_path();
    const fs::space_info space = fs::space(at.empty() ? fs::path(".") : at, ec);
    return ec ? std::numeric_limits<std::uintmax_t>::max() : space.available;
}

void SetFreeSpaceQuery(std::function<std::uintmax_t(const fs::path&)> query) {
    FreeSpaceQuery() = std::move(query);
}

std::string DiskSpaceShortage(const fs::path& folder, std::uintmax_t needed, const std::string& what) {
    const std::uintmax_t free = FreeSpace(folder);
    if (needed <= free)
        return {};
    return "磁盘空间不足：" + what + "需要 " + SizeText(needed) + "，可用 " + SizeText(free);
}

std::string TenderFileSpaceShortage(const fs::path& tenderFile, const fs::path& folder) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(tenderFile, ec);
    if (ec)
        return {}; // the copy reports it
    // The payload is written beside the copy before it replaces it.
    TOvraPackerHelper packer;
    const std::uintmax_t payload = packer.Parse(tenderFile) ? packer.PayloadSize : 0;
    return DiskSpaceShortage(folder, size + payload, "读取招标文件");
}

bool UnZip(const fs::path& archivePath, const fs::path& folder, const std::string& password, std::string* error) {
    const TUtf8Locale utf8;
    std::unique_ptr<archive, decltype(&archive_read_free)> a(archive_read_new(), archive_read_free);
    archive_read_support_format_7zip(a.get());
    archive_read_support_filter_all(a.get());
    if (!password.empty())
        archive_read_add_passphrase(a.get(), password.c_str());
    if (archive_read_open_filename(a.get(), archivePath.c_str(), 1 << 16) != ARCHIVE_OK)
        return false;
    std::error_code ec;
    fs::create_directories(folder, ec);
    archive_entry* entry = nullptr;
    bool ok = true;
    int rc;
    while ((rc = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK) {
        const char* name = archive_entry_pathname_utf8(entry);
        if (!name)
            name = archive_entry_pathname(entry);
        const fs::path relative = fs::path(name ? name : "").lexically_normal();
        const auto type = archive_entry_filetype(entry);
        if (!SafeRelative(relative) || (type != AE_IFREG && type != AE_IFDIR)) {
            ok = false;
            continue;
        }
        const fs::path target = folder / relative;
        if (type == AE_IFDIR) {
            fs::create_directories(target, ec);
            continue;
        }
        if (archive_entry_size_is_set(entry)) {
            // Checked before the entry is written: a full disk would leave
            // a cut file and an error that does not say why.
            const std::string shortage =
                DiskSpaceShortage(folder, static_cast<std::uintmax_t>(archive_entry_size(entry)),
                                  "解压文件“" + relative.filename().string() + "”");
            if (!shortage.empty()) {
                if (error)
                    *error = shortage;
                return false;
            }
        }
        fs::create_directories(target.parent_path(), ec);
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        const void* buffer = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int r;
        while ((r = archive_read_data_block(a.get(), &buffer, &size, &offset)) == ARCHIVE_OK)
            out.write(static_cast<const char*>(buffer), static_cast<std::streamsize>(size));
        if (r != ARCHIVE_EOF || !out)
            ok = false;
    }
    return ok && rc == ARCHIVE_EOF;
}

void Make7z(const fs::path& archivePath, const std::vector<fs::path>& files) {
    const TUtf8Locale utf8;
    std::unique_ptr<archive, decltype(&archive_write_free)> a(archive_write_new(), archive_write_free);
    archive_write_set_format_7zip(a.get());
    if (archive_write_open_filename(a.get(), archivePath.c_str()) != ARCHIVE_OK)
        throw std::runtime_error("无法写入 " + archivePath.string());
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in && !in.eof())
            throw std::runtime_error("无法读取 " + file.string());
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> e(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname_utf8(e.get(), file.filename().string().c_str());
        archive_entry_set_filetype(e.get(), AE_IFREG);
        archive_entry_set_perm(e.get(), 0644);
        archive_entry_set_size(e.get(), static_cast<la_int64_t>(bytes.size()));
        if (archive_write_header(a.get(), e.get()) != ARCHIVE_OK ||
            archive_write_data(a.get(), bytes.data(), bytes.size()) != static_cast<la_ssize_t>(bytes.size()))
            throw std::runtime_error(archive_error_string(a.get()) ? archive_error_string(a.get()) : "7z");
    }
    if (archive_write_close(a.get()) != ARCHIVE_OK)
        throw std::runtime_error("无法写入 " + archivePath.string());
}

TTenderFileInfo ReadConfiguration(const fs::path& file) {
    TSimpleXml doc;
    doc.LoadFromFile(file);
    const TXmlNode* root = doc.Root();
    if (!root)
        throw std::runtime_error("Configuration.xml 没有根元素");
    TTenderFileInfo info;
    info.version = root->ReadAttribute("version") + "." + root->ReadAttribute("addversion");
    info.projectId = root->ReadAttribute("prjguid");
    const auto elements = [](const TXmlNode* node, auto&& f) {
        for (int i = 0; node && i < node->NodeCount(); ++i)
            if (node->Nodes(i)->Kind() == TXmlNodeKind::Element)
                f(*node->Nodes(i));
    };
    elements(root, [&](const TXmlNode& child) {
        if (child.Name() == "Summarys") {
            elements(&child, [&](const TXmlNode& summary) {
                if (summary.ReadAttribute("Token") != "zb")
                    return;
                const TXmlNode* first = nullptr;
                elements(&summary, [&](const TXmlNode& n) {
                    if (!first)
                        first = &n;
                });
                elements(first, [&](const TXmlNode& item) {
                    const std::string token = item.ReadAttribute("Token");
                    if (token == "ZB_Prj_Zbr")
                        info.tenderee = item.ReadAttribute("Value");
                    else if (token == "ZB_Prj_ProjectName")
                        info.projectName = item.ReadAttribute("Value");
                    else if (token == "ZB_Prj_ProjectCode")
                        info.projectCode = item.ReadAttribute("Value");
                });
            });
        } else if (child.Name() == "Attachments") {
            elements(&child, [&](const TXmlNode& item) {
                if (item.ReadAttribute("Token") == "招标工程量清单QX")
                    info.projectFile = item.ReadAttribute("Value");
            });
        }
    });
    return info;
}

void RecordTenderInBusConf(const fs::path& programFolder, const std::string& version, const std::string& projectId,
                           const std::string& projectName) {
    std::error_code ec;
    if (!fs::exists(programFolder / "BusConf.xml", ec))
        WriteBusConfTemplate(programFolder);
    TSimpleXml bus;
    bus.LoadFromFile(programFolder / "BusConf.xml");
    if (TXmlNode* root = bus.Root()) {
        root->WriteAttribute("prjversion", version);
        root->WriteAttribute("prjid", projectId);
        root->WriteAttribute("prjname", projectName);
        root->WriteAttribute("prjjjgf", TIniFile::Load(programFolder / "Config.ini").ReadString("Other", "prjjjgf"));
        bus.SaveToFile(programFolder / "BusConf.xml");
    }
}

namespace {

TTenderRead ReadPacked(const fs::path& copy, const fs::path& folder, TTenderRead r,
                       const std::function<void(const std::string&)>& say) {
    r.info.form = "packed";
    TOvraPackerHelper packer;
    say("正在解密招标文件...");
    if (!packer.Extract(copy)) {
        r.stop = TTenderStop::Decrypt;
        r.error = "解密招标文件失败";
        say(r.error);
        return r;
    }
    say("正在解压文件...");
    std::string unzipError;
    if (!UnZip(copy, folder, {}, &unzipError)) {
        if (!unzipError.empty())
            say(unzipError);
        say("文件解压失败");
        r.stop = TTenderStop::Unzip;
        r.error = unzipError.empty() ? "文件解压失败" : unzipError;
        return r;
    }
    const fs::path config = folder / "Configuration.xml";
    std::error_code ec;
    r.hasConfiguration = fs::exists(config, ec);
    if (!r.hasConfiguration)
        return r; // read, with nothing to show
    try {
        r.info = ReadConfiguration(config);
        r.info.form = "packed";
    } catch (const std::exception& e) {
        say(e.what());
        say("招标文件解析失败");
        r.stop = TTenderStop::Configuration;
        r.error = e.what();
        return r;
    }
    say("招标文件解析完成");
    return r;
}

// The EDF library opens the chosen file itself, not the copy.
TTenderRead ReadEdf(const fs::path& programFolder, const fs::path& file, const fs::path& folder, TTenderRead r,
                    const std::function<void(const std::string&)>& say, IUserPrompt* prompt) {
    r.info.form = "edf";
    say("正在解密招标文件...");
    TEdfTender edf;
    const TEdfOpen opened = ReadEdfTenderFile(programFolder, file, folder, edf);
    if (opened != TEdfOpen::Read && prompt)
        prompt->Info(opened == TEdfOpen::NoLibrary ? "error" : "打开EDF文件出错！", "提示");
    // Filled also without a summary: the open command takes the project file then.
    r.projectFile = edf.projectFile;
    r.info.version = edf.version;
    r.info.projectId = edf.projectId;
    r.info.projectName = edf.summary.projectName;
    r.info.projectCode = edf.summary.projectCode;
    r.info.tenderee = edf.summary.tenderee;
    r.info.projectFile = edf.projectFile.filename().string();
    if (opened != TEdfOpen::Read || !edf.hasSummary) {
        r.stop = opened == TEdfOpen::NoLibrary ? TTenderStop::EdfLibrary
                 : opened == TEdfOpen::NotOpened ? TTenderStop::EdfOpen
                                                 : TTenderStop::EdfSummary;
        r.error = "无效招标文件";
        say(r.error);
        return r;
    }
    say("招标文件解析完成");
    return r;
}

} // namespace

TTenderRead ReadTenderFileInto(const fs::path& programFolder, const fs::path& file, const fs::path& folder,
                               const std::function<void(const std::string&)>& log, IUserPrompt* prompt,
                               TTenderForms forms) {
    const auto say = [&log](const std::string& text) {
        if (log)
            log(text);
    };
    TTenderRead r;
    const auto stop = [&](TTenderStop why, const std::string& text) {
        r.stop = why;
        r.error = text;
        say(text);
        return r;
    };
    std::error_code ec;
    const fs::path copy = folder / file.filename();
    // A file chosen inside the folder is worked on where it is: clearing the
    // folder first would delete it.
    if (!fs::equivalent(file, copy, ec)) {
        RemoveFolderTree(folder);
        fs::create_directories(folder, ec);
        if (const std::string shortage = TenderFileSpaceShortage(file, folder); !shortage.empty())
            return stop(TTenderStop::Copy, shortage);
        fs::copy_file(file, copy, fs::copy_options::overwrite_existing, ec);
        if (ec)
            return stop(TTenderStop::Copy, "无法复制招标文件：" + ec.message());
    }
    if (forms != TTenderForms::Edf) {
        say("正在验证招标文件...");
        if (TOvraPackerHelper().Verify(copy))
            return ReadPacked(copy, folder, r, say);
        if (forms == TTenderForms::Packed)
            return stop(TTenderStop::NotVerified, "招标文件验证失败");
    }
    return ReadEdf(programFolder, file, folder, r, say, prompt);
}

TTenderFileInfo OpenTenderFile(const fs::path& programFolder, const fs::path& file, const fs::path& folder,
                               TTenderForms forms) {
    const TTenderRead r = ReadTenderFileInto(programFolder, file, folder, {}, nullptr, forms);
    if (r.info.form == "edf" && !r.Read())
        throw std::runtime_error("不是有效的招标文件，或文件已损坏：" + file.string());
    if (!r.Read())
        throw std::runtime_error(r.error);
    if (!r.hasConfiguration && r.info.form == "packed")
        throw std::runtime_error("招标文件中没有 Configuration.xml");
    return r.info;
}

} // namespace kv
