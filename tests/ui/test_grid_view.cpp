// The table view over a grid keeps the grid's columns and focus in step.

#include "editing/ui/uKVGridView.h"

#include <QLineEdit>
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

    // The editor opens on the stored number in full; Enter on it changes
    // nothing, and text that is no number is refused with a message.
    void numberEditorKeepsTheValue() {
        std::vector<kv::TGridColumn> cols(1);
        cols[0].name = QStringLiteral("price");
        cols[0].caption = QStringLiteral("建安单价");
        cols[0].number = kv::TNumberKind::Real;
        kv::TGridModel grid(QStringLiteral("DataViewTest"), cols);
        grid.SetCell(grid.AppendRow(), 0, 1234.567);
        kv::TGridView view;
        QStringList refused;
        view.NumberDelegate()->Refused = [&](const QString& m) { refused << m; };
        view.SetGrid(&grid);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QModelIndex cell = grid.index(0, 0);

        // The editor the view opens on the cell, committed as the view does.
        auto typeAndCommit = [&](const QString* text) {
            QStyleOptionViewItem option;
            std::unique_ptr<QWidget> editor(view.itemDelegate()->createEditor(view.viewport(), option, cell));
            auto* line = qobject_cast<QLineEdit*>(editor.get());
            QVERIFY(line);
            view.itemDelegate()->setEditorData(line, cell);
            QCOMPARE(line->text(), QStringLiteral("1234.567"));
            if (text)
                line->setText(*text);
            view.itemDelegate()->setModelData(line, &grid, cell);
        };
        typeAndCommit(nullptr);
        QCOMPARE(grid.Cell(0, 0).toDouble(), 1234.567);
        QVERIFY(refused.isEmpty());
        const QString bad = QStringLiteral("一千");
        typeAndCommit(&bad);
        QCOMPARE(grid.Cell(0, 0).toDouble(), 1234.567);
        QCOMPARE(refused, QStringList{QStringLiteral("“一千”不是数字，建安单价保留原值。")});
    }
};

QTEST_MAIN(TestGridView)
#include "test_grid_view.moc"
