// The dialogs under a window manager: openbox on a private X server (see
// scripts/with-openbox.sh), driven as a desktop drives them: close, activate
// and iconify requests as a taskbar sends them, the window manager's
// properties read back, key presses and clicks from the X server's test
// devices.
#include "tests/test_ui_support.h"

#include "app/Quorvex.h"
#include "app/QuorvexDlg.h"
#include "app/infoDlg.h"
#include "engine/CrawlState.h"
#include "platform/ui/Help.h"
#include "tests/support/DesktopClient.h"

#include <QLineEdit>
#include <QMenu>
#include <QStyleHints>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>

using namespace desktop;

namespace {

// The main dialog, recording the commands it receives.
class CRecordingDlg : public CQuorvexDlg
{
public:
    std::vector<UINT> m_commands;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        m_commands.push_back(LOWORD(wParam));
        return CQuorvexDlg::OnCommand(wParam, lParam);
    }
};

// Restores the idle flag, which the busy cases clear.
struct IdleGuard
{
    ~IdleGuard() { g_bIdle = true; }
};

// Counts the close requests that reach a native window.
class CloseCounter : public QObject
{
public:
    explicit CloseCounter(QWindow* window) { window->installEventFilter(this); }
    int Count() const { return m_count; }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Close)
            ++m_count;
        return false;
    }

private:
    int m_count = 0;
};

// Another program's window, to take the activation away.
class OtherWindow : public QWidget
{
public:
    OtherWindow()
    {
        setWindowTitle("other");
        setGeometry(20, 20, 160, 80);
        show();
    }
};

XWindowId Id(CWnd* pWnd) { return pWnd->GetSafeHwnd()->winId(); }

bool Contains(const std::vector<std::string>& names, const char* name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The dialog windows on the screen.
int VisibleDialogs()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += dynamic_cast<DialogFrame*>(w) && w->isVisible();
    return n;
}

// Lets queued work run (commands are posted after the event that gives them).
void Settle(int ms = 200)
{
    WaitFor([] { return false; }, ms);
}

QPoint IconCentre(CWnd* pDlg)
{
    QWidget* icon = Frame(pDlg)->IconButton();
    return icon->mapToGlobal(icon->rect().center());
}

class WindowManager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Connect()) << "no X server: run under scripts/with-openbox.sh";
        ASSERT_TRUE(HasWindowManager()) << "no window manager runs";
        // A click of the test before would make the first click here the
        // second of a double click.
        Settle(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    }
};

} // namespace

// ---------------------------------------------------------------------------
// A close request from the window manager to a main dialog that a modal dialog
// disables is refused and brings the modal dialog forward.

TEST_F(WindowManager, CloseRequestsToADisabledOwnerAreRefusedAndBringItsDialogForward)
{
    struct Case
    {
        const char* name;
        bool busy;  // a crawl runs: the close command would open the status dialog
        UINT modal; // the dialog that disables the main dialog
    } cases[] = {
        {"about box", false, IDD_ABOUTBOX},
        {"status dialog during a crawl", true, IDD_INFO_DIALOG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IdleGuard idle;
        CRecordingDlg dlg;
        theApp.m_pMainWnd = &dlg;
        OtherWindow other;
        ModalScript script;
        script
            .When(IDD_QUORVEX_DIALOG,
                  [&](CDialog* d) {
                      if (c.busy) {
                          g_bIdle = false;
                          PressKey(Qt::Key_Escape); // close during a crawl: the status dialog
                      } else {
                          d->SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX);
                      }
                  })
            .When(c.modal,
                  [&](CDialog* modal) {
                      // Another window takes the activation, as from the taskbar.
                      RequestActivate(other.winId());
                      ASSERT_TRUE(WaitFor([&] { return other.isActiveWindow(); }));
                      CloseCounter closes(dlg.GetSafeHwnd()->windowHandle());
                      RequestClose(Id(&dlg));
                      RequestClose(Id(&dlg));
                      ASSERT_TRUE(WaitFor([&] { return closes.Count() == 2; })) << "the close requests never came";
                      // The modal dialog comes forward, and nothing else happens.
                      EXPECT_TRUE(WaitFor([&] { return IsActive(modal); }));
                      Settle();
                      EXPECT_EQ(TopModal(), modal);
                      EXPECT_TRUE(dlg.IsWindowVisible());
                      EXPECT_EQ(VisibleDialogs(), 2);
                      EXPECT_EQ(dlg.m_commands, std::vector<UINT>(c.busy ? 1 : 0, IDCANCEL));
                      g_bIdle = true;
                      PressKey(Qt::Key_Escape);
                  })
            .WhenTrue([&] { return TopModal() == &dlg && IsActive(&dlg); }, [&] { PressKey(Qt::Key_Escape); });
        script.Start();
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(dlg.m_commands, std::vector<UINT>(c.busy ? 2 : 1, IDCANCEL));
    }
}

