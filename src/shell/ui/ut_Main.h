#pragma once
// The program's top-level window.

#include <QMainWindow>

class QLabel;
class QMdiArea;

namespace kv {

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);

    // Shows a project window in the window's work area, maximised.
    void ShowProjectWindow(QWidget* child);

    // Panels 2 and 3 of the status bar: the current project file and the side.
    void ShowProjectState(const QString& projectFile);
    QString SideText() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QMdiArea* mdi_ = nullptr;
    QLabel* panels_[4] = {};
};

} // namespace kv
