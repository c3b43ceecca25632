// The 导入Excel dialog: a loaded sheet in the preview, the mapping by
// clicking preview columns, a sheet wider than the preview, an unreadable
// file, and the import that reloads the page's grid.
// With KVBD_SCREENSHOT_DIR set it saves a picture of the loaded dialog there.

#include "editing/uKVDataControl.h"
#include "editing/ui/ut_Child.h"
#include "editing/ui/ut_ImportData.h"
#include "core/u_IniFile.h"
#include "store/uKVData.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>
#include <fstream>

namespace fs = std::filesystem;

class TestImportDialog : public QObject {
    Q_OBJECT

    fs::path dir_;

    struct TPage {
        kv::TFBFXDataList bill;
        kv::TDEQFDataControl fees{true};
        kv::TDEHLDataControl contents{true};
        kv::TFBFXDataControl view{&bill, true, &fees, &contents};
        kv::TGridModel grid{QStringLiteral("DataViewJZGC"),
                            kv::GridDesign(QStringLiteral("DataViewJZGC"))};
        TPage() {
            const auto ini =
                kv::TIniFile::Load(fs::path(KVBD_TEST_RESOURCES_DIR) / "program/GridColumns.ini");
            view.BindTreeList(&grid, ini);
            kv::ApplyColumnSettings(grid, ini, false, true, {&view});
        }
    };

