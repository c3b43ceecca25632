#pragma once
// The rich-text notes of a project (招标说明, 投标说明): an editor with its
// toolbar, holding its text as RTF.

#include "core/u_Rtf.h"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QAction;
class QComboBox;
class QFontComboBox;
class QTextCharFormat;
class QTextDocument;
class QTextEdit;
class QToolBar;

namespace kv {

// QTextDocument <-> the RTF module's document.
TRtfDocument RtfDocumentOf(const QTextDocument& doc);
void FillTextDocument(QTextDocument& doc, const TRtfDocument& rtf);

class TNotesEditor : public QWidget {
    Q_OBJECT
public:
    explicit TNotesEditor(QWidget* parent = nullptr);

    // Stored notes: RTF, or the HTML that earlier versions stored, or text.
    void SetNotes(const std::string& stored);
    // The notes as RTF.
    std::string Rtf() const;
    QString PlainText() const;
    void SetReadOnly(bool readOnly);

    // Toolbar commands.
    bool OpenFile(const std::filesystem::path& file);
    bool SaveFile(const std::filesystem::path& file);
    // One level of undo: a second press takes the undo back.
    void Undo();

    // Chooses the .rtf file to open or save into; nothing when cancelled.
    std::function<std::optional<std::filesystem::path>(bool save)> ChooseFile;
    // Tells the user why a file could not be opened or saved.
    std::function<void(const std::string& message)> Refused;

    QTextEdit* Editor() const { return edit_; }
    QToolBar* ToolBar() const { return bar_; }

private:
    void BuildToolBar();
    void Merge(const QTextCharFormat& format);
    void ShowSelectionState();

    QToolBar* bar_;
    QTextEdit* edit_;
    QFontComboBox* fontBox_ = nullptr;
    QComboBox* sizeBox_ = nullptr;
    QAction* bold_ = nullptr;
    QAction* italic_ = nullptr;
    QAction* underline_ = nullptr;
    QAction* left_ = nullptr;
    QAction* center_ = nullptr;
    QAction* right_ = nullptr;
    bool undone_ = false; // the last change was an undo
    bool undoing_ = false;
};

} // namespace kv
