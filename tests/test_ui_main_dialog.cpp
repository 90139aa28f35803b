// The main dialog and the application's start-up.
#include "tests/test_ui_support.h"

#include "app/Quorvex.h"
#include "app/QuorvexDlg.h"
#include "engine/CrawlState.h"
#include "platform/text/AnsiCodePage.h"
#include "platform/ui/Icon.h"
#include "platform/ui/Resources.h"
#include "res/Resources.h"

#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The main dialog, recording the commands it receives.
class CRecordingDlg : public CQuorvexDlg
{
public:
    // Each entry is one WM_COMMAND in arrival order: the low word of wParam (the command id) and
    // the high word (the notification code); the tests compare it against a single {IDCANCEL, 0}.
    std::vector<std::pair<UINT, UINT>> m_commands; // id, notification code
    // Records the command before passing it to the base class, so a command that ends the dialog
    // is still recorded; the base result is returned unchanged.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        m_commands.push_back({LOWORD(wParam), HIWORD(wParam)});
        return CQuorvexDlg::OnCommand(wParam, lParam);
    }
};

// Closes every about box that opens while it lives, by Esc, and counts them.
class AboutBoxCloser
{
public:
    // A 5 ms timer polls for the top modal dialog and acts only when it differs from the last box
    // handled, carries IDD_ABOUTBOX as its help id, and is active. Remembering the last box stops
    // a second Esc going to a box that is still closing. pMain must outlive the closer, because
    // the timer keeps reading it.
    explicit AboutBoxCloser(CWnd* pMain)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, pMain] {
            CDialog* d = TopModal();
            if (!d || d == m_last || d->m_nIDHelp != IDD_ABOUTBOX || !IsActive(d))
                return;
            m_last = d;
            ++m_count;
            // Starts true and stays false once any about box is seen while the main window is
            // enabled, so one true result covers every box seen.
            m_mainDisabled = m_mainDisabled && !pMain->IsWindowEnabled();
            PressKey(Qt::Key_Escape);
        });
        m_timer.start(5);
    }
    int Count() const { return m_count; }
    bool MainWasDisabled() const { return m_mainDisabled; }
    // Forgets the last box but keeps the count, so a new box allocated at the same address as the
    // previous one is counted again.
    void Reset() { m_last = nullptr; }

private:
    QTimer m_timer;
    CDialog* m_last = nullptr;
    int m_count = 0;
    bool m_mainDisabled = true;
};

// Which about boxes an action opened: the closer forgets the last box, so the
// next about box is counted even at the same address.
int AboutBoxesOpenedBy(AboutBoxCloser& closer, const std::function<void()>& action)
{
    // The action runs synchronously, and the timer fires while any modal loop it starts is still
    // running, so the change in count is the number of boxes closed during the action.
    closer.Reset();
    int before = closer.Count();
    action();
    return closer.Count() - before;
}

} // namespace

// The globals are first set to the opposite values, so the checks prove that the constructor
// itself clears g_bRunning and sets g_bIdle.
TEST(MainDialog, ConstructorSetsTheFlagsAndTheDefaultAddress)
{
    g_bIdle = false;
    g_bRunning = true;
    CQuorvexDlg dlg;
    EXPECT_FALSE(g_bRunning);
    EXPECT_TRUE(g_bIdle);
    EXPECT_EQ(dlg.m_strUrl, "http://curlie.org/");
    EXPECT_EQ(dlg.m_pControllerThread, nullptr);
    EXPECT_EQ(dlg.GetSafeHwnd(), nullptr) << "the window comes with DoModal";
}

