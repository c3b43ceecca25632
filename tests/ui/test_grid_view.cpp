// The table view over a grid keeps the grid's columns and focus in step.

#include "editing/ui/uKVGridView.h"

#include <QtTest>

class TestGridView : public QObject {
    Q_OBJECT
private slots:
    void followsColumnsAndFocus() {
        std::vector<kv::TGridColumn> cols(3);
        for (int i = 0; i < 3; ++i)
            cols[static_cast<std::size_t>(i)].name = QStringLiteral("c%1").arg(i);
        cols[1].visible = false;
        cols[2].width = 123;
        kv::TGridModel grid(QStringLiteral("DataViewTest"), cols);
        for (int r = 0; r < 3; ++r)
            grid.SetCell(grid.AppendRow(), 0, r);
        kv::TGridView view;
        view.SetGrid(&grid);
        view.show();
        QVERIFY(view.isColumnHidden(1));
        QVERIFY(!view.isColumnHidden(0));
        QCOMPARE(view.columnWidth(2), 123);
        view.setCurrentIndex(grid.index(2, 0));
        QCOMPARE(grid.FocusedRow(), 2);
        grid.SetFocusedRow(1);
        QCOMPARE(view.currentIndex().row(), 1);
        // A reset (as after applying column settings) re-reads visibility.
        grid.BeginUpdate();
        grid.Column(1).visible = true;
        grid.EndUpdate();
        QVERIFY(!view.isColumnHidden(1));
    }
};

QTEST_MAIN(TestGridView)
#include "test_grid_view.moc"
