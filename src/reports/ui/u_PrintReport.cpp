#include "reports/ui/u_PrintReport.h"

#include "reports/ui/u_PDFViewer.h"

#include <QAction>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace fs = std::filesystem;

namespace kv {
namespace {

constexpr int kNodeRole = Qt::UserRole + 1;  // TPrintNode
constexpr int kIndexRole = Qt::UserRole + 2; // sub-project index

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// 全部选中, 全部不选 and 反转选中 on a list.
void AddTickMenu(QListWidget* list) {
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
    const auto add = [list](const QString& text, auto state) {
        auto* a = new QAction(text, list);
        QObject::connect(a, &QAction::triggered, list, [list, state] {
            for (int i = 0; i < list->count(); ++i)
                list->item(i)->setCheckState(state(list->item(i)->checkState()));
        });
        list->addAction(a);
    };
    add(QStringLiteral("全部选中(&X)"), [](Qt::CheckState) { return Qt::Checked; });
    add(QStringLiteral("全部不选(&Y)"), [](Qt::CheckState) { return Qt::Unchecked; });
    add(QStringLiteral("反转选中(&Z)"),
        [](Qt::CheckState s) { return s == Qt::Checked ? Qt::Unchecked : Qt::Checked; });
}

} // namespace

TPrintReport::TPrintReport(TBatchProject project, int generated, int subProject, IUserPrompt& prompt, bool canPrint,
                           QWidget* parent)
    : QDialog(parent), project_(project), batch_(std::move(project)), generated_(generated), subProject_(subProject),
      prompt_(prompt) {
    setWindowTitle(QStringLiteral("批量打印设置"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(640, 420);
    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    tree_ = new QTreeWidget;
    tree_->setObjectName(QStringLiteral("VirTree"));
    tree_->setHeaderHidden(true);
    tree_->setMinimumWidth(200);
    pages_ = new QTabWidget;
    pages_->setObjectName(QStringLiteral("cxpgcntrl1"));
    tenderList_ = new QListWidget;
    tenderList_->setObjectName(QStringLiteral("CheckListBox1"));
    bidList_ = new QListWidget;
    bidList_->setObjectName(QStringLiteral("CheckListBox2"));
    for (QListWidget* list : {tenderList_, bidList_}) {
        AddTickMenu(list);
        connect(list, &QListWidget::itemDoubleClicked, this, [this] { Preview(); });
    }
    if (project_.tenderSide)
        pages_->addTab(tenderList_, QStringLiteral("招标报表"));
    pages_->addTab(bidList_, QStringLiteral("投标报表"));
    body->addWidget(tree_, 2);
    body->addWidget(pages_, 3);
    layout->addLayout(body, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* preview = new QPushButton(QStringLiteral("报表预览"));
    print_ = new QPushButton(QStringLiteral("打印"));
    auto* quit = new QPushButton(QStringLiteral("退出"));
    buttons->addWidget(preview);
    buttons->addWidget(print_);
    buttons->addWidget(quit);
    print_->setVisible(canPrint);
    layout->addLayout(buttons);
    connect(preview, &QPushButton::clicked, this, &TPrintReport::Preview);
    connect(print_, &QPushButton::clicked, this, &TPrintReport::PrintTicked);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    // The tree: the project, its sub-projects, and on the bid side the other-specialty items.
    auto* root = new QTreeWidgetItem(tree_, {Q(project_.projectName)});
    root->setData(0, kNodeRole, static_cast<int>(TPrintNode::Project));
    QTreeWidgetItem* focus = root;
    const int count = project_.subProjects ? static_cast<int>(project_.subProjects->size()) : 0;
    for (int i = 0; i < count; ++i) {
        auto* item = new QTreeWidgetItem(root, {Q((*project_.subProjects)[static_cast<std::size_t>(i)]->Name)});
        item->setData(0, kNodeRole, static_cast<int>(TPrintNode::SubProject));
        item->setData(0, kIndexRole, i);
        if (i == subProject)
            focus = item;
    }
    if (!project_.tenderSide) {
        auto* other = new QTreeWidgetItem(tree_, {QStringLiteral("其他专业项目")});
        other->setData(0, kNodeRole, static_cast<int>(TPrintNode::OtherSpecialty));
    }
    tree_->expandAll();
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now) { FocusNode(now); });
    tree_->setCurrentItem(focus);
    FocusNode(focus);
}

void TPrintReport::FocusNode(QTreeWidgetItem* node) {
    if (!node)
        return;
    if (tree_->currentItem() != node)
        tree_->setCurrentItem(node);
    node_ = static_cast<TPrintNode>(node->data(0, kNodeRole).toInt());
    if (node_ == TPrintNode::SubProject)
        subProject_ = node->data(0, kIndexRole).toInt();
    Fill();
}

void TPrintReport::Fill() {
    for (const bool bid : {false, true}) {
        QListWidget* list = List(bid);
        list->clear();
        if (!bid && !project_.tenderSide)
            continue;
        for (const auto& name : NodeReports(bid ? batch_.BidNames() : batch_.TenderNames(), node_, bid)) {
            auto* item = new QListWidgetItem(Q(name), list);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Checked);
        }
        if (list->count() > 0)
            list->setCurrentRow(0);
    }
}

bool TPrintReport::BidListActive() const {
    return !project_.tenderSide || pages_->currentWidget() == bidList_;
}

void TPrintReport::Run(const std::string& name, TReportMode mode, int count) {
    const bool bid = BidListActive();
    if (bid && name == kOtherSpecialtyReport) {
        ShowAttachments(mode == TReportMode::Print);
        return;
    }
    const int sub = node_ == TPrintNode::SubProject ? subProject_ : 0;
    try {
        batch_.RunOne(name, bid, sub, mode, count);
    } catch (const std::exception& e) {
        prompt_.Warning(e.what(), "报表");
    }
}

void TPrintReport::ShowAttachments(bool print) {
    const auto merged = batch_.MergeAttachments(prompt_);
    std::error_code ec;
    if (!merged || !fs::exists(*merged, ec)) {
        prompt_.Info("PDF文件不存在，无法浏览打印！", "提示");
        return;
    }
    TPDFControl viewer(true, this);
    viewer.ShowFile(Q(merged->string()));
    if (print)
        viewer.Window()->setWindowTitle(QStringLiteral("打印 - 其他专业项目"));
    viewer.ShowModal();
}

void TPrintReport::Preview() {
    batch_.Produced().Clear();
    batch_.Produced().folder = project_.scratchFolder / "preview";
    QListWidget* list = List(BidListActive());
    QListWidgetItem* item = list->currentItem();
    if (!item) {
        prompt_.Info("请选择需要预览的报表", "提示");
        return;
    }
    // A preview is always rendered to PDF and shown in the reader, so the
    // two preview modes are one here.
    Run(item->text().toStdString(), TReportMode::Preview, 1);
}

void TPrintReport::PrintTicked() {
    const bool bid = BidListActive();
    if (bid && !project_.tenderSide && generated_ == 0) {
        prompt_.Warning("请先生成投标标书再打印", "报表打印");
        return;
    }
    QListWidget* list = List(bid);
    std::vector<int> ticked;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            ticked.push_back(i);
    if (ticked.empty()) {
        prompt_.Info("当前没有报表被选中，请选择需要打印的报表！", "提示");
        return;
    }
    print_->setEnabled(false);
    // The first report asks for the printer, the others go to it.
    for (const int i : ticked)
        Run(list->item(i)->text().toStdString(), TReportMode::Print, i);
    print_->setEnabled(true);
}

} // namespace kv
