// The road of a bid, through the commands of the windows, on the samples:
// the tender edition imports both tender bills into the sample tender
// project and generates the tender file; the platform hands it out; the
// bid edition starts a bid from it, imports both priced files, fills in the
// bidder, marks evaluated items, passes both checks and generates the bid
// file, which opens again with its password and burns to a disc image.
//
// KVBD_HELP_SHOTS=DIR (with QT_QPA_PLATFORM=xcb under a virtual X server)
// saves pictures of the windows along the road for the user guide.

#include "editing/ui/ut_Child.h"
#include "packaging/u_BurnCD.h"
#include "packaging/u_NewProject.h"
#include "packaging/u_OvraPacker.h"
#include "packaging/u_TenderFile.h"
#include "reports/u_PdfTools.h"
#include "core/u_Archive.h"
#include "core/u_Codec.h"
#include "core/u_Global.h"
#include "core/u_IniFile.h"
#include "core/u_PublicFun.h"
#include "shell/ui/u_FrmCD.h"
#include "shell/ui/ut_Main.h"
#include "test_util.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include <array>
#include <cstdio>

namespace fs = std::filesystem;

namespace {

// A picture of the screen (or of the window, offscreen) for the user guide.
void Shot(QWidget* window, const char* name) {
    const QByteArray dir = qgetenv("KVBD_HELP_SHOTS");
    if (dir.isEmpty() || !window)
        return;
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    QTest::qWait(300);
    QPixmap picture;
    if (QScreen* screen = window->screen())
        picture = screen->grabWindow(0, window->frameGeometry().x(), window->frameGeometry().y(),
                                     window->frameGeometry().width(), window->frameGeometry().height());
    if (picture.isNull())
        picture = window->grab();
    picture.save(QString::fromLocal8Bit(dir) + "/" + QString::fromUtf8(name) + ".png");
}

// The program's questions answered in advance; with KVBD_HELP_SHOTS the
// message a step ends with is also shown in a real box for its picture.
class TRoadUi : public kv::TScriptedProjectUi {
public:
    std::function<std::optional<fs::path>(kv::TPrjAttri&)> newBid;
    std::optional<fs::path> NewBidProject(kv::TPrjAttri& attri) override { return newBid ? newBid(attri) : std::nullopt; }
    QWidget* shotParent = nullptr;
    const char* shotName = nullptr; // the next message's picture
    void Info(const std::string& text, const std::string& caption) override {
        kv::TScriptedProjectUi::Info(text, caption);
        if (!shotName || !shotParent || qgetenv("KVBD_HELP_SHOTS").isEmpty())
            return;
        QMessageBox box(QMessageBox::Information, QString::fromStdString(caption), QString::fromStdString(text),
                        QMessageBox::Ok, shotParent);
        box.show();
        Shot(shotParent, shotName);
        shotName = nullptr;
    }
    bool Said(const std::string& text) const {
        for (const auto& s : Shown())
            if (s.text == text)
                return true;
        return false;
    }
    bool SaidSomethingWith(const std::string& part) const {
        for (const auto& s : Shown())
            if (s.text.find(part) != std::string::npos)
                return true;
        return false;
    }
};

} // namespace

class TestRoad : public QObject {
    Q_OBJECT

    std::unique_ptr<kv::test::TTempDir> dir_;
    fs::path home_;
    kv::TScriptedChildPrompt childPrompt_;

    // The program as main.cpp makes it: project windows in the main window.
    void Wire(kv::TfrmMain& w) {
        w.LifeCycle().SetHostFactory([&w, this](std::unique_ptr<kv::TProjectWorkspace> ws) -> std::unique_ptr<kv::IProjectHost> {
            auto child =
                kv::TfrmChild::OpenProjectWindow(std::move(ws), kv::SetInfo().TenderSide, kv::Settings(), childPrompt_);
            if (child)
                w.ShowProjectWindow(child.get());
            return child;
        });
        w.resize(1280, 780);
        w.show();
        for (auto& name : {"TspFile", "TBXBS", "TbxWrite"})
            w.Item(QString::fromUtf8(name))->setEnabled(true);
    }

    static kv::TfrmChild& Child(kv::TfrmMain& w) { return *dynamic_cast<kv::TfrmChild*>(w.LifeCycle().Host()); }

    void Import(kv::TfrmMain& w, int sub, const char* file) {
        kv::TfrmChild& child = Child(w);
        child.SelectSubProject(sub);
        childPrompt_.importFile = home_ / "samples" / file;
        QVERIFY2(child.ImportStandardData(), file);
    }