TEST(MainDialog, FirstDisplay)
{
    CQuorvexDlg dlg;
    theApp.m_pMainWnd = &dlg;
    ModalScript script;
    script.When(IDD_QUORVEX_DIALOG, [&](CDialog* d) {
        EXPECT_EQ(ControlText(d, IDC_URL), "http://curlie.org/");
        // The pages and threads fields start empty and are read-only, unlike the address field.
        EXPECT_EQ(ControlText(d, IDC_PAGES), "");
        EXPECT_EQ(ControlText(d, IDC_THREADS), "");
        EXPECT_EQ(FocusedId(d), IDOK) << "the start button has the focus";
        EXPECT_FALSE(Widget(d, IDC_STATUS)->isEnabled());
        EXPECT_TRUE(Widget(d, IDC_STOP)->isEnabled());
        EXPECT_TRUE(static_cast<QPushButton*>(Widget(d, IDOK))->isDefault());
        EXPECT_TRUE(static_cast<QLineEdit*>(Widget(d, IDC_PAGES))->isReadOnly());
        EXPECT_TRUE(static_cast<QLineEdit*>(Widget(d, IDC_THREADS))->isReadOnly());

        // One icon, big and small, the application's.
        HICON hIcon = theApp.LoadIcon(IDR_MAINFRAME);
        ASSERT_NE(hIcon, nullptr);
        EXPECT_EQ(d->GetIcon(TRUE), hIcon);
        EXPECT_EQ(d->GetIcon(FALSE), hIcon);
        EXPECT_EQ(hIcon->large.size(), QSize(32, 32));
        EXPECT_EQ(hIcon->small.size(), QSize(16, 16));
        // The drag icon answered by WM_QUERYDRAGICON is the same handle as the window icons.
        EXPECT_EQ(reinterpret_cast<HICON>(d->SendMessage(WM_QUERYDRAGICON)), hIcon);

        // Centred in the screen's work area.
        QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        QRect frame = d->GetSafeHwnd()->frameGeometry();
        // A tolerance of one pixel allows for integer rounding of the centres.
        EXPECT_LE(std::abs(work.center().x() - frame.center().x()), 1);
        EXPECT_LE(std::abs(work.center().y() - frame.center().y()), 1);

        // The disabled status button does nothing when clicked.
        ClickControl(d, IDC_STATUS);
        // The 20 ms wait gives a click time to open a window; the main dialog must still be the
        // top modal.
        QTest::qWait(20);
        EXPECT_EQ(TopModal(), d);
        // Esc ends DoModal with IDCANCEL, which the outer check expects.
        PressKey(Qt::Key_Escape);
    });
    script.Start();
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST(MainDialog, SystemMenuEndsWithTheAboutItem)
{
    CQuorvexDlg dlg;
    ModalScript script;
    script.When(IDD_QUORVEX_DIALOG, [&](CDialog* d) {
        CMenu* menu = d->GetSystemMenu(FALSE);
        ASSERT_NE(menu, nullptr);
        int n = menu->GetMenuItemCount();
        // Move, separator, Close, then the separator and the about item.
        ASSERT_EQ(n, 5);
        EXPECT_EQ(menu->GetMenuItemID(0), SC_MOVE);
        EXPECT_TRUE(menu->GetMenuState(1) & MF_SEPARATOR);
        EXPECT_EQ(menu->GetMenuItemID(2), SC_CLOSE);
        EXPECT_TRUE(menu->GetMenuState(3) & MF_SEPARATOR);
        // Id 16 lies in the range 16 to 31 that the system-command test shows opens the about box.
        EXPECT_EQ(menu->GetMenuItemID(4), 16u);
        CString text;
        menu->GetMenuString(4, text);
        // GetMenuString gives bytes in the current ANSI code page, so the UTF-8 literal is
        // converted before comparing.
        EXPECT_EQ(text.Bytes(), Utf8ToAnsi("关于 Quorvex(&A)..."));
        PressKey(Qt::Key_Escape);
    });
    script.Start();
    dlg.DoModal();
}

TEST(MainDialog, WithoutString101OnlyTheStandardItems)
{
    // The loader replaces string-resource loading: "missing" reports failure and "empty" reports
    // success with an empty string. In both cases the dialog must add neither the separator nor
    // the about item.
    struct Case
    {
        const char* name;
        bool (*loader)(UINT, std::string*);
    } cases[] = {
        {"missing", [](UINT, std::string*) { return false; }},
        {"empty", [](UINT, std::string* s) {
             s->clear();
             return true;
         }},
    };
    for (const Case& c : cases) {
        SetStringResourceLoader(c.loader);
        CQuorvexDlg dlg;
        ModalScript script;
        script.When(IDD_QUORVEX_DIALOG, [&](CDialog* d) {
            EXPECT_EQ(d->GetSystemMenu(FALSE)->GetMenuItemCount(), 3) << c.name;
            PressKey(Qt::Key_Escape);
        });
        script.Start();
        dlg.DoModal();
        // Restores the normal strings after each case, so the next case and later tests see them
        // again.
        RegisterStrings();
    }
}

TEST(MainDialog, SystemCommands16To31OpenTheAboutBox)
{
    CRecordingDlg dlg;
    theApp.m_pMainWnd = &dlg;
    AboutBoxCloser closer(&dlg);
    ModalScript script;
    script.When(IDD_QUORVEX_DIALOG, [&](CDialog*) {
        // Only 16 to 31 open a box. Masked with 0xFFF0, 0 to 15 become 0, 16 to 31 become 16 and
        // 32 to 47 become 32.
        for (UINT v = 0; v < 48; ++v) {
            bool opens = v >= 16 && v <= 31;
            EXPECT_EQ(AboutBoxesOpenedBy(closer, [&] { dlg.SendMessage(WM_SYSCOMMAND, v, 0); }), opens ? 1 : 0)
                << "command " << v;
        }
        // Masked with 0xFFF0: bits above 15 do not count.
        EXPECT_EQ(AboutBoxesOpenedBy(closer, [&] { dlg.SendMessage(WM_SYSCOMMAND, 0x10013, 0); }), 1);
        // Move goes to the default handling and leaves the dialog as it was.
        EXPECT_EQ(AboutBoxesOpenedBy(closer, [&] { dlg.SendMessage(WM_SYSCOMMAND, SC_MOVE, 0); }), 0);
        // Move leaves the dialog shown and enabled.
        EXPECT_TRUE(dlg.IsWindowVisible());
        EXPECT_TRUE(dlg.IsWindowEnabled());
        // This result gathers over every about box opened in the loop above.
        EXPECT_TRUE(closer.MainWasDisabled()) << "the main dialog is disabled while the about box runs";
        // Neither the about boxes nor Move sent a WM_COMMAND to the main dialog.
        EXPECT_TRUE(dlg.m_commands.empty());
        // Close goes to the default handling too, which gives command 2.
        EXPECT_EQ(AboutBoxesOpenedBy(closer, [&] { dlg.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0); }), 0);
    });
    script.Start();
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // SC_CLOSE ends the dialog through exactly one IDCANCEL command with code 0.
    EXPECT_EQ(dlg.m_commands, (std::vector<std::pair<UINT, UINT>>{{IDCANCEL, 0}}));
}

