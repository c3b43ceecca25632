// Shows the first sub-project's building-works bill of a project file with
// its norm sub-grids, as the given side sees it, and saves a picture.

#include "editing/uKVDataControl.h"
#include "editing/ui/uKVGridView.h"
#include "core/u_Archive.h"
#include "core/u_IniFile.h"
#include "store/uKVXmlData.h"

#include <QApplication>
#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: kv_grid_demo PROJECT.QX tender|bid GridColumns.ini OUT.png\n");
        return 1;
    }
    const bool tender = std::string(argv[2]) == "tender";
    const std::filesystem::path work = std::filesystem::temp_directory_path() / "kv_grid_demo";
    std::filesystem::remove_all(work);
    kv::TArchiveReader(argv[1]).ExtractAll(work, {});
    kv::TKVXmlDataBase project(work / "ATemp.xml");
    const auto subs = project.ReadSubProjects();
    if (subs.empty())
        return 1;
    kv::TSPrjData sub(work, 0, subs[0].sprjfilename, subs[0].sprjname, subs[0].qdguid, subs[0].sprjguid);
    const kv::TIniFile columns = kv::TIniFile::Load(argv[3]);

    kv::TGridModel billGrid(QStringLiteral("DataViewJZGC"), kv::GridDesign(QStringLiteral("DataViewJZGC")));
    kv::TGridModel feeGrid(QStringLiteral("DataViewJZ_DEQF"), kv::GridDesign(QStringLiteral("DataViewJZ_DEQF")));
    kv::TGridModel normGrid(QStringLiteral("DataViewJZ_DEHL"), kv::GridDesign(QStringLiteral("DataViewJZ_DEHL")));
    kv::TDEQFDataControl fees(tender);
    kv::TDEHLDataControl contents(tender);
    kv::TFBFXDataControl bills(&sub.DataBase->JZGC, tender, &fees, &contents);
    for (auto [view, grid] : {std::pair<kv::TDataControl*, kv::TGridModel*>{&fees, &feeGrid},
                              {&contents, &normGrid}, {&bills, &billGrid}}) {
        view->BindTreeList(grid, columns);
        kv::ApplyColumnSettings(*grid, columns, false, tender, {view});
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("%1 - 建筑工程 (%2)").arg(QString::fromStdString(sub.Name),
                                                                   tender ? QStringLiteral("招标") : QStringLiteral("投标")));
    auto* layout = new QVBoxLayout(&window);
    auto* split = new QSplitter(Qt::Vertical);
    auto* billView = new kv::TGridView;
    billView->SetGrid(&billGrid);
    split->addWidget(billView);
    auto* lower = new QSplitter(Qt::Horizontal);
    for (auto [title, grid] : {std::pair{QStringLiteral("定额含量"), &normGrid}, std::pair{QStringLiteral("定额取费"), &feeGrid}}) {
        auto* box = new QWidget;
        auto* l = new QVBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new QLabel(title));
        auto* v = new kv::TGridView;
        v->SetGrid(grid);
        l->addWidget(v);
        lower->addWidget(box);
    }
    split->addWidget(lower);
    split->setSizes({380, 260});
    layout->addWidget(split);
    bills.LoadData();
    for (int r = 0; r < billGrid.RowCount(); ++r)
        if (billGrid.Cell(r, bills.FieldPosition("类别")).toString() == QStringLiteral("8")) {
            billGrid.SetFocusedRow(r);
            break;
        }
    window.resize(1280, 720);
    window.show();
    app.processEvents();
    const bool saved = window.grab().save(QString::fromLocal8Bit(argv[4]));
    std::filesystem::remove_all(work);
    return saved ? 0 : 1;
}
