// The project window's notes: the two rich-text editors, the three PDF notes
// of the basic-information page, and the PDF attachments of the
// other-specialty items.

#include "editing/ui/ut_Child.h"

#include "editing/ui/uKVGridView.h"
#include "editing/ui/u_NotesEditor.h"
#include "reports/ui/u_PDFViewer.h"
#include "core/u_Codec.h"
#include "core/u_FileUtil.h"
#include "core/u_Global.h"
#include "core/u_PublicFun.h"
#include "shell/ui/u_ProjectDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kv {

namespace fs = std::filesystem;

namespace {

// The PDF notes pages: inner page name, caption (also the file's name).
struct TPdfNotePage {
    const char* page;
    const char* caption;
};
const TPdfNotePage kPdfNotes[] = {
    {"CxTSjbxxzbsm", "招标说明"}, {"CxTSjbxxtbsm", "投标说明"}, {"CxTSjbxxtbhfl", "投标函附录"}};

// A file of the work folder named in a project table: a bare name only, so
// that a project file cannot point the window at files elsewhere.
std::optional<fs::path> WorkFile(const fs::path& work, const std::string& name) {
    const fs::path p(name);
    if (name.empty() || p != p.filename() || name == "." || name == ".." ||
        name.find_first_of("/\\:") != std::string::npos)
        return std::nullopt;
    return work / p;
}

// The 内容 cell of the other-specialty grid: its text and the two buttons
// 浏览 (show the attachment) and 删除 (delete it with its row).
class TAttachmentDelegate : public TNumberDelegate {
public:
    TAttachmentDelegate(std::function<int()> column, std::function<void(int row, int button)> pressed, QObject* parent)
        : TNumberDelegate(parent), column_(std::move(column)), pressed_(std::move(pressed)) {}

    static constexpr int kButtonWidth = 44;

    static QRect ButtonRect(const QRect& cell, int button) {
        const int right = cell.right() - (1 - button) * kButtonWidth;
        return QRect(right - kButtonWidth + 2, cell.top() + 2, kButtonWidth - 2, cell.height() - 4);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.column() != column_()) {
            TNumberDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem text = option;
        text.rect.setRight(option.rect.right() - 2 * kButtonWidth);
        TNumberDelegate::paint(painter, text, index);
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        for (int b = 0; b < 2; ++b) {
            QStyleOptionButton button;
            button.rect = ButtonRect(option.rect, b);
            button.text = b == 0 ? QStringLiteral("浏览") : QStringLiteral("删除");
            button.state = QStyle::State_Enabled | QStyle::State_Raised;
            button.fontMetrics = option.fontMetrics;
            button.palette = option.palette;
            style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
        }
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        if (index.column() == column_() &&
            (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
             event->type() == QEvent::MouseButtonDblClick)) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            for (int b = 0; b < 2; ++b)
                if (ButtonRect(option.rect, b).contains(at)) {
                    if (event->type() == QEvent::MouseButtonRelease)
                        pressed_(index.row(), b);
                    return true; // a click on a button starts no edit
                }
        }
        return TNumberDelegate::editorEvent(event, model, option, index);
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override {
        TNumberDelegate::updateEditorGeometry(editor, option, index);
        if (index.column() == column_())
            editor->setGeometry(editor->geometry().adjusted(0, 0, -2 * kButtonWidth, 0));
    }

private:
    std::function<int()> column_;
    std::function<void(int, int)> pressed_;
};

} // namespace

std::optional<fs::path> IChildPrompt::ChooseFile(bool save, const std::string& title, const std::string& filter) {
    QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(title), {}, QtFilter(filter));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return fs::path(dialog.selectedFiles().front().toStdString());
}

// ---- rich-text notes ----------------------------------------------------------------------

TNotesEditor* TfrmChild::MakeNotesEditor() {
    auto* editor = new TNotesEditor;
    editor->ChooseFile = [this](bool save) {
        return prompt_.ChooseFile(save, save ? "请选择要保存的文件..." : "请选择要打开的文件...", "*.rtf|*.rtf");
    };
    editor->Refused = [this](const std::string& message) { prompt_.Info(message, "提示"); };
    return editor;
}

// ---- PDF notes ----------------------------------------------------------------------------

fs::path TfrmChild::PdfNoteFile(int page) const {
    return ws_->Paths().projects / (std::string(kPdfNotes[page].caption) + ".pdf");
}

