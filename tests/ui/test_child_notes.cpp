// The project window's notes: the rich-text editors and their toolbar, the
// PDF notes pages and the other-specialty attachments, offscreen, on a real
// work folder.

#include "editing/ui/uKVGridView.h"
#include "editing/ui/u_NotesEditor.h"
#include "editing/ui/ut_Child.h"
#include "reports/u_Fr3Template.h"
#include "reports/u_ReportBase.h"
#include "reports/u_ReportEngine.h"
#include "reports/ui/u_PDFViewer.h"
#include "core/u_FileUtil.h"
#include "core/u_Global.h"
#include "test_util.h"

#include <QAction>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QtTest>

namespace fs = std::filesystem;

namespace {

// A one-page PDF with a title and a few lines.
void WritePdf(const fs::path& file, const QString& title) {
    QPdfWriter writer(QString::fromStdString(file.string()));
    writer.setPageSize(QPageSize(QPageSize::A4));
    QTextDocument doc;
    doc.setHtml(QStringLiteral("<h1 align=center>%1</h1><p>一、本说明是招标文件的组成部分，投标人应仔细阅读。</p>"
                               "<p>二、投标人应按工程量清单所列项目逐项填报单价和合价。</p>"
                               "<p>三、投标总价应与工程量清单计价汇总表的合计金额一致。</p>")
                    .arg(title));
    doc.print(&writer);
}

std::string Describe(const kv::TRtfDocument& doc) {
    std::string out;
    for (const auto& p : doc.paragraphs) {
        out += std::string("[") + p.align + "]";
        for (const auto& r : p.runs)
            out += std::string("<") + (r.format.bold ? "b" : "") + (r.format.italic ? "i" : "") +
                   (r.format.underline ? "u" : "") + " " + r.format.font + " " + std::to_string(r.format.halfPoints) +
                   (r.format.rgb ? " #" + std::to_string(*r.format.rgb) : "") + ">" + r.text;
    }
    return out;
}

} // namespace

class TestChildNotes : public QObject {
    Q_OBJECT
    std::unique_ptr<kv::test::TTempDir> dir_;
    std::unique_ptr<kv::TScriptedChildPrompt> prompt_;

    kv::TWorkPaths Paths() { return {*dir_ / "work", dir_->path(), *dir_ / "program"}; }

    std::unique_ptr<kv::TfrmChild> Open(bool tender, bool fresh) {
        kv::TPrjAttri attri;
        attri.projectName = "某水库";
        kv::TProgramSettings settings;
        settings.set.BZSM = settings.set.TBHFL = true; // the PDF notes pages shown
        return kv::TfrmChild::OpenProjectWindow(std::make_unique<kv::TProjectWorkspace>(Paths(), attri, tender, fresh),
                                                tender, settings, *prompt_);
    }

    // A saved project whose notes hold `tenderNotes`.
    void SaveProject(bool tender, const std::string& tenderNotes) {
        kv::TPrjAttri attri;
        attri.projectName = "某水库";
        kv::TProjectWorkspace ws(Paths(), attri, tender, true);
        ws.tenderNotes = tenderNotes;
        ws.SaveFiles();
    }

    // With KVBD_SCREENSHOTS set, a picture of the window there.
    static void Screenshot(QWidget& w, const char* name) {
        if (!qEnvironmentVariableIsSet("KVBD_SCREENSHOTS"))
            return;
        w.resize(1200, 760);
        w.show();
        QTest::qWait(800); // the PDF view renders its pages in the background
        w.grab().save(QString::fromLocal8Bit(qgetenv("KVBD_SCREENSHOTS")) + QLatin1Char('/') + QString::fromUtf8(name));
    }

    // Focuses the top-level tree node of that caption.
    static void SelectNode(kv::TfrmChild& w, const QString& caption) {
        for (int i = 0; i < w.Tree()->topLevelItemCount(); ++i)
            if (w.Tree()->topLevelItem(i)->text(0) == caption)
                w.Tree()->setCurrentItem(w.Tree()->topLevelItem(i));
    }

    bool Said(const std::string& text) const {
        for (const auto& s : prompt_->Shown())
            if (s.text == text)
                return true;
        return false;
    }

private slots:
    void initTestCase() {
        // Pictures show the program as it runs from its folder (its icons).
        if (qEnvironmentVariableIsSet("KVBD_SCREENSHOTS"))
            kv::SetFolders(kv::TFolders::Resolve(KVBD_TEST_PROGRAM_DIR));
    }

