// Every save path, stopped at each of its steps (platform::SaveStep): by a
// failure, which the save must report, and by the end of the process. After
// either, the file reads back through its own reader as the old or the new
// version, never as a broken one, and a failed save leaves no temporary file.
//
// Each path saves an old version first (prepare) and then a new one (save),
// both through the program's own save function. An unarmed save with a
// watcher on the steps tells how many steps the save has and what the reader
// sees at each; a save stopped at step n must end with what was seen there.

#include "packaging/u_EdfFile.h"
#include "packaging/u_OvraPacker.h"
#include "packaging/u_TenderFile.h"
#include "platform/FileSystem.h"
#include "shell/project/u_LifeCycle.h"
#include "core/u_Archive.h"
#include "core/u_FileUtil.h"
#include "core/u_Global.h"
#include "shell/u_start.h"
#include "store/uKVDataBase.h"
#include "store/uKVJson.h"
#include "store/uKVXmlData.h"
#include "test_util.h"
#include "xml/u_SimpleXml.h"
#ifdef KVBD_TEST_WITH_REPORTS
#include "reports/u_Fr3Template.h"
#endif

#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <variant>
#include <vector>

namespace fs = std::filesystem;

namespace kv {
namespace {

// The two versions of every file, told apart by one value.
const std::string kOld = "旧";
const std::string kNew = "新";
const std::string kPassword = "123456";

std::string Which(const std::string& value) {
    return value == kOld ? "old" : value == kNew ? "new" : "broken";
}

std::string TextOf(const TDataItem& item, const char* field) {
    const TFieldValue v = item.Get(field);
    const auto* text = std::get_if<std::string>(&v);
    return text ? *text : std::string();
}

bool IsFile(const fs::path& file) {
    std::error_code ec;
    return fs::is_regular_file(file, ec);
}

// A reader that throws has found a broken file.
std::string ReadOrBroken(const std::function<std::string()>& read) {
    try {
        return read();
    } catch (const std::exception&) {
        return "broken";
    }
}

struct TSavePath {
    std::string id;     // test name
    std::string folder; // the target's folder, relative to the test folder
    std::function<void(const fs::path& dir)> prepare; // saves the old version
    std::function<bool(const fs::path& dir)> save;    // saves the new one; false or a throw: failed
    std::function<std::string(const fs::path& dir)> check; // "old", "new" or "broken"