    // A designer's bill sheet: a title row, the caption row, divisions and items.
    fs::path WriteBill(int extraColumns = 0) {
        const fs::path file = dir_ / "工程量清单.xlsx";
        kv::TXlsxWriter w(file, "分类分项");
        const char* head[] = {"项目编码", "类别", "项目名称", "项目特征", "单位", "工程量", "备注"};
        w.Text(0, 0, "建筑工程工程量清单");
        for (int c = 0; c < 7; ++c)
            w.Text(1, c, head[c]);
        const struct {
            const char *code, *kind, *name, *feature, *unit;
            double quantity;
        } rows[] = {
            {"5001", "部", "土方开挖工程", "", "", 0},
            {"500101002001", "清", "一般土方开挖", "1.土类级别：Ⅲ类\n2.运距：1km", "m3", 12500},
            {"500101004001", "清", "坡面土方开挖", "坡比1:1.5", "m3", 3260.5},
            {"5003", "部", "混凝土工程", "", "", 0},
            {"500109001001", "清", "普通混凝土", "C25W6F100", "m3", 870}};
        int r = 2;
        for (const auto& row : rows) {
            w.Text(r, 0, row.code);
            w.Text(r, 1, row.kind);
            w.Text(r, 2, row.name);
            w.Text(r, 3, row.feature);
            w.Text(r, 4, row.unit);
            if (row.quantity > 0)
                w.Number(r, 5, row.quantity);
            for (int c = 0; c < extraColumns; ++c)
                w.Text(r, 7 + c, "x");
            ++r;
        }
        w.Close();
        return file;
    }

private slots:
    void init() {
        dir_ = fs::temp_directory_path() /
               ("kvbd-import-dialog-" + std::to_string(QCoreApplication::applicationPid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void cleanup() { fs::remove_all(dir_); }

    void loadsMapsAndImports() {
        TPage page;
        kv::TScriptedPrompt prompt;
        kv::TImportData d(&page.view, &page.bill, true, prompt);
        const fs::path file = WriteBill();
        d.ChooseFile = [&] { return std::optional<fs::path>(file); };
        d.btnOpen->click();
        QCOMPARE(d.cbbsheet->count(), 1);
        QCOMPARE(d.cbbsheet->currentText(), QStringLiteral("分类分项"));
        QCOMPARE(d.edtStart->text(), QStringLiteral("2"));
        QCOMPARE(d.edtEnd->text(), QStringLiteral("0"));
        auto* preview = d.CxSheet->model();
        QCOMPARE(preview->rowCount(), 7);
        QCOMPARE(preview->columnCount(), 35);
        QCOMPARE(preview->headerData(27, Qt::Horizontal).toString(), QStringLiteral("A1"));
        QCOMPARE(preview->headerData(34, Qt::Horizontal).toString(), QStringLiteral("A8"));
        QCOMPARE(preview->data(preview->index(3, 0)).toInt(), 4);
        QCOMPARE(preview->data(preview->index(3, 1)).toString(), QStringLiteral("500101002001"));
        QVERIFY(d.lblWide->isHidden());

        // Each click on a preview column maps the focused field and moves on.
        d.CxColumn->setCurrentCell(0, 0);
        for (int column = 1; column <= 7; ++column)
            emit d.CxSheet->horizontalHeader()->sectionClicked(column);
        const char* captions[] = {"A", "B", "C", "D", "E", "F", "G"};
        for (int f = 0; f < 7; ++f)
            QCOMPARE(d.CxColumn->item(f, 1)->text(), QString::fromUtf8(captions[f]));
        d.chkqd->setChecked(true);

        if (const QByteArray shots = qgetenv("KVBD_SCREENSHOT_DIR"); !shots.isEmpty()) {
            d.show();
            d.CxColumn->setCurrentCell(5, 0);
            QVERIFY(QTest::qWaitForWindowExposed(&d));
            d.grab().save(QString::fromUtf8(shots) + QStringLiteral("/import-excel.png"));
        }

        // 确定 without 分部 leaves out the division rows; the page shows the items.
        QVERIFY(d.RunImport());
        QCOMPARE(page.bill.Count(), 3);
        QCOMPARE(page.grid.RowCount(), 3);
        QCOMPARE(QString::fromStdString(page.bill.Items(1)->R().Name.Get()),
                 QStringLiteral("坡面土方开挖"));
        QCOMPARE(page.bill.Items(1)->R().Quantity, 3260.5);
        QVERIFY(prompt.Shown().empty());
    }

    // The shipped page settings show 导出EXCEL and 导入EXCEL on the tender
    // side's bill pages, and only 导出EXCEL on the bid side's.
    void billPagesCarryTheSpreadsheetButtons() {
        const fs::path resources = KVBD_TEST_RESOURCES_DIR;
        for (const bool tender : {true, false}) {
            kv::TPrjAttri attri;
            attri.projectName = "工程";
            auto ws = std::make_unique<kv::TProjectWorkspace>(
                kv::TWorkPaths{dir_ / "work", dir_, dir_}, attri, tender, true);
            kv::TScriptedChildPrompt prompt;
            kv::TfrmChild window(std::move(ws), tender, kv::TProgramSettings{},
                                 kv::TIniFile::Load(resources / "program/Config.ini"),
                                 kv::TIniFile::Load(resources / "program/GridColumns.ini"), prompt);
            for (const char* page : {"CxTSfbfxjzgc", "CxTSfbfxjdgc", "CxTSfbfxjsgc", "CxTCSXM"}) {
                auto* exportButton = window.findChild<QPushButton*>(QString::fromUtf8(page) +
                                                                    QStringLiteral("_201"));
                auto* importButton = window.findChild<QPushButton*>(QString::fromUtf8(page) +
                                                                    QStringLiteral("_202"));
                QVERIFY(exportButton && importButton);
                QCOMPARE(exportButton->text(), QStringLiteral("导出EXCEL"));
                QCOMPARE(importButton->text(), QStringLiteral("导入EXCEL"));
                QVERIFY(!exportButton->isHidden());
                QCOMPARE(importButton->isHidden(), !tender);
            }
            if (const QByteArray shots = qgetenv("KVBD_SCREENSHOT_DIR");
                !shots.isEmpty() && tender) {
                window.resize(1200, 600);
                window.ShowPage(QStringLiteral("CxTSfbfxjzgc"));
                window.show();
                QVERIFY(QTest::qWaitForWindowExposed(&window));
                window.grab().save(QString::fromUtf8(shots) + QStringLiteral("/bill-page.png"));
            }
        }
    }

    void saysWhenTheSheetIsWider() {
        TPage page;
        kv::TScriptedPrompt prompt;
        kv::TImportData d(&page.view, &page.bill, true, prompt);
        QVERIFY(d.LoadFile(WriteBill(33)));
        QVERIFY(!d.lblWide->isHidden());
        QVERIFY(d.lblWide->text().contains(QStringLiteral("40列")));
        QCOMPARE(d.CxSheet->model()->columnCount(), 35);
    }

    void unreadableFileKeepsTheDialog() {
        TPage page;
        page.bill.Add();
        kv::TScriptedPrompt prompt;
        kv::TImportData d(&page.view, &page.bill, true, prompt);
        std::ofstream(dir_ / "bill.xls") << "编码,名称\n";
        QVERIFY(!d.LoadFile(dir_ / "bill.xls"));
        QCOMPARE(prompt.Shown().size(), std::size_t{1});
        QVERIFY(QString::fromStdString(prompt.Shown()[0].text)
                    .startsWith(QStringLiteral("无法调用Excel!\n")));
        QCOMPARE(d.cbbsheet->count(), 0);
        // 确定 without a sheet asks for one and changes nothing.
        QVERIFY(!d.RunImport());
        QCOMPARE(prompt.Shown().back().text, std::string("请指定工作表!"));
        QCOMPARE(page.bill.Count(), 1);
    }
};

QTEST_MAIN(TestImportDialog)
#include "test_import_dialog.moc"
