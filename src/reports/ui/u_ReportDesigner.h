#pragma once
// The report designer "报表设计": the structure of a template (pages, bands,
// objects), the properties of the selected item, and a rendered preview.

#include "reports/u_Fr3Template.h"
#include "reports/u_ReportEngine.h"

#include <QDialog>
#include <QString>
#include <QTemporaryDir>

#include <filesystem>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QTableWidget;
class QTreeWidget;

namespace kv {

class TPdfPane;

class TfrmReportDesigner : public QDialog {
    Q_OBJECT
public:
    TfrmReportDesigner(TFr3Template report, TReportData data, std::filesystem::path templatePath,
                       QWidget* parent = nullptr);

    const TFr3Template& Report() const { return report_; }
    bool Modified() const { return modified_; }
    // Writes the template to its file; false (after a message) when that fails.
    bool Save();
    // Renders the template into the preview pane; false (after a message) on an error.
    bool Preview();
    QTreeWidget* Tree() const { return tree_; }
    QTableWidget* Properties() const { return props_; }
    QPlainTextEdit* TextEditor() const { return textEdit_; }
    // Selects the tree item of a page (band -1), a band (object -1) or an object.
    void SelectObject(int page, int band, int object);
    // A new band on the selected page (after its others), a new object on the
    // selected band (or the band of the selected object); both are selected.
    // False when nothing fitting is selected.
    bool AddBand(TFr3BandKind kind);
    bool AddObject(TFr3ObjectKind kind);
    // Removes the selected band with its objects, or the selected object.
    bool DeleteSelected();

public slots:
    // Closing asks about unsaved changes; Cancel keeps the window open.
    void reject() override;

private:
    void BuildTree();
    void ShowProperties();
    void RefreshValues();
    void CellChanged(int row, int column);
    void TextChanged();
    QString PropertyValue(const QString& key) const;
    bool SetProperty(const QString& key, const QString& value);
    void SetModified(bool modified);
    bool Render(QString& error);

    TFr3Template report_;
    TReportData data_;
    std::filesystem::path templatePath_;
    QTemporaryDir tempDir_;
    QString lastPdf_;
    int previewCount_ = 0;
    bool modified_ = false;
    bool loading_ = false; // filling the table or the text editor: no edits to apply
    int page_ = -1, band_ = -1, object_ = -1; // the selection
    QTreeWidget* tree_;
    QTableWidget* props_;
    QPlainTextEdit* textEdit_;
    TPdfPane* pane_;
    QLabel* status_; // page count or the last preview error
    QComboBox* bandKinds_;
};

// Opens the designer modally over a loaded report.
void DesignReport(TFr3Template report, TReportData data, const std::filesystem::path& templatePath, QWidget* parent);

} // namespace kv
