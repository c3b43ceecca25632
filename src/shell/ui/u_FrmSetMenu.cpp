#include "shell/ui/u_FrmSetMenu.h"

#include "core/u_IniFile.h"
#include "shell/ui/u_SettingsWidgets.h"

#include <QDialogButtonBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace kv {
namespace {

constexpr int kChecks = 8;

std::vector<TMenuSettingRow> RowsOfActions(const QList<QAction*>& actions) {
    std::vector<TMenuSettingRow> rows;
    for (QAction* a : actions) {
        if (a->isSeparator())
            continue;
        TMenuSettingRow r;
        r.name = a->objectName().toStdString();
        r.caption = a->text().toStdString();
        if (QMenu* sub = a->menu())
            r.children = RowsOfActions(sub->actions());
        rows.push_back(std::move(r));
    }
    return rows;
}

} // namespace

TfrmMenu::TfrmMenu(QMenuBar* menuBar, QToolBar* toolBar, std::filesystem::path menuSetFile,
                   QWidget* parent)
    : QDialog(parent), file_(std::move(menuSetFile)), model_(new QStandardItemModel(this)),
      tree_(new QTreeView) {
    setObjectName(QStringLiteral("frmMenu"));
    setWindowTitle(QStringLiteral("菜单设置"));
    model_->setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("标题"),
                                       QStringLiteral("可见"), QStringLiteral("可用"),
                                       QStringLiteral("可见"), QStringLiteral("可用"),
                                       QStringLiteral("可见"), QStringLiteral("可用"),
                                       QStringLiteral("可见"), QStringLiteral("可用")});
    std::vector<TMenuSettingRow> rows;
    if (menuBar)
        rows = RowsOfActions(menuBar->actions());
    if (toolBar)
        for (auto& r : RowsOfActions(toolBar->actions()))
            rows.push_back(std::move(r));
    ReadMenuSettings(TIniFile::Load(file_), rows);
    AddRows(model_->invisibleRootItem(), rows);

    auto* header = new TBandedHeader(tree_);
    header->SetBands({{QStringLiteral("招标（初始化）"), 2, 2},
                      {QStringLiteral("招标（新建）"), 4, 2},
                      {QStringLiteral("投标（初始化）"), 6, 2},
                      {QStringLiteral("投标（新建）"), 8, 2}});
    tree_->setHeader(header);
    tree_->setModel(model_);
    tree_->setItemDelegate(new TCheckCellDelegate(tree_));
    tree_->setAlternatingRowColors(true);
    tree_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::SelectedClicked);
    tree_->expandAll();
    header->setStretchLastSection(false);
    tree_->setColumnWidth(0, 190);
    for (int c = 2; c < 2 + kChecks; ++c)
        tree_->setColumnWidth(c, 56);
    header->setSectionResizeMode(1, QHeaderView::Stretch); // the caption takes what is left

    QDialogButtonBox* buttons = SettingsButtons(this, [this] { return Confirm(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tree_);
    layout->addWidget(buttons);
    resize(900, 640);
}

void TfrmMenu::AddRows(QStandardItem* parent, const std::vector<TMenuSettingRow>& rows) {
    for (const auto& r : rows) {
        QList<QStandardItem*> cells;
        auto* name = new QStandardItem(QString::fromStdString(r.name));
        name->setEditable(false);
        cells << name;
        cells << new QStandardItem(QString::fromStdString(r.caption));
        for (bool on : r.checks)
            cells << CheckCell(on);
        parent->appendRow(cells);
        AddRows(name, r.children);
    }
}

std::vector<TMenuSettingRow> TfrmMenu::RowsOf(const QStandardItem* parent) const {
    std::vector<TMenuSettingRow> rows;
    for (int i = 0; i < parent->rowCount(); ++i) {
        TMenuSettingRow r;
        const QStandardItem* name = parent->child(i, 0);
        r.name = name->text().toStdString();
        r.caption = parent->child(i, 1)->text().toStdString();
        for (int c = 0; c < kChecks; ++c)
            r.checks[static_cast<std::size_t>(c)] =
                parent->child(i, 2 + c)->checkState() == Qt::Checked;
        r.children = RowsOf(name);
        rows.push_back(std::move(r));
    }
    return rows;
}

bool TfrmMenu::Confirm() {
    return SaveSettingsFile(this, file_, QStringLiteral("菜单设置"), [this](TIniFile& ini) {
        WriteMenuSettings(ini, RowsOf(model_->invisibleRootItem()));
    });
}

} // namespace kv