    // Types `value` into the 内容 of the basic-information row with `key`.
    static void FillBasicInfo(kv::TfrmChild& child, const std::string& key, const QString& value) {
        auto* grid = child.Grid(QStringLiteral("DataViewjbxx"));
        auto* view = child.ViewOfGrid(QStringLiteral("DataViewjbxx"));
        const int keyColumn = view->FieldPosition("引用号"), contentColumn = view->FieldPosition("内容");
        for (int r = 0; r < grid->RowCount(); ++r)
            if (grid->Cell(r, keyColumn).toString().toStdString() == key) {
                QVERIFY2(grid->setData(grid->index(r, contentColumn), value, Qt::EditRole), key.c_str());
                return;
            }
        QFAIL(("no basic-information row " + key).c_str());
    }

    // The UIDs of the first `count` bill items (类别 8) of a bill grid not
    // marked for the evaluation yet.
    static std::vector<std::string> BillItems(kv::TfrmChild& child, const QString& gridName, int count) {
        auto* grid = child.Grid(gridName);
        auto* view = child.ViewOfGrid(gridName);
        std::vector<std::string> uids;
        for (int r = 0; r < grid->RowCount() && static_cast<int>(uids.size()) < count; ++r)
            if (grid->Cell(r, view->FieldPosition("类别")).toString() == QStringLiteral("8") &&
                !grid->Cell(r, view->FieldPosition("主要清单")).toBool())
                uids.push_back(grid->Cell(r, view->IdentityPosition()).toString().toStdString());
        return uids;
    }

private slots:
    void initTestCase() {
        QApplication::setApplicationName(QStringLiteral("kvbd"));
        dir_ = std::make_unique<kv::test::TTempDir>();
        home_ = dir_->path() / "program";
        kv::test::CopyProgramFolder(home_);
        kv::TFolders f;
        f.programFolder = home_;
        f.scratchFolder = dir_->path() / "scratch";
        kv::SetFolders(f);
        f.EnsureFolders();
        setenv("KVBD_HOME", home_.c_str(), 1);
        // Start from a clean program folder: no tender of an earlier run.
        fs::remove_all(home_ / "招标文件");
        fs::remove_all(home_ / "投标文件");
        fs::remove(home_ / "BusConf.xml");
    }

