// PDF reader window, embedded viewer and the report designer.

#include "reports/u_PdfTools.h"
#include "reports/ui/u_PDFViewer.h"
#include "reports/ui/u_ReportDesigner.h"
#include "test_util.h"

#include <QApplication>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrinter>
#include <QTimer>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>

class TestPdfViewer : public QObject {
    Q_OBJECT
    kv::test::TTempDir dir_;
    QString file_;

private slots:
    void initTestCase() {
        file_ = QString::fromStdString((dir_ / "notes.pdf").string());
        QPdfWriter writer(file_);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter p(&writer);
        p.setFont(QFont(QStringLiteral("AR PL UMing CN"), 20));
        p.drawText(QPointF(500, 800), QStringLiteral("招标说明 第一页"));
        writer.newPage();
        p.drawText(QPointF(500, 800), QStringLiteral("第二页"));
    }

    void missingFileShowsNothing() {
        QVERIFY(!kv::ShowPDFFile(QString::fromStdString((dir_ / "none.pdf").string()), 1));
        QVERIFY(QApplication::topLevelWidgets().isEmpty() ||
                std::none_of(QApplication::topLevelWidgets().begin(), QApplication::topLevelWidgets().end(),
                             [](QWidget* w) { return w->isVisible(); }));
    }

    void printsEveryPageWithoutAWindow() {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString out = QString::fromStdString((dir_ / "printed.pdf").string());
        printer.setOutputFileName(out);
        QVERIFY(kv::ShowPDFFile(file_, 2, &printer));
        QPdfDocument printed;
        QCOMPARE(printed.load(out), QPdfDocument::Error::None);
        QCOMPARE(printed.pageCount(), 2);
    }

