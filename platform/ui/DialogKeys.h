// The dialog manager's keyboard: Tab, Shift+Tab, Enter, Esc, F1, Alt+F4 and
// Alt+Space, turned into focus moves and messages to the dialog; and the
// default-button outline, which follows the focus.
#pragma once

class CDialog;
class QObject;

// An event filter for the dialog's frame and each of its controls, owned by parent.
QObject* CreateDialogKeyFilter(CDialog* pDlg, QObject* parent);
