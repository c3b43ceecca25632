// PDF reader window and embedded viewer.

#include "reports/ui/u_PDFViewer.h"
#include "test_util.h"

#include <QApplication>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrinter>
#include <QTimer>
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
};

QTEST_MAIN(TestPdfViewer)
#include "test_pdf_viewer.moc"
