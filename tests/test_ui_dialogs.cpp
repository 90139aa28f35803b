// The about box and the status dialog, and the layout of all three templates.
#include "tests/test_ui_support.h"

#include "app/Quorvex.h"
#include "app/QuorvexDlg.h"
#include "app/infoDlg.h"
#include "engine/CrawlState.h"
#include "platform/ui/Help.h"
#include "platform/ui/Icon.h"
#include "platform/ui/Resources.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

// How a dialog is closed, and the result that DoModal gives then.
struct Closer
{
    // Label added to failure messages so a failing loop iteration shows which way of closing it
    // was.
    const char* name;
    // Runs inside the scripted step while the dialog is up. Key-based closers ignore the dialog
    // pointer because the key goes to whatever has the focus.
    std::function<void(CDialog*)> close;
    // What DoModal must return for this way of closing: IDOK for the OK click and Enter, IDCANCEL
    // for the other three.
    INT_PTR result;
};

const Closer kClickOk{"OK click", [](CDialog* d) { ClickControl(d, IDOK); }, IDOK};
// Enter with the focus on OK, the about box's only tab stop, gives IDOK.
const Closer kEnter{"Enter", [](CDialog*) { PressKey(Qt::Key_Return); }, IDOK};
const Closer kEsc{"Esc", [](CDialog*) { PressKey(Qt::Key_Escape); }, IDCANCEL};
// The result of ClickCloseBox is checked, so a frame without a close box is reported as a failure
// of this case.
const Closer kCloseBox{"close box", [](CDialog* d) { EXPECT_TRUE(ClickCloseBox(d)); }, IDCANCEL};
const Closer kMenuClose{"system menu Close",
                        [](CDialog* d) {
                            // Alt+Space opens the system menu popup, which
                            // Frame(d)->SystemMenuPopup() then returns.
                            PressKey(Qt::Key_Space, Qt::AltModifier);
                            QMenu* m = Frame(d)->SystemMenuPopup();
                            // ASSERT_NE in a void lambda returns from the lambda only, so with no
                            // popup the rest of the steps are skipped.
                            ASSERT_NE(m, nullptr);
                            // The standard items are Move and Close; Close is the last.
                            QTest::keyClick(m, Qt::Key_Up);
                            // Return activates the item that Up selected.
                            QTest::keyClick(m, Qt::Key_Return);
                        },
                        IDCANCEL};

} // namespace

// ---------------------------------------------------------------------------
// About box.

TEST(AboutBox, ClosesByOkEnterEscCloseBoxAndSystemMenu)
{
    // Each closer gets a new dialog and a new script, so nothing from one modal run carries into
    // the next case.
    for (const Closer& c : {kClickOk, kEnter, kEsc, kCloseBox, kMenuClose}) {
        CAboutDlg dlg;
        ModalScript script;
        // Start arms the script before DoModal blocks. The step then runs inside the modal loop
        // once the dialog built from this template is up.
        script.When(IDD_ABOUTBOX, [&](CDialog* d) {
            EXPECT_EQ(FocusedId(d), IDOK) << "OK is the only tab stop";
            c.close(d);
        });
        script.Start();
        // c.name tags the failure, because every case runs the same assertion.
        EXPECT_EQ(dlg.DoModal(), c.result) << c.name;
    }
}

TEST(AboutBox, ShowsTheIconAndTheProductLine)
{
    CAboutDlg dlg;
    ModalScript script;
    script.When(IDD_ABOUTBOX, [&](CDialog* d) {
        EXPECT_EQ(d->GetSafeHwnd()->windowTitle(), QString::fromUtf8("关于 Quorvex"));
        const auto& controls = d->GetControls();
        // Four controls in template order: the icon, the product line, a second text line and OK.
        // The layout test lists the same four rectangles.
        ASSERT_EQ(controls.size(), 4u);
        auto* icon = qobject_cast<QLabel*>(controls[0]->GetSafeHwnd());
        ASSERT_NE(icon, nullptr);
        // The icon control takes the standard icon size, not the template's 20 x 20.
        EXPECT_EQ(icon->size(), QSize(32, 32));
        // Both images are converted to ARGB32 so that equal pixels in different storage formats
        // still compare equal.
        EXPECT_EQ(icon->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
                  AfxFindIcon(IDR_MAINFRAME)->large.convertToFormat(QImage::Format_ARGB32));
        EXPECT_EQ(qobject_cast<QLabel*>(controls[1]->GetSafeHwnd())->text(), QString::fromUtf8("Quorvex 1.0 版"));
        // Only non-empty is checked, so the wording of this line is free to change.
        EXPECT_FALSE(qobject_cast<QLabel*>(controls[2]->GetSafeHwnd())->text().isEmpty());
        // Tab stays on the one tab stop.
        PressKey(Qt::Key_Tab);
        // With a single tab stop, Tab wraps back to OK.
        EXPECT_EQ(FocusedId(d), IDOK);
        PressKey(Qt::Key_Escape);
    });
    script.Start();
    // The return value is not checked here: the closing ways are covered by the test above.
    dlg.DoModal();
}