void TfrmChild::AddPdfNotePages(QTabWidget* inner) {
    for (int i = 0; i < 3; ++i) {
        auto* page = new QWidget;
        page->setObjectName(QString::fromUtf8(kPdfNotes[i].page));
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(4, 4, 4, 4);
        auto* bar = new QWidget;
        bar->setObjectName(page->objectName() + QStringLiteral("_buttons"));
        auto* buttons = new QHBoxLayout(bar);
        buttons->setContentsMargins(0, 0, 0, 0);
        auto* panel = new QWidget;
        layout->addWidget(bar);
        layout->addWidget(panel, 1);
        // The tender's notes are the tender side's, the other two the bidder's.
        const bool mine = (i == 0) == tenderSide_;
        for (const bool importing : {true, false}) {
            auto* b = new QPushButton(importing ? QStringLiteral("导入") : QStringLiteral("清除"));
            b->setObjectName(page->objectName() + (importing ? QStringLiteral("_import") : QStringLiteral("_clear")));
            b->setProperty("tag", 999);
            b->setProperty("page", page->objectName());
            b->setEnabled(mine);
            connect(b, &QPushButton::clicked, this, [this, i, importing] {
                if (importing)
                    ImportPdfNote(i);
                else
                    ClearPdfNote(i);
            });
            buttons_.push_back(b);
            buttons->addWidget(b);
        }
        buttons->addStretch();
        pdfViewers_.push_back(std::make_unique<TPDFControl>(panel));
        inner->addTab(page, QString::fromUtf8(kPdfNotes[i].caption));
    }
    connect(inner, &QTabWidget::currentChanged, this, [this] { OnPdfNotePageShown(); });
    connect(pages_, &QTabWidget::currentChanged, this, [this] { OnPdfNotePageShown(); });
}

int TfrmChild::ShownPdfNotePage() const {
    auto* inner = findChild<QTabWidget*>(QStringLiteral("CxTSjbxx_inner"));
    if (!inner || !pages_->currentWidget() || pages_->currentWidget()->objectName() != QStringLiteral("CxTSjbxx"))
        return -1;
    const QString name = inner->currentWidget() ? inner->currentWidget()->objectName() : QString();
    for (int i = 0; i < 3; ++i)
        if (name == QString::fromUtf8(kPdfNotes[i].page))
            return i;
    return -1;
}

// A PDF notes page that comes to the front shows its side's files the first
// time (they may have come with the project file).
void TfrmChild::OnPdfNotePageShown() {
    const int page = ShownPdfNotePage();
    if (page >= 0)
        ShowPdfNotesFirstTime(page == 0);
}

void TfrmChild::ShowPdfNotesFirstTime(bool tenderNotes) {
    bool& first = tenderNotes ? tenderPdfFirst_ : bidPdfFirst_;
    if (!first)
        return;
    first = false;
    for (int i = tenderNotes ? 0 : 1; i < (tenderNotes ? 1 : 3); ++i) {
        std::error_code ec;
        if (fs::exists(PdfNoteFile(i), ec) && !pdfViewers_[static_cast<std::size_t>(i)]->ShowFile(
                                                  QString::fromStdString(PdfNoteFile(i).string())))
            WriteLog("显示" + PdfNoteFile(i).string() + "失败");
    }
}

bool TfrmChild::ImportPdfNote(int page) {
    if (page < 0 || page > 2)
        return false;
    const bool tenderPage = page == 0;
    if (tenderPage != tenderSide_) {
        prompt_.Info(page == 0   ? "非招标状态不能导入招标说明"
                     : page == 1 ? "非投标状态不能导入投标说明"
                                 : "非投标状态不能导入投标函附录",
                     "提示");
        return false;
    }
    const QString pageName = QString::fromUtf8(kPdfNotes[page].page);
    std::vector<QPushButton*> pageButtons;
    for (QPushButton* b : buttons_)
        if (b->property("page").toString() == pageName)
            pageButtons.push_back(b);
    for (QPushButton* b : pageButtons)
        b->setEnabled(false);
    const auto file = prompt_.ChooseFile(false, "导入文件", "文件(*.pdf)|*.pdf");
    for (QPushButton* b : pageButtons)
        b->setEnabled(true);
    if (!file)
        return false;
    // The side's other notes keep their first showing.
    ShowPdfNotesFirstTime(tenderPage);
    TPDFControl& viewer = *pdfViewers_[static_cast<std::size_t>(page)];
    viewer.CloseFile();
    std::error_code ec;
    if (!fs::is_regular_file(*file, ec)) {
        if (tenderPage)
            prompt_.Warning("文件【" + file->string() + "不存在", "警告");
        else
            prompt_.Info("文件【" + file->string() + "】不存在。", "提示");
        return false;
    }
    if (LowerAscii(file->extension().string()) != ".pdf") {
        if (tenderPage)
            prompt_.Warning("不支持的文件格式，请导入PDF文件", "警告");
        else
            prompt_.Info("不支持的文件格式，请导入PDF文件。", "提示");
        return false;
    }
    const fs::path target = PdfNoteFile(page);
    try {
        fs::create_directories(target.parent_path());
        CopyFileAtomic(*file, target);
    } catch (const std::exception& e) {
        WriteLog("导入" + std::string(kPdfNotes[page].caption) + "失败：" + e.what());
        return false;
    }
    if (!viewer.ShowFile(QString::fromStdString(target.string())))
        WriteLog("显示" + target.string() + "失败");
    return true;
}