// The script's steps run in order: open the about box by keyboard, close it with OK, reopen it by
// mouse once the main dialog is active again, close it with Esc, then close the main dialog.
TEST(MainDialog, AboutItemOpensAFreshAboutBoxEachTime)
{
    CQuorvexDlg dlg;
    theApp.m_pMainWnd = &dlg;
    CDialog* first = nullptr;
    QRect firstGeometry;
    ModalScript script;
    script
        .When(IDD_QUORVEX_DIALOG,
              [&](CDialog*) {
                  // By keyboard: Alt+Space, then Up to the last item, the about item.
                  PressKey(Qt::Key_Space, Qt::AltModifier);
                  QMenu* m = Frame(&dlg)->SystemMenuPopup();
                  ASSERT_NE(m, nullptr);
                  QTest::keyClick(m, Qt::Key_Up);
                  QTest::keyClick(m, Qt::Key_Return);
              })
        .When(IDD_ABOUTBOX,
              [&](CDialog* about) {
                  // Saved so the test can show the first step ran, and so the second box's
                  // placement can be compared with it.
                  first = about;
                  firstGeometry = about->GetSafeHwnd()->frameGeometry();
                  // The main dialog is disabled while the about box is modal.
                  EXPECT_FALSE(dlg.IsWindowEnabled());
                  // Centred over the main dialog.
                  QRect main = dlg.GetSafeHwnd()->frameGeometry();
                  EXPECT_LE(std::abs(main.center().x() - firstGeometry.center().x()), 1);
                  EXPECT_LE(std::abs(main.center().y() - firstGeometry.center().y()), 1);
                  ClickControl(about, IDOK);
              })
        .WhenTrue([&] { return TopModal() == &dlg && IsActive(&dlg); },
                  [&] {
                      // By mouse: the caption icon, then the about item.
                      QTest::mouseClick(Frame(&dlg)->IconButton(), Qt::LeftButton);
                      QMenu* m = Frame(&dlg)->SystemMenuPopup();
                      ASSERT_NE(m, nullptr);
                      QAction* about = m->actions().last();
                      // Qt menu text is a Unicode QString, unlike the ANSI bytes that
                      // GetMenuString returns.
                      EXPECT_EQ(about->text(), QString::fromUtf8("关于 Quorvex(&A)..."));
                      QTest::mouseClick(m, Qt::LeftButton, Qt::NoModifier, m->actionGeometry(about).center());
                  })
        .When(IDD_ABOUTBOX,
              [&](CDialog* about) {
                  // The new box is placed exactly as the first one was.
                  EXPECT_EQ(about->GetSafeHwnd()->frameGeometry(), firstGeometry);
                  EXPECT_EQ(about->GetControls().size(), 4u);
                  PressKey(Qt::Key_Escape);
              })
        .WhenTrue([&] { return TopModal() == &dlg && IsActive(&dlg); },
                  [&] { PressKey(Qt::Key_Escape); });
    script.Start();
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // A non-null pointer shows the first about-box step ran at all.
    EXPECT_NE(first, nullptr);
}

