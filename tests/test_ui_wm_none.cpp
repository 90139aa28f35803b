// The dialogs on an X server with no window manager (scripts/with-no-wm.sh),
// as when the manager has ended or crashed: what it left on the root window
// must not make the program wait on it.
#include "tests/test_ui_support.h"

#include "app/Quorvex.h"
#include "app/QuorvexDlg.h"
#include "tests/support/DesktopClient.h"

#include <gtest/gtest.h>

using namespace desktop;

namespace {

// Takes away what a case left on the root window.
struct RootPropertiesGuard
{
    XWindowId bare = 0;
    ~RootPropertiesGuard()
    {
        DeleteRootProperty("_NET_SUPPORTED");
        DeleteRootProperty("_NET_SUPPORTING_WM_CHECK");
        DestroyBareWindow(bare);
    }
};

} // namespace

// ---------------------------------------------------------------------------
// A drag of the caption moves the window itself when no window manager runs,
// whatever one that ended left behind: a stale _NET_SUPPORTED that offers
// the move, and a check window that is gone or does not name itself.

TEST(NoWindowManager, ADragOfTheCaptionMovesTheWindowItself)
{
    ASSERT_TRUE(Connect()) << "no X server: run under scripts/with-no-wm.sh";
    enum class Check { None, Gone, NotItself };
    struct Case
    {
        const char* name;
        bool supported; // a stale _NET_SUPPORTED that offers _NET_WM_MOVERESIZE
        Check check;    // what the root's _NET_SUPPORTING_WM_CHECK names
    } cases[] = {
        {"nothing left on the root", false, Check::None},
        {"a stale _NET_SUPPORTED", true, Check::None},
        {"and a check naming a window that is gone", true, Check::Gone},
        {"and a check naming a window that does not name itself", true, Check::NotItself},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RootPropertiesGuard guard;
        ASSERT_FALSE(HasWindowManager()) << "a window manager runs";
        if (c.supported)
            SetRootAtoms("_NET_SUPPORTED", {"_NET_SUPPORTED", "_NET_SUPPORTING_WM_CHECK", "_NET_WM_MOVERESIZE",
                                            "_NET_ACTIVE_WINDOW", "_NET_CLOSE_WINDOW"});
        if (c.check == Check::Gone) {
            XWindowId gone = CreateBareWindow();
            DestroyBareWindow(gone);
            SetRootWindow("_NET_SUPPORTING_WM_CHECK", gone);
        } else if (c.check == Check::NotItself) {
            guard.bare = CreateBareWindow();
            SetRootWindow("_NET_SUPPORTING_WM_CHECK", guard.bare);
        }
        CQuorvexDlg dlg;
        theApp.m_pMainWnd = &dlg;
        ModalScript script;
        // With no manager the dialog need not have the activation: the drag
        // only needs it shown and placed.
        script.WhenTrue([&] { return TopModal() == &dlg && dlg.IsWindowVisible() && Frame(&dlg)->isVisible(); }, [&] {
            CDialog* d = &dlg;
            DialogFrame* f = Frame(d);
            const QPoint drag(60, 30);
            QPoint before = f->pos();
            QPoint grab = f->mapToGlobal(f->CaptionRect().center());
            MovePointer(grab);
            WaitFor([] { return false; }, 100);
            PressButton();
            WaitFor([] { return false; }, 100);
            for (int step = 1; step <= 6; ++step) {
                MovePointer(grab + drag * step / 6);
                WaitFor([] { return false; }, 50);
            }
            EXPECT_TRUE(WaitFor([&] { return f->pos() == before + drag; }))
                << "moved by " << (f->pos() - before).x() << "," << (f->pos() - before).y();
            ReleaseButton();
            d->EndDialog(IDCANCEL);
        });
        script.Start();
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    }
}
