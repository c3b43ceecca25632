#pragma once
// 设置评审: the window in which the bidder marks, sub-project by
// sub-project, the bill items and main materials that take part in the bid
// evaluation. It shows the working copies of an evaluation session; the
// project's tables change only when the user confirms.

#include "evaluation/u_SetEvaluate.h"

#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace kv {

class TfrmSetEvaluate : public QDialog {
    Q_OBJECT
public:
    // The window over `session`, showing the sub-project at `current` (the
    // project node and empty grids when it is outside the list).
    TfrmSetEvaluate(TEvaluationSession& session, const std::string& projectName, int current,
                    QWidget* parent = nullptr);

    // Fills the five grids from the current working copy.
    void FillEvaluationGrids();
    // Writes the check boxes of the five grids into the current working copy.
    void CollectEvaluationFlags();
    // Ticks or clears the check boxes of the rows the search leaves visible
    // in the grid of the current page.
    void SetVisibleMarks(bool mark);

    int CurrentSubProject() const { return current_; }
    QTreeWidget* Tree() const { return tree_; }
    QTabWidget* Pages() const { return pages_; }
    QTableWidget* Grid(TTableId table) const;
    QLineEdit* SearchBox() const { return search_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    // The grid's column of the check box and of the hidden UID.
    static int MarkColumn(TTableId table);
    static int UidColumn(TTableId table);

private:
    void OnNodeChanged(QTreeWidgetItem* now, QTreeWidgetItem* before);
    void MakeCurrent(QTreeWidgetItem* node);
    void ApplySearch();

    TEvaluationSession& session_;
    int current_ = -1;
    QTreeWidget* tree_ = nullptr;
    QTabWidget* pages_ = nullptr;
    QTableWidget* grids_[5] = {};
    QLineEdit* search_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// What runs the window instead of the modal loop (tests drive it and close
// it with its buttons); empty: the window is shown modally.
using TEvaluationDriver = std::function<void(TfrmSetEvaluate&)>;

// 设置评审 over the project's sub-projects: makes the working copies in a
// folder of their own under `scratchFolder`, shows the window at sub-project
// `current`, and on 确定 writes the marks back into `subProjects` (true).
// 取消 or closing writes nothing (false). The working copies and their
// folder are removed in every case, also when making them fails (that error
// goes on to the caller).
bool EditEvaluationSettings(std::vector<std::unique_ptr<TSPrjData>>& subProjects,
                            const std::string& projectName, int current,
                            const std::filesystem::path& scratchFolder, QWidget* parent = nullptr,
                            const TEvaluationDriver& driver = {});

} // namespace kv
