// The dialog layer on its own: message maps, dialog units, data exchange,
// modal runs, the dialog keyboard, the drawn frame, the system menu and help.
#include "tests/test_ui_support.h"

#include "platform/text/AnsiCodePage.h"
#include "platform/ui/Help.h"
#include "platform/ui/Icon.h"
#include "platform/ui/Resources.h"

#include <QFontInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Resources of this test program.

namespace {

// Template IDs of this test program. The modal tests use 4242, which is not registered, to build a
// dialog with no template.
enum { IDD_TEST = 900, IDD_PLAIN = 901, IDD_NODEFAULT = 902, IDD_CHILD = 903 };
// Control IDs. No template has an IDC_OPEN_CHILD control: that ID is only sent to CTestDlg as a
// WM_COMMAND.
enum { IDC_EDIT = 10, IDC_LABEL = 11, IDC_OTHER = 12, IDC_DISABLED = 13, IDC_NOTAB = 14, IDC_OPEN_CHILD = 15 };

// OK comes first and is the first tab stop. The label, the disabled button and the edit without
// WS_TABSTOP are the controls that Tab must skip.
const DialogItemTemplate kTestItems[] = {
    {IDOK, "button", "OK", 10, 60, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
    {IDC_LABEL, "static", "标签", 10, 10, 40, 8, SS_LEFT, 0},
    {IDC_EDIT, "edit", "", 60, 10, 80, 12, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0},
    {IDC_DISABLED, "button", "Off", 60, 60, 40, 14, WS_TABSTOP | WS_DISABLED, 0},
    {IDC_NOTAB, "edit", "", 60, 30, 80, 12, ES_AUTOHSCROLL | WS_BORDER, 0},
    {IDC_OTHER, "button", "Other", 110, 60, 40, 14, WS_TABSTOP, 0},
};
// WS_SYSMENU gives this frame a close box, an icon button and a system menu. The last field, 6, is
// the item count and must match the length of kTestItems.
const DialogTemplate kTestDialog = {IDD_TEST, false, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0,
                                    0, 0, 160, 80, "测试", "宋体", 9, kTestItems, 6};

const DialogItemTemplate kPlainItems[] = {
    {IDC_EDIT, "edit", "", 10, 10, 80, 12, ES_READONLY | WS_TABSTOP, 0},
    {IDOK, "button", "OK", 100, 10, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
};
// No WS_SYSMENU: the frame has no close box, no icon button and no system menu, which the frame
// tests contrast with kTestDialog.
const DialogTemplate kPlainDialog = {IDD_PLAIN, false, WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT, 0,
                                     0, 0, 150, 40, "无系统菜单", "宋体", 9, kPlainItems, 2};

// The default button is disabled, so Enter in the edit has no button to press.
const DialogItemTemplate kNoDefaultItems[] = {
    {IDC_EDIT, "edit", "", 10, 10, 80, 12, WS_TABSTOP, 0},
    {IDOK, "button", "OK", 100, 10, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_DISABLED, 0},
};
const DialogTemplate kNoDefaultDialog = {IDD_NODEFAULT, false, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0,
                                         0, 0, 150, 40, "默认按钮禁用", "宋体", 9, kNoDefaultItems, 2};

const DialogItemTemplate kChildItems[] = {
    {IDOK, "button", "OK", 10, 10, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
};
// One-button child opened by CTestDlg::OnOpenChild. Enter or Esc ends it.
const DialogTemplate kChildDialog = {IDD_CHILD, false, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0,
                                     0, 0, 80, 40, "子对话框", "宋体", 9, kChildItems, 1};

} // namespace

// Registers all four templates by pointer. They are namespace-scope constants, so the pointers
// stay valid for the whole run.
void RegisterAppResources()
{
    AfxRegisterDialogTemplate(&kTestDialog);
    AfxRegisterDialogTemplate(&kPlainDialog);
    AfxRegisterDialogTemplate(&kNoDefaultDialog);
    AfxRegisterDialogTemplate(&kChildDialog);
}

// ---------------------------------------------------------------------------
// An application object whose map routes the help command, as the program's does.

namespace {

// Application whose message map takes ID_HELP. It counts each help command and then hands it to
// CWinApp::OnHelp.
class CTestApp : public CWinApp
{
public:
    // Tests reset this to zero before sending the command they count.
    int m_nHelpCommands = 0;
    void OnHelpCommand()
    {
        ++m_nHelpCommands;
        CWinApp::OnHelp();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
    ON_COMMAND(ID_HELP, OnHelpCommand)
END_MESSAGE_MAP()

CTestApp g_testApp;

// A dialog that records every command it gets before handling it.
class CTestDlg : public CDialog
{
public:
    explicit CTestDlg(UINT nID = IDD_TEST, CWnd* pParent = nullptr) : CDialog(nID, pParent) {}

    // Low word of each WM_COMMAND wParam, i.e. the command ID. It is recorded before the base
    // class handles it, so commands that end the dialog still appear.
    std::vector<UINT> m_commands;
    CString m_strEdit;
    int m_nEdit = 0;
    // Chooses the DDX_Text form for IDC_EDIT: the int member m_nEdit when true, the string
    // m_strEdit otherwise.
    bool m_bIntField = false;
    // Incremented by OnTimer through ON_WM_TIMER, for any timer ID.
    int m_nTimerTicks = 0;
    // Counts clicks on IDC_OTHER, routed through ON_BN_CLICKED.
    int m_nOther = 0;

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        m_commands.push_back(LOWORD(wParam));
        return CDialog::OnCommand(wParam, lParam);
    }
    void DoDataExchange(CDataExchange* pDX) override
    {
        CDialog::DoDataExchange(pDX);
        if (m_bIntField)
            DDX_Text(pDX, IDC_EDIT, m_nEdit);
        else
            DDX_Text(pDX, IDC_EDIT, m_strEdit);
    }
    void OnTimer(UINT_PTR) { ++m_nTimerTicks; }
    void OnOther() { ++m_nOther; }
    // Runs a nested modal child on IDD_CHILD. The SendMessage that triggered it returns only after
    // the child ends, which the modal-run tests rely on.
    void OnOpenChild()
    {
        CTestDlg child(IDD_CHILD);
        child.DoModal();
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestDlg, CDialog)
    ON_WM_TIMER()
    ON_BN_CLICKED(IDC_OTHER, OnOther)
    ON_COMMAND(IDC_OPEN_CHILD, OnOpenChild)
END_MESSAGE_MAP()

} // namespace

// ---------------------------------------------------------------------------
// Message maps.

namespace {

// Log of handler calls for the message-map tests, cleared before each message is sent.
std::vector<std::string> g_calls;

class CBaseTarget : public CWnd
{
public:
    void OnBaseTen() { g_calls.push_back("base 10"); }
    void OnBaseEleven() { g_calls.push_back("base 11"); }
    void OnTimer(UINT_PTR n) { g_calls.push_back("base timer " + std::to_string(n)); }
    DECLARE_MESSAGE_MAP()
};

// Base map: entries for commands 10 and 11 and for WM_TIMER.
BEGIN_MESSAGE_MAP(CBaseTarget, CWnd)
    ON_COMMAND(10, OnBaseTen)
    ON_COMMAND(11, OnBaseEleven)
    ON_WM_TIMER()
END_MESSAGE_MAP()

class CDerivedTarget : public CBaseTarget
{
public:
    void OnDerivedTen() { g_calls.push_back("derived 10"); }
    void OnDerivedTenAgain() { g_calls.push_back("derived 10 again"); }
    void OnTimer(UINT_PTR n) { g_calls.push_back("derived timer " + std::to_string(n)); }
    // Logs the command ID and then passes it to CWnd::OnSysCommand.
    void OnSysCommand(UINT nID, LPARAM lParam)
    {
        g_calls.push_back("derived syscommand " + std::to_string(nID));
        CWnd::OnSysCommand(nID, lParam);
    }
    DECLARE_MESSAGE_MAP()
};

// Two entries for command 10 in the same map. Only the first may run, and both come before the
// base class's entry for 10.
BEGIN_MESSAGE_MAP(CDerivedTarget, CBaseTarget)
    ON_COMMAND(10, OnDerivedTen)
    ON_COMMAND(10, OnDerivedTenAgain)
    ON_WM_SYSCOMMAND()
    ON_WM_TIMER()
END_MESSAGE_MAP()

} // namespace

TEST(MessageMap, FirstEntryInMostDerivedMapWins)
{
    struct Case
    {
        UINT message;
        WPARAM wParam;
        std::vector<std::string> expected;
    } cases[] = {
        {WM_COMMAND, MAKEWPARAM(10, 0), {"derived 10"}},    // own map before base, first entry wins
        {WM_COMMAND, MAKEWPARAM(11, 0), {"base 11"}},       // reached through the chain
        {WM_COMMAND, MAKEWPARAM(12, 0), {}},                // no entry anywhere
        {WM_COMMAND, MAKEWPARAM(10, 1), {}},                // another notification code
        {WM_TIMER, 7, {"derived timer 7"}},                 // window message, own map
        {WM_SYSCOMMAND, SC_MOVE, {"derived syscommand 61456"}},
    };
    for (const Case& c : cases) {
        // A new target per case. g_calls is cleared right before the send, so only this message's
        // handlers appear.
        CDerivedTarget target;
        g_calls.clear();
        target.SendMessage(c.message, c.wParam, 0);
        EXPECT_EQ(g_calls, c.expected) << "message " << c.message << " wParam " << c.wParam;
    }
    // The base class on its own uses its own entry for 10 and its own timer handler.
    CBaseTarget base;
    g_calls.clear();
    base.SendMessage(WM_COMMAND, MAKEWPARAM(10, 0));
    base.SendMessage(WM_TIMER, 3);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"base 10", "base timer 3"}));
}

TEST(MessageMap, ChainEndsAtTheRootAndKeepsWindowsNumbers)
{
    // CDerivedTarget -> CBaseTarget -> CWnd -> CCmdTarget.
    int depth = 0;
    // Follows pfnGetBaseMap until a map has no base. Each step counts one class in the chain.
    for (const AFX_MSGMAP* m = CDerivedTarget::GetClassMessageMap(); m; m = m->pfnGetBaseMap ? m->pfnGetBaseMap() : nullptr)
        ++depth;
    EXPECT_EQ(depth, 4);
    // These message and command numbers must equal the Windows values, so code written against
    // those numbers keeps working.
    EXPECT_EQ(WM_COMMAND, 0x0111u);
    EXPECT_EQ(WM_SYSCOMMAND, 0x0112u);
    EXPECT_EQ(WM_TIMER, 0x0113u);
    EXPECT_EQ(ID_HELP, 57670u);
}

TEST(MessageMap, UnhandledCommandGoesToTheApplication)
{
    CDerivedTarget target;
    g_testApp.m_nHelpCommands = 0;
    // A fake engine that reports success is installed only around the send, so CWinApp::OnHelp
    // does not depend on a real engine.
    SetHelpEngineForTesting([](LPCSTR, UINT, DWORD_PTR) { return TRUE; });
    // CDerivedTarget's chain has no ID_HELP entry, so the command reaches the application's map
    // and is counted once.
    target.SendMessage(WM_COMMAND, MAKEWPARAM(ID_HELP, 0));
    SetHelpEngineForTesting(nullptr);
    EXPECT_EQ(g_testApp.m_nHelpCommands, 1);
}

TEST(MessageMap, CloseSystemCommandBecomesTheCancelCommand)
{
    // No window needed: SC_CLOSE -> WM_CLOSE -> IDCANCEL with code 0.
    CTestDlg dlg;
    dlg.SendMessage(WM_SYSCOMMAND, SC_CLOSE | 0x2, 0); // the low four bits are ignored
    // Exactly one command is recorded: IDCANCEL, from the close request.
    EXPECT_EQ(dlg.m_commands, (std::vector<UINT>{IDCANCEL}));
}

// ---------------------------------------------------------------------------
// Dialog units.

TEST(DialogUnits, PixelsFollowFromBaseUnitsWithRounding)
{
    struct Case
    {
        int x, y, cx, cy;
        DialogBaseUnits base;
        QRect expected;
    } cases[] = {
        {0, 0, 0, 0, {6, 13}, QRect(0, 0, 0, 0)},
        {4, 8, 4, 8, {6, 13}, QRect(6, 13, 6, 13)},
        {27, 62, 45, 13, {6, 13}, QRect(41, 101, 68, 21)},  // 40.5 -> 41, 100.75 -> 101, 67.5 -> 68, 21.125 -> 21
        {27, 62, 45, 13, {7, 14}, QRect(47, 109, 79, 23)},  // 47.25, 108.5, 78.75, 22.75
        {1, 1, 2, 3, {6, 12}, QRect(2, 2, 3, 5)},            // 1.5 -> 2, 1.5 -> 2, 3, 4.5 -> 5
        {-3, -5, 10, 10, {6, 12}, QRect(-5, -8, 15, 15)},    // halves away from zero
    };
    // Every case uses x * base.cx / 4 and y * base.cy / 8, rounded half away from zero, as the
    // worked cases show.
    for (const Case& c : cases)
        EXPECT_EQ(DialogUnitsToPixels(c.x, c.y, c.cx, c.cy, c.base), c.expected) << c.x << "," << c.y;
    // A zero divisor gives -1 instead of a crash.
    EXPECT_EQ(MulDiv(5, 3, 0), -1);
    // INT_MAX * 2 would overflow an int, yet the result is exact, so the product is held in a
    // wider type.
    EXPECT_EQ(MulDiv(INT_MAX, 2, 2), INT_MAX); // no overflow in the product
}

TEST(DialogUnits, SongFontIsAnInstalledCjkFont)
{
    QFont font = DialogFont("宋体", 9);
    QFontInfo info(font);
    // The face asked for is a name, and the family that actually draws it is an installed one.
    EXPECT_TRUE(info.family().startsWith("AR PL UMing")) << info.family().toStdString();
    // 9 points come out as 12 pixels here.
    EXPECT_EQ(info.pixelSize(), 12);
    DialogBaseUnits base = BaseUnitsOf(font);
    // The bounds are loose on purpose: they check that the units are plausible for a 12-pixel
    // font, not their exact metrics.
    EXPECT_GE(base.cx, 4);
    EXPECT_LE(base.cx, 9);
    EXPECT_GE(base.cy, 12);
    EXPECT_LE(base.cy, 18);
}

// ---------------------------------------------------------------------------
// Data exchange.

TEST(DataExchange, IntegerFormReadsWholeNumbersOnly)
{
    // Text typed into the edit, whether the read must succeed, and the value the member must end
    // with. A failed read must leave the member at 99.
    struct Case
    {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {"42", true, 42},       {"-7", true, -7},          {"+3", true, 3},
        {" 12 ", true, 12},     {"2147483647", true, INT_MAX}, {"-2147483648", true, INT_MIN},
        {"2147483648", false, 99}, {"12a", false, 99},     {"", false, 99},
        {"-", false, 99},       {"1 2", false, 99},        {"0x10", false, 99},
    };
    CTestDlg dlg;
    dlg.m_bIntField = true;
    ModalScript script;
    script.When(IDD_TEST, [&](CDialog*) {
        for (const Case& c : cases) {
            // Reset before each case, so a failed read shows up as 99 staying put.
            dlg.m_nEdit = 99;
            static_cast<QLineEdit*>(Widget(&dlg, IDC_EDIT))->setText(QString::fromUtf8(c.text));
            // UpdateData(TRUE) copies controls into members. Comparing with FALSE turns the BOOL
            // into a bool for the check.
            EXPECT_EQ(dlg.UpdateData(TRUE) != FALSE, c.ok) << "'" << c.text << "'";
            EXPECT_EQ(dlg.m_nEdit, c.value) << "'" << c.text << "'";
        }
        // The other direction: UpdateData(FALSE) writes the member into the edit. INT_MIN and
        // INT_MAX must print in full.
        for (int v : {0, -5, INT_MIN, INT_MAX}) {
            dlg.m_nEdit = v;
            EXPECT_TRUE(dlg.UpdateData(FALSE));
            EXPECT_EQ(ControlText(&dlg, IDC_EDIT), std::to_string(v));
        }
        // OK with text that is no number keeps the dialog open.
        static_cast<QLineEdit*>(Widget(&dlg, IDC_EDIT))->setText("abc");
        ClickControl(&dlg, IDOK);
        // The failed read kept the dialog open, so Esc is still needed to end it.
        EXPECT_TRUE(dlg.IsWindowVisible());
        PressKey(Qt::Key_Escape);
    });
    script.Start();
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST(DataExchange, TextFormConvertsToTheAnsiCodePage)
{
    // The code page and charset in force are saved here and restored once all cases have run, so
    // later tests see the original setting.
    unsigned oldCp = GetACP();
    std::string oldCharset = GetAnsiCharset();
    struct Case
    {
        unsigned cp;
        const char* charset;
        std::string ansi; // the bytes of "网页 x" in that code page
    } cases[] = {
        {CP_UTF8, "UTF-8", "\xE7\xBD\x91\xE9\xA1\xB5 x"},
        {CP_GBK, "GBK", "\xCD\xF8\xD2\xB3 x"},
    };
    for (const Case& c : cases) {
        // Set before the dialog is constructed, so the whole run uses this code page.
        SetAnsiCodePage(c.cp, c.charset);
        CTestDlg dlg;
        ModalScript script;
        script.When(IDD_TEST, [&](CDialog*) {
            auto* edit = static_cast<QLineEdit*>(Widget(&dlg, IDC_EDIT));
            edit->setFocus();
            TypeText(edit, QString::fromUtf8("网页 x"));
            EXPECT_TRUE(dlg.UpdateData(TRUE));
            // m_strEdit holds the code page's bytes, not the UTF-8 of the typed text, unless the
            // code page is UTF-8.
            EXPECT_EQ(dlg.m_strEdit.Bytes(), c.ansi);
            // Loading back shows the same characters.
            edit->clear();
            EXPECT_TRUE(dlg.UpdateData(FALSE));
            EXPECT_EQ(edit->text(), QString::fromUtf8("网页 x"));
            // SetDlgItemText takes ANSI bytes too.
            dlg.SetDlgItemText(IDC_EDIT, c.ansi.c_str());
            EXPECT_EQ(edit->text(), QString::fromUtf8("网页 x"));
            PressKey(Qt::Key_Escape);
        });
        script.Start();
        dlg.DoModal();
    }
    SetAnsiCodePage(oldCp, oldCharset.c_str());
}

TEST(DataExchange, LoadLeavesAnUnchangedFieldAlone)
{
    // Preloaded text, which UpdateData(FALSE) writes into the edit when the dialog opens.
    CTestDlg dlg;
    dlg.m_strEdit = "abcdef";
    ModalScript script;
    script.When(IDD_TEST, [&](CDialog*) {
        auto* edit = static_cast<QLineEdit*>(Widget(&dlg, IDC_EDIT));
        EXPECT_EQ(edit->text(), "abcdef");
        edit->setCursorPosition(2);
        dlg.UpdateData(FALSE);
        // Writing the same text again must not reset the cursor. Setting a QLineEdit's text moves
        // the cursor to the end, so an unconditional write would leave it at 6.
        EXPECT_EQ(edit->cursorPosition(), 2);
        PressKey(Qt::Key_Escape);
    });
    script.Start();
    dlg.DoModal();
}

// ---------------------------------------------------------------------------
// Modal runs.

TEST(ModalRun, MissingTemplateFailsWithoutTouchingTheOwner)
{
    CTestDlg owner;
    ModalScript script;
    script.When(IDD_TEST, [&](CDialog*) {
        CTestDlg missing(4242);
        // The missing template makes DoModal return -1 at once. The owner is never disabled, so it
        // stays enabled.
        EXPECT_EQ(missing.DoModal(), -1);
        EXPECT_TRUE(owner.IsWindowEnabled());
        PressKey(Qt::Key_Escape);
    });
    script.Start();
    // Set before the owner's run. Its end clears the pointer, which is checked afterwards.
    g_testApp.m_pMainWnd = &owner;
    owner.DoModal();
    EXPECT_EQ(g_testApp.m_pMainWnd, nullptr) << "the main window's end clears the pointer";
}

TEST(ModalRun, MainWindowPointerNeverOutlivesTheWindowObject)
{
    {
        // The dialog object is destroyed at the end of this block. The pointer must already be
        // null then, even though the run failed.
        CTestDlg dlg(4242);
        g_testApp.m_pMainWnd = &dlg;
        EXPECT_EQ(dlg.DoModal(), -1);
    }
    EXPECT_EQ(g_testApp.m_pMainWnd, nullptr);
}

TEST(ModalRun, OwnerIsDisabledAndItsTimersKeepFiring)
{
    CTestDlg owner;
    int ticksWhenChildOpened = 0;
    ModalScript script;
    script.When(IDD_TEST, [&](CDialog*) {
              // Timer 1 fires every 20 ms on the owner, from inside its own modal step.
              owner.SetTimer(1, 20, nullptr);
              Widget(&owner, IDC_EDIT)->setFocus();
              ASSERT_EQ(FocusedId(&owner), IDC_EDIT);
              owner.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_OPEN_CHILD, 0)); // blocks while the child runs
              EXPECT_TRUE(owner.IsWindowEnabled());
              // WaitFor polls until the owner is the active window again after the child has
              // ended.
              EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == owner.GetSafeHwnd(); }));
              EXPECT_EQ(FocusedId(&owner), IDC_EDIT) << "the focus comes back to the owner's control";
              PressKey(Qt::Key_Escape);
          })
        .When(IDD_CHILD, [&](CDialog* child) {
            EXPECT_FALSE(owner.IsWindowEnabled());
            EXPECT_TRUE(child->IsWindowEnabled());
            // The tick count is taken when the child is up. Three more ticks must arrive while the
            // owner is disabled.
            ticksWhenChildOpened = owner.m_nTimerTicks;
            EXPECT_TRUE(WaitFor([&] { return owner.m_nTimerTicks >= ticksWhenChildOpened + 3; }));
            // Return presses the child's default OK and ends it.
            PressKey(Qt::Key_Return);
        });
    script.Start();
    g_testApp.m_pMainWnd = &owner;
    EXPECT_EQ(owner.DoModal(), IDCANCEL);
    EXPECT_FALSE(owner.IsTimerSet(1) && owner.GetSafeHwnd()) << "timers end with the window";
}

