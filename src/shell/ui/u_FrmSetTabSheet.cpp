#include "shell/ui/u_FrmSetTabSheet.h"

#include "core/u_IniFile.h"
#include "shell/ui/u_SettingsWidgets.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace kv {
namespace {

// Column of the first check cell; the two text columns come first.
constexpr int kFirstCheck = 2;

// The page of some page control that `w` stands on (nearest first).
QWidget* EnclosingPage(QWidget* w) {
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
        QWidget* stack = p->parentWidget();
        if (qobject_cast<QStackedWidget*>(stack) &&
            qobject_cast<QTabWidget*>(stack->parentWidget()))
            return p;
    }
    return nullptr;
}

std::vector<TPageSettingRow> PagesOf(QTabWidget* tabs) {
    std::vector<TPageSettingRow> rows;
    for (int i = 0; i < tabs->count(); ++i) {
        QWidget* page = tabs->widget(i);
        TPageSettingRow r;
        r.name = page->objectName().toStdString();
        r.caption = tabs->tabText(i).toStdString();
        // Page controls on this page, however deep in its layout, but not
        // those on a page of theirs.
        for (QTabWidget* inner : page->findChildren<QTabWidget*>())
            if (EnclosingPage(inner) == page)
                for (auto& child : PagesOf(inner))
                    r.children.push_back(std::move(child));
        rows.push_back(std::move(r));
    }
    return rows;
}

} // namespace

TfrmSetTabSheet::TfrmSetTabSheet(QTabWidget* pages, std::filesystem::path configFile,
                                 QWidget* parent)
    : QDialog(parent), file_(std::move(configFile)), model_(new QStandardItemModel(this)),
      tree_(new QTreeView), manual_(new QCheckBox(QStringLiteral("允许招标手工选择"))) {
    setObjectName(QStringLiteral("frmSetTabSheet"));
    setWindowTitle(QStringLiteral("插页设置"));
    QStringList labels = {QStringLiteral("插页标题"), QStringLiteral("插页名称"),
                          QStringLiteral("招标显示"), QStringLiteral("投标显示")};
    for (int side = 0; side < 2; ++side)
        labels << QStringLiteral("增加") << QStringLiteral("插入") << QStringLiteral("删除")
               << QStringLiteral("删除全部") << QStringLiteral("导入") << QStringLiteral("导出");
    model_->setHorizontalHeaderLabels(labels);

    std::vector<TPageSettingRow> rows(1);
    if (pages) {
        rows[0].name = pages->objectName().toStdString();
        rows[0].children = PagesOf(pages);
    }
    rows[0].caption = "工程项目";
    ReadPageSettings(TIniFile::Load(file_), rows);
    AddRows(model_->invisibleRootItem(), rows);

    auto* header = new TBandedHeader(tree_);
    header->SetBands({{QStringLiteral("插页属性"), 0, 4},
                      {QStringLiteral("招标"), 4, 6},
                      {QStringLiteral("投标"), 10, 6}});
    tree_->setHeader(header);
    tree_->setModel(model_);
    tree_->setItemDelegate(new TCheckCellDelegate(tree_));
    tree_->setAlternatingRowColors(true);
    tree_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::SelectedClicked);
    tree_->expandAll();
    header->setStretchLastSection(false);
    tree_->setColumnWidth(0, 210);
    tree_->setColumnWidth(1, 130);
    for (int c = kFirstCheck; c < kFirstCheck + static_cast<int>(kPageSettingSections.size()); ++c)
        tree_->setColumnWidth(c, c < 4 ? 66 : c == 7 || c == 13 ? 66 : 50);

    QDialogButtonBox* buttons = SettingsButtons(this, [this] { return Confirm(); });
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(manual_);
    bottom->addStretch();
    bottom->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tree_);
    layout->addLayout(bottom);
    resize(1180, 680);
}

void TfrmSetTabSheet::AddRows(QStandardItem* parent, const std::vector<TPageSettingRow>& rows) {
    for (const auto& r : rows) {
        auto* caption = new QStandardItem(QString::fromStdString(r.caption));
        auto* name = new QStandardItem(QString::fromStdString(r.name));
        name->setEditable(false);
        QList<QStandardItem*> cells{caption, name};
        for (bool on : r.checks)
            cells << CheckCell(on);
        parent->appendRow(cells);
        AddRows(caption, r.children);
    }
}

std::vector<TPageSettingRow> TfrmSetTabSheet::RowsOf(const QStandardItem* parent) const {
    std::vector<TPageSettingRow> rows;
    for (int i = 0; i < parent->rowCount(); ++i) {
        TPageSettingRow r;
        const QStandardItem* caption = parent->child(i, 0);
        r.caption = caption->text().toStdString();
        r.name = parent->child(i, 1)->text().toStdString();
        for (std::size_t c = 0; c < kPageSettingSections.size(); ++c)
            r.checks[c] =
                parent->child(i, kFirstCheck + static_cast<int>(c))->checkState() == Qt::Checked;
        r.children = RowsOf(caption);
        rows.push_back(std::move(r));
    }
    return rows;
}

bool TfrmSetTabSheet::Confirm() {
    return SaveSettingsFile(this, file_, QStringLiteral("插页设置"), [this](TIniFile& ini) {
        WritePageSettings(ini, RowsOf(model_->invisibleRootItem()));
    });
}

bool TfrmSetTabSheet::Open(QTabWidget* pages, const std::filesystem::path& configFile,
                           QWidget* parent) {
    TfrmSetTabSheet window(pages, configFile, parent);
    return window.exec() == QDialog::Accepted;
}

} // namespace kv