    fs::path Folder(const fs::path& dir) const { return folder.empty() ? dir : dir / folder; }
};

// A save that writes its file from one value: the old one, then the new one.
TSavePath Writes(std::string id, std::string folder,
                 std::function<void(const fs::path&, const std::string&)> write,
                 std::function<std::string(const fs::path&)> check) {
    return {std::move(id), std::move(folder), [write](const fs::path& d) { write(d, kOld); },
            [write](const fs::path& d) {
                write(d, kNew);
                return true;
            },
            std::move(check)};
}

// What a reader makes of `file`: "broken" when it is missing.
std::string ReadIfThere(const fs::path& file, const std::function<std::string()>& read) {
    return IsFile(file) ? ReadOrBroken(read) : "broken";
}

void PrintTo(const TSavePath& p, std::ostream* os) {
    *os << p.id;
}

// ---- the project through its commands --------------------------------------

// A program folder with the program's version, as the project commands need it.
TFolders ProgramAt(const fs::path& home) {
    TFolders f{home, home / "scratch"};
    f.EnsureFolders();
    if (!IsFile(home / "Version.ini"))
        test::WriteFile(home / "Version.ini", "[SoftVersion]\nVersionNo=3.5.0.1\n");
    return f;
}

fs::path ProjectFile(const fs::path& dir) {
    return dir / "out" / "工程.QX";
}

// The first bill row of the first sub-project, as 打开 shows it.
std::string OpenedProject(const fs::path& file) {
    if (!IsFile(file))
        return "broken";
    test::TTempDir other;
    TScriptedProjectUi ui;
    ui.openFile = file;
    ui.password = kPassword;
    TProjectLifeCycle lc(ProgramAt(other.path()), true, TProgramSettings{}, ui);
    if (!lc.Open())
        return "broken";
    const auto& subs = lc.Project()->SubProjects();
    if (subs.empty() || subs.front()->DataBase->JZGC.Count() != 1)
        return "broken";
    return Which(TextOf(*subs.front()->DataBase->JZGC.Item(0), "项目名称"));
}

// ---- the work folder's files -------------------------------------------------

TWorkPaths WorkAt(const fs::path& dir) {
    return {dir / "work", dir / "projects", dir / "program"};
}

void SaveNotes(const fs::path& dir, const std::string& text, bool newProject) {
    TPrjAttri attri;
    attri.projectName = "工程";
    TProjectWorkspace ws(WorkAt(dir), attri, true, newProject);
    ws.tenderNotes = text;
    ws.bidNotes = text;
    ws.SaveFiles();
}

// The notes as the opened project has them.
std::string OpenedNotes(const fs::path& dir, const char* file, bool bid) {
    if (!IsFile(dir / "work" / file))
        return "broken";
    TProjectWorkspace ws(WorkAt(dir), TPrjAttri{}, true, false);
    return Which(bid ? ws.bidNotes : ws.tenderNotes);
}

// ---- single files ------------------------------------------------------------

void SaveBill(const fs::path& file, const std::string& name, bool fresh) {
    TKVDataBase db(file);
    if (fresh) {
        db.JZGC.Add();
    } else {
        db.LoadAll();
        if (db.JZGC.Count() != 1)
            throw std::runtime_error("the container lost its row");
    }
    db.JZGC.Item(0)->Set("项目名称", name);
    db.SaveAll();
}

void SaveBasicInfo(const fs::path& file, const std::string& content, bool fresh) {
    TKVXmlDataBase db(file);
    if (fresh) {
        db.JBXX.Add();
        db.JBXX.Item(0)->Set("项目名称", std::string("工程名称"));
    } else if (!db.LoadAll() || db.JBXX.Count() != 1) {
        throw std::runtime_error("ATemp.xml lost its row");
    }
    db.JBXX.Item(0)->Set("内容", content);
    db.SaveAll();
}

void SaveInfoIni(const fs::path& file, const std::string& guid) {
    TPrjAttri a;
    a.guid = guid;
    WriteInfoIni(file, a);
}

void PackSettings(const fs::path& dir, const std::string& title) {
    test::WriteFile(dir / "src" / "setinfo.ini",
                    "[setting]\r\nmakside=1\r\nOther_1=" + title + "\r\n");
    fs::create_directories(dir / "home");
    PackEditionSettings(dir / "src", dir / "home" / "setinfo", TSecuritySettings{});
}

TEdfContent Edf(const std::string& version) {
    return {{{"DocumentVersion", version}}, {{"summary", "<Summary/>"}}};
}

fs::path PackedInPlace(const fs::path& dir) {
    return dir / "t" / "招标文件.dat";
}

std::string JsonWith(const std::string& name) {
    return R"({"GCHZ":[{"项目名称":")" + name + R"("}]})";
}

std::vector<TSavePath> SavePaths() {
    std::vector<TSavePath> paths = {
        {"SubProjectContainer", "", [](const fs::path& d) { SaveBill(d / "sub.dat", kOld, true); },
         [](const fs::path& d) {
             SaveBill(d / "sub.dat", kNew, false);
             return true;
         },
         [](const fs::path& d) {
             return ReadIfThere(d / "sub.dat", [&] {
                 TKVDataBase db(d / "sub.dat");
                 db.LoadAll();
                 return db.JZGC.Count() == 1 ? Which(TextOf(*db.JZGC.Item(0), "项目名称"))
                                             : "broken";
             });
         }},

        // 保存: every file of the work folder, ATemp.vip, then the project file.
        {"ProjectFileSavedBySave", "out",
         [](const fs::path& d) {
             TScriptedProjectUi ui;
             ui.attributes = TAttrInput{
                 "某水库除险加固工程", "某县水利局", kPassword, kPassword, "654321", "654321"};
             TProjectLifeCycle lc(ProgramAt(d / "home"), true, TProgramSettings{}, ui);
             if (!lc.New())
                 throw std::runtime_error("New failed");
             auto& bills = lc.Project()->SubProjects().front()->DataBase->JZGC;
             bills.Item(bills.Add())->Set("项目名称", kOld);
             ui.saveFile = ProjectFile(d);
             if (!lc.Save())
                 throw std::runtime_error("Save failed");
         },
         [](const fs::path& d) {
             TScriptedProjectUi ui;
             ui.openFile = ProjectFile(d);
             ui.password = kPassword;
             TProjectLifeCycle lc(ProgramAt(d / "home"), true, TProgramSettings{}, ui);
             if (!lc.Open())
                 throw std::runtime_error("Open failed");
             lc.Project()->SubProjects().front()->DataBase->JZGC.Item(0)->Set("项目名称", kNew);
             ui.saveFile = ProjectFile(d);
             return lc.Save();
         },
         [](const fs::path& d) {
             return ReadOrBroken([&] { return OpenedProject(ProjectFile(d)); });
         }},

        // The project file packed straight from a work folder (kvbd-cli project pack).
        {"ProjectFilePacked", "out",
         [](const fs::path& d) {
             test::WriteFile(d / "work" / "ATemp.zb", kOld);
             fs::create_directories(d / "out");
             if (!PackProject(d / "work", ProjectFile(d), true, TSetSettings{}))
                 throw std::runtime_error("PackProject failed");
         },
         [](const fs::path& d) {
             test::WriteFile(d / "work" / "ATemp.zb", kNew);
             return PackProject(d / "work", ProjectFile(d), true, TSetSettings{});
         },
         [](const fs::path& d) {
             return ReadIfThere(ProjectFile(d), [&] {
                 TArchiveReader reader(ProjectFile(d));
                 return Which(reader.ReadEntry("ATemp.zb"));
             });
         }},

        {"ProjectXml", "", [](const fs::path& d) { SaveBasicInfo(d / "ATemp.xml", kOld, true); },
         [](const fs::path& d) {
             SaveBasicInfo(d / "ATemp.xml", kNew, false);
             return true;
         },
         [](const fs::path& d) {
             return ReadIfThere(d / "ATemp.xml", [&] {
                 TKVXmlDataBase db(d / "ATemp.xml");
                 if (!db.LoadAll() || db.JBXX.Count() != 1)
                     return std::string("broken");
                 return Which(TextOf(*db.JBXX.Item(0), "内容"));
             });
         }},

        Writes(
            "InfoIni", "",
            [](const fs::path& d, const std::string& v) { SaveInfoIni(d / "Info.ini", v); },
            [](const fs::path& d) {
                return ReadIfThere(d / "Info.ini", [&] {
                    TPrjAttri a;
                    ReadInfoIni(d / "Info.ini", a);
                    return Which(a.guid);
                });
            }),

        Writes(
            "EditionSettingsArchive", "home",
            [](const fs::path& d, const std::string& v) { PackSettings(d, v); },
            [](const fs::path& d) {
                return ReadIfThere(d / "home" / "setinfo", [&] {
                    const TStartup s = LoadEditionSettings(d / "home", TSecuritySettings{}, "kvbd");
                    return s.warning.empty() ? Which(s.title) : "broken";
                });
            }),

        Writes(
            "EdfContainer", "",
            [](const fs::path& d, const std::string& v) { WriteEdfFile(d / "t.招标文件", Edf(v)); },
            [](const fs::path& d) {
                TEdfContent content;
                if (!ReadEdfFile(d / "t.招标文件", content) || content.params.size() != 1)
                    return std::string("broken");
                return Which(content.params[0].second);
            }),

        Writes(
            "PackedTenderFile", "",
            [](const fs::path& d, const std::string& v) {
                WritePackedTenderFile(d / "t.zbs", v, 2, "A", "B");
            },
            [](const fs::path& d) {
                TOvraPackerHelper packer;
                return packer.Verify(d / "t.zbs")
                           ? Which(test::ReadFile(d / "t.zbs").substr(packer.PayloadPosition, packer.PayloadSize))
                           : "broken";
            }),

        // Opening a packed tender file replaces it by its 7z payload.
        {"PackedTenderFileUnpackedInPlace", "t",
         [](const fs::path& d) {
             test::WriteFile(d / "src" / "a.txt", kNew);
             Make7z(d / "src" / "payload.7z", {d / "src" / "a.txt"});
             fs::create_directories(d / "t");
             WritePackedTenderFile(PackedInPlace(d), ReadFileBytes(d / "src" / "payload.7z"));
         },
         [](const fs::path& d) {
             TOvraPackerHelper packer;
             return packer.Extract(PackedInPlace(d));
         },
         [](const fs::path& d) {
             return ReadOrBroken([&] {
                 if (TOvraPackerHelper().Verify(PackedInPlace(d)))
                     return std::string("old");
                 test::TTempDir out;
                 const bool unzipped = UnZip(PackedInPlace(d), out.path());
                 return std::string(unzipped && test::ReadFile(out / "a.txt") == kNew ? "new"
                                                                                      : "broken");
             });
         }},

        {"BusConfXml", "program",
         [](const fs::path& d) {
             fs::create_directories(d / "program");
             RecordTenderInBusConf(d / "program", "3.1", kOld, "工程");
         },
         [](const fs::path& d) {
             RecordTenderInBusConf(d / "program", "3.1", kNew, "工程");
             return true;
         },
         [](const fs::path& d) {
             return ReadIfThere(d / "program" / "BusConf.xml", [&] {
                 TSimpleXml doc;
                 doc.LoadFromFile(d / "program" / "BusConf.xml");
                 return doc.Root() ? Which(doc.Root()->ReadAttribute("prjid")) : "broken";
             });
         }},

        // 保存 writes both notes files among the work folder's files.
        {"TenderNotes", "work", [](const fs::path& d) { SaveNotes(d, kOld, true); },
         [](const fs::path& d) {
             SaveNotes(d, kNew, false);
             return true;
         },
         [](const fs::path& d) {
             return ReadOrBroken([&] { return OpenedNotes(d, "ATemp.zb", false); });
         }},
        {"BidNotes", "work", [](const fs::path& d) { SaveNotes(d, kOld, true); },
         [](const fs::path& d) {
             SaveNotes(d, kNew, false);
             return true;
         },
         [](const fs::path& d) {
             return ReadOrBroken([&] { return OpenedNotes(d, "ATemp.tb", true); });
         }},

        Writes(
            "ContainerBuiltFromJson", "",
            [](const fs::path& d, const std::string& v) {
                BuildContainerFromJson(d / "built.dat", JsonWith(v));
            },
            [](const fs::path& d) {
                return ReadIfThere(d / "built.dat", [&] {
                    TKVDataBase db(d / "built.dat");
                    db.LoadAll();
                    return db.GCHZ.Count() == 1 ? Which(TextOf(*db.GCHZ.Item(0), "项目名称"))
                                                : "broken";
                });
            }),
    };
#ifdef KVBD_TEST_WITH_REPORTS
    paths.push_back(Writes(
        "ReportTemplate", "",
        [](const fs::path& d, const std::string& name) {
            TFr3Template t;
            t.name = name;
            WriteFr3Template(t, d / "报表.fr3");
        },
        [](const fs::path& d) {
            return ReadOrBroken([&] { return Which(ReadFr3Template(d / "报表.fr3").name); });
        }));
#endif
    return paths;
}

// ---- the runs ------------------------------------------------------------------

// Names in a folder (nothing for a missing folder).
std::set<std::string> FilesIn(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.insert(it->path().filename().string());
    return names;
}

// The names saves write under before the rename: platform::TempPathBeside's
// and BuildContainerFromJson's.
bool IsTempName(const std::string& name) {
    return (name.starts_with(".kv~") && name.ends_with(".tmp")) || name.ends_with(".building");
}

struct TStep {
    std::string name;
    std::string state; // what the reader sees when the step is reached
};

// No step armed or watched once a test is done with them.
class TUnarmOnExit {
public:
    ~TUnarmOnExit() {
        platform::WatchSaveSteps({});
        platform::DisarmSaveFault();
    }
};

class SaveFaults : public ::testing::TestWithParam<TSavePath> {
protected:
    void SetUp() override {
        platform::DisarmSaveFault();
        GetParam().prepare(old_.path());
    }