// ---------------------------------------------------------------------------
// Status dialog.

namespace {

// Saves g_nPages and g_nThreads when constructed and restores them when destroyed, so the status
// tests that overwrite these globals leave them as they found them.
struct CounterGuard
{
    int32_t pages = g_nPages, threads = g_nThreads;
    ~CounterGuard()
    {
        g_nPages = pages;
        g_nThreads = threads;
    }
};

} // namespace

TEST(StatusDialog, ClosesByOkEnterAndEscAndHasNoCloseBox)
{
    // The close box and system-menu closers are left out because this dialog's frame has neither,
    // as the first checks below show.
    for (const Closer& c : {kClickOk, kEnter, kEsc}) {
        CInfoDlg dlg;
        ModalScript script;
        script.When(IDD_INFO_DIALOG, [&](CDialog* d) {
            EXPECT_EQ(Frame(d)->CloseBox(), nullptr);
            EXPECT_EQ(Frame(d)->IconButton(), nullptr);
            // No system menu at all: GetSystemMenu(FALSE) returns null, matching the missing close
            // box and icon button.
            EXPECT_EQ(d->GetSystemMenu(FALSE), nullptr);
            PressKey(Qt::Key_Space, Qt::AltModifier); // no system menu to open
            EXPECT_EQ(Frame(d)->SystemMenuPopup(), nullptr);
            c.close(d);
        });
        script.Start();
        EXPECT_EQ(dlg.DoModal(), c.result) << c.name;
    }
}

TEST(StatusDialog, TabGoesFromOkToThreadsToPages)
{
    CInfoDlg dlg;
    ModalScript script;
    script.When(IDD_INFO_DIALOG, [&](CDialog* d) {
        EXPECT_EQ(FocusedId(d), IDOK);
        // Each focus change is recorded and the whole sequence is compared at once, so a failure
        // shows the full order.
        std::vector<int> forward, backward;
        for (int i = 0; i < 3; ++i) {
            PressKey(Qt::Key_Tab);
            forward.push_back(FocusedId(d));
        }
        for (int i = 0; i < 3; ++i) {
            // Shift+Tab arrives as Key_Backtab with the Shift modifier, which is how it is sent
            // here.
            PressKey(Qt::Key_Backtab, Qt::ShiftModifier);
            backward.push_back(FocusedId(d));
        }
        // Starting on OK, three Tabs visit threads, pages and OK again. Three Shift+Tabs from OK
        // visit the same controls in reverse.
        EXPECT_EQ(forward, (std::vector<int>{IDC_INFO_THREADS, IDC_INFO_PAGES, IDOK}));
        EXPECT_EQ(backward, (std::vector<int>{IDC_INFO_PAGES, IDC_INFO_THREADS, IDOK}));
        PressKey(Qt::Key_Escape);
    });
    script.Start();
    dlg.DoModal();
}

