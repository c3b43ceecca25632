#pragma once
// Showing and printing PDF files: the reader window (modal, view or print)
// and the embeddable viewer used by the notes pages and by 浏览PDF.

#include <QDialog>
#include <QString>

#include <memory>

class QPdfDocument;
class QPdfView;
class QLabel;
class QPrinter;
class QTreeView;

namespace kv {

// A PDF with paging and zoom.
class TPdfPane : public QWidget {
    Q_OBJECT
public:
    explicit TPdfPane(QWidget* parent = nullptr);
    bool Open(const QString& file);
    void Close();
    QPdfDocument* Document() const { return doc_; }
    int PageCount() const;
    int CurrentPage() const;
    void GoToPage(int page);
    // The file's bookmarks (hidden when it has none).
    QTreeView* Outline() const { return outline_; }

private:
    void UpdatePageLabel();
    QPdfDocument* doc_;
    QTreeView* outline_;
    QPdfView* view_;
    QLabel* pageLabel_;
};

// Prints every page of a loaded document; false when nothing was printed.
bool PrintPdf(QPdfDocument& doc, QPrinter& printer);

// The reader window "PDF 阅读器".
class TfrmPDFReader : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPDFReader(QWidget* parent = nullptr);
    TPdfPane* Pane() const { return pane_; }

private:
    TPdfPane* pane_;
};

// Mode 1 shows the file modally (false once the user closes it); mode 2
// prints it without showing a window (true after printing). False at once
// for a file that does not exist. `printer` (optional) replaces the default
// printer, for printing to a file.
bool ShowPDFFile(const QString& file, int mode, QPrinter* printer = nullptr);

// The embeddable viewer: in a panel of another window, or as a window of its own.
class TPDFControl {
public:
    // Embedded: fills `panel`.
    explicit TPDFControl(QWidget* panel);
    // A window of its own, with or without a sizeable border.
    explicit TPDFControl(bool withBorder, QWidget* parent = nullptr);
    ~TPDFControl();
    TPDFControl(const TPDFControl&) = delete;
    TPDFControl& operator=(const TPDFControl&) = delete;

    bool ShowFile(const QString& file);
    void CloseFile();
    int ShowModal();
    TPdfPane* Pane() const { return pane_; }
    QWidget* Window() const { return window_; }

private:
    QWidget* window_;
    TPdfPane* pane_;
    bool ownsWindow_;
};

} // namespace kv
