// The program's dialogs as a desktop user sees them: a disabled owner keeps its
// look, the count fields' text stands on the line of its label, the keyboard
// move, the focus outline and caret, the captions' icons, the message box's
// exclamation sign and the edit fields' menu in the user's language.
#include "tests/test_ui_support.h"

#include "app/Quorvex.h"
#include "app/QuorvexDlg.h"
#include "app/infoDlg.h"
#include "engine/CrawlState.h"
#include "platform/ui/EditControl.h"
#include "platform/ui/Help.h"
#include "platform/ui/Icon.h"
#include "platform/ui/Translations.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace {

struct CounterGuard
{
    int32_t pages = g_nPages, threads = g_nThreads;
    bool running = g_bRunning;
    ~CounterGuard()
    {
        g_nPages = pages;
        g_nThreads = threads;
        g_bRunning = running;
    }
};

QImage Grab(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

bool IsInk(QRgb c) { return qGray(c) < 128; }

// The first row of r (in the image's pixels) that holds ink, or -1.
int InkTop(const QImage& image, const QRect& r)
{
    QRect area = r & image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (IsInk(image.pixel(x, y)))
                return y;
    return -1;
}

// A click as the window system gives it: to the native window, which hands it
// to the widget (and turns a right click into a context-menu request).
void ClickThroughWindow(QWidget* w, Qt::MouseButton button = Qt::LeftButton)
{
    QWidget* top = w->window();
    QTest::mouseClick(top->windowHandle(), button, Qt::NoModifier, w->mapTo(top, w->rect().center()));
}
void RightClick(QWidget* w) { ClickThroughWindow(w, Qt::RightButton); }

// The main dialog, opened as the program opens it, running the script's steps.
struct MainDialogRun
{
    CQuorvexDlg dlg;
    MainDialogRun() { theApp.m_pMainWnd = &dlg; }
};

} // namespace

// ---------------------------------------------------------------------------
// A window disabled because a modal child is open keeps its look.

TEST(DisabledOwner, MainDialogKeepsItsLookAndItsCountersTickBehindTheStatusDialog)
{
    CounterGuard guard;
    g_nPages = 1234;
    g_nThreads = 56;
    MainDialogRun run;
    CQuorvexDlg& dlg = run.dlg;
    QImage normal, behind;
    ModalScript script;
    script
        .When(IDD_QUORVEX_DIALOG,
              [&](CDialog* d) {
                  g_bRunning = true; // as in a crawl: the stop button would clear it
                  d->SendMessage(WM_TIMER, STATUS_TIMER_ID); // a tick of the display timer
                  normal = Grab(d->GetClientWidget());
                  d->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_STATUS, BN_CLICKED)); // the status dialog
              })
        .When(IDD_INFO_DIALOG,
              [&](CDialog* info) {
                  EXPECT_FALSE(dlg.IsWindowEnabled());
                  // Every control looks as before: nothing greyed but the status button.
                  EXPECT_EQ(Grab(dlg.GetClientWidget()), normal);
                  for (const auto& c : dlg.GetControls())
                      EXPECT_EQ(c->GetSafeHwnd()->isEnabled(), c->GetDlgCtrlID() != IDC_STATUS) << c->GetDlgCtrlID();
                  // No input reaches it: a click on stop, typing into the address.
                  QWidget* focus = dlg.GetSafeHwnd()->focusWidget();
                  ClickThroughWindow(Widget(&dlg, IDC_STOP));
                  EXPECT_TRUE(g_bRunning);
                  EXPECT_EQ(dlg.GetSafeHwnd()->focusWidget(), focus) << "the click moved the focus";
                  ClickControl(&dlg, IDC_STOP);
                  QTest::keyClick(Widget(&dlg, IDC_URL), Qt::Key_X);
                  RightClick(Widget(&dlg, IDC_URL));
                  EXPECT_TRUE(g_bRunning);
                  EXPECT_EQ(ControlText(&dlg, IDC_URL), "http://curlie.org/");
                  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
                  // The counters tick on behind it, in their normal colours.
                  g_nPages = 98765;
                  g_nThreads = 180;
                  dlg.SendMessage(WM_TIMER, STATUS_TIMER_ID);
                  EXPECT_EQ(ControlText(&dlg, IDC_PAGES), "98765");
                  behind = Grab(dlg.GetClientWidget());
                  EXPECT_NE(behind, normal);
                  PressKey(Qt::Key_Escape);
                  (void)info;
              })
        .WhenTrue([&] { return TopModal() == &dlg && IsActive(&dlg); },
                  [&] {
                      EXPECT_TRUE(dlg.IsWindowEnabled());
                      EXPECT_EQ(Grab(dlg.GetClientWidget()), behind);
                      PressKey(Qt::Key_Escape);
                  });
    script.Start();
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST(DisabledOwner, AboutBoxKeepsItsLookUnderTheHelpMessage)
{
    SetHelpEngineForTesting([](LPCSTR, UINT, DWORD_PTR) { return FALSE; });
    CAboutDlg about;
    QImage normal;
    ModalScript script;
    script
        .When(IDD_ABOUTBOX,
              [&](CDialog* d) {
                  normal = Grab(d->GetClientWidget());
                  PressKey(Qt::Key_F1); // returns once the help message has closed
                  EXPECT_TRUE(d->IsWindowEnabled());
                  EXPECT_TRUE(WaitFor([&] { return IsActive(d); }));
                  PressKey(Qt::Key_Escape);
              })
        .WhenTrue([&] { return TopModal() && TopModal() != &about && IsActive(TopModal()); },
                  [&] {
                      EXPECT_FALSE(about.IsWindowEnabled());
                      EXPECT_EQ(Grab(about.GetClientWidget()), normal);
                      PressKey(Qt::Key_Return);
                  });
    script.Start();
    about.DoModal();
    SetHelpEngineForTesting(nullptr);
}

