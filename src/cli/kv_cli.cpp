// kvbd-cli: option parsing, the dispatch table and the commands too small
// for a file of their own; larger commands live in kv_cli_<name>.cpp.
#include "cli/kv_cli.h"
#include "cli/kv_cli_hosts.h"

#include "checks/u_CheckManager.h"
#include "checks/u_CheckResultStore.h"
#include "exchange/u_ExchangeCommands.h"
#include "cli/kv_cli_evaluate.h"
#include "cli/kv_cli_generate.h"
#include "cli/kv_cli_service.h"
#ifdef KVBD_HAVE_REPORTS
#include "cli/kv_cli_print.h"
#include "cli/kv_cli_reports.h"
#include "cli/kv_cli_sheet.h"
#include "reports/u_CheckReport.h"
#include "reports/u_ReportBase.h"
#include "reports/u_ReportEngine.h"

#include <QGuiApplication>
#endif
#include "packaging/u_EdfFile.h"
#include "packaging/u_OvraPacker.h"
#include "packaging/u_TenderFile.h"

#include "core/u_Archive.h"
#include "core/u_DesHelper.h"
#include "core/u_FileUtil.h"
#include "core/u_Global.h"
#include "platform/ProgramPath.h"
#include "core/u_IniFile.h"
#include "core/u_PublicFun.h"
#include "shell/u_start.h"
#include "store/uKVJson.h"
#include "shell/project/u_LifeCycle.h"
#include "xml/u_SimpleXml.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>

namespace fs = std::filesystem;

namespace kv::cli {

std::string OptionOf(const std::map<std::string, std::string>& options, const std::string& name) {
    const auto it = options.find(name);
    return it == options.end() ? std::string() : it->second;
}
namespace {

constexpr const char* kUsage =
    "usage: kvbd-cli [--home DIR] COMMAND ...\n"
    "  --version\n"
    "  rmb AMOUNT | rmb2 TEXT | roundto VALUE DIGITS\n"
    "  archive list FILE [--password P]\n"
    "  archive unpack FILE DIR [--password P]\n"
    "  archive pack DIR FILE [--password P]\n"
    "  encrypt FILE | decrypt FILE\n"
    "  edition\n"
    "  edition pack DIR FILE\n"
    "  container dump FILE [--table CODE]\n"
    "  container build FILE --from-json JSON\n"
    "  xml reformat IN OUT [--encoding GB2312|UTF-8] [--layout readable|compact|unix]\n"
    "  project info FILE.QX [--json]\n"
    "  project unpack FILE.QX DIR | project pack DIR FILE.QX\n"
    "  project new DIR --name N --owner O --password P --lock-password L\n"
    "  project verify FILE.QX --password P\n"
    "  project build JSON FILE.QX\n"
    "  import-xml --project DIR --file FILE [--sub N] [--side tender|bid]\n"
    "  export-xml --project DIR --out FOLDER [--overwrite]\n"
    "  check --project DIR --kind 0|1 [--sub N | --all] [--json]\n"
    "  revise --project DIR --sub N\n"
    "  check-report --project DIR --kind 0|1 --out FILE.pdf\n"
    "  tender-file make --qx FILE.QX --config Configuration.xml --out FILE.招标文件 [--edf]\n"
    "  tender-file info FILE [--json]\n"
    "  render TEMPLATE.fr3 --project DIR [--sub N] --out FILE.pdf [--dataset NAME | --dataset NAME=TABLE]\n"
    "  dataset NAME --project DIR [--sub N] [--json]\n"
    "  print-all --project DIR --out FILE.pdf [--json]\n"
    "  evaluate --project DIR --list [--sub N] [--json] | --mark UID... | --unmark UID...\n"
    "  generate FILE.QX --password P [--out FILE.zbs|FILE.tbs] [--yes]\n"
    "  burn FILE --drive DRIVE|stdio:IMAGE [--volume NAME]\n"
    "  sheet export --project DIR --sub N --table JZGC|JDGC|JSGC|CSXM --out FILE.xlsx [--yes]\n"
    "  sheet import --project DIR --sub N --table JZGC|JDGC|JSGC|CSXM --file FILE --sheet NAME --start S --end E\n"
    "        --map 项目编码=A,类别=B,项目名称=C,项目特征=D,单位=E,数量=F,备注=G --kinds 分部,清单\n"
    "  service login --user U [--password P] | service aptitudes --user U | service managers --user U\n"
    "  service person-sign --id IDNO\n";

class EUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Arguments after the global options: positionals and "--name value" options.
struct TArgs {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;