TEST(ModalRun, ChildIsCentredOverItsOwnerInsideTheWorkArea)
{
    // The point the child's position is checked against: the owner's centre, the work area's
    // centre, or the work area's left edge.
    enum Where { OverOwner, InWorkArea, AtLeftEdge };
    struct Case
    {
        const char* name;
        QPoint ownerAt;
        bool minimised;
        Where expected;
    } cases[] = {
        {"owner shown", {40, 30}, false, OverOwner},
        {"owner minimised", {40, 30}, true, InWorkArea},
        {"owner half off the screen", {-200, 30}, false, AtLeftEdge},
    };
    for (const Case& c : cases) {
        CTestDlg owner;
        ModalScript script;
        script.When(IDD_TEST, [&](CDialog*) {
                  // The owner is placed before the child opens, so the child is centred against
                  // this position.
                  owner.GetSafeHwnd()->move(c.ownerAt);
                  if (c.minimised)
                      owner.ShowWindow(SW_MINIMIZE);
                  owner.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_OPEN_CHILD, 0));
                  // Restored after the child has ended, so the owner can become active and take
                  // the Esc.
                  owner.ShowWindow(SW_RESTORE);
                  EXPECT_TRUE(WaitFor([&] { return IsActive(&owner); }));
                  PressKey(Qt::Key_Escape);
              })
            .When(IDD_CHILD, [&](CDialog* child) {
                QRect work = QGuiApplication::primaryScreen()->availableGeometry();
                QRect o = owner.GetSafeHwnd()->frameGeometry();
                QRect r = child->GetSafeHwnd()->frameGeometry();
                // A minimised owner gives no useful rectangle, so the work area's centre is used.
                // Otherwise the owner's centre is used.
                QPoint centre = c.expected == OverOwner ? o.center() : work.center();
                // With the owner at x = -200, centring over it would push the child past the left
                // edge, so it is clamped to the work area's left.
                if (c.expected == AtLeftEdge)
                    EXPECT_EQ(r.left(), work.left()) << c.name;
                else
                    EXPECT_LE(std::abs(centre.x() - r.center().x()), 1) << c.name;
                // The vertical centre is checked in every case, with 1 pixel of slack for the
                // rounding of halving the size.
                EXPECT_LE(std::abs((c.expected == InWorkArea ? work : o).center().y() - r.center().y()), 1) << c.name;
                PressKey(Qt::Key_Escape);
            });
        script.Start();
        g_testApp.m_pMainWnd = &owner;
        owner.DoModal();
    }
}