// ---------------------------------------------------------------------------
// Reaching for the disabled owner brings its modal dialog back: restored,
// raised and active. A modal dialog minimised on its own takes its owner with
// it.

TEST(DisabledOwner, ClickKeyOrRestoreBringsTheModalDialogBack)
{
    struct Case
    {
        const char* name;
        bool minimise;                    // the dialog is minimised first
        std::function<void(QWindow*)> act; // on the main dialog's window
    } cases[] = {
        {"a click", false, [](QWindow* w) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(40, 60)); }},
        {"a key", false, [](QWindow* w) { QTest::keyClick(w, Qt::Key_A); }},
        {"restoring the owner", true, [](QWindow* w) { w->showNormal(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainDialogRun run;
        QWidget other; // another window takes the activation
        other.setGeometry(10, 10, 100, 100);
        ModalScript script;
        script.When(IDD_QUORVEX_DIALOG, [&](CDialog* d) { d->SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX); })
            .When(IDD_ABOUTBOX,
                  [&](CDialog* about) {
                      ASSERT_TRUE(WaitFor([&] { return IsActive(about); }));
                      QWidget* main = run.dlg.GetSafeHwnd();
                      if (c.minimise) {
                          about->GetSafeHwnd()->showMinimized();
                          EXPECT_TRUE(WaitFor([&] { return main->isMinimized(); })) << "the owner stayed";
                      } else {
                          other.show();
                          other.activateWindow();
                          ASSERT_TRUE(WaitFor([&] { return other.isActiveWindow(); }));
                      }
                      c.act(main->windowHandle());
                      EXPECT_TRUE(WaitFor([&] { return IsActive(about) && !about->GetSafeHwnd()->isMinimized(); }));
                      EXPECT_EQ(ControlText(&run.dlg, IDC_URL), "http://curlie.org/") << "the key reached the owner";
                      PressKey(Qt::Key_Escape);
                  })
            .WhenTrue([&] { return TopModal() == &run.dlg && IsActive(&run.dlg); }, [&] { PressKey(Qt::Key_Escape); });
        script.Start();
        EXPECT_EQ(run.dlg.DoModal(), IDCANCEL);
    }
}