    void theRoadOfABid() {
        // ---- The tender edition: the tender file.
        kv::SetInfo().TenderSide = true;
        fs::path zbs;
        {
            kv::TfrmMain w;
            Wire(w);
            TRoadUi ui;
            w.CommandUi = &ui;
            ui.openFile = home_ / "samples/示例招标工程.QX";
            ui.password = "123456";
            w.Item(QStringLiteral("TspOpen"))->trigger();
            QVERIFY(w.LifeCycle().Project());
            Import(w, 0, "1-枢纽工程.招标清单");
            Import(w, 1, "2-灌区渠系工程.招标清单");
            Shot(&w, "tender-project");
            ui.saveFile = home_ / "招标文件/青龙河水库除险加固工程.zbs";
            ui.shotParent = &w;
            ui.shotName = "tender-generated";
            const kv::TGenerateOutcome out = w.GenerateFile();
            QVERIFY2(out.generated, (out.failure + (ui.Shown().empty() ? "" : " / " + ui.Shown().back().text) +
                                    (childPrompt_.Shown().empty() ? "" : " / " + childPrompt_.Shown().back().text))
                                       .c_str());
            QVERIFY(ui.Said("生成标书成功！"));
            QCOMPARE(w.GeneratedCount, 1);
            zbs = out.generationFile;
            std::vector<std::string> names;
            kv::TArchiveReader reader(zbs);
            for (const auto& e : reader.Entries())
                names.push_back(e.name);
            QCOMPARE(names, (std::vector<std::string>{"青龙河水库除险加固工程.QX", "青龙河水库除险加固工程.pdf",
                                                      "青龙河水库除险加固工程.xml", "BusConf.xml"}));
            ui.Answer(kv::TPromptButton::No);
            QVERIFY(w.LifeCycle().Close());
        }

        // ---- The platform hands the tender's project file out as its tender file.
        const fs::path platform = dir_->path() / "platform";
        fs::create_directories(platform);
        {
            kv::TArchiveReader reader(zbs);
            kv::TExtractOptions o;
            o.password = "hv4739";
            reader.ExtractEntry("青龙河水库除险加固工程.QX", platform / "青龙河水库除险加固工程.QX", o);
        }
        kv::test::WriteFile(platform / "Configuration.xml",
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<Configuration version=\"2\" addversion=\"0\" prjguid=\"{8E41A3C2-5D07-4B9A-A6F1-3C92E7D05B14}\">"
                            "<Summarys><Summary Token=\"zb\"><Items>"
                            "<Item Token=\"ZB_Prj_ProjectName\" Value=\"青龙河水库除险加固工程\"/>"
                            "<Item Token=\"ZB_Prj_ProjectCode\" Value=\"QLSL-2024-SG-01\"/>"
                            "<Item Token=\"ZB_Prj_Zbr\" Value=\"青龙县水利局\"/></Items></Summary></Summarys>"
                            "<Attachments><Attachment Token=\"招标工程量清单QX\" Value=\"青龙河水库除险加固工程.QX\"/>"
                            "</Attachments></Configuration>\n");
        kv::Make7z(platform / "payload.7z", {platform / "青龙河水库除险加固工程.QX", platform / "Configuration.xml"});
        const fs::path tenderFile = dir_->path() / "下载/青龙河水库除险加固工程.招标文件";
        fs::create_directories(tenderFile.parent_path());
        kv::WritePackedTenderFile(tenderFile, kv::test::ReadFile(platform / "payload.7z"));

        // ---- The bid edition: the bid file, checked before it is made.
        kv::SetInfo().TenderSide = false;
        kv::TIniFile setting = kv::TIniFile::Load(home_ / "Setting.ini");
        setting.WriteString("Set", "MustFix", "1");
        setting.Save(home_ / "Setting.ini");
        fs::path tbs;
        std::string tag;
        std::vector<std::string> marked;
        {
            kv::TfrmMain w;
            Wire(w);
            TRoadUi ui;
            w.CommandUi = &ui;
            kv::IUserPrompt& prompt = static_cast<kv::IProjectUi&>(ui);
            ui.newBid = [&](kv::TPrjAttri& attri) -> std::optional<fs::path> {
                kv::TNewBidProject newBid(kv::Folders().ProjectsFolder(), home_, [](const std::string&) {}, &prompt);
                if (!newBid.ReadTenderFile(tenderFile))
                    return std::nullopt;
                bool accepted = false;
                return newBid.Confirm(attri, prompt, accepted);
            };
            ui.password = "123456";
            w.Item(QStringLiteral("TspNew"))->trigger();
            QVERIFY(w.LifeCycle().Project());
            Import(w, 0, "1-枢纽工程.组价文件");
            Import(w, 1, "2-灌区渠系工程.组价文件");
            kv::TfrmChild& child = Child(w);
            for (const auto& [key, value] : {std::pair{"JBXX_TB_TBR", "青州宏泰水利水电工程有限公司"},
                                             std::pair{"JBXX_TB_FDDBR", "王建国"}, std::pair{"JBXX_TB_XMJL", "李明"},
                                             std::pair{"JBXX_TB_TBGQ", "240"}})
                FillBasicInfo(child, key, QString::fromUtf8(value));
            // The bid total is the sum of the sub-projects' cost summaries.
            child.SaveGrids(true);
            double total = 0;
            for (const auto& sub : child.Workspace().SubProjects())
                for (int i = 0; i < sub->DataBase->GCHZ.Count(); ++i)
                    if (sub->DataBase->GCHZ.Items(i)->R().Variable.Get() == "YSST_GCHZ_HJ")
                        total += sub->DataBase->GCHZ.Items(i)->R().Total;
            QVERIFY(total > 0);
            FillBasicInfo(child, "YSST_GCHZ_HJ", QString::number(total, 'f', 2));
            // 设置评审: two bill items of each sub-project take part in the evaluation.
            for (int sub = 0; sub < 2; ++sub) {
                child.SelectSubProject(sub);
                for (const auto& uid : BillItems(child, QStringLiteral("DataViewJZGC"), 2)) {
                    child.MarkMainItemJZ(uid, true);
                    marked.push_back(uid);
                }
            }
            QCOMPARE(marked.size(), std::size_t(4));
            child.SaveGrids(true);
            Shot(&w, "bid-project");

            ui.saveFile = home_ / "投标文件/青龙河水库除险加固工程.tbs";
            ui.shotParent = &w;
            ui.shotName = "bid-generated";
            const kv::TGenerateOutcome out = w.GenerateFile();
            QVERIFY2(out.generated, (out.failure + (ui.Shown().empty() ? "" : " / " + ui.Shown().back().text) +
                                    (childPrompt_.Shown().empty() ? "" : " / " + childPrompt_.Shown().back().text))
                                       .c_str());
            // Both checks ran and found nothing: no question, no stop.
            QVERIFY(!ui.SaidSomethingWith("发现"));
            QVERIFY(!ui.SaidSomethingWith("检查异常"));
            tbs = out.generationFile;
            tag = w.LifeCycle().Project()->Attributes().fileTag;
            QCOMPARE(tag.size(), std::size_t(38));

            // The bid file: the project file, the bookmarked PDF and BusConf.xml with the bidder.
            kv::TArchiveReader reader(tbs);
            std::vector<std::string> names;
            for (const auto& e : reader.Entries())
                names.push_back(e.name);
            QCOMPARE(names, (std::vector<std::string>{"青龙河水库除险加固工程.QX", "青龙河水库除险加固工程.pdf",
                                                      "BusConf.xml"}));
            const std::string bus = reader.ReadEntry("BusConf.xml", "hv4739");
            QVERIFY2(bus.find("token=\"TB_Bid_BidderName\" value=\"青州宏泰水利水电工程有限公司\"") != std::string::npos,
                     bus.c_str());
            QVERIFY2(bus.find("token=\"TB_Bid_TotalPrice\"") != std::string::npos, bus.c_str());
            QVERIFY2(bus.find("prjid=\"{8E41A3C2-5D07-4B9A-A6F1-3C92E7D05B14}\"") != std::string::npos, bus.c_str());
            kv::TExtractOptions o;
            o.password = "hv4739";
            const fs::path pdf = dir_->path() / "bid.pdf";
            reader.ExtractEntry("青龙河水库除险加固工程.pdf", pdf, o);
            const auto outline = kv::ReadPDFBookmarks(pdf);
            QVERIFY(outline.size() >= 3);
            QCOMPARE(outline[0].title, std::string("表3-1 封面"));
            bool subProjectMark = false;
            for (const auto& b : outline)
                subProjectMark = subProjectMark || b.title == "枢纽工程" || b.title.find("枢纽") != std::string::npos;
            QVERIFY(subProjectMark);
            QCOMPARE(w.LifeCycle().PdfToShow(), out.pdf);
            // 浏览PDF shows the generated PDF with its bookmarks.
            QWidget* viewer = nullptr;
            QTimer::singleShot(1500, &w, [&] {
                viewer = QApplication::activeModalWidget();
                if (viewer) {
                    viewer->resize(1100, 760);
                    Shot(viewer, "pdf-outline");
                    viewer->close();
                }
            });
            w.Item(QStringLiteral("TspBrowserPDF"))->setEnabled(true);
            w.Item(QStringLiteral("TspBrowserPDF"))->trigger();
            QVERIFY(viewer);
            QVERIFY(!ui.Said("PDF文件不存在！"));

            // 刻录, as the burn window runs it, to a disc image.
            const fs::path image = dir_->path() / "bid.iso";
            kv::TBurnSetup setup{kv::Folders(), false, w.LifeCycle().Project(), child.GetBidderName(), "hv4739",
                                 {"stdio:" + image.string()}};
            kv::TScriptedPrompt burnPrompt;
            kv::TfrmCD window(setup, burnPrompt, &w);
            window.chooseFile = [&](const fs::path&) -> std::optional<fs::path> { return tbs; };
            window.show();
            QTRY_VERIFY_WITH_TIMEOUT(window.Logic().BurnEnabled(), 60000);
            window.DriveList()->setCurrentIndex(window.DriveList()->count() - 1);
            window.Logic().SelectDrive(window.DriveList()->count() - 1);
            window.AddFile();
            window.Burn();
            QTRY_VERIFY_WITH_TIMEOUT(!window.Logic().Writing(), 60000);
            QVERIFY(window.Logic().Finished());
            Shot(&window, "burn-done");
            window.accept();
            const std::string listing = kv::test::CommandOutput("xorriso -indev '" + image.string() + "' -find 2>/dev/null");
            QVERIFY2(listing.find("./青龙河水库除险加固工程.tbs") != std::string::npos, listing.c_str());

            ui.Answer(kv::TPromptButton::No);
            QVERIFY(w.LifeCycle().Close());
        }

        // ---- The bid file opens again with the bid's password and shows the priced, marked bill.
        TRoadUi ui;
        ui.openFile = tbs;
        ui.password = "123456";
        kv::TProjectLifeCycle reopen(kv::Folders(), false, kv::TProgramSettings::Load(home_), ui);
        QVERIFY(reopen.Open());
        kv::TProjectWorkspace& ws = *reopen.Project();
        QCOMPARE(ws.Attributes().fileTag, tag);
        QCOMPARE(ws.SubProjects().size(), std::size_t(2));
        int priced = 0;
        std::vector<std::string> marks;
        for (auto& sub : ws.SubProjects()) {
            const auto& bill = sub->DataBase->JZGC;
            for (int i = 0; i < bill.Count(); ++i) {
                const auto& r = bill.Items(i)->R();
                if (r.Type.Get() == "8" && r.Rate > 0)
                    ++priced;
                if (r.Mainflag)
                    marks.push_back(kv::GuidToString(r.UID));
            }
        }
        QVERIFY(priced > 0);
        for (const auto& uid : marked)
            QVERIFY2(std::find(marks.begin(), marks.end(), uid) != marks.end(), uid.c_str());
        QVERIFY(!reopen.PdfToShow().empty());
    }
};

QTEST_MAIN(TestRoad)
#include "test_road.moc"
