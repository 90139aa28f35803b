/*
 * Implements the dialog test helpers and the test program's entry point. WaitFor pumps the Qt
 * event loop until a condition holds. ModalScript keeps an ordered list of steps and an index, and
 * checks the current step from single-shot timers owned by m_timers, so the checks keep firing
 * inside whichever modal loop is running. The input helpers find a dialog control's Qt widget and
 * send it real mouse, key or input-method events. main defaults to the offscreen platform, sets up
 * Qt, resources and the framework, and adds the Watchdog listener before running the tests.
 */
#include "tests/test_ui_support.h"

#include "platform/ui/AppEntry.h"
#include "platform/ui/Resources.h"

#include <QDateTime>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

bool WaitFor(const std::function<bool()>& pred, int timeoutMs)
{
    qint64 end = QDateTime::currentMSecsSinceEpoch() + timeoutMs;
    while (!pred()) {
        // pred is checked once more after the deadline, so a condition that became true during the
        // last sleep still counts as success.
        if (QDateTime::currentMSecsSinceEpoch() > end)
            return pred();
        // Handles events for at most 10 ms, then sleeps 1 ms, so the loop does not spin at full
        // speed.
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qSleep(1);
    }
    return true;
}

ModalScript::~ModalScript()
{
    // The step is reported 1-based: with three steps and m_next at 1, the message reads "step 2 of
    // 3".
    EXPECT_TRUE(Finished() && !m_aborted) << "script stopped at step " << m_next + 1 << " of " << m_steps.size();
}

ModalScript& ModalScript::When(UINT nID, std::function<void(CDialog*)> action)
{
    // The step is ready only when the innermost modal dialog has template id nID in m_nIDHelp and
    // is active; the action gets whichever dialog is innermost when it runs.
    m_steps.push_back({[nID] { return TopModal() && TopModal()->m_nIDHelp == nID && IsActive(TopModal()); },
                       [action] { action(TopModal()); }});
    return *this;
}

ModalScript& ModalScript::WhenTrue(std::function<bool()> ready, std::function<void()> action)
{
    m_steps.push_back({std::move(ready), std::move(action)});
    return *this;
}

void ModalScript::Start()
{
    m_stepStarted = QDateTime::currentMSecsSinceEpoch();
    // A zero delay runs the first poll as soon as an event loop runs, normally DoModal's own loop.
    // Destroying the script destroys m_timers, which cancels any polls still pending.
    QTimer::singleShot(0, &m_timers, [this] { Poll(); });
}

void ModalScript::Poll()
{
    if (m_aborted || Finished())
        return;
    if (!m_steps[m_next].ready()) {
        // The 60000 ms limit counts from Start or from the moment the previous step ran.
        if (QDateTime::currentMSecsSinceEpoch() - m_stepStarted > 60000) {
            // Give up: end every open dialog so the test can go on and fail.
            m_aborted = true;
            QWidget* active = QApplication::activeWindow();
            ADD_FAILURE() << "step " << m_next + 1 << " never became ready (innermost dialog "
                          << static_cast<int>(TopModalId()) << (IsActive(TopModal()) ? ", active" : ", not active")
                          << "; active window: " << (active ? active->windowTitle().toStdString() : "none") << ")";
            while (CDialog* d = TopModal()) {
                // Ends the innermost dialogs one at a time with result -2. If a dialog is still on
                // top after its events are handled, the loop stops instead of spinning forever.
                d->EndDialog(-2);
                QApplication::processEvents();
                if (TopModal() == d)
                    break;
            }
            return;
        }
        QTimer::singleShot(5, &m_timers, [this] { Poll(); });
        return;
    }
    // m_next advances before the action runs, so polls made inside a nested modal loop already
    // check the next step.
    Step& step = m_steps[m_next++];
    m_stepStarted = QDateTime::currentMSecsSinceEpoch();
    // The next poll is queued first: the action may block in a nested dialog.
    QTimer::singleShot(5, &m_timers, [this] { Poll(); });
    step.action();
}

QWidget* Widget(CWnd* pDlg, int nID)
{
    CWnd* c = pDlg ? pDlg->GetDlgItem(nID) : nullptr;
    return c ? c->GetSafeHwnd() : nullptr;
}

void ClickControl(CWnd* pDlg, int nID)
{
    QWidget* w = Widget(pDlg, nID);
    ASSERT_NE(w, nullptr) << "no control " << nID;
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

void PressKey(Qt::Key key, Qt::KeyboardModifiers mods)
{
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    // The key target is chosen in order: the focus widget, then the active window, then the
    // innermost modal dialog's window.
    if (!target && TopModal())
        target = TopModal()->GetSafeHwnd();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key, mods);
}

void TypeText(QWidget* w, const QString& text)
{
    for (QChar ch : text) {
        if (ch.unicode() < 0x80) {
            QTest::keyClick(w, ch.toLatin1());
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(ch));
            QApplication::sendEvent(w, &commit);
        }
    }
}

DialogFrame* Frame(CWnd* pDlg) { return pDlg ? dynamic_cast<DialogFrame*>(pDlg->GetSafeHwnd()) : nullptr; }

bool ClickCloseBox(CDialog* pDlg)
{
    DialogFrame* f = Frame(pDlg);
    if (!f || !f->CloseBox())
        return false;
    QTest::mouseClick(f->CloseBox(), Qt::LeftButton, Qt::NoModifier, f->CloseBox()->rect().center());
    return true;
}

std::string ControlText(CWnd* pDlg, int nID)
{
    QWidget* w = Widget(pDlg, nID);
    // A line edit's text is read through Qt directly; any other control goes through
    // GetDlgItemText. A null dialog gives an empty string.
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text().toStdString();
    CString s;
    if (pDlg)
        pDlg->GetDlgItemText(nID, s);
    return s.GetString();
}

int FocusedId(CDialog* pDlg)
{
    CWnd* c = CWnd::FromHandle(QApplication::focusWidget());
    // Returns 0 when the focused widget is not the control that this dialog holds under that
    // widget's id.
    if (!c || !pDlg || pDlg->GetDlgItem(c->GetDlgCtrlID()) != c)
        return 0;
    return c->GetDlgCtrlID();
}

namespace {

// The last guard against a hang: a test that runs for more than nine minutes
// fails, and every dialog still open is ended (a test on a loaded machine may
// take minutes; ctest ends a test at ten). The check runs from a timer, which
// fires inside any modal loop.
class Watchdog : public ::testing::EmptyTestEventListener
{
public:
    Watchdog()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Check(); });
        m_timer.start(100);
    }
    void OnTestStart(const ::testing::TestInfo&) override
    {
        m_started = QDateTime::currentMSecsSinceEpoch();
        m_fired = false;
    }

private:
    void Check()
    {
        // m_started stays 0 until the first test starts. 540000 ms is nine minutes.
        if (!m_started || QDateTime::currentMSecsSinceEpoch() - m_started < 540000)
            return;
        // The failure is reported once per test, but EndDialog(-3) is repeated on each 100 ms tick
        // while a modal dialog stays open.
        if (!m_fired)
            ADD_FAILURE() << "the test took longer than nine minutes; ending its dialogs";
        m_fired = true;
        if (CDialog* d = TopModal())
            d->EndDialog(-3);
    }

    QTimer m_timer;
    qint64 m_started = 0;
    bool m_fired = false;
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // A platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RegisterAppResources();
    AfxWinInit(argc, argv);
    auto* watchdog = new Watchdog; // owned by the listener list
    ::testing::UnitTest::GetInstance()->listeners().Append(watchdog);
    return RUN_ALL_TESTS();
}