// ---------------------------------------------------------------------------
// Edit controls draw their line of text at their top, as labels do.

TEST(EditText, CountFieldsStandOnTheLineOfTheirLabels)
{
    MainDialogRun run;
    ModalScript script;
    script.When(IDD_QUORVEX_DIALOG, [&](CDialog* d) {
        const QString sample = QString::fromUtf8("网页数：");
        DialogBaseUnits base = d->GetBaseUnits();
        // The labels "网页数：" and "线程数：" stand at y 17, their fields at y 18.
        struct Pair
        {
            int label; // index in template order
            int field;
        } pairs[] = {{5, IDC_PAGES}, {6, IDC_THREADS}};
        for (const Pair& p : pairs) {
            QWidget* label = d->GetControls()[p.label]->GetSafeHwnd();
            auto* field = static_cast<QLineEdit*>(Widget(d, p.field));
            field->setText(sample);
            QImage image = Grab(d->GetClientWidget());
            int labelTop = InkTop(image, label->geometry());
            int fieldTop = InkTop(image, field->geometry());
            ASSERT_GE(labelTop, 0);
            ASSERT_GE(fieldTop, 0);
            // One dialog unit lower, plus the field's one-pixel text margin.
            int expected = DialogUnitsToPixels(0, 18, 0, 0, base).top() -
                           DialogUnitsToPixels(0, 17, 0, 0, base).top() + 1;
            EXPECT_NEAR(fieldTop - labelTop, expected, 1) << p.field;
        }
        PressKey(Qt::Key_Escape);
    });
    script.Start();
    run.dlg.DoModal();
}

TEST(EditText, EveryEditControlDrawsItsTextAtItsTop)
{
    struct Case
    {
        UINT nID;
        std::function<INT_PTR()> run;
    } cases[] = {
        {IDD_INFO_DIALOG, [] { return CInfoDlg().DoModal(); }},
        {IDD_QUORVEX_DIALOG, [] { return CQuorvexDlg().DoModal(); }},
    };
    for (const Case& c : cases) {
        ModalScript script;
        script.When(c.nID, [](CDialog* d) {
            const QString sample = QString::fromUtf8("线程数");
            // Where the font puts its ink under a line's top.
            QLabel reference(sample);
            reference.setFont(d->GetClientWidget()->font());
            reference.setAlignment(Qt::AlignLeft | Qt::AlignTop);
            reference.resize(200, 40);
            int inkBelowTop = InkTop(Grab(&reference), reference.rect());
            ASSERT_GE(inkBelowTop, 0);
            for (const auto& ctrl : d->GetControls()) {
                auto* e = qobject_cast<QLineEdit*>(ctrl->GetSafeHwnd());
                if (!e)
                    continue;
                e->setText(sample);
                int frame = (ctrl->GetStyle() & WS_BORDER) ? 2 : 0;
                int top = InkTop(Grab(e), e->rect().adjusted(frame, frame, -frame, -frame));
                // The text's top: the border, then a margin of one pixel.
                EXPECT_NEAR(top - inkBelowTop, frame + 1, 1) << "template " << d->m_nIDHelp << " control " << ctrl->GetDlgCtrlID();
            }
            PressKey(Qt::Key_Escape);
        });
        script.Start();
        c.run();
    }
}

// ---------------------------------------------------------------------------
// Move on the system menu, by the keyboard; the system menu by a right click.