    const std::string& At(std::size_t i) const {
        if (i >= positional.size())
            throw EUsage("missing argument");
        return positional[i];
    }
    void Expect(std::size_t n) const {
        if (positional.size() != n)
            throw EUsage(positional.size() < n ? "missing argument" : "too many arguments");
    }
    std::string Option(const std::string& name) const {
        auto it = options.find(name);
        return it == options.end() ? std::string() : it->second;
    }
};

double ParseNumber(const std::string& text) {
    double v = 0;
    const char* b = text.data();
    if (!text.empty() && text[0] == '+')
        ++b;
    auto [p, ec] = std::from_chars(b, text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || p != text.data() + text.size())
        throw std::invalid_argument("not a number: " + text);
    return v;
}

int ParseInt(const std::string& text) {
    int v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || p != text.data() + text.size())
        throw std::invalid_argument("not an integer: " + text);
    return v;
}

TSecuritySettings Security(const TFolders& f) {
    return TSecuritySettings::FromIni(TIniFile::Load(f.programFolder / "Config.ini"));
}

int Archive(const TArgs& a, std::ostream& out) {
    const std::string& verb = a.At(1);
    const std::string password = a.Option("password");
    if (verb == "list") {
        a.Expect(3);
        TArchiveReader reader(U8Path(a.At(2)));
        for (const auto& e : reader.Entries())
            out << e.name << "\n";
        return 0;
    }
    if (verb == "unpack") {
        a.Expect(4);
        TArchiveReader reader(U8Path(a.At(2)));
        TExtractOptions o;
        o.password = password;
        reader.ExtractAll(U8Path(a.At(3)), o);
        out << reader.Entries().size() << " entries unpacked\n";
        return 0;
    }
    if (verb == "pack") {
        a.Expect(4);
        const fs::path dir = U8Path(a.At(2));
        std::error_code ec;
        if (!fs::is_directory(dir, ec))
            throw std::runtime_error("not a folder: " + a.At(2));
        TArchiveWriter writer(U8Path(a.At(3)));
        TAddOptions o;
        o.password = password;
        writer.AddFolder(dir, true, o);
        writer.Commit();
        out << "packed " << a.At(3) << "\n";
        return 0;
    }
    throw EUsage("unknown archive command: " + verb);
}

int Edition(const TArgs& a, const TFolders& f, std::ostream& out) {
    if (a.positional.size() > 1 && a.At(1) == "pack") {
        a.Expect(4);
        PackEditionSettings(U8Path(a.At(2)), U8Path(a.At(3)), Security(f));
        out << "packed " << a.At(3) << "\n";
        return 0;
    }
    a.Expect(1);
    const TStartup s = LoadEditionSettings(f.programFolder, Security(f), "kvbd");
    if (!s.warning.empty())
        throw std::runtime_error(s.warning);
    out << "side: " << s.setInfo.SideName() << "\n";
    out << "title: " << s.title << "\n";
    for (const auto& line : s.setInfo.CompanyLines())
        out << "company: " << line << "\n";
    return 0;
}

int Container(const TArgs& a, std::ostream& out) {
    const std::string& verb = a.At(1);
    a.Expect(3);
    const fs::path file = U8Path(a.At(2));
    std::error_code ec;
    if (verb == "dump") {
        // The database would create a missing file; a dump must not.
        if (!fs::is_regular_file(file, ec))
            throw std::runtime_error("no such file: " + a.At(2));
        TKVDataBase db(file);
        db.LoadAll();
        out << ContainerToJson(db, a.Option("table"));
        return 0;
    }
    if (verb == "build") {
        const std::string json = a.Option("from-json");
        if (json.empty())
            throw EUsage("container build needs --from-json JSON");
        BuildContainerFromJson(file, ReadFileBytes(U8Path(json), 1ull << 32));
        out << "built " << a.At(2) << "\n";
        return 0;
    }
    throw EUsage("unknown container command: " + verb);
}

int Xml(const TArgs& a, std::ostream& out) {
    if (a.At(1) != "reformat")
        throw EUsage("unknown xml command: " + a.At(1));
    a.Expect(4);
    TSimpleXml doc;
    doc.LoadFromFile(U8Path(a.At(2)));
    const std::string encoding = a.Option("encoding");
    if (encoding == "GB2312") {
        doc.SetEncoding("GB2312");
        doc.ExternalEncoding = TXmlEncoding::Ansi;
    } else if (encoding == "UTF-8") {
        doc.SetEncoding("UTF-8");
        doc.ExternalEncoding = TXmlEncoding::Utf8;
    } else if (!encoding.empty()) {
        throw EUsage("--encoding takes GB2312 or UTF-8");
    }
    const std::string layout = a.Option("layout");
    if (layout == "compact")
        doc.Layout = TXmlLayout::Compact;
    else if (layout == "unix")
        doc.Layout = TXmlLayout::Unix;
    else if (layout == "readable" || layout.empty())
        doc.Layout = TXmlLayout::Readable;
    else
        throw EUsage("--layout takes readable, compact or unix");
    doc.SaveToFile(U8Path(a.At(3)));
    out << "written " << a.At(3) << "\n";
    return 0;
}

// The edition of the program folder decides which side a project command
// works for.
bool TenderSideOf(const TFolders& f) {
    return LoadEditionSettings(f.programFolder, Security(f), "kvbd").setInfo.TenderSide;
}

int Project(const TArgs& a, const TFolders& f, std::ostream& out) {
    const std::string& verb = a.At(1);
    if (verb == "info") {
        a.Expect(3);
        TArchiveReader reader(U8Path(a.At(2)));
        auto has = [&](const std::string& n) {
            for (const auto& e : reader.Entries())
                if (e.name == n)
                    return true;
            return false;
        };
        nlohmann::ordered_json j;
        if (has("ATemp.arr")) {
            const TPrjAttri attri = ParseAttrFile(reader.ReadEntry("ATemp.arr"), false);
            j["name"] = attri.projectName;
            j["owner"] = attri.owner;
            j["fileTag"] = attri.fileTag;
            j["machineInfo"] = attri.machineInfo;
            j["formal"] = attri.formalFlag;
        }
        if (has("Info.ini")) {
            const TIniFile info = TIniFile::Parse(reader.ReadEntry("Info.ini"));
            j["basis"] = info.ReadString("Basis", "Basis", "2018");
            j["guid"] = info.ReadString("Guid", "Guid");
        }
        if (has("Version.ini")) {
            const TVersionInfo v = TVersionInfo::FromIni(TIniFile::Parse(reader.ReadEntry("Version.ini")));
            j["version"] = v.VersionNo;
            j["area"] = v.AreaName;
        }
        j["subprojects"] = nlohmann::ordered_json::array();
        if (has("ATemp.xml")) {
            TSimpleXml doc;
            doc.LoadFromString(reader.ReadEntry("ATemp.xml"));
            j["type"] = doc.Root() ? doc.Root()->ReadAttribute("prjtype") : "";
            const TXmlNode* sprjs = doc.Root() ? doc.Root()->NodeByName("sprjs") : nullptr;
            for (int i = 0; sprjs && i < sprjs->NodeCount(); ++i)
                j["subprojects"].push_back({{"name", sprjs->Nodes(i)->ReadAttribute("sprjname")},
                                            {"guid", sprjs->Nodes(i)->ReadAttribute("sprjguid")},
                                            {"file", sprjs->Nodes(i)->ReadAttribute("sprjfilename")}});
        }
        j["entries"] = nlohmann::ordered_json::array();
        for (const auto& e : reader.Entries())
            j["entries"].push_back(e.name);
        if (!a.Option("json").empty()) {
            out << j.dump(2) << "\n";
            return 0;
        }
        for (const char* key : {"name", "owner", "version", "area", "basis", "guid", "type", "fileTag"})
            if (j.contains(key))
                out << key << ": " << j[key].get<std::string>() << "\n";
        for (const auto& s : j["subprojects"])
            out << "subproject: " << s["name"].get<std::string>() << " (" << s["file"].get<std::string>() << ")\n";
        for (const auto& e : j["entries"])
            out << "entry: " << e.get<std::string>() << "\n";
        return 0;
    }
    if (verb == "unpack") {
        a.Expect(4);
        TArchiveReader reader(U8Path(a.At(2)));
        reader.ExtractAll(U8Path(a.At(3)), TExtractOptions{});
        out << "unpacked " << a.At(2) << "\n";
        return 0;
    }
    if (verb == "pack") {
        a.Expect(4);
        std::string error;
        if (!PackProject(U8Path(a.At(2)), U8Path(a.At(3)), TenderSideOf(f), TProgramSettings::Load(f.programFolder).set,
                         &error))
            throw std::runtime_error("压缩文件失败：" + error);
        out << "packed " << a.At(3) << "\n";
        return 0;
    }
    if (verb == "verify") {
        a.Expect(3);
        const std::string password = a.Option("password");
        TArchiveReader reader(U8Path(a.At(2)));
        if (!ParseAttrFile(reader.ReadEntry("ATemp.arr"), false).CheckPassword(password))
            throw std::runtime_error("请输入正确的密码！");
        out << "password accepted\n";
        return 0;
    }
    if (verb == "new" || verb == "build") {
        a.Expect(verb == "new" ? 3 : 4);
        nlohmann::json description;
        if (verb == "build") {
            try {
                description = nlohmann::json::parse(ReadFileBytes(U8Path(a.At(2))));
            } catch (const nlohmann::json::exception& e) {
                throw std::runtime_error(std::string("JSON 格式错误：") + e.what());
            }
        }
        auto text = [&](const char* key, const char* option) {
            return verb == "build" ? description.value(key, std::string()) : a.Option(option);
        };
        const TAttrInput input{text("name", "name"), text("owner", "owner"),
                               text("password", "password"), text("password", "password"),
                               text("lockPassword", "lock-password"), text("lockPassword", "lock-password")};
        const TAttrCheck check = CheckAttrInput(input);
        if (!check.message.empty())
            throw std::runtime_error(check.message);
        TPrjAttri attri;
        ApplyAttrInput(input, attri);
        // A project made from a tender bill keeps the bill's unique code.
        attri.guid = verb == "build" ? description.value("guid", NewGuidString()) : NewGuidString();

        // `new` makes the unpacked project in DIR; `build` packs it.
        const fs::path scratch = platform::UserTempFolder() / ("build-" + NewGuidString());
        const fs::path work = verb == "new" ? U8Path(a.At(2)) : scratch / "Temp";
        fs::create_directories(work);
        TScriptedPrompt prompt;
        bool ok;
        {
            TProjectWorkspace project(TWorkPaths{work, scratch, f.programFolder}, attri, true, true);
            if (verb == "build") {
                RowsFromJson(project.ProjectData().JBXX, description.value("jbxx", nlohmann::json::array()).dump(), "jbxx");
                RowsFromJson(project.ProjectData().QTZYXM, description.value("qtzyxm", nlohmann::json::array()).dump(), "qtzyxm");
                const auto subs = description.value("subprojects", nlohmann::json::array());
                for (std::size_t i = 0; i < subs.size(); ++i) {
                    TSPrjData& sub = i == 0 ? *project.SubProjects().front() : project.AddSubProject("");
                    sub.Name = subs[i].value("name", std::string());
                    ContainerFromJson(*sub.DataBase, subs[i].value("tables", nlohmann::json::object()).dump());
                }
            }
            ok = project.SaveToWorkspace(prompt, TProgramSettings::Load(f.programFolder).set, verb == "build");
        }
        std::error_code ec;
        if (ok && verb == "build")
            CopyFileAtomic(scratch / "ATemp.vip", U8Path(a.At(3)));
        if (verb == "build")
            fs::remove_all(scratch, ec);
        if (!ok)
            throw std::runtime_error(prompt.Shown().empty() ? "保存失败" : prompt.Shown().back().text);
        out << (verb == "new" ? "created " : "built ") << a.At(verb == "new" ? 2 : 3) << "\n";
        return 0;
    }
    throw EUsage("unknown project command: " + verb);
}

// Messages go to the output; questions are answered as the options say.
class TCliPrompt : public IUserPrompt {
public:
    TCliPrompt(std::ostream& out, bool yes) : out_(out), yes_(yes) {}
    void Info(const std::string& text, const std::string&) override { out_ << text << "\n"; }
    void Warning(const std::string& text, const std::string&) override { out_ << text << "\n"; }
    TPromptButton OkCancel(const std::string& text, const std::string&) override {
        out_ << text << (yes_ ? " OK\n" : " Cancel\n");
        return yes_ ? TPromptButton::Ok : TPromptButton::Cancel;
    }
    TPromptButton YesNoCancel(const std::string& text, const std::string&) override {
        out_ << text << (yes_ ? " Yes\n" : " Cancel\n");
        return yes_ ? TPromptButton::Yes : TPromptButton::Cancel;
    }
    TPromptButton YesNo(const std::string& text, const std::string&, bool) override {
        out_ << text << (yes_ ? " Yes\n" : " No\n");
        return yes_ ? TPromptButton::Yes : TPromptButton::No;
    }

private:
    std::ostream& out_;
    bool yes_;
};

// The unpacked project in `dir` (its attributes from ATemp.arr and Info.ini).
std::unique_ptr<TProjectWorkspace> OpenProjectFolder(const fs::path& dir, bool tender, const TFolders& f) {
    std::error_code ec;
    if (dir.empty())
        throw EUsage("--project is needed");
    if (!fs::is_directory(dir, ec))
        throw std::runtime_error("no such project folder: " + dir.string());
    TPrjAttri attri;
    if (fs::exists(dir / "ATemp.arr", ec))
        attri = ReadAttrFile(dir / "ATemp.arr", tender);
    if (fs::exists(dir / "Info.ini", ec))
        ReadInfoIni(dir / "Info.ini", attri);
    return std::make_unique<TProjectWorkspace>(TWorkPaths{dir, dir, f.programFolder}, attri, tender, false);
}

// The configured checks of a kind and side, in configuration order.
std::vector<std::string> ConfiguredChecks(const fs::path& programFolder, int kind, bool tender) {
    std::vector<std::string> codes;
    if (const auto rw = TCheckRW::LoadConfig(CheckRuleFolder(programFolder, kind, tender) / "CheckConfig.XML"))
        for (int i = 0; i < rw->Count(); ++i)
            codes.push_back(rw->Items(i)->CheckType);
    return codes;
}

// The runs of a check into `store`, as the check result window makes them:
// the whole project ("基本信息"), then each sub-project by name. With `sub`
// (from 1) only that sub-project runs, behind an empty whole-project entry,
// so that the store is read as the window reads it. False when a run
// failed (it has said why).
bool RunChecks(TCheckManger& manager, TCheckManger::TRun run, int sub, IUserPrompt& prompt, TCheckResultStore& store) {
    const auto& subProjects = *run.subProjects;
    std::vector<int> indexes;
    if (sub > 0) {
        store.Add("基本信息", {});
        indexes.push_back(sub - 1);
    } else {
        indexes.push_back(-1);
        for (int i = 0; i < static_cast<int>(subProjects.size()); ++i)
            indexes.push_back(i);
    }
    for (const int index : indexes) {
        run.subProjectIndex = index;
        if (!manager.RunCheck(run, prompt))
            return false;
        store.Add(index < 0 ? "基本信息" : subProjects[static_cast<size_t>(index)]->Name, manager.Results());
    }
    return true;
}


enum class TCheckVerb { Check, Revise, Report };


// check, revise and check-report on an unpacked project folder, as the
// check result window runs them: the whole project, then each sub-project.
int CheckCommand(const TArgs& a, const TFolders& f, std::ostream& out, TCheckVerb verb) {
    a.Expect(1);
    const fs::path dir = U8Path(a.Option("project"));
    const bool tender = TenderSideOf(f);
    auto ws = OpenProjectFolder(dir, tender, f);
    const int count = static_cast<int>(ws->SubProjects().size());
    const int sub = a.Option("sub").empty() ? 0 : ParseInt(a.Option("sub"));
    if (!a.Option("sub").empty() && (sub < 1 || sub > count))
        throw std::runtime_error("no sub-project " + a.Option("sub"));
    TCliPrompt prompt(out, false);
    TCheckManger manager;
    TCheckManger::TRun run;
    run.tenderSide = tender;
    run.projectInfo = &ws->ProjectData().JBXX;
    run.subProjects = &ws->SubProjects();
    run.programFolder = f.programFolder;
    run.workFolder = dir;
    TWorkspaceCheckHost host(*ws);
    run.host = &host;
    if (verb == TCheckVerb::Revise) {
        if (sub == 0)
            throw EUsage("--sub is needed");
        run.kind = 0;
        run.subProjectIndex = sub - 1;
        if (!manager.RunCheck(run, prompt))
            return 1;
        TKVDataBase& target = *ws->SubProjects()[static_cast<size_t>(sub - 1)]->DataBase;
        if (!manager.Revise(target, dir, &host, prompt)) {
            out << "修正出错!\n";
            return 1;
        }
        target.SaveAll();
        out << "revised " << manager.LastRevise().applied << " findings\n";
        return 0;
    }
    const std::string kindText = a.Option("kind");
    if (kindText != "0" && kindText != "1")
        throw EUsage("--kind is 0 or 1");
    run.kind = ParseInt(kindText);
    const fs::path pdf = U8Path(a.Option("out"));
    if (verb == TCheckVerb::Report && (pdf.empty() || sub > 0))
        throw EUsage("check-report needs --out and checks the whole project");
    TCheckResultStore store;
    if (!RunChecks(manager, run, sub, prompt, store))
        return 1;
    if (verb == TCheckVerb::Report) {
#ifdef KVBD_HAVE_REPORTS
        NeedGuiApplication();
        TCheckReport report(f.programFolder, tender, store);
        report.SetupReport(CheckReportTemplate(f.programFolder), nullptr, {}, &ws->ProjectData());
        const int pages = report.ExportToPDF(pdf);
        out << "rendered " << pages << " pages to " << pdf.string() << "\n";
        return 0;
#else
        throw EUsage("unknown command: check-report");
#endif
    }
    nlohmann::json findings = nlohmann::json::array();
    for (const auto& entry : store.Entries())
        for (const auto& [table, r] : entry.findings)
            findings.push_back({{"subProject", entry.name}, {"table", table}, {"CheckType", r->CheckType},
                                {"RowId", r->RowId}, {"TableId", r->TableId}, {"Code", r->Code}, {"Name", r->Name},
                                {"Value", r->Value}, {"CalValue", r->CalValue}, {"MustRepear", r->MustRepear}});
    const TCheckSummary summary = SummarizeChecks(store, ConfiguredChecks(f.programFolder, run.kind, tender));
    if (!a.Option("json").empty()) {
        const nlohmann::json result = {{"findings", findings},
                                       {"summary",
                                        {{"total", summary.total},
                                         {"problems", summary.problems},
                                         {"grade", summary.grade},
                                         {"gradeText", CheckGradeText(summary.grade)}}}};
        out << result.dump(2) << "\n";
        return 0;
    }
    for (const auto& x : findings)
        out << x["subProject"].get<std::string>() << "\t" << x["table"].get<std::string>() << "\t"
            << x["CheckType"].get<std::string>() << "\t" << x["RowId"].get<int>() << "\t"
            << x["Code"].get<std::string>() << "\t" << x["Name"].get<std::string>() << "\t"
            << x["Value"].get<std::string>() << "\t" << x["CalValue"].get<std::string>()
            << (x["MustRepear"].get<bool>() ? "\t必须修正" : "") << "\n";
    out << findings.size() << " findings\n"
        << "检查完毕。总检查 " << summary.total << " 项，其中 " << summary.problems << " 项有问题。"
        << "你的工程检查状况为:" << CheckGradeText(summary.grade) << "\n";
    return 0;
}

#ifdef KVBD_HAVE_REPORTS
// A table of a sub-project as a report data set: its fields by their
// captions (exchange names where a field has no caption).
TReportDataSet ReportDataSetOf(const TDataList& list, std::string name) {
    TReportDataSet ds;
    ds.name = std::move(name);
    const auto& fields = list.Layout().fields;
    for (const TFieldDef& f : fields)
        if (!f.Internal())
            ds.fields.emplace_back(f.Key());
    for (int i = 0; i < list.Count(); ++i) {
        auto& row = ds.rows.emplace_back();
        for (const TFieldDef& f : fields) {
            if (f.Internal())
                continue;
            const kv::TFieldValue v = GetField(list.Item(i)->Data(), f);
            if (const auto* g = std::get_if<TGuidBytes>(&v))
                row.emplace_back(GuidToString(*g));
            else if (const auto* n = std::get_if<std::int32_t>(&v))
                row.emplace_back(*n == EmptyNumber ? TReportValue{} : TReportValue{static_cast<double>(*n)});
            else if (const auto* d = std::get_if<double>(&v))
                row.emplace_back(*d == EmptyNumberF ? TReportValue{} : TReportValue{*d});
            else if (const auto* b = std::get_if<bool>(&v))
                row.emplace_back(*b);
            else
                row.emplace_back(std::get<std::string>(v));
        }
    }
    return ds;
}

// render: one template over a table of a project, into a PDF.
int Render(const TArgs& a, const TFolders& f, std::ostream& out) {
    a.Expect(2);
    const fs::path templ = U8Path(a.At(1)), pdf = U8Path(a.Option("out"));
    const std::string dataset = a.Option("dataset");
    if (pdf.empty() || dataset.empty())
        throw EUsage("render needs --dataset and --out");
    const auto eq = dataset.find('=');
    const std::string name = dataset.substr(0, eq), code = eq == std::string::npos ? name : dataset.substr(eq + 1);
    auto ws = OpenProjectFolder(U8Path(a.Option("project")), TenderSideOf(f), f);
    const int sub = a.Option("sub").empty() ? 1 : ParseInt(a.Option("sub"));
    if (sub < 1 || sub > static_cast<int>(ws->SubProjects().size()))
        throw std::runtime_error("no sub-project " + std::to_string(sub));
    TDataList* list = code == "JBXX" ? &ws->ProjectData().JBXX
                                     : ws->SubProjects()[static_cast<size_t>(sub - 1)]->DataBase->ListByCode(code);
    if (!list)
        throw std::runtime_error("no table " + code);
    NeedGuiApplication();
    // The report variables: the sub-project's name and the basic information.
    TReportData data;
    TSPrjData& subProject = *ws->SubProjects()[static_cast<size_t>(sub - 1)];
    TReportBase variables;
    variables.SetupReport(templ, subProject.DataBase.get(), subProject.Name, &ws->ProjectData());
    variables.SetReportVariables(data);
    data.dataSets.push_back(ReportDataSetOf(*list, name));
    const int pages = RenderReportToPdf(ReadFr3Template(templ), data, pdf);
    out << "rendered " << pages << " pages to " << pdf.string() << "\n";
    return 0;
}
#endif

// tender-file make and info: the platform's packed tender file.
int TenderFile(const TArgs& a, const TFolders& f, std::ostream& out) {
    const std::string& verb = a.At(1);
    const fs::path scratch = platform::UserTempFolder() / ("tender-" + NewGuidString());
    struct TRemove {
        fs::path folder;
        ~TRemove() {
            std::error_code ec;
            fs::remove_all(folder, ec);
        }
    } cleanUp{scratch};
    fs::create_directories(scratch);
    if (verb == "make") {
        a.Expect(2);
        const fs::path qx = U8Path(a.Option("qx")), config = U8Path(a.Option("config")), file = U8Path(a.Option("out"));
        if (qx.empty() || config.empty() || file.empty())
            throw EUsage("tender-file make needs --qx, --config and --out");
        if (!a.Option("edf").empty()) {
            // The older form: the project file and a summary as named streams.
            const TTenderFileInfo info = ReadConfiguration(config);
            const auto dot = info.version.find('.');
            TSimpleXml summary("Summary");
            for (const auto& [mark, content] : {std::pair{"Prj_ProjectName", info.projectName},
                                                std::pair{"Prj_TendereeNo", info.projectCode},
                                                std::pair{"Prj_BuildCompany", info.tenderee}}) {
                TXmlNode* item = summary.Root()->NodeNew("Item");
                item->WriteAttribute("MarkCode", mark);
                item->WriteAttribute("Content", content);
            }
            TEdfContent edf;
            edf.params = {{"DocumentIdentifier", info.projectId},
                          {"DocumentVersion", info.version.substr(0, dot)},
                          {"DocumentAdditionalVersion", dot == std::string::npos ? "" : info.version.substr(dot + 1)}};
            edf.streams = {{"summary", summary.SaveToString()}, {"BUSINESS_QX", ReadFileBytes(qx)}};
            WriteEdfFile(file, edf);
            out << "made " << file.string() << "\n";
            return 0;
        }
        // Configuration.xml keeps its name inside the archive.
        fs::copy_file(config, scratch / "Configuration.xml");
        Make7z(scratch / "payload.7z", {qx, scratch / "Configuration.xml"});
        WritePackedTenderFile(file, ReadFileBytes(scratch / "payload.7z"));
        out << "made " << file.string() << "\n";
        return 0;
    }
    if (verb == "info") {
        a.Expect(3);
        const fs::path file = U8Path(a.At(2));
        const TTenderFileInfo info = OpenTenderFile(f.programFolder, file, scratch);
        if (!a.Option("json").empty()) {
            out << nlohmann::json{{"form", info.form},       {"version", info.version},
                                  {"projectId", info.projectId}, {"projectName", info.projectName},
                                  {"projectCode", info.projectCode}, {"tenderee", info.tenderee},
                                  {"projectFile", info.projectFile}}
                       .dump(2)
                << "\n";
            return 0;
        }
        out << "form: " << info.form << "\nversion: " << info.version << "\nprojectId: " << info.projectId
            << "\nprojectName: " << info.projectName << "\nprojectCode: " << info.projectCode
            << "\ntenderee: " << info.tenderee << "\nprojectFile: " << info.projectFile << "\n";
        return 0;
    }
    throw EUsage("unknown tender-file command: " + verb);
}

// import-xml and export-xml on an unpacked project folder, through the same
// steps as the project window's commands.
int ExchangeXml(const TArgs& a, const TFolders& f, std::ostream& out, bool import) {
    a.Expect(1);
    const fs::path dir = U8Path(a.Option("project"));
    std::error_code ec;
    bool tender = TenderSideOf(f);
    if (const std::string side = a.Option("side"); !side.empty()) {
        if (side != "tender" && side != "bid")
            throw EUsage("--side is tender or bid");
        tender = side == "tender";
    }
    auto project = OpenProjectFolder(dir, tender, f);
    TProjectWorkspace& ws = *project;
    TCliPrompt prompt(out, !a.Option("overwrite").empty());
    TSilentProgress progress;
    TExchangeContext c{ws, tender, TProgramSettings::Load(f.programFolder), prompt, progress, {}, {}};
    if (import) {
        const std::string file = a.Option("file");
        if (file.empty())
            throw EUsage("--file is needed");
        const int sub = a.Option("sub").empty() ? 1 : ParseInt(a.Option("sub"));
        if (sub < 1 || sub > static_cast<int>(ws.SubProjects().size()))
            throw std::runtime_error("no sub-project " + std::to_string(sub));
        if (!ImportStandardFile(c, sub - 1, U8Path(file)))
            return 1;
        ws.SaveFiles();
        return 0;
    }
    const std::string folder = a.Option("out");
    if (folder.empty())
        throw EUsage("--out is needed");
    if (!fs::is_directory(U8Path(folder), ec))
        throw std::runtime_error("no such folder: " + folder);
    const int written = ExportStandardFiles(c, U8Path(folder), !a.Option("overwrite").empty());
    out << "exported " << written << " of " << ws.SubProjects().size() << "\n";
    return tender || written == 0 ? 1 : 0;
}

int PluginCall(const TArgs& a, const TFolders& f, std::ostream& out, bool decrypt) {
    a.Expect(2);
    const fs::path file = U8Path(a.At(1));
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        throw std::runtime_error("no such file: " + a.At(1));
    const bool ok = decrypt ? DecryptFile(f.programFolder, file) : EncryptFile(f.programFolder, file);
    if (!ok)
        throw std::runtime_error(std::string(decrypt ? "decryption" : "encryption") +
                                 " failed (DesHelper missing, wrong key or damaged file): " + a.At(1));
    out << (decrypt ? "decrypted " : "encrypted ") << a.At(1) << "\n";
    return 0;
}

} // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    try {
        fs::path home;
        TArgs a;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& s = args[i];
            if (s == "--version") {
                out << "kvbd " << TVersionInfo{}.VersionNo << "\n";
                return 0;
            }
            if (s == "--help" || s == "-h") {
                out << kUsage;
                return 0;
            }
            if (s == "--home" || s == "--password" || s == "--table" || s == "--from-json" ||
                s == "--encoding" || s == "--layout" || s == "--name" || s == "--owner" ||
                s == "--lock-password" || s == "--project" || s == "--file" || s == "--sub" || s == "--side" ||
                s == "--out" || s == "--kind" || s == "--qx" || s == "--config" || s == "--dataset" ||
                s == "--drive" || s == "--volume" || s == "--user" || s == "--id" ||
                s == "--sheet" || s == "--start" || s == "--end" || s == "--map" || s == "--kinds") {
                if (i + 1 >= args.size())
                    throw EUsage(s + " needs a value");
                if (s == "--home") {
                    home = U8Path(args[++i]);
                    // The interface library finds its files in the program
                    // folder it is told of, like the rest of the program.
                    setenv("KVBD_HOME", home.c_str(), 1);
                }
                else
                    a.options[s.substr(2)] = args[++i];
                continue;
            }
            if (s == "--json" || s == "--overwrite" || s == "--all" || s == "--edf" || s == "--yes" ||
                s == "--list" || s == "--mark" || s == "--unmark") {
                a.options[s.substr(2)] = "1";
                continue;
            }
            if (s.size() > 2 && s.compare(0, 2, "--") == 0)
                throw EUsage("unknown option: " + s);
            a.positional.push_back(s);
        }
        if (a.positional.empty())
            throw EUsage("no command");
        const TFolders folders = TFolders::Resolve(home);
        const std::string& cmd = a.positional[0];
        if (cmd == "rmb") {
            a.Expect(2);
            out << RMB(ParseNumber(a.At(1))) << "\n";
            return 0;
        }
        if (cmd == "rmb2") {
            a.Expect(2);
            out << RMB2(a.At(1)) << "\n";
            return 0;
        }
        if (cmd == "roundto") {
            a.Expect(3);
            out << RoundTo(ParseNumber(a.At(1)), ParseInt(a.At(2))) << "\n";
            return 0;
        }
        if (cmd == "archive")
            return Archive(a, out);
        if (cmd == "encrypt" || cmd == "decrypt")
            return PluginCall(a, folders, out, cmd == "decrypt");
        if (cmd == "edition")
            return Edition(a, folders, out);
        if (cmd == "container")
            return Container(a, out);
        if (cmd == "xml")
            return Xml(a, out);
        if (cmd == "project")
            return Project(a, folders, out);
        if (cmd == "import-xml" || cmd == "export-xml")
            return ExchangeXml(a, folders, out, cmd == "import-xml");
