#include "platform/ui/AppEntry.h"

#include "platform/system/AddressSpace.h"
#include "platform/system/HeapSettings.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Translations.h"
#include "platform/ui/WinApp.h"

#include <QApplication>
#include <QLocale>
#include <QStyleFactory>

#include <cstdlib>
#include <string>

namespace {

// Qt ends the process when it finds no display; say so by our exit code instead.
bool HaveDisplay()
{
    const char* vars[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    for (const char* v : vars) {
        const char* value = std::getenv(v);
        if (value && *value)
            return true;
    }
    return false;
}

} // namespace

bool AfxWinInit(int argc, char* argv[])
{
    CWinApp* pApp = AfxGetApp();
    if (!pApp)
        return false;
    std::string exe = QCoreApplication::applicationFilePath().toStdString();
    if (exe.empty() && argc > 0 && argv[0])
        exe = argv[0];
    // The command line after the program's name, stored and never read.
    std::string cmdLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            cmdLine += ' ';
        cmdLine += argv[i] ? argv[i] : "";
    }
    pApp->SetExecutable(exe, cmdLine);
    // One look everywhere: the dialogs draw their own frames in the same style.
    if (QStyle* style = QStyleFactory::create("Fusion"))
        QApplication::setStyle(style);
    QApplication::setQuitOnLastWindowClosed(false);
    AfxLoadQtTranslations(QLocale::system());
    return true;
}

int AfxWinMain(int argc, char* argv[])
{
    if (!HaveDisplay() || !AfxGetApp())
        return -1;
    // Under a limit on the address space, each of the desktop's threads (the
    // display connection's, the font loader's) would reserve a heap of 64 MiB
    // of its own before any work starts. All threads share one heap instead,
    // for the whole run: the C library keeps the first limit set.
    if (rt::AddressSpaceLimit() != 0)
        rt::LimitHeaps(1);
    QApplication app(argc, argv);
    RegisterAppResources();
    if (!AfxWinInit(argc, argv))
        return -1;
    CWinApp* pApp = AfxGetApp();
    // An application whose InitInstance returns FALSE gets no message loop.
    int nReturnCode = 0;
    if (pApp->InitApplication() && pApp->InitInstance())
        nReturnCode = pApp->Run();
    int nExitCode = pApp->ExitInstance();
    return nReturnCode ? nReturnCode : nExitCode;
}
