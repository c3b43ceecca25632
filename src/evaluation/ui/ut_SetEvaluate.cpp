#include "evaluation/ui/ut_SetEvaluate.h"
#include "editing/ui/u_NodeDelegate.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace fs = std::filesystem;

namespace kv {
namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

struct TPage {
    TTableId table;
    const char* page;
    const char* caption;
    const char* grid;
};
const TPage kPages[] = {
    {TTableId::JZGC, "rzjzgc", "建筑工程", "Cxjzgc"},
    {TTableId::JDGC, "rzjdgc", "机电设备及安装工程", "Cxjdgc"},
    {TTableId::JSGC, "rzjsgc", "金属结构设备及安装工程", "Cxjsgc"},
    {TTableId::CSXM, "rzcsxm", "措施项目", "Cxcsxm"},
    {TTableId::ZYCL, "rzzycl", "主要材料", "Cxzycl"},
};

int PageOf(TTableId table) {
    for (int i = 0; i < 5; ++i)
        if (kPages[i].table == table)
            return i;
    return -1;
}

// Code and name columns, searched by the search box.
constexpr int kCodeColumn = 1, kNameColumn = 2;

// The project node's second text; sub-project nodes carry none.
constexpr int kNodeRole = Qt::UserRole + 1;

QTableWidgetItem* Cell(const QString& text, bool number = false) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (number)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

int TfrmSetEvaluate::MarkColumn(TTableId table) {
    return table == TTableId::ZYCL ? 7 : 5;
}
int TfrmSetEvaluate::UidColumn(TTableId table) {
    return table == TTableId::ZYCL ? 8 : 6;
}

TfrmSetEvaluate::TfrmSetEvaluate(TEvaluationSession& session, const std::string& projectName,
                                 int current, QWidget* parent)
    : QDialog(parent), session_(session) {
    setObjectName(QStringLiteral("frmSetEvaluate"));
    setWindowTitle(QStringLiteral("设置评审项目"));
    auto* layout = new QVBoxLayout(this);
    auto* split = new QSplitter(Qt::Horizontal);
    layout->addWidget(split, 1);

    tree_ = new QTreeWidget;
    tree_->setObjectName(QStringLiteral("VirTree"));
    tree_->setHeaderHidden(true);
    tree_->setItemDelegate(new TNodeDelegate(tree_));
    tree_->setStyleSheet(QStringLiteral("QTreeView { selection-background-color: #DCE8FC; }"));
    split->addWidget(tree_);

    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    // Bills run to thousands of items: a search over code and name, and
    // ticking or clearing what it leaves visible.
    auto* tools = new QHBoxLayout;
    tools->addWidget(new QLabel(QStringLiteral("查找：")));
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("edtSearch"));
    search_->setPlaceholderText(QStringLiteral("编号或名称"));
    search_->setClearButtonEnabled(true);
    tools->addWidget(search_, 1);
    auto* all = new QPushButton(QStringLiteral("全选"));
    all->setObjectName(QStringLiteral("btnSelectAll"));
    auto* none = new QPushButton(QStringLiteral("全不选"));
    none->setObjectName(QStringLiteral("btnSelectNone"));
    tools->addWidget(all);
    tools->addWidget(none);
    rightLayout->addLayout(tools);

