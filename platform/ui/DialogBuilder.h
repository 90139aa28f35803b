// Creates a dialog's window and controls from its template.
#pragma once

class CDialog;
class CWnd;
struct DialogTemplate;

class CDialogBuilder
{
public:
    // Builds the frame, the client area and every control, laid out in pixels
    // from the template's dialog units; the window stays hidden.
    static bool Build(CDialog* pDlg, const DialogTemplate* pTemplate);
};