TEST(KeyboardMove, ArrowsMoveTheWindowEnterKeepsEscPutsBackAndNoKeyReachesTheDialog)
{
    MainDialogRun run;
    CQuorvexDlg& dlg = run.dlg;
    QPoint start, moved;
    int caret = -1;
    auto startMove = [&] {
        PressKey(Qt::Key_Space, Qt::AltModifier);
        QMenu* m = Frame(&dlg)->SystemMenuPopup();
        ASSERT_NE(m, nullptr);
        // Opened from the keyboard, the menu highlights its first item, Move.
        ASSERT_FALSE(m->actions().isEmpty());
        EXPECT_EQ(m->activeAction(), m->actions().first());
        QTest::keyClick(m, Qt::Key_M);
        ASSERT_TRUE(WaitFor([&] { return Frame(&dlg)->IsKeyboardMoving(); }));
    };
    const int step = DialogFrame::kMoveStep;
    ModalScript script;
    script.When(IDD_QUORVEX_DIALOG, [&](CDialog* d) {
        // The address field has the focus, its caret at the end.
        QWidget* url = Widget(d, IDC_URL);
        QTest::mouseClick(url, Qt::LeftButton, Qt::NoModifier, QPoint(url->width() - 4, url->height() / 2));
        ASSERT_EQ(FocusedId(d), IDC_URL);
        caret = static_cast<QLineEdit*>(url)->cursorPosition();
        start = d->GetSafeHwnd()->pos();

        // Alt+Space, M, arrows, Enter: the window moves and stays.
        startMove();
        for (Qt::Key k : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_Down, Qt::Key_Left})
            PressKey(k);
        EXPECT_EQ(d->GetSafeHwnd()->pos(), start + QPoint(2 * step, 2 * step));
        PressKey(Qt::Key_Return);
        EXPECT_FALSE(Frame(d)->IsKeyboardMoving());
        moved = d->GetSafeHwnd()->pos();
        EXPECT_EQ(moved, start + QPoint(2 * step, 2 * step));
        // Neither the arrows nor Enter reached the dialog: no crawl, caret still.
        EXPECT_FALSE(d->IsTimerSet(STATUS_TIMER_ID)) << "Enter started a crawl";
        EXPECT_EQ(static_cast<QLineEdit*>(url)->cursorPosition(), caret);
        EXPECT_EQ(ControlText(d, IDC_URL), "http://curlie.org/");

        // Esc puts the window back where the move began, and closes nothing.
        startMove();
        PressKey(Qt::Key_Up);
        PressKey(Qt::Key_Left);
        PressKey(Qt::Key_Escape);
        EXPECT_FALSE(Frame(d)->IsKeyboardMoving());
        EXPECT_EQ(d->GetSafeHwnd()->pos(), moved);
        EXPECT_EQ(TopModal(), d);

        // A mouse press ends the move where the window is, and clicks nothing.
        startMove();
        PressKey(Qt::Key_Down);
        ClickThroughWindow(Widget(d, IDOK));
        EXPECT_FALSE(Frame(d)->IsKeyboardMoving());
        EXPECT_EQ(d->GetSafeHwnd()->pos(), moved + QPoint(0, step));
        EXPECT_FALSE(d->IsTimerSet(STATUS_TIMER_ID)) << "the press clicked start";

        // Keys work normally again.
        EXPECT_EQ(FocusedId(d), IDC_URL);
        EXPECT_EQ(static_cast<QLineEdit*>(url)->cursorPosition(), caret);
        PressKey(Qt::Key_Home);
        EXPECT_EQ(static_cast<QLineEdit*>(url)->cursorPosition(), 0);

        // A right click on the caption opens the system menu there.
        DialogFrame* f = Frame(d);
        QPoint at = f->CaptionRect().center();
        QTest::mouseClick(f->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
        ASSERT_TRUE(WaitFor([&] { return f->SystemMenuPopup() && f->SystemMenuPopup()->isVisible(); }));
        QMenu* m = f->SystemMenuPopup();
        EXPECT_EQ(m->activeAction(), nullptr) << "only a keyboard opening highlights an item";
        EXPECT_LE((m->pos() - f->mapToGlobal(at)).manhattanLength(), 2);
        m->close();
        QApplication::processEvents();
        PressKey(Qt::Key_Escape);
    });
    script.Start();
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

// ---------------------------------------------------------------------------
// The focus is visible: the default outline follows it, and read-only fields
// show a caret.

TEST(Focus, DefaultOutlineFollowsTheFocusAndReadOnlyFieldsShowACaret)
{
    MainDialogRun run;
    ModalScript script;
    script.When(IDD_QUORVEX_DIALOG, [&](CDialog* d) {
        auto outlined = [&] {
            std::vector<int> ids;
            for (int id : {int(IDOK), IDC_STOP, IDC_STATUS})
                if (static_cast<QPushButton*>(Widget(d, id))->isDefault())
                    ids.push_back(id);
            return ids;
        };
        struct Step
        {
            int focus;
            std::vector<int> outlined;
        } steps[] = {
            {IDC_URL, {IDOK}},       // not a button: back to the default button
            {IDC_STOP, {IDC_STOP}},  // a focused push button shows it
            {IDC_PAGES, {IDOK}},     // the disabled status button is skipped
            {IDC_THREADS, {IDOK}},
            {IDOK, {IDOK}},
        };
        EXPECT_EQ(FocusedId(d), IDOK);
        EXPECT_EQ(outlined(), std::vector<int>{IDOK});
        for (const Step& s : steps) {
            PressKey(Qt::Key_Tab);
            ASSERT_EQ(FocusedId(d), s.focus);
            EXPECT_EQ(outlined(), s.outlined) << "focus on " << s.focus;
            if (s.focus == IDC_PAGES || s.focus == IDC_THREADS) {
                auto* field = static_cast<EditControl*>(Widget(d, s.focus));
                EXPECT_TRUE(field->IsCaretShown());
                // The caret is drawn: an empty field shows one upright line of ink.
                QImage image = Grab(field);
                int tallest = 0;
                for (int x = 0; x < image.width(); ++x) {
                    int ink = 0;
                    for (int y = 0; y < image.height(); ++y)
                        ink += IsInk(image.pixel(x, y));
                    tallest = std::max(tallest, ink);
                }
                EXPECT_GE(tallest, field->fontMetrics().height() - 2) << s.focus;
            }
        }
        // The outline also follows a click; Enter on the stop button stops.
        ClickControl(d, IDC_STOP);
        EXPECT_EQ(outlined(), std::vector<int>{IDC_STOP});
        PressKey(Qt::Key_Escape);
    });
    script.Start();
    run.dlg.DoModal();
}

// ---------------------------------------------------------------------------
// An edit control shows its selection only while it has the focus; it keeps
// the selection meanwhile.

namespace {

// Pixels painted in the selection colour of the field's palette.
int SelectionPixels(QWidget* field)
{
    QImage image = Grab(field);
    int n = 0;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        QRgb highlight = field->palette().color(group, QPalette::Highlight).rgb();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixel(x, y) == highlight;
    }
    return n;
}

} // namespace