    pages_ = new QTabWidget;
    pages_->setObjectName(QStringLiteral("rzMainPage1"));
    for (int p = 0; p < 5; ++p) {
        const TPage& page = kPages[p];
        const bool materials = page.table == TTableId::ZYCL;
        auto* grid = new QTableWidget;
        grid->setObjectName(QString::fromUtf8(page.grid));
        grid->setSortingEnabled(false);
        grid->setShowGrid(true);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->verticalHeader()->setVisible(false);
        grid->verticalHeader()->setDefaultSectionSize(24);
        const QStringList captions =
            materials ? QStringList{QStringLiteral("序号"), QStringLiteral("编号"),
                                    QStringLiteral("名称"), QStringLiteral("型号规格"),
                                    QStringLiteral("数量"), QStringLiteral("单价"),
                                    QStringLiteral("限价"), QStringLiteral("是否设置为评审项目"),
                                    QStringLiteral("UID")}
                      : QStringList{QStringLiteral("序号"),   QStringLiteral("编号"),
                                    QStringLiteral("名称"),   QStringLiteral("项目特征"),
                                    QStringLiteral("工程量"), QStringLiteral("是否设置为评审项目"),
                                    QStringLiteral("UID")};
        grid->setColumnCount(int(captions.size()));
        grid->setHorizontalHeaderLabels(captions);
        grid->setColumnHidden(UidColumn(page.table), true);
        // The columns share the width: text columns stretch, the others fit.
        QHeaderView* header = grid->horizontalHeader();
        for (int c = 0; c < captions.size(); ++c)
            header->setSectionResizeMode(c, c == kNameColumn || c == 3
                                                ? QHeaderView::Stretch
                                                : QHeaderView::ResizeToContents);
        grids_[p] = grid;
        auto* holder = new QWidget;
        holder->setObjectName(QString::fromUtf8(page.page));
        auto* holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(2, 2, 2, 2);
        holderLayout->addWidget(grid);
        pages_->addTab(holder, QString::fromUtf8(page.caption));
    }
    rightLayout->addWidget(pages_, 1);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    split->setSizes({168, 900});

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    ok_ = new QPushButton(QStringLiteral("确定"));
    ok_->setObjectName(QStringLiteral("btnOk"));
    cancel_ = new QPushButton(QStringLiteral("取消"));
    cancel_->setObjectName(QStringLiteral("btnCancel"));
    // Enter in the search box must neither tick rows nor close the window.
    for (QPushButton* b : {all, none, ok_, cancel_})
        b->setAutoDefault(false);
    bottom->addWidget(ok_);
    bottom->addWidget(cancel_);
    layout->addLayout(bottom);