// ---------------------------------------------------------------------------
// The dialog keyboard.

TEST(DialogKeys, EnterEscAndTab)
{
    CTestDlg dlg;
    ModalScript script;
    script.When(IDD_TEST, [&](CDialog*) {
        // The first tab stop has the focus.
        EXPECT_EQ(FocusedId(&dlg), IDOK);
        // Tab skips the label, the disabled button and the edit without a tab stop.
        PressKey(Qt::Key_Tab);
        EXPECT_EQ(FocusedId(&dlg), IDC_EDIT);
        PressKey(Qt::Key_Tab);
        EXPECT_EQ(FocusedId(&dlg), IDC_OTHER);
        PressKey(Qt::Key_Tab);
        EXPECT_EQ(FocusedId(&dlg), IDOK);
        PressKey(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(FocusedId(&dlg), IDC_OTHER);
        // Enter on a focused push button presses that button.
        PressKey(Qt::Key_Return);
        EXPECT_EQ(dlg.m_nOther, 1);
        // Enter in the edit presses the default button, which ends the dialog.
        PressKey(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(FocusedId(&dlg), IDC_EDIT);
        // Keypad Enter counts as Enter. In the edit it presses the default OK.
        PressKey(Qt::Key_Enter, Qt::KeypadModifier);
    });
    script.Start();
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // Tab moves send no commands. Only the Other click and the final OK are recorded, in that
    // order.
    EXPECT_EQ(dlg.m_commands, (std::vector<UINT>{IDC_OTHER, IDOK}));
}

TEST(DialogKeys, EnterDoesNothingWhenTheDefaultButtonIsDisabled)
{
    CTestDlg dlg(IDD_NODEFAULT);
    ModalScript script;
    script.When(IDD_NODEFAULT, [&](CDialog*) {
        // The edit is the first tab stop here, so it starts with the focus.
        EXPECT_EQ(FocusedId(&dlg), IDC_EDIT);
        PressKey(Qt::Key_Return);
        EXPECT_TRUE(dlg.IsWindowVisible());
        // Nothing was sent, not even a command for the disabled default button.
        EXPECT_TRUE(dlg.m_commands.empty());
        PressKey(Qt::Key_Escape);
    });
    script.Start();
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST(DialogKeys, CloseKeysGiveTheCancelCommand)
{
    struct Case
    {
        const char* name;
        UINT nID;
        std::function<void(CDialog*)> close;
    } cases[] = {
        {"Esc", IDD_TEST, [](CDialog*) { PressKey(Qt::Key_Escape); }},
        {"Alt+F4", IDD_TEST, [](CDialog*) { PressKey(Qt::Key_F4, Qt::AltModifier); }},
        {"close box", IDD_TEST, [](CDialog* d) { EXPECT_TRUE(ClickCloseBox(d)); }},
        {"Alt+F4 without system menu", IDD_PLAIN, [](CDialog*) { PressKey(Qt::Key_F4, Qt::AltModifier); }},
    };
    for (const Case& c : cases) {
        CTestDlg dlg(c.nID);
        ModalScript script;
        script.When(c.nID, c.close);
        script.Start();
        EXPECT_EQ(dlg.DoModal(), IDCANCEL) << c.name;
        // Each way of closing sends exactly one command, IDCANCEL.
        EXPECT_EQ(dlg.m_commands, (std::vector<UINT>{IDCANCEL})) << c.name;
    }
}

TEST(DialogKeys, AltWithEscOrEnterDoesNothing)
{
    CTestDlg dlg;
    ModalScript script;
    script.When(IDD_TEST, [&](CDialog*) {
        PressKey(Qt::Key_Escape, Qt::AltModifier);
        PressKey(Qt::Key_Return, Qt::AltModifier);
        // Alt+Esc, Alt+Enter and Ctrl+F4 are not dialog keys: the dialog stays open and gets no
        // command.
        PressKey(Qt::Key_F4, Qt::ControlModifier);
        EXPECT_TRUE(dlg.IsWindowVisible());
        EXPECT_TRUE(dlg.m_commands.empty());
        PressKey(Qt::Key_Escape);
    });
    script.Start();
    dlg.DoModal();
}

// ---------------------------------------------------------------------------
// The frame and the system menu.

TEST(Frame, CloseBoxAndIconOnlyWithSystemMenu)
{
    struct Case
    {
        UINT nID;
        bool sysMenu;
    } cases[] = {{IDD_TEST, true}, {IDD_PLAIN, false}};
    for (const Case& c : cases) {
        CTestDlg dlg(c.nID);
        ModalScript script;
        script.When(c.nID, [&](CDialog* d) {
            DialogFrame* f = Frame(d);
            ASSERT_NE(f, nullptr);
            // The close box and the caption icon button exist only when the template has
            // WS_SYSMENU.
            EXPECT_EQ(f->CloseBox() != nullptr, c.sysMenu);
            EXPECT_EQ(f->IconButton() != nullptr, c.sysMenu);
            // A modal frame shows no caption icon until the window has one.
            if (f->IconButton()) {
                EXPECT_FALSE(f->IconButton()->isVisible());
                // The button's visibility follows the small icon: setting one shows it, and a null
                // icon hides it again.
                d->SetIcon(AfxLoadStandardIcon(IDI_EXCLAMATION), FALSE);
                EXPECT_TRUE(f->IconButton()->isVisible());
                d->SetIcon(nullptr, FALSE);
                EXPECT_FALSE(f->IconButton()->isVisible());
            }
            EXPECT_EQ(d->GetSystemMenu(FALSE) != nullptr, c.sysMenu);
            // The frame is frameless and draws its own caption, with no minimise or maximise
            // buttons.
            EXPECT_TRUE(f->windowFlags() & Qt::FramelessWindowHint);
            EXPECT_FALSE(f->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
            EXPECT_GT(f->CaptionRect().height(), 0);
            // Alt+Space opens the menu only where there is one.
            PressKey(Qt::Key_Space, Qt::AltModifier);
            EXPECT_EQ(f->SystemMenuPopup() != nullptr, c.sysMenu);
            if (QMenu* m = f->SystemMenuPopup()) {
                // The popup is closed and its events processed, so the Esc that follows reaches
                // the dialog and not the menu.
                m->close();
                QApplication::processEvents();
            }
            PressKey(Qt::Key_Escape);
        });
        script.Start();
        dlg.DoModal();
    }
}

TEST(Frame, SystemMenuItemsSendTheirCommands)
{
    CTestDlg dlg;
    ModalScript script;
    script.When(IDD_TEST, [&](CDialog* d) {
        CMenu* menu = d->GetSystemMenu(FALSE);
        ASSERT_NE(menu, nullptr);
        // Move, a separator, Close.
        ASSERT_EQ(menu->GetMenuItemCount(), 3);
        EXPECT_EQ(menu->GetMenuItemID(0), SC_MOVE);
        EXPECT_TRUE(menu->GetMenuState(1) & MF_SEPARATOR);
        // A separator reports ID 0.
        EXPECT_EQ(menu->GetMenuItemID(1), 0u);
        EXPECT_EQ(menu->GetMenuItemID(2), SC_CLOSE);
        menu->AppendMenu(MF_SEPARATOR);
        menu->AppendMenu(MF_STRING, 0x20, "Extra");
        EXPECT_EQ(menu->GetMenuItemCount(), 5);
        EXPECT_EQ(menu->GetMenuItemID(3), 0u);
        CString text;
        // GetMenuString returns the length of the text, 5 for "Extra".
        EXPECT_EQ(menu->GetMenuString(4, text), 5);
        EXPECT_EQ(text, "Extra");
        // Reverting gives the standard items back.
        EXPECT_EQ(d->GetSystemMenu(TRUE), nullptr);
        EXPECT_EQ(d->GetSystemMenu(FALSE)->GetMenuItemCount(), 3);
        // The menu opens by a right click on the caption (this modal frame has
        // no caption icon); its Close is the cancel command.
        DialogFrame* f = Frame(d);
        QTest::mouseClick(f->windowHandle(), Qt::RightButton, Qt::NoModifier, f->CaptionRect().center());
        // Polls until the popup exists and is shown.
        ASSERT_TRUE(WaitFor([&] { return f->SystemMenuPopup() && f->SystemMenuPopup()->isVisible(); }));
        QMenu* popup = f->SystemMenuPopup();
        ASSERT_EQ(popup->actions().size(), 3);
        EXPECT_TRUE(popup->actions().at(1)->isSeparator());
        QAction* close = popup->actions().at(2);
        // Clicks the centre of Close's own rectangle in the popup.
        QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, popup->actionGeometry(close).center());
    });
    script.Start();
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // The menu's Close is recorded as IDCANCEL, exactly once.
    EXPECT_EQ(dlg.m_commands, (std::vector<UINT>{IDCANCEL}));
}

TEST(Frame, DraggingTheCaptionMovesTheWindow)
{
    CTestDlg dlg;
    ModalScript script;
    script.When(IDD_TEST, [&](CDialog* d) {
        DialogFrame* f = Frame(d);
        QPoint before = f->pos();
        // The events go to the caption itself, the widget under the point.
        QWidget* caption = f->childAt(f->CaptionRect().center());
        ASSERT_NE(caption, nullptr);
        QPoint grab = caption->mapFrom(f, f->CaptionRect().center());
        QTest::mousePress(caption, Qt::LeftButton, Qt::NoModifier, grab);
        QTest::mouseMove(caption, grab + QPoint(-30, 20));
        QTest::mouseRelease(caption, Qt::LeftButton, Qt::NoModifier, grab + QPoint(-30, 20));
        // The frame moved by exactly the drag offset, (-30, 20).
        EXPECT_EQ(f->pos(), before + QPoint(-30, 20));
        PressKey(Qt::Key_Escape);
    });
    script.Start();
    dlg.DoModal();
}

TEST(Frame, WindowManagerCloseTakesTheCloseBoxRoad)
{
    CTestDlg dlg;
    ModalScript script;
    // A close request made on the widget from outside ends the dialog with IDCANCEL, as the close
    // box does.
    script.When(IDD_TEST, [&](CDialog* d) { d->GetSafeHwnd()->close(); });
    script.Start();
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.m_commands, (std::vector<UINT>{IDCANCEL}));
}

// ---------------------------------------------------------------------------
// Help.

TEST(Help, F1AsksForTheFocusedDialogsTopic)
{
    std::vector<DWORD_PTR> contexts;
    std::string file;
    SetHelpEngineForTesting([&](LPCSTR lpszHelp, UINT uCommand, DWORD_PTR dwData) {
        // Every request must use HELP_CONTEXT.
        EXPECT_EQ(uCommand, HELP_CONTEXT);
        file = lpszHelp;
        contexts.push_back(dwData);
        return TRUE;
    });
    CTestDlg owner;
    ModalScript script;
    script.When(IDD_TEST, [&](CDialog*) {
              PressKey(Qt::Key_F1);
              // Modified F1 presses must not reach the engine, so the list holds exactly one
              // context per plain F1.
              for (Qt::KeyboardModifier m : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier})
                  PressKey(Qt::Key_F1, m);
              owner.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_OPEN_CHILD, 0));
              EXPECT_TRUE(WaitFor([&] { return IsActive(&owner); }));
              PressKey(Qt::Key_Escape);
          })
        .When(IDD_CHILD, [&](CDialog*) {
            PressKey(Qt::Key_F1);
            PressKey(Qt::Key_Escape);
        });
    script.Start();
    g_testApp.m_pMainWnd = &owner;
    owner.DoModal();
    SetHelpEngineForTesting(nullptr);
    // Plain F1 in the owner and then in the child: 0x20000 + 900 = 131972, then 0x20000 + 903 =
    // 131975.
    EXPECT_EQ(contexts, (std::vector<DWORD_PTR>{0x20000 + IDD_TEST, 0x20000 + IDD_CHILD}));
    std::string exe = QCoreApplication::applicationFilePath().toStdString();
    EXPECT_EQ(file, exe + ".HLP");
}

