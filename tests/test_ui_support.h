// Helpers for the dialog tests. They run headless (QT_QPA_PLATFORM=offscreen)
// and drive the dialogs through real key and mouse events. A modal dialog
// blocks in its own event loop, so the steps that act on it are queued
// beforehand and run from timers inside that loop.
#pragma once

#include "platform/ui/Afx.h"
#include "platform/ui/DialogFrame.h"

#include <QApplication>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

// Processes events until pred() holds or timeoutMs passes; returns pred().
// The default bound is what a loaded machine may need (a sanitizer build with
// others beside it); a condition that holds ends the wait at once.
bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 30000);

// The innermost running modal dialog, or null.
inline CDialog* TopModal() { return CDialog::GetModalDialog(); }
inline UINT TopModalId() { return TopModal() ? TopModal()->m_nIDHelp : 0; }
// Whether the dialog is shown and is the active window, ready for keys.
inline bool IsActive(CWnd* pDlg)
{
    return pDlg && pDlg->IsWindowVisible() && QApplication::activeWindow() == pDlg->GetSafeHwnd();
}

// A queue of steps, each run once its condition holds, from a timer inside
// whatever modal loop is running then. A step may open a nested modal dialog;
// the next step still runs. When a step waits longer than its time limit (a
// minute: a loaded machine's window manager may take tens of seconds), the
// test fails and every open dialog is ended, so a test never hangs.
class ModalScript
{
public:
    ModalScript() = default;
    ~ModalScript();
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    // Runs action once a dialog with template id nID is the innermost modal one.
    ModalScript& When(UINT nID, std::function<void(CDialog*)> action);
    // Runs action once ready() holds.
    ModalScript& WhenTrue(std::function<bool()> ready, std::function<void()> action);
    // Starts running the steps (call before the blocking DoModal).
    void Start();
    bool Finished() const { return m_next >= m_steps.size(); }

private:
    struct Step
    {
        std::function<bool()> ready;
        std::function<void()> action;
    };
    void Poll();

    std::vector<Step> m_steps;
    size_t m_next = 0;
    qint64 m_stepStarted = 0;
    bool m_aborted = false;
    QObject m_timers; // the polls' context: they stop with the script
};

// Real input.
QWidget* Widget(CWnd* pDlg, int nID);
void ClickControl(CWnd* pDlg, int nID);
// A key to the widget that has the keyboard focus (else the active window).
void PressKey(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier);
// Types text into the widget: ASCII as key clicks, other characters as the
// input method commits them.
void TypeText(QWidget* w, const QString& text);
// Clicks the dialog's caption close box; false when it has none.
bool ClickCloseBox(CDialog* pDlg);
DialogFrame* Frame(CWnd* pDlg);

// The UTF-8 text of a control.
std::string ControlText(CWnd* pDlg, int nID);

// The id of the control that has the keyboard focus, or 0.
int FocusedId(CDialog* pDlg);