    void viewingReturnsFalseWhenTheUserCloses() {
        // Close the reader as a user would, once it is on the screen.
        auto* closer = new QTimer(this);
        connect(closer, &QTimer::timeout, this, [closer] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* reader = qobject_cast<kv::TfrmPDFReader*>(w); reader && reader->isVisible()) {
                    reader->reject();
                    closer->stop();
                }
        });
        closer->start(50);
        QVERIFY(!kv::ShowPDFFile(file_, 1));
    }

    void embeddedViewerPagesAndCloses() {
        QWidget panel;
        kv::TPDFControl viewer(&panel);
        QVERIFY(viewer.ShowFile(file_));
        QCOMPARE(viewer.Pane()->PageCount(), 2);
        viewer.Pane()->GoToPage(1);
        QCOMPARE(viewer.Pane()->CurrentPage(), 1);
        viewer.CloseFile();
        QCOMPARE(viewer.Pane()->PageCount(), 0);
        QVERIFY(!viewer.ShowFile(QString::fromStdString((dir_ / "none.pdf").string())));
    }

    // A file with bookmarks shows its outline; a click goes to the page.
    void outlineGoesToTheBookmarkedPage() {
        kv::TPDFControl viewer(true);
        QVERIFY(viewer.ShowFile(file_));
        QVERIFY(viewer.Pane()->Outline()->isHidden()); // no bookmarks yet
        const auto marked = dir_ / "marked.pdf";
        std::filesystem::copy_file(file_.toStdString(), marked, std::filesystem::copy_options::overwrite_existing);
        QVERIFY(kv::SetPDFBookmarks(marked, {{"大坝工程", 1, -1}, {"表3-3 分项表", 2, 0}}));
        QVERIFY(viewer.ShowFile(QString::fromStdString(marked.string())));
        QTreeView* outline = viewer.Pane()->Outline();
        QVERIFY(!outline->isHidden());
        const QModelIndex top = outline->model()->index(0, 0);
        QCOMPARE(top.data().toString(), QStringLiteral("大坝工程"));
        const QModelIndex child = outline->model()->index(0, 0, top);
        QCOMPARE(child.data().toString(), QStringLiteral("表3-3 分项表"));
        emit outline->clicked(child);
        QCOMPARE(viewer.Pane()->CurrentPage(), 1);
        if (qEnvironmentVariableIsSet("KVBD_SCREENSHOTS")) {
            const QString folder = QString::fromLocal8Bit(qgetenv("KVBD_SCREENSHOTS"));
            if (qEnvironmentVariableIsSet("KVBD_SHOT_PDF")) // a PDF of one's own to look at
                viewer.ShowFile(QString::fromLocal8Bit(qgetenv("KVBD_SHOT_PDF")));
            viewer.Window()->resize(1000, 700);
            viewer.Window()->show();
            QTest::qWait(1000); // the pages are drawn in the background
            viewer.Window()->grab().save(folder + QStringLiteral("/pdf-outline.png"));
        }
    }

    void designerEditsSavesAndRendersATemplate() {
        const auto file = dir_ / "form.fr3";
        kv::test::WriteFile(file, R"(<TfrxReport><TfrxReportPage Name="Page1">
<TfrxReportTitle Name="Title1" Height="60" Top="0">
<TfrxMemoView Name="Memo1" Width="400" Height="30" Font.Name="宋体" Text="旧标题 [BDMC]"/>
</TfrxReportTitle></TfrxReportPage></TfrxReport>)");
        kv::TReportData data;
        data.variables.emplace_back("BDMC", std::string("枢纽工程"));
        kv::TfrmReportDesigner designer(kv::ReadFr3Template(file), data, file);
        QCOMPARE(designer.Tree()->topLevelItemCount(), 1);
        designer.SelectObject(0, 0, 0);
        // The text editor and the property table edit the selected object.
        designer.TextEditor()->setPlainText(QStringLiteral("新标题 [BDMC]"));
        QTableWidget* props = designer.Properties();
        auto setProperty = [props](const QString& key, const QString& value) {
            for (int r = 0; r < props->rowCount(); ++r)
                if (props->item(r, 0)->text() == key) {
                    props->item(r, 1)->setText(value);
                    return props->item(r, 1)->text();
                }
            return QStringLiteral("<no such property>");
        };
        QCOMPARE(setProperty(QStringLiteral("Width"), QStringLiteral("500")), QStringLiteral("500"));
        // A value that is no number keeps the old one.
        QCOMPARE(setProperty(QStringLiteral("Height"), QStringLiteral("abc")), QStringLiteral("30"));
        QVERIFY(designer.Modified());
        QVERIFY(designer.Preview());
        QVERIFY(designer.Save());
        QVERIFY(!designer.Modified());
        const kv::TFr3Template saved = kv::ReadFr3Template(file);
        const kv::TFr3Object& memo = saved.pages[0].bands[0].objects[0];
        QCOMPARE(QString::fromStdString(memo.text), QStringLiteral("新标题 [BDMC]"));
        QCOMPARE(memo.width, 500.0);
        QCOMPARE(memo.height, 30.0);
        if (const char* shot = std::getenv("KVBD_DESIGNER_SHOT")) {
            designer.show();
            QTest::qWait(300);
            designer.grab().save(QString::fromUtf8(shot));
        }
    }

    // Bands and objects added and removed in the designer reach the file;
    // what it does not show (the script) stays.
    void designerAddsAndDeletesBandsAndObjects() {
        const auto file = dir_ / "added.fr3";
        kv::test::WriteFile(file, R"(<TfrxReport ScriptText.Text="begin end."><TfrxReportPage Name="Page1">
<TfrxReportTitle Name="Title1" Height="60" Top="0"><TfrxMemoView Name="Memo1" Width="400" Height="30" Text="标题"/></TfrxReportTitle>
</TfrxReportPage></TfrxReport>)");
        kv::TfrmReportDesigner designer(kv::ReadFr3Template(file), {}, file);
        designer.SelectObject(0, -1, -1);
        QVERIFY(designer.AddBand(kv::TFr3BandKind::MasterData));
        QVERIFY(designer.AddObject(kv::TFr3ObjectKind::Memo));
        QVERIFY(designer.AddObject(kv::TFr3ObjectKind::Line));
        designer.SelectObject(0, 0, 0);
        QVERIFY(designer.DeleteSelected()); // the title's memo
        QVERIFY(designer.Save());
        const kv::TFr3Template saved = kv::ReadFr3Template(file);
        QCOMPARE(saved.pages[0].bands.size(), std::size_t(2));
        QVERIFY(saved.pages[0].bands[0].objects.empty());
        const kv::TFr3Band& data = saved.pages[0].bands[1];
        QCOMPARE(data.kind, kv::TFr3BandKind::MasterData);
        QCOMPARE(QString::fromStdString(data.name), QStringLiteral("MasterData1"));
        QCOMPARE(data.objects.size(), std::size_t(2));
        QCOMPARE(data.objects[1].kind, kv::TFr3ObjectKind::Line);
        QVERIFY(kv::test::ReadFile(file).find("ScriptText.Text=\"begin end.\"") != std::string::npos);
    }
};

QTEST_MAIN(TestPdfViewer)
#include "test_pdf_viewer.moc"