// Every close route must give DoModal IDCANCEL and exactly one WM_COMMAND, IDCANCEL with code 0.
TEST(MainDialog, EveryCloseRoadReachesCommand2)
{
    struct Case
    {
        const char* name;
        std::function<void(CDialog*)> close;
    } cases[] = {
        {"close box", [](CDialog* d) { EXPECT_TRUE(ClickCloseBox(d)); }},
        {"Alt+F4", [](CDialog*) { PressKey(Qt::Key_F4, Qt::AltModifier); }},
        {"system menu Close",
         [](CDialog* d) {
             PressKey(Qt::Key_Space, Qt::AltModifier);
             QMenu* m = Frame(d)->SystemMenuPopup();
             ASSERT_NE(m, nullptr);
             // With the layout Move, separator, Close, separator, about item, the first Up from
             // the opened menu lands on the last item.
             QTest::keyClick(m, Qt::Key_Up); // the about item
             QTest::keyClick(m, Qt::Key_Up); // over the separator to Close
             QTest::keyClick(m, Qt::Key_Return);
         }},
        {"Esc", [](CDialog*) { PressKey(Qt::Key_Escape); }},
        {"window manager", [](CDialog* d) { d->GetSafeHwnd()->close(); }},
    };
    for (const Case& c : cases) {
        // A fresh dialog for each case, so the record starts empty.
        CRecordingDlg dlg;
        theApp.m_pMainWnd = &dlg;
        ModalScript script;
        script.When(IDD_QUORVEX_DIALOG, c.close);
        script.Start();
        EXPECT_EQ(dlg.DoModal(), IDCANCEL) << c.name;
        EXPECT_EQ(dlg.m_commands, (std::vector<std::pair<UINT, UINT>>{{IDCANCEL, 0}})) << c.name;
    }
}

namespace {
// The observer is a plain function pointer and cannot capture, so it reports through these
// globals.
std::vector<QPoint> g_iconDraws;
HICON g_drawnIcon = nullptr;
// Records every draw position and the most recent icon handle.
void RecordDrawIcon(int x, int y, HICON hIcon)
{
    g_iconDraws.push_back(QPoint(x, y));
    g_drawnIcon = hIcon;
}
} // namespace

// The expected points fit (size - 32 + 1) / 2 with truncation toward zero for the 32-pixel icon:
// 36 gives 5 / 2 = 2, 33 gives 1, 30 gives -1 / 2 = 0, and 0 gives -31 / 2 = -15.
TEST(MainDialog, MinimisedPaintingCentresTheIcon)
{
    CQuorvexDlg dlg;
    ModalScript script;
    script.When(IDD_QUORVEX_DIALOG, [&](CDialog* d) {
        QWidget* client = d->GetClientWidget();
        QSize normal = client->size();
        // Installed before any painting and removed before the dialog ends.
        SetDrawIconObserverForTesting(&RecordDrawIcon);

        // Not minimised: the default painting, no icon.
        g_iconDraws.clear();
        d->SendMessage(WM_PAINT);
        // When not minimised, painting draws no icon.
        EXPECT_TRUE(g_iconDraws.empty());

        d->ShowWindow(SW_MINIMIZE);
        ASSERT_TRUE(d->IsIconic());
        struct Case
        {
            int size;
            QPoint at;
        } cases[] = {{36, {2, 2}}, {33, {1, 1}}, {30, {0, 0}}, {0, {-15, -15}}};
        for (const Case& c : cases) {
            client->resize(c.size, c.size);
            g_iconDraws.clear();
            d->SendMessage(WM_PAINT);
            ASSERT_EQ(g_iconDraws.size(), 1u) << c.size;
            EXPECT_EQ(g_iconDraws[0], c.at) << c.size;
            EXPECT_EQ(g_drawnIcon, theApp.LoadIcon(IDR_MAINFRAME));
        }

        // And in pixels: the icon's opaque pixels land at (2, 2) of a 36 x 36 client.
        client->resize(36, 36);
        // The magenta fill marks any pixel the paint leaves untouched.
        QImage shot(36, 36, QImage::Format_ARGB32);
        shot.fill(Qt::magenta);
        client->render(&shot);
        QImage icon = theApp.LoadIcon(IDR_MAINFRAME)->large.convertToFormat(QImage::Format_ARGB32);
        int opaque = 0, same = 0;
        // Only fully opaque icon pixels are compared, because translucent ones blend with the
        // background. Each one must appear unchanged at an offset of (2, 2).
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (qAlpha(icon.pixel(x, y)) == 255) {
                    ++opaque;
                    same += shot.pixel(x + 2, y + 2) == icon.pixel(x, y);
                }
        // More than 300 opaque pixels keeps the comparison from passing on an almost empty icon.
        EXPECT_GT(opaque, 300);
        EXPECT_EQ(same, opaque);
        // (0, 0) lies outside the icon drawn at (2, 2), so a colour other than magenta there shows
        // the background was painted.
        EXPECT_NE(shot.pixel(0, 0), QColor(Qt::magenta).rgba()) << "the background under the icon is erased";

        // Restores the observer, the size and the window state before ending, so later tests start
        // from the normal dialog.
        SetDrawIconObserverForTesting(nullptr);
        client->resize(normal);
        d->ShowWindow(SW_RESTORE);
        d->EndDialog(IDCANCEL);
    });
    script.Start();
    dlg.DoModal();
}