void TfrmChild::ClearPdfNote(int page) {
    if (page < 0 || page > 2)
        return;
    pdfViewers_[static_cast<std::size_t>(page)]->CloseFile();
    std::error_code ec;
    fs::remove(PdfNoteFile(page), ec);
    // The copy an earlier save made in the work folder would bring it back.
    fs::remove(ws_->Paths().work / PdfNoteFile(page).filename(), ec);
}

// ---- other-specialty attachments ------------------------------------------------------------

void TfrmChild::InstallAttachmentButtons() {
    TGridView* view = GridView(QStringLiteral("DataViewqtzyxm"));
    if (!view)
        return;
    auto* delegate = new TAttachmentDelegate(
        [this] { return qtzyxm_ ? qtzyxm_->FieldPosition("内容") : -1; },
        [this](int row, int button) {
            // After the click has finished: the answer box must not run inside it.
            QMetaObject::invokeMethod(
                this, [this, row, button] { button == 0 ? ViewAttachment(row) : DeleteAttachment(row); },
                Qt::QueuedConnection);
        },
        view);
    delegate->Refused = view->NumberDelegate()->Refused;
    view->setItemDelegate(delegate);
}

bool TfrmChild::ImportSpecialtyPDF() {
    if (tenderSide_)
        return false;
    const auto file = prompt_.ChooseFile(false, "导入其他专业组价明细", "PDF文件(*.pdf)|*.pdf");
    if (!file)
        return false;
    std::error_code ec;
    if (!fs::is_regular_file(*file, ec)) {
        prompt_.Info("文件不存在,不能导入!", "提示");
        return false;
    }
    const std::string guid = NewGuidString();
    try {
        fs::create_directories(ws_->Paths().work);
        CopyFileAtomic(*file, ws_->Paths().work / (guid + ".PDF"));
    } catch (const std::exception& e) {
        WriteLog("导入其他专业组价明细失败：" + std::string(e.what()));
        prompt_.Info("导入失败!", "提示");
        return false;
    }
    qtzyxm_->SaveData();
    QString name = QString::fromStdString(file->filename().string());
    name.chop(4); // ".pdf"
    auto& list = ws_->ProjectData().QTZYXM;
    TQTZYXMRecord& r = list.Items(list.Add())->R();
    r.Name.Set(name.toStdString());
    r.Content.Set("");
    r.FileName.Set(guid + ".PDF");
    r.FlagLock = 2;
    qtzyxm_->LoadData();
    prompt_.Info("导入成功!", "提示");
    return true;
}

std::optional<fs::path> TfrmChild::AttachmentFile(int row) const {
    TGridModel* grid = Grid(QStringLiteral("DataViewqtzyxm"));
    if (!grid || row < 0 || row >= grid->RowCount())
        return std::nullopt;
    return WorkFile(ws_->Paths().work, grid->Cell(row, qtzyxm_->FieldPosition("文件名")).toString().toStdString());
}

bool TfrmChild::ViewAttachment(int row) {
    const auto file = AttachmentFile(row);
    std::error_code ec;
    if (!file || !fs::is_regular_file(*file, ec)) {
        prompt_.Info("PDF文件不存在，无法浏览！", "提示");
        return false;
    }
    if (ShowPdfWindow)
        return ShowPdfWindow(*file);
    ShowPDFFile(QString::fromStdString(file->string()), 1);
    return true;
}

bool TfrmChild::DeleteAttachment(int row) {
    TGridModel* grid = Grid(QStringLiteral("DataViewqtzyxm"));
    if (!grid || row < 0 || row >= grid->RowCount())
        return false;
    const std::string name = grid->Cell(row, qtzyxm_->FieldPosition("名称")).toString().toStdString();
    if (prompt_.OkCancel("您确认要删除 [" + name + "] 吗？", "提示") != TPromptButton::Ok)
        return false;
    // A file that is already gone leaves a row that can still be deleted.
    if (const auto file = AttachmentFile(row)) {
        std::error_code ec;
        if (!fs::remove(*file, ec) && fs::exists(*file, ec)) {
            WriteLog("删除" + file->string() + "失败");
            return false;
        }
    }
    grid->RemoveRow(row);
    qtzyxm_->SaveData();
    return true;
}

} // namespace kv
