// kvbd: start-up of the desktop program.

#include "checks/ui/ut_CheckResult.h"
#include "editing/ui/u_ChildPrompt.h"
#include "editing/ui/ut_Child.h"
#include "platform/SingleInstance.h"
#include "core/u_Global.h"
#include "core/u_FileUtil.h"
#include "core/u_IniFile.h"
#include "shell/u_start.h"
#include "shell/ui/u_Application.h"
#include "shell/ui/u_MessagePrompt.h"
#include "shell/ui/u_Splash.h"
#include "shell/ui/u_Icons.h"
#include "shell/ui/ut_Main.h"

#include <QElapsedTimer>
#include <QLibraryInfo>
#include <QScreen>
#include <QTranslator>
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
    // Qt's own dialogs (files, message boxes) speak Chinese like the program.
    QTranslator qtChinese;
    if (qtChinese.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtChinese);

    kv::platform::TSingleInstance instance;
    if (!instance.Acquire("kvbd"))
        return 0; // a second instance ends silently

    const kv::TFolders folders = kv::TFolders::Resolve();
    kv::SetFolders(folders);
    folders.EnsureFolders();
    QApplication::setWindowIcon(kv::ProgramIcon());

    const auto security =
        kv::TSecuritySettings::FromIni(kv::TIniFile::Load(folders.programFolder / "Config.ini"));
    const kv::TStartup startup = kv::LoadEditionSettings(folders.programFolder, security, "kvbd");
    kv::SetInfo() = startup.setInfo;

    // The start-up picture stays a second while the program settles.
    {
        kv::Tfm_start splash(startup.splashImage, QString::fromStdString(
                                                      startup.setInfo.title.empty() ? startup.title : startup.setInfo.title));
        splash.show();
        QElapsedTimer shown;
        shown.start();
        while (shown.elapsed() < 1000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    kv::TfrmMain window;
    window.setWindowTitle(QString::fromStdString(startup.title));
    window.show();
    if (!startup.warning.empty())
        kv::TMessagePrompt(&window).Warning(startup.warning);
    // The life cycle opens projects in project windows shown in the work area.
    kv::TChildDialogs childDialogs(&window);
    window.LifeCycle().SetHostFactory([&](std::unique_ptr<kv::TProjectWorkspace> ws) -> std::unique_ptr<kv::IProjectHost> {
        auto child = kv::TfrmChild::OpenProjectWindow(std::move(ws), kv::SetInfo().TenderSide, kv::Settings(),
                                                      childDialogs);
        if (!child)
            return nullptr;
        QObject::connect(child.get(), &kv::TfrmChild::ProjectStateChanged, &window, &kv::TfrmMain::OnProjectState);
        QObject::connect(child.get(), &kv::TfrmChild::NodeKindChanged, &window, &kv::TfrmMain::OnNodeKind);
        window.ShowProjectWindow(child.get());
        return child;
    });

    window.OpenChecks = [&window, &folders](int kind) {
        auto* child = dynamic_cast<kv::TfrmChild*>(window.LifeCycle().Host());
        if (!child)
            return;
        const kv::TCheckedProject project{child, child, &child->Workspace(), kv::SetInfo().TenderSide,
                                          folders.programFolder};
        kv::TfrmCheckResult::Open(project, kind, nullptr, &window);
    };

#ifdef KVBD_DEV_SWITCHES
    // Developers' switch, only in builds configured with KVBD_DEV_SWITCHES:
    // --dev-open FILE.QX opens a project without its password; --dev-locate
    // CODE then shows that table of the first sub-project, --dev-page NAME a
    // page by its name. Shipped builds never skip the password.
    const QStringList args = QApplication::arguments();
    const int at = args.indexOf(QStringLiteral("--dev-open"));
    const bool devOpen = at > 0 && at + 1 < args.size();
#else
    const bool devOpen = false;
#endif
    if (devOpen) {
#ifdef KVBD_DEV_SWITCHES
        if (window.LifeCycle().OpenForDevelopment(args[at + 1].toStdString())) {
            window.ShowProjectState(args[at + 1]);
            window.ApplyMenuState(true);
            auto* child = dynamic_cast<kv::TfrmChild*>(window.LifeCycle().Host());
            const int locate = args.indexOf(QStringLiteral("--dev-locate"));
            if (child && locate > 0 && locate + 1 < args.size())
                child->LocateRow(0, args[locate + 1].toStdString(), 1);
            const int page = args.indexOf(QStringLiteral("--dev-page"));
            if (child && page > 0 && page + 1 < args.size())
                child->ShowPage(args[page + 1]);
        }
#endif
    } else if (!kv::SetInfo().TenderSide) {
        // The bid edition opens the newest tender project by itself; a
        // project that does not open ends the program.
        const std::filesystem::path pending = window.PendingProject();
        if (!pending.empty()) {
            QTimer::singleShot(0, &window, [&window, pending] {
                if (!window.LifeCycle().ImportFile(pending) || !window.LifeCycle().Project()) {
                    QApplication::exit(0);
                    return;
                }
                window.ShowProjectState(QString::fromStdString(pending.string()));
                window.ApplyMenuState(true);
            });
        }
    }
    ScheduleScreenshot(&window);
    return app.exec();
}
