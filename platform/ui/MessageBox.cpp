#include "platform/ui/MessageBox.h"

#include "platform/text/AnsiCodePage.h"
#include "platform/text/CString.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Styles.h"
#include "platform/ui/WinApp.h"

#include <QFontMetrics>
#include <QStringList>

#include <algorithm>
#include <string>

namespace {

const char* const kFontName = "宋体";
const int kFontSize = 9;

class CMessageBoxDlg : public CDialog
{
public:
    explicit CMessageBoxDlg(const std::string& utf8Text)
    {
        CWinApp* pApp = AfxGetApp();
        m_caption = pApp && pApp->m_pszAppName ? pApp->m_pszAppName : "";
        m_text = utf8Text;

        // Size the box to its text, in dialog units of its font.
        QFont font = DialogFont(kFontName, kFontSize);
        DialogBaseUnits base = BaseUnitsOf(font);
        QFontMetrics fm(font);
        QStringList lines = QString::fromStdString(m_text).split('\n');
        int widthPx = 0;
        for (const QString& line : lines)
            widthPx = std::max(widthPx, fm.horizontalAdvance(line));
        int textCx = std::max(60, MulDiv(widthPx, 4, base.cx) + 2);
        int textCy = 8 * static_cast<int>(lines.size());
        int buttonY = 10 + textCy + 10;

        m_items[0] = {-1, "static", m_text.c_str(), 10, 10, textCx, textCy, SS_LEFT | SS_NOPREFIX, 0};
        m_items[1] = {IDOK, "button", "确定", 0, buttonY, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0};
        int cx = std::max(textCx + 20, 70);
        m_items[1].x = (cx - 50) / 2;
        m_template = {0, false, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 0, 0, cx,
                      buttonY + 14 + 7, m_caption.c_str(), kFontName, kFontSize, m_items, 2};
        // Over the dialog that runs now, so that it takes no input meanwhile;
        // over the main window when none runs.
        InitModalIndirect(&m_template, CDialog::GetModalDialog());
    }

    // A box with only an OK button gives IDOK on Esc and on its close box too.
    void OnCancel() override { EndDialog(IDOK); }

private:
    std::string m_caption, m_text;
    DialogItemTemplate m_items[2];
    DialogTemplate m_template;
};

} // namespace

int AfxMessageBox(LPCTSTR lpszText, UINT)
{
    CMessageBoxDlg dlg(AnsiToUtf8(lpszText ? lpszText : ""));
    dlg.DoModal();
    return IDOK;
}

int AfxMessageBox(UINT nIDPrompt, UINT)
{
    if (nIDPrompt == AFX_IDP_FAILED_TO_LAUNCH_HELP) {
        CMessageBoxDlg dlg("启动帮助失败。");
        dlg.DoModal();
        return IDOK;
    }
    CString text;
    text.LoadString(nIDPrompt);
    return AfxMessageBox(text.GetString());
}