    // A copy of the folder that holds the old version.
    void Fresh(const fs::path& dir) const {
        fs::copy(old_.path(), dir, fs::copy_options::recursive);
    }

    // The steps of an unarmed save in `dir`, each with what the reader saw
    // then; `count` is the hook's count of them.
    std::vector<TStep> Walk(const fs::path& dir, bool& saved, int& count) const {
        const TSavePath& p = GetParam();
        std::vector<TStep> steps;
        TUnarmOnExit unarm;
        platform::DisarmSaveFault();
        platform::WatchSaveSteps([&](int, const char* step) {
            steps.push_back({step, p.check(dir)});
        });
        saved = p.save(dir);
        count = platform::SaveStepsSeen();
        return steps;
    }

    // The steps of an unarmed save in a fresh copy.
    std::vector<TStep> Steps() const {
        test::TTempDir dir;
        Fresh(dir.path());
        bool saved = false;
        int count = 0;
        std::vector<TStep> steps = Walk(dir.path(), saved, count);
        EXPECT_TRUE(saved) << "the save failed without a fault";
        EXPECT_EQ(count, static_cast<int>(steps.size()));
        return steps;
    }

    test::TTempDir old_;
    TUnarmOnExit unarm_;
};

std::string StepText(int n, const std::vector<TStep>& steps) {
    return "step " + std::to_string(n) + " of " + std::to_string(steps.size()) + " (" +
           steps[n - 1].name + ")";
}

TEST_P(SaveFaults, AtEveryStepTheReaderSeesTheOldOrTheNewFile) {
    const TSavePath& p = GetParam();
    test::TTempDir dir;
    Fresh(dir.path());
    ASSERT_EQ(p.check(dir.path()), "old");

    bool saved = false;
    int count = 0;
    const std::vector<TStep> steps = Walk(dir.path(), saved, count);
    ASSERT_TRUE(saved);
    ASSERT_GE(count, 3) << "the save does not pass the save steps";
    ASSERT_EQ(steps.size(), static_cast<std::size_t>(count)) << "the watcher missed steps";
    EXPECT_EQ(p.check(dir.path()), "new");

    // Old up to the rename that puts the new file in place, new from there on.
    std::string state = "old";
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(StepText(static_cast<int>(i + 1), steps));
        const TStep& s = steps[i];
        ASSERT_TRUE(s.state == "old" || s.state == "new") << s.state;
        if (s.state == state)
            continue;
        EXPECT_EQ(state, "old") << "the file went back to the old version";
        EXPECT_EQ(s.name, "renamed") << "the file changed other than by a rename";
        state = s.state;
    }
    EXPECT_EQ(state, "new") << "the new file appeared after the last step";
}

TEST_P(SaveFaults, AFailingStepIsReportedAndLeavesTheFileWhole) {
    const TSavePath& p = GetParam();
    const std::vector<TStep> steps = Steps();
    ASSERT_GE(steps.size(), 3u);
    for (int n = 1; n <= static_cast<int>(steps.size()); ++n) {
        SCOPED_TRACE(StepText(n, steps));
        test::TTempDir dir;
        Fresh(dir.path());
        const fs::path folder = p.Folder(dir.path());
        const std::set<std::string> before = FilesIn(folder);

        platform::ArmSaveFault(n, platform::TSaveFault::Kind::Fail);
        bool reported = true;
        std::string error;
        try {
            reported = !p.save(dir.path());
        } catch (const std::exception& e) {
            error = e.what();
        }
        const int seen = platform::SaveStepsSeen();
        platform::DisarmSaveFault();

        EXPECT_GE(seen, n) << "the save ended before the armed step";
        EXPECT_TRUE(reported) << "the save said it succeeded";
        EXPECT_EQ(error.find("injected fault"), std::string::npos)
            << "the hook's exception came out instead of the save's own error: " << error;
        EXPECT_EQ(p.check(dir.path()), steps[n - 1].state);
        EXPECT_EQ(FilesIn(folder), before) << "a temporary file stayed, or a file went";
    }
}

TEST_P(SaveFaults, AProcessEndedAtAnyStepLeavesTheOldOrTheNewFile) {
    const TSavePath& p = GetParam();
    const std::vector<TStep> steps = Steps();
    ASSERT_GE(steps.size(), 3u);
    for (int n = 1; n <= static_cast<int>(steps.size()); ++n) {
        SCOPED_TRACE(StepText(n, steps));
        test::TTempDir dir;
        Fresh(dir.path());
        const fs::path folder = p.Folder(dir.path());
        const std::set<std::string> before = FilesIn(folder);

        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            platform::ArmSaveFault(n, platform::TSaveFault::Kind::Die);
            try {
                p.save(dir.path());
            } catch (...) {
                _exit(1);
            }
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), platform::kSaveFaultExitCode)
            << "the process did not end at the step";

        const std::string state = p.check(dir.path());
        EXPECT_NE(state, "broken");
        EXPECT_EQ(state, steps[n - 1].state);
        // What a death leaves besides is temporary files, which no reader opens.
        const std::set<std::string> after = FilesIn(folder);
        for (const std::string& name : after)
            EXPECT_TRUE(before.count(name) || IsTempName(name)) << name;
        for (const std::string& name : before)
            EXPECT_TRUE(after.count(name)) << name << " went";
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, SaveFaults, ::testing::ValuesIn(SavePaths()),
                         [](const ::testing::TestParamInfo<TSavePath>& info) {
                             return info.param.id;
                         });

} // namespace
} // namespace kv