    void init() {
        dir_ = std::make_unique<kv::test::TTempDir>();
        prompt_ = std::make_unique<kv::TScriptedChildPrompt>();
        const fs::path resources = KVBD_TEST_RESOURCES_DIR;
        fs::create_directories(*dir_ / "program");
        fs::copy_file(resources / "program/GridColumns.ini", *dir_ / "program/GridColumns.ini");
        fs::copy(resources / "program/模板数据", *dir_ / "program/模板数据");
    }

    // The editor shows what the RTF holds (GBK bytes and \u alike) and
    // writes the same document back.
    void editorRoundTripsRtf() {
        kv::TRtfDocument doc;
        kv::TRtfCharFormat title, red, plain;
        title.bold = true, title.font = "黑体", title.halfPoints = 32;
        red.italic = true, red.underline = true, red.rgb = 0xC00000, red.halfPoints = 21;
        doc.paragraphs.push_back({'c', {{title, "招标说明"}}});
        doc.paragraphs.push_back({'l', {{plain, "一、工程概况 {A}\\B\t€"}, {red, "注意\n第二行"}}});
        doc.paragraphs.push_back({'r', {{plain, "镕𠀀"}}}); // one outside GBK, one outside the basic plane
        kv::TNotesEditor editor;
        editor.SetNotes(kv::WriteRtf(doc));
        QCOMPARE(Describe(kv::RtfDocumentOf(*editor.Editor()->document())), Describe(doc));
        const std::string rtf = editor.Rtf();
        QVERIFY(std::all_of(rtf.begin(), rtf.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
        QCOMPARE(Describe(kv::ReadRtf(rtf)), Describe(doc));

        // Notes of another tool: GBK bytes of a Chinese font, a picture.
        editor.SetNotes(R"({\rtf1\ansi\ansicpg936{\fonttbl{\f0\fnil\fcharset134 \'cb\'ce\'cc\'e5;}})"
                        R"(\pard\qc\f0\fs28\'b9\'a4\'b3\'cc{\pict\pngblip 89504e47}\par\pard \u27700?\'a1\'a1})");
        QCOMPARE(editor.PlainText(), QStringLiteral("工程\n水　"));
        QCOMPARE(editor.Editor()->document()->begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
                 Qt::AlignHCenter);
    }

    // A project whose notes an earlier version stored as HTML opens with
    // the text and its bold, and is saved as RTF.
    void legacyHtmlNotesOpen() {
        QTextDocument old;
        old.setHtml(QStringLiteral("<p>普通<b>加粗说明</b></p><p>第二段</p>"));
        SaveProject(true, old.toHtml().toStdString());
        auto w = Open(true, false);
        QVERIFY(w);
        QCOMPARE(w->TenderNotes()->PlainText(), QStringLiteral("普通加粗说明\n第二段"));
        w->SaveGrids(false);
        const std::string stored = w->Workspace().tenderNotes;
        QVERIFY(kv::IsRtf(stored));
        const kv::TRtfDocument doc = kv::ReadRtf(stored);
        QCOMPARE(doc.paragraphs.size(), std::size_t(2));
        QCOMPARE(doc.paragraphs[0].runs.at(1).text, std::string("加粗说明"));
        QVERIFY(doc.paragraphs[0].runs.at(1).format.bold);
        QVERIFY(!doc.paragraphs[0].runs.at(0).format.bold);
        QCOMPARE(w->GetTenderNotes(true), std::string("普通加粗说明\n第二段"));
        QCOMPARE(w->GetTenderNotes(false), stored);
    }

    // The toolbar: state follows the selection, formats apply to it, the
    // one level of undo, files opened and saved as RTF.
    void toolbarCommands() {
        kv::TNotesEditor editor;
        editor.SetNotes(R"({\rtf1\pard a{\b b}\par\pard\qr c})");
        QTextEdit* text = editor.Editor();
        auto* bold = editor.findChild<QAction*>(QStringLiteral("notesBold"));
        auto* right = editor.findChild<QAction*>(QStringLiteral("notesRight"));
        QVERIFY(bold && right);
        QTextCursor c(text->document());
        c.setPosition(2); // after "b"
        text->setTextCursor(c);
        QVERIFY(bold->isChecked());
        QVERIFY(!right->isChecked());
        c.setPosition(4); // after "c"
        text->setTextCursor(c);
        QVERIFY(!bold->isChecked());
        QVERIFY(right->isChecked());
        // Italic on a selection.
        c.setPosition(0);
        c.setPosition(1, QTextCursor::KeepAnchor);
        text->setTextCursor(c);
        editor.findChild<QAction*>(QStringLiteral("notesItalic"))->trigger();
        QVERIFY(kv::ReadRtf(editor.Rtf()).paragraphs.at(0).runs.at(0).format.italic);

        // Undo, then undo again takes the undo back.
        c.movePosition(QTextCursor::End);
        text->setTextCursor(c);
        text->insertPlainText(QStringLiteral("补充"));
        QVERIFY(editor.PlainText().endsWith(QStringLiteral("c补充")));
        editor.findChild<QAction*>(QStringLiteral("notesUndo"))->trigger();
        QVERIFY(editor.PlainText().endsWith(QStringLiteral("\nc")));
        editor.findChild<QAction*>(QStringLiteral("notesRedo"))->trigger();
        QVERIFY(editor.PlainText().endsWith(QStringLiteral("c补充")));

        // Save and open through the window's file prompt.
        SaveProject(true, "");
        auto w = Open(true, false);
        QVERIFY(w);
        prompt_->chosenFile = *dir_ / "说明.rtf";
        w->TenderNotes()->SetNotes(R"({\rtf1 {\b \u20445?\u23384?}})");
        w->TenderNotes()->findChild<QAction*>(QStringLiteral("notesSave"))->trigger();
        const std::string saved = kv::ReadFileBytes(*dir_ / "说明.rtf");
        QVERIFY(kv::IsRtf(saved));
        QCOMPARE(kv::ReadRtf(saved).PlainText(), std::string("保存"));
        w->BidNotes()->findChild<QAction*>(QStringLiteral("notesOpen"))->trigger();
        QCOMPARE(w->BidNotes()->PlainText(), QStringLiteral("保存"));
        QCOMPARE(prompt_->fileTitles,
                 (std::vector<std::string>{"请选择要保存的文件...", "请选择要打开的文件..."}));
    }

    // A new tender project starts from the shipped notes; a new
    // sub-project keeps the notes as they were edited.
    void newProjectLoadsTheShippedNotes() {
        auto w = Open(true, true);
        QVERIFY(w);
        const QString notes = w->TenderNotes()->PlainText();
        QVERIFY(notes.startsWith(QStringLiteral("招标说明\n")));
        QVERIFY(notes.contains(QStringLiteral("工程量清单")));
        SelectNode(*w, QStringLiteral("招标说明"));
        w->TenderNotes()->Editor()->moveCursor(QTextCursor::Start);
        Screenshot(*w, "notes-editor.png");
        w->TenderNotes()->SetNotes(R"({\rtf1 \u25913?\u21518?})"); // 改后
        prompt_->name = "二期";
        QVERIFY(w->NewSubProject());
        QCOMPARE(w->TenderNotes()->PlainText(), QStringLiteral("改后"));
    }

    // The notes print in the tender forms: 总说明 from the rich text, 填表须知
    // as plain text; neither shows RTF codes.
    void notesPrintInTheForms() {
        auto w = Open(true, true);
        QVERIFY(w);
        const fs::path forms = fs::path(KVBD_TEST_RESOURCES_DIR) / "program/招标报表";
        for (const char* form : {"表2-3 总说明.fr3", "表2-2 填表说明.fr3"}) {
            kv::TFr3Template report = kv::ParseFr3Template(kv::ReadFileBytes(forms / form));
            QVERIFY(kv::PutNotes(report, w->GetTenderNotes(true), w->GetTenderNotes(false)));
            kv::TReportData data;
            const fs::path pdf = *dir_ / "form.pdf";
            QVERIFY(kv::RenderReportToPdf(report, data, pdf) >= 1);
            QPdfDocument doc;
            QCOMPARE(doc.load(QString::fromStdString(pdf.string())), QPdfDocument::Error::None);
            QString text;
            for (int page = 0; page < doc.pageCount(); ++page)
                text += doc.getAllText(page).text();
            QVERIFY2(text.contains(QStringLiteral("工程概况")) && text.contains(QStringLiteral("投标报价要求")),
                     qPrintable(text.left(300)));
            QVERIFY2(!text.contains(QStringLiteral("rtf")) && !text.contains(QStringLiteral("fonttbl")), form);
        }
    }

    // 导入 takes a .PDF in capitals, copies it into the projects folder and
    // shows it; wrong side, missing file and other formats are refused with
    // their messages; 清除 deletes it.
    void pdfNotesImportAndClear() {
        SaveProject(true, "");
        auto w = Open(true, false);
        QVERIFY(w);
        QVERIFY(w->findChild<QPushButton*>(QStringLiteral("CxTSjbxxzbsm_import"))->isEnabled());
        QVERIFY(!w->findChild<QPushButton*>(QStringLiteral("CxTSjbxxtbsm_import"))->isEnabled());
        const fs::path target = *dir_ / "招标说明.pdf";

        prompt_->chosenFile = *dir_ / "缺少.pdf";
        QVERIFY(!w->ImportPdfNote(0));
        QVERIFY(Said("文件【" + (*dir_ / "缺少.pdf").string() + "不存在"));
        kv::test::WriteFile(*dir_ / "说明.txt", "text");
        prompt_->chosenFile = *dir_ / "说明.txt";
        QVERIFY(!w->ImportPdfNote(0));
        QVERIFY(Said("不支持的文件格式，请导入PDF文件"));
        QVERIFY(!w->ImportPdfNote(1));
        QVERIFY(Said("非投标状态不能导入投标说明"));
        QVERIFY(!fs::exists(target));

        WritePdf(*dir_ / "NOTES.PDF", QStringLiteral("招标说明"));
        prompt_->chosenFile = *dir_ / "NOTES.PDF";
        QVERIFY(w->ImportPdfNote(0));
        QVERIFY(fs::exists(target));
        QCOMPARE(w->PdfViewer(0)->Pane()->PageCount(), 1);
        QCOMPARE(prompt_->fileTitles.back(), std::string("导入文件"));
        w->ShowPage(QStringLiteral("CxTSjbxxzbsm"));
        Screenshot(*w, "pdf-notes-imported.png");

        // 清除 also removes the copy a save made in the work folder.
        fs::copy_file(target, *dir_ / "work/招标说明.pdf");
        w->ClearPdfNote(0);
        QVERIFY(!fs::exists(target));
        QVERIFY(!fs::exists(*dir_ / "work/招标说明.pdf"));
        QCOMPARE(w->PdfViewer(0)->Pane()->PageCount(), 0);
    }

    // The bid pages' messages, and a PDF that came with the project is
    // shown when its page first comes to the front.
    void bidPdfNotesShowOnFirstActivation() {
        SaveProject(false, "");
        WritePdf(*dir_ / "投标函附录.pdf", QStringLiteral("附录"));
        auto w = Open(false, false);
        QVERIFY(w);
        QCOMPARE(w->PdfViewer(2)->Pane()->PageCount(), 0);
        w->ShowPage(QStringLiteral("CxTSjbxxjbxx"));
        QCOMPARE(w->PdfViewer(2)->Pane()->PageCount(), 0);
        w->ShowPage(QStringLiteral("CxTSjbxxtbsm"));
        QCOMPARE(w->PdfViewer(2)->Pane()->PageCount(), 1);

        QVERIFY(!w->ImportPdfNote(0));
        QVERIFY(Said("非招标状态不能导入招标说明"));
        prompt_->chosenFile = *dir_ / "无.pdf";
        QVERIFY(!w->ImportPdfNote(2));
        QVERIFY(Said("文件【" + (*dir_ / "无.pdf").string() + "】不存在。"));
        kv::test::WriteFile(*dir_ / "附录.doc", "x");
        prompt_->chosenFile = *dir_ / "附录.doc";
        QVERIFY(!w->ImportPdfNote(1));
        QVERIFY(Said("不支持的文件格式，请导入PDF文件。"));
        WritePdf(*dir_ / "bid.Pdf", QStringLiteral("投标说明"));
        prompt_->chosenFile = *dir_ / "bid.Pdf";
        QVERIFY(w->ImportPdfNote(1));
        QVERIFY(fs::exists(*dir_ / "投标说明.pdf"));
    }

    // 导入其他专业组价明细: the file is copied under a new name and a row
    // names it; 浏览 shows it, 删除 asks and deletes file and row.
    void attachmentsImportViewDelete() {
        SaveProject(false, "");
        auto w = Open(false, false);
        QVERIFY(w);
        QVERIFY(!w->findChild<QPushButton*>(QStringLiteral("CxTSqtzyxm_101"))); // no empty rows
        prompt_->chosenFile = *dir_ / "不存在.pdf";
        QVERIFY(!w->ImportSpecialtyPDF());
        QVERIFY(Said("文件不存在,不能导入!"));

        WritePdf(*dir_ / "安全监测明细.PDF", QStringLiteral("明细"));
        prompt_->chosenFile = *dir_ / "安全监测明细.PDF";
        QVERIFY(w->ImportSpecialtyPDF());
        QVERIFY(Said("导入成功!"));
        kv::TGridModel* grid = w->Grid(QStringLiteral("DataViewqtzyxm"));
        kv::TDataControl* view = w->ViewOfGrid(QStringLiteral("DataViewqtzyxm"));
        QCOMPARE(grid->RowCount(), 1);
        QCOMPARE(grid->Cell(0, view->FieldPosition("名称")).toString(), QStringLiteral("安全监测明细"));
        const std::string fileName = grid->Cell(0, view->FieldPosition("文件名")).toString().toStdString();
        QVERIFY(fileName.size() == 38 + 4 && fileName.ends_with(".PDF"));
        const fs::path copy = *dir_ / "work" / fileName;
        QVERIFY(fs::exists(copy));
        QCOMPARE(w->Workspace().ProjectData().QTZYXM.Items(0)->R().FlagLock, 2);
        SelectNode(*w, QStringLiteral("其他专业项目"));
        Screenshot(*w, "other-specialty-attachments.png");

        // 浏览 by a click on the cell's first button.
        std::vector<fs::path> shown;
        w->ShowPdfWindow = [&shown](const fs::path& f) {
            shown.push_back(f);
            return true;
        };
        w->show();
        w->ShowPage(QStringLiteral("CxTSqtzyxm"));
        kv::TGridView* table = w->GridView(QStringLiteral("DataViewqtzyxm"));
        const QRect cell = table->visualRect(grid->index(0, view->FieldPosition("内容")));
        QVERIFY(cell.width() > 100);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(cell.right() - 66, cell.center().y()));
        QTRY_COMPARE(shown.size(), std::size_t(1));
        QCOMPARE(shown[0], copy);

        // 删除: Cancel keeps both, OK removes both.
        QVERIFY(!w->DeleteAttachment(0));
        QVERIFY(Said("您确认要删除 [安全监测明细] 吗？"));
        QCOMPARE(grid->RowCount(), 1);
        prompt_->Answer(kv::TPromptButton::Ok);
        QVERIFY(w->DeleteAttachment(0));
        QVERIFY(!fs::exists(copy));
        QCOMPARE(grid->RowCount(), 0);
        QCOMPARE(w->Workspace().ProjectData().QTZYXM.Count(), 0);
        QVERIFY(!w->ViewAttachment(0));
    }

    // A row whose file is gone says so on 浏览 and can still be deleted; a
    // file name leading out of the work folder touches nothing there.
    void attachmentsWithMissingOrForeignFiles() {
        SaveProject(false, "");
        kv::test::WriteFile(*dir_ / "outside.PDF", "keep");
        auto w = Open(false, false);
        QVERIFY(w);
        auto& list = w->Workspace().ProjectData().QTZYXM;
        for (const char* name : {"{00000000-0000-0000-0000-000000000000}.PDF", "../outside.PDF"}) {
            auto& r = list.Items(list.Add())->R();
            r.Name.Set("明细");
            r.FileName.Set(name);
            r.FlagLock = 2;
        }
        w->LoadGrids();
        QVERIFY(!w->ViewAttachment(1));
        QVERIFY(Said("PDF文件不存在，无法浏览！"));
        prompt_->Answer(kv::TPromptButton::Ok);
        prompt_->Answer(kv::TPromptButton::Ok);
        QVERIFY(w->DeleteAttachment(1));
        QVERIFY(w->DeleteAttachment(0));
        QVERIFY(fs::exists(*dir_ / "outside.PDF"));
        QCOMPARE(list.Count(), 0);
    }

    // The tender side has no attachments.
    void attachmentsAreTheBiddersOnly() {
        SaveProject(true, "");
        auto w = Open(true, false);
        WritePdf(*dir_ / "a.pdf", QStringLiteral("a"));
        prompt_->chosenFile = *dir_ / "a.pdf";
        QVERIFY(!w->ImportSpecialtyPDF());
        QVERIFY(prompt_->fileTitles.empty());
    }
};

QTEST_MAIN(TestChildNotes)
#include "test_child_notes.moc"