#ifdef KVBD_HAVE_REPORTS
        // A report class fills the data sets; NAME=TABLE puts one table in "NAME".
        if (cmd == "dataset" || (cmd == "render" && a.Option("dataset").find('=') == std::string::npos)) {
            auto ws = OpenProjectFolder(U8Path(a.Option("project")), TenderSideOf(folders), folders);
            if (cmd == "dataset")
                return DataSetCommand({a.positional, a.options}, *ws, out);
            NeedGuiApplication();
            return RenderReportCommand({a.positional, a.options}, *ws, out);
        }
        if (cmd == "render")
            return Render(a, folders, out);
        if (cmd == "print-all") {
            a.Expect(1);
            auto ws = OpenProjectFolder(U8Path(a.Option("project")), TenderSideOf(folders), folders);
            NeedGuiApplication();
            TCliPrompt prompt(out, false);
            return PrintAllCommand({a.positional, a.options}, *ws, folders, TenderSideOf(folders), prompt, out);
        }
        if (cmd == "sheet") {
            auto ws = OpenProjectFolder(U8Path(a.Option("project")), TenderSideOf(folders), folders);
            TCliPrompt prompt(out, !a.Option("yes").empty());
            try {
                return SheetCommand(a.positional, a.options, *ws, folders.programFolder, TenderSideOf(folders), prompt,
                                    out);
            } catch (const std::invalid_argument& e) {
                throw EUsage(e.what());
            }
        }
#endif
        if (cmd == "generate")
            return GenerateCommand(a.positional, a.options, folders, out);
        if (cmd == "burn")
            return BurnCommand(a.positional, a.options, out);
        if (cmd == "service")
            return ServiceCommand(a.positional, a.options, folders, std::cin, out, err);
        if (cmd == "evaluate") {
            auto ws = OpenProjectFolder(U8Path(a.Option("project")), TenderSideOf(folders), folders);
            return EvaluateCommand(a.positional, a.options, *ws, folders.scratchFolder, out);
        }
        if (cmd == "tender-file")
            return TenderFile(a, folders, out);
        if (cmd == "check" || cmd == "revise" || cmd == "check-report")
            return CheckCommand(a, folders, out,
                                cmd == "check"    ? TCheckVerb::Check
                                : cmd == "revise" ? TCheckVerb::Revise
                                                  : TCheckVerb::Report);
        throw EUsage("unknown command: " + cmd);
    } catch (const EUsage& e) {
        err << "kvbd-cli: " << e.what() << "\n" << kUsage;
        return 1;
    } catch (const std::exception& e) {
        err << "kvbd-cli: " << e.what() << "\n";
        return 1;
    }
}

} // namespace kv::cli