// ---------------------------------------------------------------------------
// The modal dialogs are their owner's transient dialog windows: no taskbar
// entry of their own, iconified and restored with the owner.

TEST_F(WindowManager, ModalDialogsAreTheirOwnersTransientDialogs)
{
    SetHelpEngineForTesting([](LPCSTR, UINT, DWORD_PTR) { return FALSE; });
    CQuorvexDlg dlg;
    theApp.m_pMainWnd = &dlg;
    CDialog* pAbout = nullptr;
    bool sawHelpBox = false, sawStatus = false;
    auto expectOwned = [](CDialog* d, XWindowId owner) {
        EXPECT_EQ(TransientFor(Id(d)), owner) << "template " << d->m_nIDHelp;
        EXPECT_TRUE(Contains(WindowTypes(Id(d)), "_NET_WM_WINDOW_TYPE_DIALOG")) << "template " << d->m_nIDHelp;
    };
    ModalScript script;
    script
        .When(IDD_QUORVEX_DIALOG,
              [&](CDialog* d) {
                  // The main dialog is a window of its own.
                  EXPECT_EQ(TransientFor(Id(d)), 0u);
                  EXPECT_FALSE(Contains(WindowTypes(Id(d)), "_NET_WM_WINDOW_TYPE_DIALOG"));
                  d->SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX);
              })
        .When(IDD_ABOUTBOX,
              [&](CDialog* about) {
                  pAbout = about;
                  expectOwned(about, Id(&dlg));
                  // Still centred over the main dialog: the window manager keeps the
                  // place. (The windows draw their own frames; Qt's frame margins
                  // from the window manager are not to be trusted while it maps.)
                  QRect main, box;
                  EXPECT_TRUE(WaitFor([&] {
                      main = dlg.GetSafeHwnd()->geometry();
                      box = about->GetSafeHwnd()->geometry();
                      return (main.center() - box.center()).manhattanLength() <= 2;
                  })) << "main dialog at " << main.x() << "," << main.y() << " " << main.width() << "x" << main.height()
                      << ", about box at " << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
                  // Iconifying the main dialog iconifies the about box with it;
                  // activating it brings both back.
                  RequestIconify(Id(&dlg));
                  EXPECT_TRUE(WaitFor([&] { return WmState(Id(&dlg)) == 3 && WmState(Id(about)) == 3; }))
                      << "main " << WmState(Id(&dlg)) << ", about box " << WmState(Id(about));
                  RequestActivate(Id(&dlg));
                  EXPECT_TRUE(WaitFor([&] { return WmState(Id(&dlg)) == 1 && WmState(Id(about)) == 1; }))
                      << "main " << WmState(Id(&dlg)) << ", about box " << WmState(Id(about));
                  ASSERT_TRUE(WaitFor([&] { return IsActive(about); }));
                  PressKey(Qt::Key_F1); // the help message; returns once it has closed
                  PressKey(Qt::Key_Escape);
              })
        .WhenTrue([&] { return TopModal() && TopModal()->m_nIDHelp == 0 && IsActive(TopModal()); },
                  [&] {
                      sawHelpBox = true;
                      expectOwned(TopModal(), Id(pAbout));
                      PressKey(Qt::Key_Return);
                  })
        .WhenTrue([&] { return TopModal() == &dlg && IsActive(&dlg); },
                  [&] { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_STATUS, BN_CLICKED)); })
        .When(IDD_INFO_DIALOG,
              [&](CDialog* info) {
                  sawStatus = true;
                  expectOwned(info, Id(&dlg));
                  PressKey(Qt::Key_Escape);
              })
        .WhenTrue([&] { return TopModal() == &dlg && IsActive(&dlg); }, [&] { PressKey(Qt::Key_Escape); });
    script.Start();
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    SetHelpEngineForTesting(nullptr);
    EXPECT_TRUE(sawHelpBox);
    EXPECT_TRUE(sawStatus);
}