TEST(MainDialog, AddressFieldMovesWholeIntoTheMember)
{
    // The process-wide code page and charset are saved here and restored after all cases.
    unsigned oldCp = GetACP();
    std::string oldCharset = GetAnsiCharset();
    struct Case
    {
        unsigned cp;
        const char* charset;
        QString typed;
        std::string expected;
    } cases[] = {
        // Longer than the 99 bytes a start can use: the field and the member take it all.
        {CP_UTF8, "UTF-8", "http://example.com/" + QString(130, 'a'), "http://example.com/" + std::string(130, 'a')},
        {CP_UTF8, "UTF-8", QString::fromUtf8("http://例子.cn/"), "http://\xE4\xBE\x8B\xE5\xAD\x90.cn/"},
        {CP_GBK, "GBK", QString::fromUtf8("http://例子.cn/"), "http://\xC0\xFD\xD7\xD3.cn/"},
    };
    for (const Case& c : cases) {
        // Set before the dialog is built, so the field-to-member transfer uses this code page.
        SetAnsiCodePage(c.cp, c.charset);
        CQuorvexDlg dlg;
        ModalScript script;
        script.When(IDD_QUORVEX_DIALOG, [&](CDialog* d) {
            auto* url = static_cast<QLineEdit*>(Widget(d, IDC_URL));
            QTest::mouseClick(url, Qt::LeftButton);
            // Selecting all and deleting clears the default address before typing.
            url->selectAll();
            QTest::keyClick(url, Qt::Key_Delete);
            TypeText(url, c.typed);
            // UpdateData(TRUE) copies the field into m_strUrl, converting the text to the current
            // ANSI code page. That is why the same typed text gives different bytes under UTF-8
            // and GBK.
            EXPECT_TRUE(dlg.UpdateData(TRUE));
            EXPECT_EQ(dlg.m_strUrl.Bytes(), c.expected);
            PressKey(Qt::Key_Escape);
        });
        script.Start();
        dlg.DoModal();
    }
    SetAnsiCodePage(oldCp, oldCharset.c_str());
}

// InitInstance shows the main dialog modally, makes it the main window only while it is up, and
// returns FALSE after it closes.
TEST(Application, InitInstanceRunsTheMainDialogAndReturnsFalse)
{
    CWnd* during = nullptr;
    ModalScript script;
    script.When(IDD_QUORVEX_DIALOG, [&](CDialog* d) {
        // Captured while the dialog is up, because m_pMainWnd is null again once InitInstance
        // returns.
        during = theApp.m_pMainWnd;
        EXPECT_EQ(during, d);
        PressKey(Qt::Key_F4, Qt::AltModifier);
    });
    script.Start();
    EXPECT_EQ(theApp.InitInstance(), FALSE);
    EXPECT_NE(during, nullptr);
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
    EXPECT_EQ(AfxGetApp(), &theApp);
    // The help command is the application's one map entry.
    const AFX_MSGMAP_ENTRY* e = theApp.FindMessageEntry(WM_COMMAND, 0, ID_HELP);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(theApp.m_pszAppName), "test_ui_app");
}

#ifdef QV_QUORVEX_EXE
// A return of -1 shows up as exit code 255, because a process exit status keeps only its low 8
// bits.
TEST(Application, WithoutADisplayTheProgramEndsWithMinusOne)
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removing all three variables leaves no platform override and no X or Wayland display to
    // connect to.
    for (const char* v : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(v);
    program.setProcessEnvironment(env);
    program.start(QV_QUORVEX_EXE, {"--some", "arguments"});
    // The program gets up to 30 seconds to end on its own.
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 255);
    // Nothing may be written to standard output on this path.
    EXPECT_TRUE(program.readAllStandardOutput().isEmpty());
}
#endif
