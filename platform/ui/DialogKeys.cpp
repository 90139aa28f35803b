#include "platform/ui/DialogKeys.h"

#include "platform/ui/Dialog.h"
#include "platform/ui/Help.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace {

class DialogKeyFilter : public QObject
{
public:
    DialogKeyFilter(CDialog* pDlg, QObject* parent) : QObject(parent), m_pDlg(pDlg) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::FocusIn) {
            ShowDefaultFor(watched);
            return false;
        }
        if (e->type() != QEvent::KeyPress)
            return false;
        return HandleKey(static_cast<QKeyEvent*>(e));
    }

private:
    // The default-button outline follows the focus: a push button with the
    // focus shows it; on any other control it goes back to the default button.
    void ShowDefaultFor(QObject* focus)
    {
        CWnd* pFocus = CWnd::FromHandle(qobject_cast<QWidget*>(focus));
        if (!pFocus || pFocus == m_pDlg || m_pDlg->GetDlgItem(pFocus->GetDlgCtrlID()) != pFocus)
            return;
        QPushButton* outlined = qobject_cast<QPushButton*>(pFocus->GetSafeHwnd());
        if (!outlined)
            if (CWnd* pDefault = m_pDlg->GetDlgItem(m_pDlg->GetDefID()))
                outlined = qobject_cast<QPushButton*>(pDefault->GetSafeHwnd());
        for (const auto& c : m_pDlg->GetControls())
            if (auto* b = qobject_cast<QPushButton*>(c->GetSafeHwnd()))
                b->setDefault(b == outlined);
    }

    bool HandleKey(QKeyEvent* e)
    {
        Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        switch (e->key()) {
        case Qt::Key_F1:
            // Help only with none of Shift, Ctrl and Alt held.
            if (mods == Qt::NoModifier)
                AfxSendHelpCommand(m_pDlg);
            return true;
        case Qt::Key_F4:
            if (mods != Qt::AltModifier)
                return false;
            m_pDlg->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
            return true;
        case Qt::Key_Space:
            if (mods != Qt::AltModifier)
                return false;
            m_pDlg->SendMessage(WM_SYSCOMMAND, SC_KEYMENU, ' ');
            return true;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            if (mods & (Qt::ControlModifier | Qt::AltModifier))
                return false;
            m_pDlg->NextDlgCtrl(e->key() == Qt::Key_Backtab || (mods & Qt::ShiftModifier));
            return true;
        case Qt::Key_Escape:
            // Alt+Esc belongs to the desktop.
            if (mods & Qt::AltModifier)
                return false;
            m_pDlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Taken here in every form, so that a push button never clicks itself on
            // Enter; Alt+Enter does nothing.
            if (!(mods & Qt::AltModifier))
                PressDefault();
            return true;
        default:
            return false;
        }
    }

    // Enter presses the push button that has the focus, else the default button.
    void PressDefault()
    {
        int id = m_pDlg->GetDefID();
        CWnd* pFocus = CWnd::FromHandle(m_pDlg->GetSafeHwnd()->focusWidget());
        if (pFocus && pFocus != m_pDlg && qobject_cast<QPushButton*>(pFocus->GetSafeHwnd()) &&
            m_pDlg->GetDlgItem(pFocus->GetDlgCtrlID()) == pFocus)
            id = pFocus->GetDlgCtrlID();
        CWnd* pButton = m_pDlg->GetDlgItem(id);
        if (pButton && !pButton->IsWindowEnabled())
            return;
        m_pDlg->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                            reinterpret_cast<LPARAM>(pButton));
    }

    CDialog* m_pDlg;
};

} // namespace

QObject* CreateDialogKeyFilter(CDialog* pDlg, QObject* parent) { return new DialogKeyFilter(pDlg, parent); }