TEST(StatusDialog, ShowsTheCountersAsTheyStoodAtConstruction)
{
    CounterGuard guard;
    // One case per pair of counter values, with the text each read-only field must show for them.
    struct Case
    {
        int32_t pages, threads;
        const char* pagesText;
        const char* threadsText;
    } cases[] = {
        {0, 0, "0", "0"},
        {100005, 0, "100005", "0"}, // page numbers drawn past the limit are shown as they are
        {1234567, 201, "1234567", "201"},
        {-1, -2, "-1", "-2"},
    };
    for (const Case& c : cases) {
        // The globals are set just before construction, because the dialog takes its copy in the
        // constructor.
        g_nPages = c.pages;
        g_nThreads = c.threads;
        CInfoDlg dlg;
        // If the dialog read the globals when it opened instead, the fields would show 7 and 8 and
        // this case would fail.
        g_nPages = 7; // later changes do not reach the snapshot
        g_nThreads = 8;
        ModalScript script;
        script.When(IDD_INFO_DIALOG, [&](CDialog* d) {
            EXPECT_EQ(ControlText(d, IDC_INFO_PAGES), c.pagesText);
            EXPECT_EQ(ControlText(d, IDC_INFO_THREADS), c.threadsText);
            PressKey(Qt::Key_Return);
        });
        script.Start();
        EXPECT_EQ(dlg.DoModal(), IDOK);
        // After OK the members still hold the construction-time values, e.g. 1234567 and 201, not
        // 7 and 8.
        EXPECT_EQ(dlg.m_nPages, c.pages);
        EXPECT_EQ(dlg.m_nThreads, c.threads);
    }
}

TEST(StatusDialog, SnapshotStaysStillWhileTheCountersMove)
{
    CounterGuard guard;
    g_nPages = 10;
    g_nThreads = 3;
    CInfoDlg dlg;
    ModalScript script;
    script.When(IDD_INFO_DIALOG, [&](CDialog* d) {
        // Twenty increments with 10 ms waits give the event loop time to run any refresh. The
        // counters end at 30 (10 + 20) and 23 (3 + 20).
        for (int i = 0; i < 20; ++i) {
            ++g_nPages;
            ++g_nThreads;
            QTest::qWait(10);
        }
        EXPECT_EQ(ControlText(d, IDC_INFO_PAGES), "10");
        EXPECT_EQ(ControlText(d, IDC_INFO_THREADS), "3");
        // Keystrokes in the read-only fields change nothing.
        for (int id : {IDC_INFO_THREADS, IDC_INFO_PAGES}) {
            PressKey(Qt::Key_Tab);
            TypeText(Widget(d, id), "99");
            QTest::keyClick(Widget(d, id), Qt::Key_Backspace);
            QTest::keyClick(Widget(d, id), Qt::Key_Delete);
        }
        EXPECT_EQ(ControlText(d, IDC_INFO_PAGES), "10");
        EXPECT_EQ(ControlText(d, IDC_INFO_THREADS), "3");
        PressKey(Qt::Key_Return); // Enter in a field presses OK
    });
    script.Start();
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // Typing into the read-only fields changed neither the shown text nor the members.
    EXPECT_EQ(dlg.m_nPages, 10);
    EXPECT_EQ(dlg.m_nThreads, 3);

    // A fresh dialog shows fresh figures.
    CInfoDlg again;
    ModalScript script2;
    script2.When(IDD_INFO_DIALOG, [&](CDialog* d) {
        EXPECT_EQ(ControlText(d, IDC_INFO_PAGES), "30");
        EXPECT_EQ(ControlText(d, IDC_INFO_THREADS), "23");
        PressKey(Qt::Key_Escape);
    });
    script2.Start();
    // Esc gives IDCANCEL.
    EXPECT_EQ(again.DoModal(), IDCANCEL);
}

// ---------------------------------------------------------------------------
// Help in the two dialogs, and in the main dialog.

