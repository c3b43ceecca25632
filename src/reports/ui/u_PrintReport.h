#pragma once
// 批量打印设置: the report lists of the two sides by tree node, preview of
// one report, printing of the ticked ones, and the other-specialty
// attachments.

#include "reports/u_BatchPrint.h"

#include <QDialog>

class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace kv {

class TPrintReport : public QDialog {
    Q_OBJECT
public:
    // `generated`: bid files made in this run (the bid side prints only
    // after one); `subProject`: the node focused at first.
    TPrintReport(TBatchProject project, int generated, int subProject, IUserPrompt& prompt, bool canPrint,
                 QWidget* parent = nullptr);

    QTreeWidget* Tree() const { return tree_; }
    QListWidget* List(bool bid) const { return bid ? bidList_ : tenderList_; }
    QTabWidget* Pages() const { return pages_; }
    TBatchPrint& Batch() { return batch_; }

    // 报表预览: the focused entry of the active list.
    void Preview();
    // 打印: every ticked entry of the active list.
    void PrintTicked();
    // Focuses a node of the tree and fills the lists for it.
    void FocusNode(QTreeWidgetItem* node);

private:
    bool BidListActive() const;
    void Fill();
    void Run(const std::string& name, TReportMode mode, int count);
    void ShowAttachments(bool print);

    TBatchProject project_;
    TBatchPrint batch_;
    int generated_;
    int subProject_;
    IUserPrompt& prompt_;
    TPrintNode node_ = TPrintNode::Project;
    QTreeWidget* tree_;
    QTabWidget* pages_;
    QListWidget* tenderList_;
    QListWidget* bidList_;
    QPushButton* print_;
};

} // namespace kv
