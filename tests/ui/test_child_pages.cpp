// The project window's page commands, offscreen, on a real work folder.

#include "editing/ui/ut_Child.h"
#include "test_util.h"

#include <QComboBox>
#include <QtTest>

namespace fs = std::filesystem;

class TestChildPages : public QObject {
    Q_OBJECT
    std::unique_ptr<kv::test::TTempDir> dir_;
    kv::TScriptedChildPrompt prompt_;

    kv::TWorkPaths Paths() { return {*dir_ / "work", dir_->path(), *dir_ / "program"}; }

    std::unique_ptr<kv::TfrmChild> Open(bool tender, bool fresh) {
        kv::TPrjAttri attri;
        attri.projectName = "某水库";
        return kv::TfrmChild::OpenProjectWindow(std::make_unique<kv::TProjectWorkspace>(Paths(), attri, tender, fresh),
                                                tender, kv::TProgramSettings{}, prompt_);
    }

    QVariant RateCell(kv::TfrmChild& w, int row, const char* field) {
        return w.Grid(QStringLiteral("DataViewflsz"))->Cell(row, w.ViewOfGrid(QStringLiteral("DataViewflsz"))->FieldPosition(field));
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

    // The grid's rows as the texts of the given fields.
    static QStringList Rows(kv::TfrmChild& w, const char* grid, std::initializer_list<const char*> fields) {
        QStringList rows;
        auto* view = w.ViewOfGrid(QString::fromUtf8(grid));
        for (int r = 0; r < view->Grid()->RowCount(); ++r) {
            QStringList cells;
            for (const char* f : fields)
                cells << view->Grid()->Cell(r, view->FieldPosition(f)).toString();
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }
    static int RowOf(kv::TfrmChild& w, const char* grid, const char* refNo) {
        auto* view = w.ViewOfGrid(QString::fromUtf8(grid));
        for (int r = 0; r < view->Grid()->RowCount(); ++r)
            if (view->Grid()->Cell(r, view->FieldPosition("引用号")).toString() == QString::fromUtf8(refNo))
                return r;
        return -1;
    }

    // A saved project opens with its chosen rate items, the rates of its
    // rows refilled from them; a new choice refills its columns.
    void rateChoicesFillTheRateGrid() {
        {
            kv::TPrjAttri attri;
            attri.projectName = "某水库";
            kv::TProjectWorkspace ws(Paths(), attri, true, true);
            auto& rates = ws.SubProjects()[0]->DataBase->FLSZ;
            rates.Items(rates.Add())->R().RateID = 8;
            rates.Items(rates.Add())->R().RateID = 42; // no rates for it
            ws.rateNature = "枢纽工程";
            ws.rateArea = "简易计税";
            ws.SaveFiles();
        }
        auto w = Open(true, false);
        QVERIFY(w);
        auto* nature = w->findChild<QComboBox*>(QStringLiteral("rateNature"));
        QVERIFY(nature);
        QCOMPARE(nature->currentText(), QStringLiteral("枢纽工程"));
        QCOMPARE(nature->count(), 3);
        QCOMPARE(RateCell(*w, 0, "管理费"), QVariant(8.0));
        QCOMPARE(RateCell(*w, 0, "措施费上限"), QVariant(11.2));
        QCOMPARE(RateCell(*w, 0, "措施费下限"), QVariant(7.7));
        QCOMPARE(RateCell(*w, 0, "税金"), QVariant(3.0));
        QVERIFY(!RateCell(*w, 1, "管理费").isValid());
        nature->setCurrentText(QStringLiteral("河道工程"));
        QCOMPARE(RateCell(*w, 0, "措施费上限"), QVariant(8.4));
        QCOMPARE(RateCell(*w, 0, "措施费下限"), QVariant(4.7));
        w->findChild<QComboBox*>(QStringLiteral("rateArea"))->setCurrentIndex(0); // 市区
        QCOMPARE(RateCell(*w, 0, "税金"), QVariant(9.0));
        QCOMPARE(w->GetProjectNature(), std::string("河道工程"));
    }

    // Typed into the bid duration row, 255 bytes are taken back with a
    // message and 254 kept; a bid bond that is no number is taken back.
    void basicInfoCellRules() {
        {
            kv::TPrjAttri attri;
            kv::TProjectWorkspace ws(Paths(), attri, false, true);
            auto& jbxx = ws.ProjectData().JBXX;
            for (const char* key : {"JBXX_TB_TBGQ", "JBXX_TB_TBBZJ"}) {
                auto& r = jbxx.Items(jbxx.Add())->R();
                r.Variable.Set(key);
                r.Content.Set("1");
                r.FlagLock = 2;
            }
            ws.SaveFiles();
        }
        auto w = Open(false, false);
        auto* grid = w->Grid(QStringLiteral("DataViewjbxx"));
        const int content = w->ViewOfGrid(QStringLiteral("DataViewjbxx"))->FieldPosition("内容");
        const QString han127 = QString(127, QChar(0x5929)); // 天: two bytes in GBK
        const std::size_t shown = prompt_.Shown().size();
        QVERIFY(grid->setData(grid->index(0, content), han127 + QStringLiteral("x"), Qt::EditRole));
        QCOMPARE(grid->Cell(0, content).toString(), QStringLiteral("1"));
        QCOMPARE(prompt_.Shown().size(), shown + 1);
        QCOMPARE(prompt_.Shown().back().text, std::string("该行最多输入255个字符！"));
        QVERIFY(grid->setData(grid->index(0, content), han127, Qt::EditRole));
        QCOMPARE(grid->Cell(0, content).toString(), han127);
        QCOMPARE(w->Workspace().ProjectData().JBXX.Items(0)->R().Content.Get(), han127.toStdString());
        QVERIFY(grid->setData(grid->index(1, content), QStringLiteral("八万"), Qt::EditRole));
        QCOMPARE(grid->Cell(1, content).toString(), QStringLiteral("1"));
        QVERIFY(grid->setData(grid->index(1, content), QStringLiteral("80000"), Qt::EditRole));
        QCOMPARE(grid->Cell(1, content).toString(), QStringLiteral("80000"));
        QCOMPARE(prompt_.Shown().size(), shown + 1);
    }

    // A new tender project starts from the shipped templates; the bidder
    // may then edit its own rows and not the tender's.
    void newProjectStartsFromTheTemplates() {
        {
            auto w = Open(true, true);
            QVERIFY(w);
            const int name = RowOf(*w, "DataViewjbxx", "JBXX_GCSX_GCMC");
            QVERIFY(name >= 0);
            QCOMPARE(Rows(*w, "DataViewjbxx", {"内容"}).at(name), QStringLiteral("某水库"));
            for (const char* key : {"JBXX_GCSX_HTBH", "JBXX_TB_TBR", "JBXX_TB_XMJL", "JBXX_TB_TBGQ", "YSST_GCHZ_HJ"})
                QVERIFY2(RowOf(*w, "DataViewjbxx", key) >= 0, key);
            for (const char* key : {"YSST_JZBF_HJ", "YSST_QTXM_HJ", "YSST_GCHZ_HJ"})
                QVERIFY2(RowOf(*w, "DataViewgchz", key) >= 0, key);
            QVERIFY(RowOf(*w, "DataViewqtxm", "YSST_QTXM_YLJ") >= 0);
            QVERIFY(RowOf(*w, "DataViewlxxm", "YSST_LXGZ_JX") >= 0);
            QCOMPARE(w->Grid(QStringLiteral("DataViewflsz"))->RowCount(), 9);
            QCOMPARE(RateCell(*w, 0, "管理费"), QVariant(6.0)); // 土方工程 from 费率设置.ini
            w->SaveGrids(false);
            w->Workspace().SaveFiles();
        }
        auto w = Open(false, false);
        auto* grid = w->Grid(QStringLiteral("DataViewjbxx"));
        const int content = w->ViewOfGrid(QStringLiteral("DataViewjbxx"))->FieldPosition("内容");
        for (const char* key : {"JBXX_TB_TBR", "JBXX_TB_XMJL", "JBXX_TB_TBBZJ", "YSST_GCHZ_HJ"})
            QVERIFY2(grid->CanEdit(RowOf(*w, "DataViewjbxx", key), content), key);
        for (const char* key : {"JBXX_GCSX_GCMC", "JBXX_GCSX_JSDW", "JBXX_GCSX_JHGQ"})
            QVERIFY2(!grid->CanEdit(RowOf(*w, "DataViewjbxx", key), content), key);
    }

    // Export then import gives the same rows; a file gone before it is
    // read says so; an existing file is overwritten only on Yes.
    void templateExportAndImport() {
        auto w = Open(true, true);
        const fs::path file = *dir_ / "program/模板数据/我的.QTXM";
        prompt_.templateFile = file;
        const auto fields = {"序号", "项目名称", "单位", "数量", "单价", "引用号", "GUID", "FlagLock"};
        auto* view = w->ViewOfGrid(QStringLiteral("DataViewqtxm"));
        view->Grid()->SetCell(1, view->FieldPosition("单价"), 123456.78);
        view->Grid()->SetCell(1, view->FieldPosition("备注"), QStringLiteral("含\t制表\n换行"));
        const QStringList before = Rows(*w, "DataViewqtxm", fields);
        QVERIFY(w->ExportTemplate(QStringLiteral("DataViewqtxm"), "QTXM"));
        QCOMPARE(prompt_.Shown().back().text, std::string("导出模板成功！"));
        view->Grid()->Clear();
        QVERIFY(w->ImportTemplate(QStringLiteral("DataViewqtxm"), "QTXM"));
        QCOMPARE(prompt_.Shown().back().text, std::string("模板导入成功"));
        QCOMPARE(Rows(*w, "DataViewqtxm", fields), before);
        QCOMPARE(Rows(*w, "DataViewqtxm", {"备注"}).at(1), QStringLiteral("含\t制表\n换行"));

        prompt_.Answer(kv::TPromptButton::No);
        QVERIFY(!w->ExportTemplate(QStringLiteral("DataViewqtxm"), "QTXM"));
        QCOMPARE(prompt_.Shown().back().text, std::string("文件已存在，要覆盖吗？"));

        fs::remove(file);
        QVERIFY(!w->ImportTemplate(QStringLiteral("DataViewqtxm"), "QTXM"));
        QCOMPARE(prompt_.Shown().back().text, std::string("模板导入失败"));
        QCOMPARE(Rows(*w, "DataViewqtxm", fields), before);
    }
};

QTEST_MAIN(TestChildPages)
#include "test_child_pages.moc"
