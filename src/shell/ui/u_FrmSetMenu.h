#pragma once
// 菜单设置: which commands of the main window's menu bar and toolbar each
// edition shows and enables in each of its states, and their captions
// (MenuSet.ini).

#include "shell/u_SetMenu.h"

#include <QDialog>
#include <filesystem>

class QMenuBar;
class QStandardItem;
class QStandardItemModel;
class QToolBar;
class QTreeView;

namespace kv {

class TfrmMenu : public QDialog {
    Q_OBJECT
public:
    // Rows: every top-level menu of the bar with its items as child rows
    // (recursively, separators skipped), then every toolbar item.
    TfrmMenu(QMenuBar* menuBar, QToolBar* toolBar, std::filesystem::path menuSetFile,
             QWidget* parent = nullptr);

    QStandardItemModel* Model() const { return model_; }
    QTreeView* Tree() const { return tree_; }
    // 确定: writes every row into the file, keeping its other keys; false,
    // after a warning, when the file cannot be written.
    bool Confirm();

private:
    void AddRows(QStandardItem* parent, const std::vector<TMenuSettingRow>& rows);
    std::vector<TMenuSettingRow> RowsOf(const QStandardItem* parent) const;

    std::filesystem::path file_;
    QStandardItemModel* model_;
    QTreeView* tree_;
};

} // namespace kv