    connect(ok_, &QPushButton::clicked, this, [this] {
        CollectEvaluationFlags();
        accept();
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(search_, &QLineEdit::textChanged, this, [this] { ApplySearch(); });
    // The grids keep their check boxes while another page is in front;
    // only the search is applied to the page that comes up.
    connect(pages_, &QTabWidget::currentChanged, this, [this] { ApplySearch(); });
    connect(all, &QPushButton::clicked, this, [this] { SetVisibleMarks(true); });
    connect(none, &QPushButton::clicked, this, [this] { SetVisibleMarks(false); });

    // The tree: the project, below it one node per working copy.
    const QIcon icon = style()->standardIcon(QStyle::SP_DirIcon);
    tree_->setUpdatesEnabled(false);
    auto* root = new QTreeWidgetItem(tree_, {Q(projectName)});
    root->setData(0, kNodeRole, QStringLiteral("ROOT"));
    root->setIcon(0, icon);
    root->setToolTip(0, Q(projectName));
    for (int i = 0; i < session_.Count(); ++i) {
        auto* node = new QTreeWidgetItem(root, {Q(session_.Name(i))});
        node->setIcon(0, icon);
    }
    tree_->setUpdatesEnabled(true);
    root->setExpanded(true);
    connect(tree_, &QTreeWidget::currentItemChanged, this, &TfrmSetEvaluate::OnNodeChanged);
    tree_->setCurrentItem(current >= 0 && current < session_.Count() ? root->child(current) : root);
    resize(1100, 680);
}

QTableWidget* TfrmSetEvaluate::Grid(TTableId table) const {
    const int p = PageOf(table);
    return p < 0 ? nullptr : grids_[p];
}

void TfrmSetEvaluate::MakeCurrent(QTreeWidgetItem* node) {
    // Only sub-project nodes change the current working copy.
    if (!node || !node->parent())
        return;
    const int index = node->parent()->indexOfChild(node);
    if (index >= 0 && index < session_.Count())
        current_ = index;
}

void TfrmSetEvaluate::OnNodeChanged(QTreeWidgetItem* now, QTreeWidgetItem* before) {
    if (before && before->parent()) {
        MakeCurrent(before);
        CollectEvaluationFlags();
    }
    if (now && now->parent()) {
        MakeCurrent(now);
        FillEvaluationGrids();
    }
}

void TfrmSetEvaluate::FillEvaluationGrids() {
    if (current_ < 0 || current_ >= session_.Count())
        return;
    for (int p = 0; p < 5; ++p) {
        const TTableId table = kPages[p].table;
        const bool materials = table == TTableId::ZYCL;
        QTableWidget* grid = grids_[p];
        const auto rows = session_.Rows(current_, table);
        grid->setUpdatesEnabled(false);
        grid->clearContents();
        grid->setRowCount(int(rows.size()));
        for (int r = 0; r < int(rows.size()); ++r) {
            const TEvaluationRow& row = rows[std::size_t(r)];
            grid->setItem(r, 0, Cell(QString::number(r + 1), true));
            grid->setItem(r, 1, Cell(Q(row.code)));
            grid->setItem(r, 2, Cell(Q(row.name)));
            // Characteristics run over several lines: one line in the grid,
            // the whole text as the cell's tip.
            QString feature = Q(row.feature);
            feature.replace(QStringLiteral("\r\n"), QStringLiteral(" "))
                .replace(QLatin1Char('\n'), QLatin1Char(' '));
            QTableWidgetItem* featureCell = Cell(feature.simplified());
            featureCell->setToolTip(Q(row.feature));
            grid->setItem(r, 3, featureCell);
            grid->setItem(r, 4, Cell(Q(EvaluationNumberText(row.quantity)), true));
            if (materials) {
                grid->setItem(r, 5, Cell(Q(EvaluationNumberText(row.price)), true));
                grid->setItem(r, 6, Cell(Q(EvaluationNumberText(row.limit)), true));
            }
            auto* mark = new QTableWidgetItem;
            mark->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            mark->setCheckState(row.marked ? Qt::Checked : Qt::Unchecked);
            grid->setItem(r, MarkColumn(table), mark);
            grid->setItem(r, UidColumn(table), Cell(Q(row.uid)));
        }
        grid->setUpdatesEnabled(true);
    }
    ApplySearch();
}

void TfrmSetEvaluate::CollectEvaluationFlags() {
    if (current_ < 0 || current_ >= session_.Count())
        return;
    for (int p = 0; p < 5; ++p) {
        const TTableId table = kPages[p].table;
        QTableWidget* grid = grids_[p];
        for (int r = 0; r < grid->rowCount(); ++r) {
            const QTableWidgetItem* uid = grid->item(r, UidColumn(table));
            const QTableWidgetItem* mark = grid->item(r, MarkColumn(table));
            if (uid && mark)
                session_.SetMark(current_, table, uid->text().toStdString(),
                                 mark->checkState() == Qt::Checked);
        }
    }
}

void TfrmSetEvaluate::ApplySearch() {
    auto* grid = qobject_cast<QTableWidget*>(pages_->currentWidget()->findChild<QTableWidget*>());
    if (!grid)
        return;
    const QString text = search_->text().trimmed();
    for (int r = 0; r < grid->rowCount(); ++r) {
        bool show = text.isEmpty();
        for (const int c : {kCodeColumn, kNameColumn})
            if (!show && grid->item(r, c) &&
                grid->item(r, c)->text().contains(text, Qt::CaseInsensitive))
                show = true;
        grid->setRowHidden(r, !show);
    }
}

void TfrmSetEvaluate::SetVisibleMarks(bool mark) {
    const int p = pages_->currentIndex();
    if (p < 0 || p >= 5)
        return;
    QTableWidget* grid = grids_[p];
    const int column = MarkColumn(kPages[p].table);
    for (int r = 0; r < grid->rowCount(); ++r)
        if (!grid->isRowHidden(r))
            if (QTableWidgetItem* item = grid->item(r, column))
                item->setCheckState(mark ? Qt::Checked : Qt::Unchecked);
}

bool EditEvaluationSettings(std::vector<std::unique_ptr<TSPrjData>>& subProjects,
                            const std::string& projectName, int current,
                            const fs::path& scratchFolder, QWidget* parent,
                            const TEvaluationDriver& driver) {
    TEvaluationSession session(subProjects, scratchFolder);
    bool confirmed = false;
    {
        TfrmSetEvaluate window(session, projectName, current, parent);
        if (driver) {
            window.show();
            driver(window);
            confirmed = window.result() == QDialog::Accepted;
        } else {
            confirmed = window.exec() == QDialog::Accepted;
        }
    }
    if (confirmed)
        session.WriteBack();
    return confirmed;
}

} // namespace kv
