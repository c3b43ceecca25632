// The settings windows for menus, pages and grid columns, and how the
// project window applies what they write.

#include "editing/ui/uKVGridView.h"
#include "editing/ui/u_FrmSetColumns.h"
#include "editing/ui/ut_Child.h"
#include "core/u_Codec.h"
#include "core/u_FileUtil.h"
#include "core/u_IniFile.h"
#include "shell/ui/u_FrmSetMenu.h"
#include "shell/ui/u_FrmSetTabSheet.h"
#include "shell/ui/u_SettingsCommands.h"
#include "test_util.h"

#include <QLabel>
#include <QMenuBar>
#include <QTimer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtTest>

namespace fs = std::filesystem;

class TestSettingsWindows : public QObject {
    Q_OBJECT
    std::unique_ptr<kv::test::TTempDir> dir_;
    kv::TScriptedChildPrompt prompt_;

    kv::TWorkPaths Paths() { return {*dir_ / "work", dir_->path(), *dir_ / "program"}; }
    fs::path Program(const char* file) { return *dir_ / "program" / file; }

    std::unique_ptr<kv::TfrmChild> Open() {
        kv::TPrjAttri attri;
        attri.projectName = "某水库";
        return kv::TfrmChild::OpenProjectWindow(std::make_unique<kv::TProjectWorkspace>(Paths(), attri, true, true),
                                                true, kv::TProgramSettings{}, prompt_);
    }

    static void Write(const fs::path& file, const std::string& utf8) {
        kv::WriteFileAtomic(file, kv::Utf8ToGbk(utf8));
    }

    // The row of a tree model whose column `column` reads `text`, searched depth first.
    static QStandardItem* Find(QStandardItem* parent, int column, const QString& text,
                               QStandardItem** first = nullptr) {
        for (int r = 0; r < parent->rowCount(); ++r) {
            if (parent->child(r, column) && parent->child(r, column)->text() == text) {
                if (first)
                    *first = parent->child(r, 0);
                return parent->child(r, column);
            }
            if (QStandardItem* found = Find(parent->child(r, 0), column, text, first))
                return found;
        }
        return nullptr;
    }

    static QPushButton* Button(kv::TfrmChild& w, const char* page, int tag) {
        for (QPushButton* b : w.findChildren<QPushButton*>())
            if (b->property("page").toString() == QString::fromUtf8(page) &&
                b->property("tag").toInt() == tag)
                return b;
        return nullptr;
    }

private slots:
    void init() {
        dir_ = std::make_unique<kv::test::TTempDir>();
        const fs::path resources = KVBD_TEST_RESOURCES_DIR;
        fs::create_directories(*dir_ / "program");
        for (const char* f : {"GridColumns.ini", "费率设置.ini"})
            fs::copy_file(resources / "program" / f, *dir_ / "program" / f);
        fs::copy(resources / "program/模板数据", *dir_ / "program/模板数据");
    }