TEST(EditSelection, HiddenWhileTheFieldHasNoFocusAndBackWithIt)
{
    MainDialogRun run;
    CQuorvexDlg& dlg = run.dlg;
    QLineEdit* url = nullptr;
    const QString address = "http://curlie.org/";
    auto selectEnd = [&] {
        // "org/", selected from its end towards its start.
        PressKey(Qt::Key_End);
        for (int i = 0; i < 4; ++i)
            PressKey(Qt::Key_Left, Qt::ShiftModifier);
        ASSERT_EQ(url->selectedText(), "org/");
        EXPECT_GT(SelectionPixels(url), 0);
    };
    ModalScript script;
    script
        .When(IDD_QUORVEX_DIALOG,
              [&](CDialog* d) {
                  url = static_cast<QLineEdit*>(Widget(d, IDC_URL));
                  ClickControl(d, IDC_URL);
                  ASSERT_EQ(FocusedId(d), IDC_URL);
                  selectEnd();
                  // Tab away: nothing highlighted; Tab back selects the whole text.
                  PressKey(Qt::Key_Tab);
                  EXPECT_EQ(FocusedId(d), IDC_STOP);
                  EXPECT_EQ(SelectionPixels(url), 0);
                  PressKey(Qt::Key_Backtab);
                  EXPECT_EQ(url->selectedText(), address);
                  selectEnd();
                  // The window loses the activation to the about box.
                  d->SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX);
                  // The focus is back with the activation, and so is the selection.
                  ASSERT_TRUE(WaitFor([&] { return IsActive(d) && FocusedId(d) == IDC_URL; }));
                  EXPECT_EQ(url->selectedText(), "org/");
                  EXPECT_EQ(url->cursorPosition(), address.size() - 4);
                  EXPECT_GT(SelectionPixels(url), 0);
                  // A click on a button hides it too.
                  ClickControl(d, IDC_STOP);
                  EXPECT_EQ(SelectionPixels(url), 0);
                  EXPECT_EQ(url->text(), address);
                  PressKey(Qt::Key_Escape);
              })
        .When(IDD_ABOUTBOX, [&](CDialog*) {
            EXPECT_FALSE(url->hasFocus());
            EXPECT_EQ(SelectionPixels(url), 0) << "the inactive main dialog shows the selection";
            PressKey(Qt::Key_Escape);
        });
    script.Start();
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

