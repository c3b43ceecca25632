// kvbd: start-up of the desktop program.

#include "editing/ui/u_ChildPrompt.h"
#include "editing/ui/ut_Child.h"
#include "platform/SingleInstance.h"
#include "shell/project/u_ProjectFile.h"
#include "shell/u_Global.h"
#include "shell/u_FileUtil.h"
#include "shell/u_IniFile.h"
#include "shell/u_start.h"
#include "shell/ui/u_Application.h"
#include "shell/ui/u_MessagePrompt.h"
#include "shell/ui/ut_Main.h"

#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <cstdlib>

namespace {

// KVBD_SCREENSHOT=file: once the window is up, save a picture of it (used
// to see the program on a machine without a display).
void ScheduleScreenshot(QWidget* window) {
    const char* target = std::getenv("KVBD_SCREENSHOT");
    if (!target || !*target)
        return;
    const QString file = QString::fromLocal8Bit(target);
    QTimer::singleShot(1500, window, [window, file] {
        QPixmap shot;
        // Grab the frame from the screen so that the title bar shows too.
        const QRect frame = window->frameGeometry();
        if (QScreen* screen = window->screen())
            shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        if (shot.isNull())
            shot = window->grab();
        if (shot.save(file))
            std::printf("kvbd: screenshot saved to %s\n", file.toLocal8Bit().constData());
        else
            std::fprintf(stderr, "kvbd: could not save screenshot to %s\n",
                         file.toLocal8Bit().constData());
        std::fflush(stdout);
    });
}

} // namespace

int main(int argc, char** argv) {
    kv::TApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kvbd"));

    kv::platform::TSingleInstance instance;
    if (!instance.Acquire("kvbd"))
        return 0; // a second instance ends silently

    const kv::TFolders folders = kv::TFolders::Resolve();
    kv::SetFolders(folders);
    folders.EnsureFolders();

    const auto security =
        kv::TSecuritySettings::FromIni(kv::TIniFile::Load(folders.programFolder / "Config.ini"));
    const kv::TStartup startup = kv::LoadEditionSettings(folders.programFolder, security, "kvbd");
    kv::SetInfo() = startup.setInfo;

    kv::TfrmMain window;
    window.setWindowTitle(QString::fromStdString(startup.title));
    window.show();
    if (!startup.warning.empty())
        kv::TMessagePrompt(&window).Warning(startup.warning);
    // Developers' switch until the project commands have their windows:
    // --dev-open FILE.QX opens the project without asking for its password;
    // --dev-locate CODE then shows that table of the first sub-project,
    // --dev-page NAME a page by its name.
    std::unique_ptr<kv::TChildDialogs> dialogs;
    const QStringList args = QApplication::arguments();
    const int at = args.indexOf(QStringLiteral("--dev-open"));
    if (at > 0 && at + 1 < args.size()) {
        const std::filesystem::path file = args[at + 1].toStdString();
        kv::ClearFolder(folders.ProjectsFolder());
        folders.EnsureFolders();
        const kv::TUnpacked u = kv::UnpackProject(file, folders);
        if (u.result == kv::TUnpackResult::Ok) {
            kv::TPrjAttri attri = kv::ReadAttrFile(folders.WorkFolder() / "ATemp.arr", startup.setInfo.TenderSide);
            kv::ReadInfoIni(folders.WorkFolder() / "Info.ini", attri);
            dialogs = std::make_unique<kv::TChildDialogs>(&window);
            auto* child = kv::TfrmChild::OpenProjectWindow(kv::TWorkPaths::Of(folders), attri, false,
                                                           startup.setInfo.TenderSide, kv::Settings(), *dialogs)
                              .release();
            if (!child)
                return app.exec();
            window.ShowProjectWindow(child);
            window.ShowProjectState(QString::fromStdString(file.string()));
            const int locate = args.indexOf(QStringLiteral("--dev-locate"));
            if (locate > 0 && locate + 1 < args.size())
                child->LocateRow(0, args[locate + 1].toStdString(), 1);
            const int page = args.indexOf(QStringLiteral("--dev-page"));
            if (page > 0 && page + 1 < args.size())
                child->ShowPage(args[page + 1]);
        } else {
            kv::TMessagePrompt(&window).Info("不能打开此文件！" + u.error);
        }
    }
    ScheduleScreenshot(&window);
    return app.exec();
}
