#include "editing/ui/u_NotesEditor.h"

#include "core/u_Codec.h"
#include "core/u_FileUtil.h"
#include "core/u_Global.h"

#include <QAction>
#include <QActionGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QIcon>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace kv {

namespace {

char AlignOf(Qt::Alignment a) {
    a &= Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignHCenter)
        return 'c';
    if (a & (Qt::AlignRight | Qt::AlignTrailing))
        return 'r';
    if (a & Qt::AlignJustify)
        return 'j';
    return 'l';
}

Qt::Alignment AlignmentOf(char a) {
    switch (a) {
    case 'c': return Qt::AlignHCenter;
    case 'r': return Qt::AlignRight;
    case 'j': return Qt::AlignJustify;
    default: return Qt::AlignLeft;
    }
}

TRtfCharFormat FormatOf(const QTextCharFormat& cf) {
    TRtfCharFormat f;
    f.bold = cf.hasProperty(QTextFormat::FontWeight) && cf.fontWeight() >= QFont::Bold;
    f.italic = cf.fontItalic();
    f.underline = cf.fontUnderline();
    const QStringList families = cf.fontFamilies().toStringList();
    if (!families.isEmpty())
        f.font = families.front().toStdString();
    if (cf.hasProperty(QTextFormat::FontPointSize) && cf.fontPointSize() > 0)
        f.halfPoints = qRound(cf.fontPointSize() * 2);
    if (cf.hasProperty(QTextFormat::ForegroundBrush) && cf.foreground().style() != Qt::NoBrush)
        f.rgb = cf.foreground().color().rgb() & 0xFFFFFFu;
    return f;
}

// A freedesktop icon: the program folder's icons/ first (shipped with the
// program), else the desktop's theme; none leaves the button's text.
QIcon ToolIcon(const char* name) {
    const QString file = QString::fromStdString((Folders().programFolder / "icons").string()) + QLatin1Char('/') +
                         QString::fromUtf8(name) + QStringLiteral(".svg");
    if (!Folders().programFolder.empty() && QFileInfo::exists(file))
        return QIcon(file);
    return QIcon::fromTheme(QString::fromUtf8(name));
}

// The point sizes offered; others may be typed.
const double kSizes[] = {5, 5.5, 6.5, 7.5, 8, 9, 10, 10.5, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

} // namespace

TRtfDocument RtfDocumentOf(const QTextDocument& doc) {
    TRtfDocument out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        TRtfParagraph p;
        p.align = AlignOf(b.blockFormat().alignment());
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            QString text = fragment.text();
            text.replace(QChar::LineSeparator, QLatin1Char('\n'));
            text.remove(QChar::ObjectReplacementCharacter); // pictures are not kept
            if (text.isEmpty())
                continue;
            TRtfCharFormat f = FormatOf(fragment.charFormat());
            if (!p.runs.empty() && p.runs.back().format == f)
                p.runs.back().text += text.toStdString();
            else
                p.runs.push_back({std::move(f), text.toStdString()});
        }
        out.paragraphs.push_back(std::move(p));
    }
    return out;
}

void FillTextDocument(QTextDocument& doc, const TRtfDocument& rtf) {
    const bool undo = doc.isUndoRedoEnabled();
    doc.setUndoRedoEnabled(false);
    doc.clear();
    QTextCursor c(&doc);
    bool first = true;
    for (const TRtfParagraph& p : rtf.paragraphs) {
        QTextBlockFormat bf;
        bf.setAlignment(AlignmentOf(p.align));
        if (first)
            c.setBlockFormat(bf);
        else
            c.insertBlock(bf, QTextCharFormat());
        first = false;
        for (const TRtfRun& r : p.runs) {
            QTextCharFormat cf;
            if (r.format.bold)
                cf.setFontWeight(QFont::Bold);
            if (r.format.italic)
                cf.setFontItalic(true);
            if (r.format.underline)
                cf.setFontUnderline(true);
            if (!r.format.font.empty())
                cf.setFontFamilies({QString::fromStdString(r.format.font)});
            if (r.format.halfPoints > 0)
                cf.setFontPointSize(r.format.halfPoints / 2.0);
            if (r.format.rgb)
                cf.setForeground(QColor::fromRgb(*r.format.rgb | 0xFF000000u));
            c.insertText(QString::fromStdString(r.text).replace(QLatin1Char('\n'), QChar::LineSeparator), cf);
        }
    }
    doc.setUndoRedoEnabled(undo); // and the history starts here
    doc.setModified(false);
}