// ---------------------------------------------------------------------------
// Captions and the message box's sign.

TEST(Captions, ModalFrameDialogsShowNoIconButTheMainDialogKeepsItsOwn)
{
    SetHelpEngineForTesting([](LPCSTR, UINT, DWORD_PTR) { return FALSE; });
    MainDialogRun run;
    CQuorvexDlg& dlg = run.dlg;
    bool sawBox = false;
    ModalScript script;
    script
        .When(IDD_QUORVEX_DIALOG,
              [&](CDialog* d) {
                  EXPECT_TRUE(Frame(d)->IconButton()->isVisible());
                  d->SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX);
                  PressKey(Qt::Key_Escape);
              })
        .When(IDD_ABOUTBOX,
              [&](CDialog* about) {
                  EXPECT_FALSE(Frame(about)->IconButton()->isVisible());
                  EXPECT_NE(Frame(about)->CloseBox(), nullptr);
                  PressKey(Qt::Key_F1);
                  PressKey(Qt::Key_Escape);
              })
        .WhenTrue([&] { return TopModal() && TopModal()->m_nIDHelp == 0 && IsActive(TopModal()); },
                  [&] {
                      CDialog* box = TopModal();
                      sawBox = true;
                      EXPECT_FALSE(Frame(box)->IconButton()->isVisible());
                      // The exclamation sign at the left of the text.
                      const auto& controls = box->GetControls();
                      ASSERT_EQ(controls.size(), 3u);
                      auto* icon = qobject_cast<QLabel*>(controls[0]->GetSafeHwnd());
                      ASSERT_NE(icon, nullptr);
                      HICON sign = AfxLoadStandardIcon(IDI_EXCLAMATION);
                      ASSERT_NE(sign, nullptr);
                      EXPECT_EQ(icon->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
                                sign->large.convertToFormat(QImage::Format_ARGB32));
                      QWidget* text = controls[1]->GetSafeHwnd();
                      EXPECT_GT(text->geometry().left(), icon->geometry().right());
                      EXPECT_EQ(qobject_cast<QLabel*>(text)->text(), QString::fromUtf8("启动帮助失败。"));
                      PressKey(Qt::Key_Return);
                  });
    script.Start();
    dlg.DoModal();
    SetHelpEngineForTesting(nullptr);
    EXPECT_TRUE(sawBox);
}

