#pragma once
// 插页设置: the pages of the project window, their captions, which edition
// shows them and which row buttons each edition shows on them (Config.ini).

#include "shell/u_SetTabSheet.h"

#include <QDialog>
#include <filesystem>

class QCheckBox;
class QStandardItem;
class QStandardItemModel;
class QTabWidget;
class QTreeView;

namespace kv {

class TfrmSetTabSheet : public QDialog {
    Q_OBJECT
public:
    // Rows: "工程项目" for the page control, beneath it its pages, beneath a
    // page the pages of every page control standing on it, recursively.
    TfrmSetTabSheet(QTabWidget* pages, std::filesystem::path configFile, QWidget* parent = nullptr);

    // Shows the window; true when 确定 wrote the file.
    static bool Open(QTabWidget* pages, const std::filesystem::path& configFile, QWidget* parent);

    QStandardItemModel* Model() const { return model_; }
    QTreeView* Tree() const { return tree_; }
    // 确定: writes every row into the file, keeping its other keys; false,
    // after a warning, when the file cannot be written.
    bool Confirm();

private:
    void AddRows(QStandardItem* parent, const std::vector<TPageSettingRow>& rows);
    std::vector<TPageSettingRow> RowsOf(const QStandardItem* parent) const;

    std::filesystem::path file_;
    QStandardItemModel* model_;
    QTreeView* tree_;
    QCheckBox* manual_; // 允许招标手工选择: shown, changes nothing
};

} // namespace kv