TNotesEditor::TNotesEditor(QWidget* parent) : QWidget(parent), bar_(new QToolBar), edit_(new QTextEdit) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar_);
    layout->addWidget(edit_);
    edit_->setObjectName(QStringLiteral("notesText"));
    BuildToolBar();
    connect(edit_, &QTextEdit::currentCharFormatChanged, this, &TNotesEditor::ShowSelectionState);
    connect(edit_, &QTextEdit::cursorPositionChanged, this, &TNotesEditor::ShowSelectionState);
    connect(edit_->document(), &QTextDocument::contentsChanged, this, [this] {
        if (!undoing_)
            undone_ = false;
    });
    ShowSelectionState();
}

void TNotesEditor::BuildToolBar() {
    bar_->setObjectName(QStringLiteral("notesToolBar"));
    bar_->setIconSize(QSize(18, 18));
    const auto add = [this](const char* name, const char* text, const char* icon, auto slot) {
        QAction* a = bar_->addAction(ToolIcon(icon), QString::fromUtf8(text));
        a->setObjectName(QString::fromUtf8(name));
        a->setToolTip(QString::fromUtf8(text));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add("notesOpen", "打开", "document-open", [this] {
        const auto file = ChooseFile ? ChooseFile(false) : std::nullopt;
        if (file)
            OpenFile(*file);
    });
    add("notesSave", "保存", "document-save-as", [this] {
        const auto file = ChooseFile ? ChooseFile(true) : std::nullopt;
        if (file)
            SaveFile(*file);
    });
    bar_->addSeparator();
    // Both buttons give the one level of undo, so the second takes the first back.
    add("notesUndo", "撤销", "edit-undo", [this] { Undo(); });
    add("notesRedo", "恢复", "edit-redo", [this] { Undo(); });
    bar_->addSeparator();
    add("notesCut", "剪切", "edit-cut", [this] { edit_->cut(); });
    add("notesCopy", "复制", "edit-copy", [this] { edit_->copy(); });
    add("notesPaste", "粘贴", "edit-paste", [this] { edit_->paste(); });
    bar_->addSeparator();
    bold_ = add("notesBold", "粗体", "format-text-bold", [this](bool on) {
        QTextCharFormat f;
        f.setFontWeight(on ? QFont::Bold : QFont::Normal);
        Merge(f);
    });
    italic_ = add("notesItalic", "斜体", "format-text-italic", [this](bool on) {
        QTextCharFormat f;
        f.setFontItalic(on);
        Merge(f);
    });
    underline_ = add("notesUnderline", "下划线", "format-text-underline", [this](bool on) {
        QTextCharFormat f;
        f.setFontUnderline(on);
        Merge(f);
    });
    for (QAction* a : {bold_, italic_, underline_})
        a->setCheckable(true);
    bar_->addSeparator();
    fontBox_ = new QFontComboBox; // the system's fonts
    fontBox_->setObjectName(QStringLiteral("notesFont"));
    fontBox_->setMaximumWidth(180);
    fontBox_->setEditable(true);
    bar_->addWidget(fontBox_);
    connect(fontBox_, &QFontComboBox::currentFontChanged, this, [this](const QFont& font) {
        QTextCharFormat f;
        f.setFontFamilies({font.family()});
        Merge(f);
    });
    sizeBox_ = new QComboBox;
    sizeBox_->setObjectName(QStringLiteral("notesSize"));
    sizeBox_->setEditable(true);
    sizeBox_->setMinimumContentsLength(4);
    for (double s : kSizes)
        sizeBox_->addItem(QString::number(s));
    bar_->addWidget(sizeBox_);
    connect(sizeBox_, &QComboBox::textActivated, this, [this](const QString& text) {
        bool ok = false;
        const double size = text.toDouble(&ok);
        if (!ok || size <= 0 || size > 1638)
            return;
        QTextCharFormat f;
        f.setFontPointSize(size);
        Merge(f);
    });
    add("notesColor", "颜色", "format-text-color", [this] {
        const QColor c = QColorDialog::getColor(edit_->textColor(), this, QStringLiteral("颜色"));
        if (!c.isValid())
            return;
        QTextCharFormat f;
        f.setForeground(c);
        Merge(f);
    });
    bar_->addSeparator();
    auto* aligns = new QActionGroup(this);
    const auto align = [&](const char* name, const char* text, const char* icon, Qt::Alignment a) {
        QAction* act = add(name, text, icon, [this, a] { edit_->setAlignment(a); });
        act->setCheckable(true);
        aligns->addAction(act);
        return act;
    };
    left_ = align("notesLeft", "左对齐", "format-justify-left", Qt::AlignLeft | Qt::AlignAbsolute);
    center_ = align("notesCenter", "居中", "format-justify-center", Qt::AlignHCenter);
    right_ = align("notesRight", "右对齐", "format-justify-right", Qt::AlignRight | Qt::AlignAbsolute);
}

void TNotesEditor::Merge(const QTextCharFormat& format) {
    edit_->mergeCurrentCharFormat(format);
    edit_->setFocus();
}

void TNotesEditor::ShowSelectionState() {
    const QTextCharFormat f = edit_->currentCharFormat();
    const QSignalBlocker b1(fontBox_), b2(sizeBox_);
    bold_->setChecked(f.fontWeight() >= QFont::Bold);
    italic_->setChecked(f.fontItalic());
    underline_->setChecked(f.fontUnderline());
    // The selection's font by its name, also one this system does not have.
    const QString family = f.fontFamilies().toStringList().value(0, edit_->document()->defaultFont().family());
    if (fontBox_->findText(family) >= 0)
        fontBox_->setCurrentFont(QFont(family));
    else
        fontBox_->setEditText(family);
    const double size = f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : edit_->font().pointSizeF();
    sizeBox_->setEditText(QString::number(size));
    const char a = AlignOf(edit_->alignment());
    left_->setChecked(a == 'l' || a == 'j');
    center_->setChecked(a == 'c');
    right_->setChecked(a == 'r');
}

void TNotesEditor::SetNotes(const std::string& stored) {
    if (IsRtf(stored)) {
        const TRtfDocument doc = ReadRtf(stored);
        FillTextDocument(*edit_->document(), doc);
        if (doc.skippedPictures > 0)
            WriteLog("说明中的" + std::to_string(doc.skippedPictures) + "个图片未读入（说明不保存图片）");
    } else if (LooksLikeHtml(stored)) {
        // What earlier versions stored: opened as it was, saved as RTF from now on.
        edit_->setHtml(QString::fromStdString(DecodeText(stored)));
    } else {
        edit_->setPlainText(QString::fromStdString(DecodeText(stored)));
    }
    edit_->document()->setModified(false);
    undone_ = false;
    ShowSelectionState();
}

std::string TNotesEditor::Rtf() const {
    return WriteRtf(RtfDocumentOf(*edit_->document()));
}

QString TNotesEditor::PlainText() const {
    return edit_->toPlainText();
}

void TNotesEditor::SetReadOnly(bool readOnly) {
    edit_->setReadOnly(readOnly);
    for (QAction* a : bar_->actions()) {
        const QString n = a->objectName();
        if (n != QStringLiteral("notesSave") && n != QStringLiteral("notesCopy"))
            a->setEnabled(!readOnly);
    }
    fontBox_->setEnabled(!readOnly);
    sizeBox_->setEnabled(!readOnly);
}

bool TNotesEditor::OpenFile(const std::filesystem::path& file) {
    try {
        SetNotes(ReadFileBytes(file));
    } catch (const EFileError& e) {
        if (Refused)
            Refused(e.what());
        return false;
    }
    edit_->document()->setModified(true); // the project's notes changed
    return true;
}

bool TNotesEditor::SaveFile(const std::filesystem::path& file) {
    try {
        WriteFileAtomic(file, Rtf());
    } catch (const EFileError& e) {
        if (Refused)
            Refused(e.what());
        return false;
    }
    return true;
}

void TNotesEditor::Undo() {
    undoing_ = true;
    if (undone_ && edit_->document()->isRedoAvailable()) {
        edit_->redo();
        undone_ = false;
    } else {
        edit_->undo();
        undone_ = true;
    }
    undoing_ = false;
}

} // namespace kv