// ---------------------------------------------------------------------------
// The keyboard move ends when the window loses the activation.

TEST_F(WindowManager, KeyboardMoveEndsWhenTheWindowLosesTheActivation)
{
    CQuorvexDlg dlg;
    theApp.m_pMainWnd = &dlg;
    OtherWindow other;
    ModalScript script;
    script.When(IDD_QUORVEX_DIALOG, [&](CDialog* d) {
        DialogFrame* f = Frame(d);
        auto* url = static_cast<QLineEdit*>(Widget(d, IDC_URL));
        Click(url->mapToGlobal(url->rect().center()));
        ASSERT_TRUE(WaitFor([&] { return FocusedId(d) == IDC_URL; }));
        Key("End");
        ASSERT_TRUE(WaitFor([&] { return url->cursorPosition() == url->text().size(); }));

        // Move from the system menu: a click on the caption icon, then M.
        Click(IconCentre(d));
        ASSERT_TRUE(WaitFor([&] { return f->SystemMenuPopup() && f->SystemMenuPopup()->isVisible(); }));
        Key("m");
        ASSERT_TRUE(WaitFor([&] { return f->IsKeyboardMoving(); }));
        QPoint start = f->pos();
        Key("Right");
        ASSERT_TRUE(WaitFor([&] { return f->pos() == start + QPoint(DialogFrame::kMoveStep, 0); }));

        // Another window takes the activation; then the dialog gets it back.
        RequestActivate(other.winId());
        ASSERT_TRUE(WaitFor([&] { return other.isActiveWindow(); }));
        RequestActivate(Id(d));
        ASSERT_TRUE(WaitFor([&] { return IsActive(d); }));
        EXPECT_FALSE(f->IsKeyboardMoving());

        // Keys reach the dialog again: Left moves the caret, not the window.
        QPoint at = f->pos();
        int caret = url->cursorPosition();
        Key("Left");
        EXPECT_TRUE(WaitFor([&] { return url->cursorPosition() == caret - 1; }));
        Settle(100);
        EXPECT_EQ(f->pos(), at);
        EXPECT_EQ(url->text(), QString("http://curlie.org/"));
        PressKey(Qt::Key_Escape);
    });
    script.Start();
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

// ---------------------------------------------------------------------------
// A double click on the caption icon sends Close: the first click opens the
// system menu, the second comes while it is open.

TEST_F(WindowManager, DoubleClickOnTheCaptionIconSendsClose)
{
    struct Case
    {
        const char* name;
        bool busy; // a crawl runs: Close opens the status dialog
    } cases[] = {{"idle", false}, {"during a crawl", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IdleGuard idle;
        CRecordingDlg dlg;
        theApp.m_pMainWnd = &dlg;
        ModalScript script;
        script.When(IDD_QUORVEX_DIALOG, [&](CDialog* d) {
            g_bIdle = !c.busy;
            DialogFrame* f = Frame(d);
            Click(IconCentre(d));
            ASSERT_TRUE(WaitFor([&] { return f->SystemMenuPopup() && f->SystemMenuPopup()->isVisible(); }, 300));
            Click(IconCentre(d));
        });
        if (c.busy) {
            script
                .When(IDD_INFO_DIALOG,
                      [&](CDialog* info) {
                          Settle();
                          EXPECT_EQ(TopModal(), info);
                          EXPECT_EQ(VisibleDialogs(), 2);
                          EXPECT_EQ(Frame(&dlg)->SystemMenuPopup(), nullptr);
                          g_bIdle = true;
                          PressKey(Qt::Key_Escape);
                      })
                .WhenTrue([&] { return TopModal() == &dlg && IsActive(&dlg); }, [&] { PressKey(Qt::Key_Escape); });
        } else {
            // The main dialog ends; this step only waits for that.
            script.WhenTrue([&] { return !dlg.IsWindowVisible(); }, [] {});
        }
        script.Start();
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        WaitFor([&] { return script.Finished(); }, 1000);
        EXPECT_EQ(dlg.m_commands, std::vector<UINT>(c.busy ? 2 : 1, IDCANCEL));
    }
}
