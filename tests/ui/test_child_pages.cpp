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
        return kv::TfrmChild::OpenProjectWindow(Paths(), attri, fresh, tender, kv::TProgramSettings{}, prompt_);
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
};

QTEST_MAIN(TestChildPages)
#include "test_child_pages.moc"