    // A menu without a name gets a row and is written under " "; the file's
    // other keys stay; a missing key reads as an unticked cell.
    void menuSettingsWriteUnnamedItemsUnderABlank() {
        QMenuBar bar;
        QMenu* file = bar.addMenu(QStringLiteral("文件")); // no name, as the bar's menus
        file->addAction(QStringLiteral("新建"))->setObjectName(QStringLiteral("TbxNew"));
        file->addSeparator();
        file->addAction(QStringLiteral("退出"))->setObjectName(QStringLiteral("TbxExit"));
        QToolBar tools;
        tools.addAction(QStringLiteral("打开"))->setObjectName(QStringLiteral("TspOpen"));
        const fs::path ini = Program("MenuSet.ini");
        Write(ini,
              "[Zb_New]\nTbxNewVisible=1\nTbxNewEnabled=0\nOldItemVisible=1\n[Other]\nKeep=yes\n");

        kv::TfrmMenu w(&bar, &tools, ini);
        QStandardItem* root = w.Model()->invisibleRootItem();
        QCOMPARE(root->rowCount(), 2); // 文件 and 打开
        QCOMPARE(root->child(0, 0)->text(), QString());
        QCOMPARE(root->child(0, 1)->text(), QStringLiteral("文件"));
        QCOMPARE(root->child(0, 0)->rowCount(), 2); // the separator has no row
        QStandardItem* newRow = root->child(0, 0)->child(0, 0);
        QCOMPARE(newRow->text(), QStringLiteral("TbxNew"));
        // Bands: Zb_initialize (2, 3), Zb_New (4, 5), ...
        QCOMPARE(root->child(0, 0)->child(0, 4)->checkState(), Qt::Checked);
        QCOMPARE(root->child(0, 0)->child(0, 5)->checkState(), Qt::Unchecked);
        QCOMPARE(root->child(0, 0)->child(0, 2)->checkState(), Qt::Unchecked);
        root->child(0, 2)->setCheckState(Qt::Checked);          // 文件 shown without a project
        root->child(1, 1)->setText(QStringLiteral("打开工程")); // TspOpen's caption
        root->child(1, 9)->setCheckState(Qt::Checked);          // TspOpen enabled, bid with project
        QVERIFY(w.Confirm());

        const kv::TIniFile out = kv::TIniFile::Load(ini);
        QCOMPARE(out.ReadString("_Caption", " Caption"), std::string("文件"));
        QCOMPARE(out.ReadString("Zb_initialize", " Visible"), std::string("1"));
        QCOMPARE(out.ReadString("Zb_initialize", " Enabled"), std::string("0"));
        QCOMPARE(out.ReadString("_Caption", "TbxNewCaption"), std::string("新建"));
        QCOMPARE(out.ReadString("Zb_New", "TbxNewVisible"), std::string("1"));
        QCOMPARE(out.ReadString("tb_new", "TbxExitVisible"), std::string("0"));
        QCOMPARE(out.ReadString("_Caption", "TspOpenCaption"), std::string("打开工程"));
        QCOMPARE(out.ReadString("tb_new", "TspOpenEnabled"), std::string("1"));
        QCOMPARE(out.ReadString("Zb_New", "OldItemVisible"), std::string("1"));
        QCOMPARE(out.ReadString("Other", "Keep"), std::string("yes"));
        QVERIFY(!out.ValueExists("_Caption", "Caption")); // only under the blank name
    }