TEST(Help, WithoutAHelpEngineTheFrameworkSaysSo)
{
    // F1 in a child dialog of the main window: the message box runs over the
    // child, and neither window takes input meanwhile.
    CTestDlg owner;
    // Kept so that the WhenTrue check below can tell the message box apart from the owner and the
    // child.
    CDialog* child = nullptr;
    std::string text, caption;
    ModalScript script;
    script.When(IDD_TEST, [&](CDialog*) {
              owner.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_OPEN_CHILD, 0));
              EXPECT_TRUE(WaitFor([&] { return IsActive(&owner); }));
              PressKey(Qt::Key_Escape);
          })
        .When(IDD_CHILD, [&](CDialog* d) {
            child = d;
            PressKey(Qt::Key_F1); // returns when the message box has closed
            EXPECT_TRUE(d->IsWindowEnabled());
            EXPECT_FALSE(owner.IsWindowEnabled());
            EXPECT_TRUE(WaitFor([&] { return IsActive(d); }));
            PressKey(Qt::Key_Escape);
        })
        .WhenTrue([&] { return TopModal() && TopModal() != &owner && TopModal() != child && IsActive(TopModal()); },
                  [&] {
                      // The message box is the top modal that is neither the owner nor the child,
                      // and it has become active.
                      CDialog* box = TopModal();
                      EXPECT_FALSE(owner.IsWindowEnabled());
                      // While the box runs, the owner and the child are both disabled.
                      EXPECT_FALSE(child->IsWindowEnabled());
                      caption = box->GetSafeHwnd()->windowTitle().toStdString();
                      // Keeps the text of the last control that is not OK, i.e. the message line.
                      for (const auto& c : box->GetControls())
                          if (c->GetDlgCtrlID() != IDOK) {
                              CString s;
                              c->GetWindowText(s);
                              // Converted from the ANSI code page to UTF-8 so it can be compared
                              // with the UTF-8 literal below.
                              text = AnsiToUtf8(s.GetString());
                          }
                      PressKey(Qt::Key_F1); // no topic of its own: nothing happens
                      EXPECT_EQ(TopModal(), box);
                      // Return closes the box. The child's F1 press then returns.
                      PressKey(Qt::Key_Return);
                  });
    script.Start();
    g_testApp.m_pMainWnd = &owner;
    EXPECT_EQ(owner.DoModal(), IDCANCEL);
    EXPECT_EQ(text, "启动帮助失败。");
    // The box's caption is the application name.
    EXPECT_EQ(caption, g_testApp.m_pszAppName);
    EXPECT_EQ(std::string(g_testApp.m_pszAppName), "test_ui_framework");
}
