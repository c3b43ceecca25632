#include "reports/ui/u_PDFViewer.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPdfBookmarkModel>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPrinter>
#include <QSplitter>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace kv {

TPdfPane::TPdfPane(QWidget* parent) : QWidget(parent), doc_(new QPdfDocument(this)), view_(new QPdfView(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    auto button = [&](const QString& text, auto slot) {
        auto* b = new QToolButton;
        b->setText(text);
        connect(b, &QToolButton::clicked, this, slot);
        bar->addWidget(b);
        return b;
    };
    button(QStringLiteral("上一页"), [this] { GoToPage(CurrentPage() - 1); });
    button(QStringLiteral("下一页"), [this] { GoToPage(CurrentPage() + 1); });
    pageLabel_ = new QLabel;
    bar->addWidget(pageLabel_);
    button(QStringLiteral("放大"), [this] {
        view_->setZoomMode(QPdfView::ZoomMode::Custom);
        view_->setZoomFactor(view_->zoomFactor() * 1.25);
    });
    button(QStringLiteral("缩小"), [this] {
        view_->setZoomMode(QPdfView::ZoomMode::Custom);
        view_->setZoomFactor(view_->zoomFactor() / 1.25);
    });
    button(QStringLiteral("适合宽度"), [this] { view_->setZoomMode(QPdfView::ZoomMode::FitToWidth); });
    bar->addStretch();
    layout->addLayout(bar);
    view_->setDocument(doc_);
    view_->setPageMode(QPdfView::PageMode::MultiPage);
    view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    // The outline beside the pages, when the file has one: a click goes to
    // the bookmark's page.
    auto* bookmarks = new QPdfBookmarkModel(this);
    bookmarks->setDocument(doc_);
    outline_ = new QTreeView;
    outline_->setObjectName(QStringLiteral("Outline"));
    outline_->setModel(bookmarks);
    outline_->setHeaderHidden(true);
    outline_->setVisible(false);
    connect(outline_, &QTreeView::activated, this, [this](const QModelIndex& index) {
        GoToPage(index.data(int(QPdfBookmarkModel::Role::Page)).toInt());
    });
    connect(outline_, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        GoToPage(index.data(int(QPdfBookmarkModel::Role::Page)).toInt());
    });
    connect(bookmarks, &QAbstractItemModel::modelReset, this, [this, bookmarks] {
        outline_->setVisible(bookmarks->rowCount() > 0);
        outline_->expandAll();
    });
    auto* split = new QSplitter;
    split->addWidget(outline_);
    split->addWidget(view_);
    split->setStretchFactor(1, 1);
    split->setSizes({220, 780});
    layout->addWidget(split);
    connect(view_->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this, [this] { UpdatePageLabel(); });
    UpdatePageLabel();
}

bool TPdfPane::Open(const QString& file) {
    const bool ok = doc_->load(file) == QPdfDocument::Error::None;
    GoToPage(0);
    UpdatePageLabel();
    return ok;
}

void TPdfPane::Close() {
    doc_->close();
    UpdatePageLabel();
}

int TPdfPane::PageCount() const {
    return doc_->pageCount();
}

int TPdfPane::CurrentPage() const {
    return view_->pageNavigator()->currentPage();
}

void TPdfPane::GoToPage(int page) {
    if (page < 0 || page >= PageCount())
        return;
    view_->pageNavigator()->jump(page, {}, view_->pageNavigator()->currentZoom());
    UpdatePageLabel();
}

void TPdfPane::UpdatePageLabel() {
    pageLabel_->setText(PageCount() > 0 ? QStringLiteral("第 %1 页 共 %2 页").arg(CurrentPage() + 1).arg(PageCount())
                                        : QString());
}

bool PrintPdf(QPdfDocument& doc, QPrinter& printer) {
    if (doc.pageCount() <= 0)
        return false;
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    for (int i = 0; i < doc.pageCount(); ++i) {
        if (i > 0)
            printer.newPage();
        const QRect target = painter.viewport();
        const QSizeF points = doc.pagePointSize(i);
        // Render at the printer's resolution, keeping the page's proportions.
        QSize size = points.scaled(target.size(), Qt::KeepAspectRatio).toSize();
        const QImage image = doc.render(i, size);
        painter.drawImage(QRect(target.topLeft(), size), image);
    }
    return painter.end();
}

TfrmPDFReader::TfrmPDFReader(QWidget* parent) : QDialog(parent), pane_(new TPdfPane(this)) {
    setWindowTitle(QStringLiteral("PDF 阅读器"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pane_);
    resize(1000, 800);
}

bool ShowPDFFile(const QString& file, int mode, QPrinter* printer) {
    if (!QFileInfo::exists(file))
        return false;
    if (mode == 2) {
        // Printing needs no window on the screen.
        QPdfDocument doc;
        if (doc.load(file) != QPdfDocument::Error::None)
            return false;
        std::unique_ptr<QPrinter> own;
        if (!printer) {
            own = std::make_unique<QPrinter>(QPrinter::HighResolution);
            printer = own.get();
        }
        return PrintPdf(doc, *printer);
    }
    if (mode != 1)
        return false;
    // Over the window that is waiting for it (a report preview from a
    // modal window must not open behind it).
    TfrmPDFReader reader(QApplication::activeModalWidget());
    reader.Pane()->Open(file);
    reader.showMaximized();
    return reader.exec() == QDialog::Accepted;
}

TPDFControl::TPDFControl(QWidget* panel) : window_(new QWidget(panel)), pane_(new TPdfPane(window_)), ownsWindow_(false) {
    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pane_);
    if (panel) {
        if (!panel->layout())
            new QVBoxLayout(panel);
        panel->layout()->setContentsMargins(0, 0, 0, 0);
        panel->layout()->addWidget(window_);
    }
    window_->show();
}

TPDFControl::TPDFControl(bool withBorder, QWidget* parent)
    : window_(new QDialog(parent, withBorder ? Qt::Dialog : Qt::Dialog | Qt::FramelessWindowHint)),
      pane_(new TPdfPane(window_)), ownsWindow_(true) {
    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pane_);
    window_->resize(1000, 800);
}

TPDFControl::~TPDFControl() {
    if (ownsWindow_)
        delete window_;
}

bool TPDFControl::ShowFile(const QString& file) {
    return pane_->Open(file);
}

void TPDFControl::CloseFile() {
    pane_->Close();
}

int TPDFControl::ShowModal() {
    if (auto* dialog = qobject_cast<QDialog*>(window_))
        return dialog->exec();
    return 0;
}

} // namespace kv