    // A settings file that is there but cannot be read (here: larger than a
    // settings file may be) is not replaced by the window's keys alone:
    // 确定 warns and leaves it as it was.
    void settingsFileThatCannotBeReadIsKept() {
        QMenuBar bar;
        bar.addMenu(QStringLiteral("文件"))
            ->addAction(QStringLiteral("新建"))
            ->setObjectName(QStringLiteral("TbxNew"));
        const fs::path ini = Program("MenuSet.ini");
        Write(ini, "[Zb_New]\nTbxNewVisible=1\n");
        const std::uintmax_t size = 65u * 1024 * 1024;
        fs::resize_file(ini, size);
        kv::TfrmMenu w(&bar, nullptr, ini);
        bool warned = false;
        QTimer::singleShot(0, [&warned] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                warned = box->findChildren<QLabel*>().size() > 0;
                box->close();
            }
        });
        w.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        QVERIFY(w.result() != QDialog::Accepted); // 确定 did not close the window
        QVERIFY(warned);
        QCOMPARE(fs::file_size(ini), size);
    }

    // A page missing from Config.ini shows every cell ticked while the
    // project window hides its row buttons; after 确定 both agree. Inner
    // page controls, also those deeper in a page's layout, give child rows.
    void pageSettingsMakeWindowAndFileAgree() {
        Write(Program("Config.ini"), "[Security]\nMaintenancePassword=abc\n[ZbAdd]\nCxTSlxxm=0\n");
        auto child = Open();
        QVERIFY(child);
        QPushButton* add = Button(*child, "CxTSqtxm", 101);
        QVERIFY(add);
        QVERIFY(add->isHidden());

        kv::TfrmSetTabSheet w(child->PageControl(), Program("Config.ini"));
        QStandardItem* root = w.Model()->invisibleRootItem();
        QCOMPARE(root->rowCount(), 1);
        QCOMPARE(root->child(0, 0)->text(), QStringLiteral("工程项目"));
        QCOMPARE(root->child(0, 1)->text(), QStringLiteral("CxPCMain"));
        QStandardItem* captionItem = nullptr;
        QStandardItem* qtxm = Find(root, 1, QStringLiteral("CxTSqtxm"), &captionItem);
        QVERIFY(qtxm);
        QCOMPARE(captionItem->text(), QStringLiteral("其他项目"));
        for (int c = 2; c < 16; ++c)
            QCOMPARE(qtxm->parent()->child(qtxm->row(), c)->checkState(), Qt::Checked);
        QStandardItem* lxxm = Find(root, 1, QStringLiteral("CxTSlxxm"));
        QCOMPARE(lxxm->parent()->child(lxxm->row(), 4)->checkState(), Qt::Unchecked); // ZbAdd=0
        // 分类分项 > 建筑工程 > 定额含量: the norm pages sit in a splitter on the bill page.
        QStandardItem* bill = nullptr;
        QVERIFY(Find(root, 1, QStringLiteral("CxTSfbfxjzgc"), &bill));
        QCOMPARE(bill->parent()->child(bill->row(), 1)->text(), QStringLiteral("CxTSfbfxjzgc"));
        QCOMPARE(bill->rowCount(), 2);
        QVERIFY(w.Confirm());
        child->ReapplyPageSettings();

        QVERIFY(!add->isHidden());
        QVERIFY(Button(*child, "CxTSlxxm", 101)->isHidden());
        const kv::TIniFile out = kv::TIniFile::Load(Program("Config.ini"));
        QCOMPARE(out.ReadString("TabCaption", "CxTSqtxm"), std::string("其他项目"));
        for (const char* section : {"ZbVisibel", "TbVisibel", "ZbDelAll", "TbExport"})
            QCOMPARE(out.ReadString(section, "CxTSqtxm"), std::string("1"));
        QCOMPARE(out.ReadString("ZbAdd", "CxTSlxxm"), std::string("0"));
        QCOMPARE(out.ReadString("Security", "MaintenancePassword"), std::string("abc"));
    }

    // A page without a name writes no keys of its own, but the named pages
    // of a page control on it are still written.
    void pageSettingsWriteThePagesBelowAnUnnamedPage() {
        QTabWidget outer;
        outer.setObjectName(QStringLiteral("CxOuter"));
        auto* unnamed = new QWidget;
        auto* inner = new QTabWidget;
        auto* innerPage = new QWidget;
        innerPage->setObjectName(QStringLiteral("CxInner"));
        inner->addTab(innerPage, QStringLiteral("内页"));
        (new QVBoxLayout(unnamed))->addWidget(inner);
        outer.addTab(unnamed, QStringLiteral("无名"));
        const fs::path ini = Program("Config.ini");
        Write(ini, "[Other]\nKeep=yes\n");

        kv::TfrmSetTabSheet w(&outer, ini);
        QStandardItem* caption = nullptr;
        QStandardItem* row =
            Find(w.Model()->invisibleRootItem(), 1, QStringLiteral("CxInner"), &caption);
        QVERIFY(row);
        const QStandardItem* page = caption->parent(); // the unnamed page's row
        QCOMPARE(page->text(), QStringLiteral("无名"));
        QCOMPARE(page->parent()->child(page->row(), 1)->text(), QString());
        caption->setText(QStringLiteral("内页改"));
        row->parent()->child(row->row(), 4)->setCheckState(Qt::Unchecked); // ZbAdd
        w.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        QCOMPARE(w.result(), int(QDialog::Accepted));

        const kv::TIniFile out = kv::TIniFile::Load(ini);
        QCOMPARE(out.ReadString("TabCaption", "CxInner"), std::string("内页改"));
        QCOMPARE(out.ReadString("ZbAdd", "CxInner"), std::string("0"));
        QCOMPARE(out.ReadString("TbAdd", "CxInner"), std::string("1"));
        QVERIFY(!out.ValueExists("TabCaption", ""));
        QCOMPARE(out.ReadString("Other", "Keep"), std::string("yes"));
    }

    // Moving a row up writes _Order in the new order from 0; the project
    // window then shows that grid's columns so, each still with its field.
    void columnSettingsWriteTheNewOrder() {
        auto child = Open();
        QVERIFY(child);
        const QString name = QStringLiteral("DataViewqtxm");
        kv::TGridModel* grid = child->Grid(name);
        const int before = grid->RowCount();
        QVERIFY(before > 0);
        QStringList columns, firstRow;
        for (int c = 0; c < grid->ColumnCount(); ++c) {
            columns << grid->Column(c).name;
            firstRow << grid->Cell(0, c).toString();
        }
        std::string error;
        auto w = kv::TfrmSetColumns::Create(*grid, child->GridView(name),
                                            Program("GridColumns.ini"), error);
        QVERIFY(w);
        QCOMPARE(w->Model()->rowCount(), grid->ColumnCount());
        w->Table()->setCurrentIndex(w->Model()->index(2, 1));
        w->MoveFocusedRow(-1);
        QCOMPARE(w->Table()->currentIndex().row(), 1);
        w->Table()->setCurrentIndex(w->Model()->index(0, 1));
        w->MoveFocusedRow(-1); // the first row stays
        QVERIFY(w->Confirm());

        columns.swapItemsAt(1, 2);
        firstRow.swapItemsAt(1, 2);
        const kv::TIniFile out = kv::TIniFile::Load(Program("GridColumns.ini"));
        for (int i = 0; i < columns.size(); ++i)
            QCOMPARE(out.ReadInteger(name.toStdString(), columns[i].toStdString() + "_Order", -1),
                     i);
        QVERIFY(out.SectionExists("DataViewJZGC")); // other grids stay

        child->ReapplyGridColumns(name);
        QCOMPARE(grid->RowCount(), before);
        for (int c = 0; c < grid->ColumnCount(); ++c) {
            QCOMPARE(grid->Column(c).name, columns[c]);
            QCOMPARE(grid->Cell(0, c).toString(), firstRow[c]);
        }
    }

    // Keys the window does not show (here _Extra and another grid) survive;
    // untouched cells are written back as read.
    void columnSettingsKeepOtherKeys() {
        kv::TGridModel grid(QStringLiteral("DataViewX"),
                            {{QStringLiteral("ColA"), {}, QStringLiteral("甲")},
                             {QStringLiteral("ColB"), {}, QStringLiteral("乙")}});
        const fs::path ini = *dir_ / "cols.ini";
        Write(ini,
              "[DataViewX]\nColA_Type=2\nColA_Alignment=1\nColA_Extra=keep\nColB_Alignment_Vert=9\n"
              "ColB_FlagSave=名称\nDefaultRowHeight=30\n[Other]\nA_Order=5\n");
        std::string error;
        auto w = kv::TfrmSetColumns::Create(grid, nullptr, ini, error);
        QVERIFY(w);
        QVERIFY(w->Confirm());
        const kv::TIniFile out = kv::TIniFile::Load(ini);
        QCOMPARE(out.ReadString("DataViewX", "ColA_Extra"), std::string("keep"));
        QCOMPARE(out.ReadString("Other", "A_Order"), std::string("5"));
        QCOMPARE(out.ReadString("DataViewX", "ColA_Type"), std::string("2"));
        QCOMPARE(out.ReadString("DataViewX", "ColA_Alignment"), std::string("1"));
        QCOMPARE(out.ReadString("DataViewX", "ColB_Alignment_Vert"), std::string("9"));
        QCOMPARE(out.ReadString("DataViewX", "ColB_FlagSave"), std::string("名称"));
        QCOMPARE(out.ReadString("DataViewX", "ColB_Caption"), std::string("乙"));
        QCOMPARE(out.ReadString("DataViewX", "DefaultRowHeight"), std::string("30"));
        QCOMPARE(out.ReadString("DataViewX", "DefaultRows"), std::string("0"));
    }

    // A _Type outside 0...3 keeps the window closed and says which grid
    // and column; the file is not touched.
    void columnSettingsRefuseAnUnknownType() {
        kv::TGridModel grid(QStringLiteral("DataViewX"),
                            {{QStringLiteral("ColA"), {}, QStringLiteral("甲")},
                             {QStringLiteral("ColB"), {}, QStringLiteral("乙")}});
        const fs::path ini = *dir_ / "cols.ini";
        for (const char* bad : {"4", "-1"}) {
            Write(ini, std::string("[DataViewX]\nColA_Type=3\nColB_Type=") + bad + "\n");
            const std::string bytes = kv::ReadFileBytes(ini);
            kv::TScriptedPrompt prompt;
            QVERIFY(!kv::TfrmSetColumns::Open(grid, nullptr, ini, prompt, nullptr));
            QCOMPARE(prompt.Shown().size(), std::size_t(1));
            const QString text = QString::fromStdString(prompt.Shown()[0].text);
            QVERIFY2(text.contains(QStringLiteral("DataViewX")) &&
                         text.contains(QStringLiteral("ColB")) &&
                         text.contains(QString::fromUtf8(bad)),
                     qPrintable(text));
            QCOMPARE(kv::ReadFileBytes(ini), bytes);
        }
    }

    // The main window's commands: 插页设置 outside maintenance mode only
    // says so; 列设置 goes to the grid that last had the focus and is
    // refused for a column type outside 0...3.
    void commandsReachTheProjectWindow() {
        {
            kv::TIniFile cols = kv::TIniFile::Load(Program("GridColumns.ini"));
            const std::string column = cols.Keys("DataViewqtxm").front();
            QVERIFY(column.size() > 6 && column.ends_with("_Order"));
            cols.WriteInteger("DataViewqtxm", column.substr(0, column.size() - 6) + "_Type", 7);
            cols.Save(Program("GridColumns.ini"));
        }
        const std::string bytes = kv::ReadFileBytes(Program("GridColumns.ini"));
        auto child = Open();
        QVERIFY(child);
        kv::TScriptedPrompt main;
        kv::PageSettingsCommand(child.get(), false, main, nullptr);
        QCOMPARE(main.Shown().size(), std::size_t(1));
        QCOMPARE(main.Shown()[0].text, std::string("不处于二次开发状态下，不能进行列设置！"));

        const std::size_t shown = prompt_.Shown().size();
        kv::ColumnSettingsCommand(child.get(), main);
        QCOMPARE(prompt_.Shown().size(), shown + 1); // no grid had the focus yet
        QFocusEvent focus(QEvent::FocusIn);
        QApplication::sendEvent(child->GridView(QStringLiteral("DataViewqtxm")), &focus);
        kv::ColumnSettingsCommand(child.get(), main);
        QCOMPARE(prompt_.Shown().size(), shown + 2);
        const QString text = QString::fromStdString(prompt_.Shown().back().text);
        QVERIFY2(text.contains(QStringLiteral("DataViewqtxm")) &&
                     text.contains(QStringLiteral("=7")),
                 qPrintable(text));
        QCOMPARE(kv::ReadFileBytes(Program("GridColumns.ini")), bytes);
        QCOMPARE(main.Shown().size(), std::size_t(1));
    }
};

QTEST_MAIN(TestSettingsWindows)
#include "test_settings_windows.moc"