TEST(Help, F1AsksForEachDialogsContextAndModifiersAskForNothing)
{
    // One case per template, with a callable that runs its dialog modally and returns the DoModal
    // result.
    struct Case
    {
        UINT nID;
        std::function<INT_PTR()> run;
    } cases[] = {
        {IDD_ABOUTBOX, [] { return CAboutDlg().DoModal(); }},
        {IDD_INFO_DIALOG, [] { return CInfoDlg().DoModal(); }},
        {IDD_QUORVEX_DIALOG, [] {
             CQuorvexDlg dlg;
             // The main dialog is run as the application's main window, with the pointer set
             // before DoModal.
             theApp.m_pMainWnd = &dlg;
             return dlg.DoModal();
         }},
    };
    for (const Case& c : cases) {
        std::vector<DWORD_PTR> contexts;
        std::string file;
        // Fake help engine. It records the help file of the last call and every context it is
        // asked for, and returns TRUE.
        SetHelpEngineForTesting([&](LPCSTR lpszHelp, UINT, DWORD_PTR dwData) {
            file = lpszHelp;
            contexts.push_back(dwData);
            return TRUE;
        });
        ModalScript script;
        script.When(c.nID, [](CDialog*) {
            // The modified F1 presses come first. The expected list holds exactly one context, so
            // none of these may reach the engine.
            for (Qt::KeyboardModifiers m : {Qt::KeyboardModifiers(Qt::ShiftModifier), Qt::KeyboardModifiers(Qt::ControlModifier),
                                            Qt::KeyboardModifiers(Qt::AltModifier),
                                            Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::ControlModifier)})
                PressKey(Qt::Key_F1, m);
            PressKey(Qt::Key_F1);
            PressKey(Qt::Key_Escape);
        });
        script.Start();
        c.run();
        // The fake engine is removed right after the run, before the checks, so later cases and
        // tests do not call into it.
        SetHelpEngineForTesting(nullptr);
        // One context: 0x20000 plus the template ID. With IDD_INFO_DIALOG that is 0x20000 +
        // IDD_INFO_DIALOG.
        EXPECT_EQ(contexts, (std::vector<DWORD_PTR>{0x20000 + c.nID})) << c.nID;
        // The help file is the test executable's path with ".HLP" appended.
        EXPECT_EQ(file, QCoreApplication::applicationFilePath().toStdString() + ".HLP");
    }
}

// ---------------------------------------------------------------------------
// Layout: the pixels of every dialog and control, as the templates' dialog units
// give them with the base units of 宋体 9 on the headless platform (6 x 12): x
// and width times 6/4, y and height times 12/8, halves rounded up. The icon
// keeps its own 32 x 32.

TEST(Layout, ControlsSitAtTheirPixels)
{
    // One case per template: how to run it, the client size it must get, and every control's
    // rectangle.
    struct Case
    {
        UINT nID;
        std::function<INT_PTR()> run;
        QSize client;
        std::vector<QRect> controls; // in template order
    } cases[] = {
        {IDD_QUORVEX_DIALOG, [] { return CQuorvexDlg().DoModal(); }, QSize(362, 150),
         {QRect(41, 93, 68, 20), QRect(24, 27, 137, 17), QRect(27, 53, 324, 21), QRect(137, 92, 68, 21),
          QRect(230, 92, 68, 21), QRect(164, 26, 50, 12), QRect(258, 26, 50, 12), QRect(215, 27, 39, 21),
          QRect(312, 27, 39, 21)}},
        {IDD_INFO_DIALOG, [] { return CInfoDlg().DoModal(); }, QSize(263, 75),
         {QRect(180, 24, 62, 24), QRect(33, 21, 48, 18), QRect(33, 50, 44, 15), QRect(87, 48, 65, 17),
          QRect(86, 20, 65, 17)}},
        {IDD_ABOUTBOX, [] { return CAboutDlg().DoModal(); }, QSize(353, 83),
         {QRect(17, 26, 32, 32), QRect(60, 15, 179, 12), QRect(60, 38, 179, 12), QRect(267, 11, 75, 21)}},
    };
    for (const Case& c : cases) {
        ModalScript script;
        script.When(c.nID, [&c](CDialog* d) {
            // Every expected rectangle assumes 6 x 12 base units, so with other units all the
            // rectangles would differ. The test stops here instead.
            ASSERT_EQ(d->GetBaseUnits().cx, 6);
            ASSERT_EQ(d->GetBaseUnits().cy, 12);
            EXPECT_EQ(d->GetClientWidget()->size(), c.client) << "dialog " << c.nID;
            // ASSERT on the count keeps the index below within both lists.
            ASSERT_EQ(d->GetControls().size(), c.controls.size());
            for (size_t i = 0; i < c.controls.size(); ++i) {
                QWidget* w = d->GetControls()[i]->GetSafeHwnd();
                // For example, 27 horizontal units give 27 * 6 / 4 = 40.5, which rounds up to 41,
                // the x of the first main-dialog control.
                EXPECT_EQ(w->geometry(), c.controls[i]) << "dialog " << c.nID << " control " << i;
                EXPECT_TRUE(w->isVisible());
            }
            PressKey(Qt::Key_Escape);
        });
        script.Start();
        // The result is not checked: only the layout seen during the run matters.
        c.run();
    }
}
