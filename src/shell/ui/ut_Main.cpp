#include "shell/ui/ut_Main.h"

#include "shell/u_FileUtil.h"
#include "shell/u_Global.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>

namespace kv {

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) {
    // Settings are read once, before anything else of the window.
    Settings() = TProgramSettings::Load(Folders().programFolder);

    setObjectName(QStringLiteral("frmMain"));
    mdi_ = new QMdiArea(this);
    mdi_->setBackground(QColor(0x3A, 0x5F, 0x8A));
    setCentralWidget(mdi_);

    const int widths[4] = {250, 150, 750, 150};
    for (int i = 0; i < 4; ++i) {
        panels_[i] = new QLabel(this);
        panels_[i]->setObjectName(QStringLiteral("SBState%1").arg(i));
        panels_[i]->setMinimumWidth(i == 2 ? 200 : widths[i]);
        panels_[i]->setFrameShape(QFrame::StyledPanel);
        if (i == 2)
            statusBar()->addWidget(panels_[i], 1);
        else
            statusBar()->addWidget(panels_[i]);
    }
    panels_[0]->setText(QStringLiteral("kvbd 水利工程电子招投标"));
    panels_[3]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    panels_[3]->setText(SideText());
    resize(1024, 700);
}

void TfrmMain::ShowProjectWindow(QWidget* child) {
    auto* sub = mdi_->addSubWindow(child);
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    sub->showMaximized();
}

QString TfrmMain::SideText() const {
    return QStringLiteral("当前状态：") +
           (SetInfo().TenderSide ? QStringLiteral("【招标】") : QStringLiteral("【投标】"));
}

void TfrmMain::ShowProjectState(const QString& projectFile) {
    panels_[2]->setText(projectFile);
    panels_[3]->setText(SideText());
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // The projects folder is per-run scratch.
    ClearFolder(Folders().ProjectsFolder());
    event->accept();
}

} // namespace kv