namespace {

// How much ink the caption's text puts on the caption at a scale, against the
// same text in the regular weight: the caption drawn with its title and
// without, and the regular text drawn on the caption without its title.
double CaptionBoldness(DialogFrame* f, qreal scale)
{
    auto render = [&](const QString& title) {
        f->setWindowTitle(title);
        QImage image(f->size() * scale, QImage::Format_RGB32);
        image.setDevicePixelRatio(scale);
        f->render(&image);
        return image;
    };
    QString title = f->windowTitle();
    QImage with = render(title);
    QImage without = render(QString());
    f->setWindowTitle(title);
    QImage regular = without.copy();
    regular.setDevicePixelRatio(scale);
    {
        QPainter p(&regular);
        p.setFont(f->font());
        p.setPen(f->isActiveWindow() ? QColor(Qt::white) : QColor(0xE8, 0xE8, 0xE8));
        QRect cap = f->CaptionRect();
        p.drawText(cap.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
    }
    auto ink = [&](const QImage& image) {
        long sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += std::abs(qGray(image.pixel(x, y)) - qGray(without.pixel(x, y)));
        return sum;
    };
    return double(ink(with)) / double(std::max(1L, ink(regular)));
}

} // namespace

TEST(Captions, CaptionTextStaysBoldAtHigherScales)
{
    CAboutDlg about; // its caption has no icon: the text starts at the left
    ModalScript script;
    script.When(IDD_ABOUTBOX, [&](CDialog* d) {
        double atOne = CaptionBoldness(Frame(d), 1);
        EXPECT_GT(atOne, 1.6) << "the caption is not bold at a scale of 1";
        for (qreal scale : {1.5, 2.0}) {
            double boldness = CaptionBoldness(Frame(d), scale);
            EXPECT_GT(boldness, 0.9 * atOne) << "scale " << scale << ": " << boldness << " against " << atOne;
        }
        PressKey(Qt::Key_Escape);
    });
    script.Start();
    about.DoModal();
}

TEST(Captions, DoubleClickOnTheIconSendsCloseOnce)
{
    CounterGuard guard;
    MainDialogRun run;
    CQuorvexDlg& dlg = run.dlg;
    int statusDialogs = 0;
    ModalScript script;
    script
        .When(IDD_QUORVEX_DIALOG,
              [&](CDialog* d) {
                  g_bIdle = false; // during a crawl, Close opens the status dialog
                  QTest::mouseDClick(Frame(d)->IconButton(), Qt::LeftButton);
              })
        .When(IDD_INFO_DIALOG,
              [&](CDialog*) {
                  ++statusDialogs;
                  PressKey(Qt::Key_Escape);
              })
        .WhenTrue([&] { return TopModal() == &dlg && IsActive(&dlg); },
                  [&] {
                      QTest::qWait(100);
                      EXPECT_EQ(TopModal(), &dlg) << "a second status dialog";
                      EXPECT_EQ(Frame(&dlg)->SystemMenuPopup(), nullptr) << "the system menu opened again";
                      g_bIdle = true;
                      PressKey(Qt::Key_Escape);
                  });
    script.Start();
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(statusDialogs, 1);
    g_bIdle = true;
}

// ---------------------------------------------------------------------------
// The edit fields' menu in the user's language and the dialog's font.

TEST(EditMenu, InTheUsersLanguageAndTheDialogsFont)
{
    ASSERT_TRUE(AfxLoadQtTranslations(QLocale(QLocale::Chinese, QLocale::China)));
    MainDialogRun run;
    QStringList texts;
    QFont menuFont, fieldFont;
    ModalScript script;
    script.When(IDD_QUORVEX_DIALOG, [&](CDialog* d) {
        QWidget* url = Widget(d, IDC_URL);
        fieldFont = url->font();
        RightClick(url);
        ASSERT_TRUE(WaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                texts << a->text().section('(', 0, 0).section('\t', 0, 0);
        menuFont = menu->font();
        menu->close();
        QApplication::processEvents();
        PressKey(Qt::Key_Escape);
    });
    script.Start();
    run.dlg.DoModal();
    AfxLoadQtTranslations(QLocale::c());
    // Undo: Qt's translation writes the variant 撤消 of 撤销.
    EXPECT_TRUE(texts.contains(QString::fromUtf8("撤销")) || texts.contains(QString::fromUtf8("撤消"))) << texts.join(' ').toStdString();
    for (const char* word : {"剪切", "复制", "粘贴", "删除", "全选"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(word))) << word << " in " << texts.join(' ').toStdString();
    EXPECT_EQ(menuFont.families(), fieldFont.families());
    EXPECT_EQ(menuFont.pixelSize(), fieldFont.pixelSize());
}
