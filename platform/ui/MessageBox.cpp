#include "platform/ui/MessageBox.h"

#include "platform/text/AnsiCodePage.h"
#include "platform/text/CString.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Styles.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/Icon.h"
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
    CMessageBoxDlg(const std::string& utf8Text, UINT nType)
    {
        CWinApp* pApp = AfxGetApp();
        m_caption = pApp && pApp->m_pszAppName ? pApp->m_pszAppName : "";
        m_text = utf8Text;
        // Only an OK button: a box that names no icon gets the exclamation sign.
        UINT icon = nType & MB_ICONMASK;
        bool exclamation = icon == 0 || icon == MB_ICONEXCLAMATION;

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
        // The icon (32 x 32 pixels) at the left, the text beside it, centred on
        // the icon when it is lower than the icon.
        int iconCx = exclamation ? MulDiv(GetSystemMetrics(SM_CXICON), 4, base.cx) : 0;
        int iconCy = exclamation ? MulDiv(GetSystemMetrics(SM_CYICON), 8, base.cy) : 0;
        int textX = exclamation ? 10 + iconCx + 8 : 10;
        int textY = 10 + std::max(0, (iconCy - textCy) / 2);
        int buttonY = 10 + std::max(textCy, iconCy) + 10;
        int cx = std::max(textX + textCx + 10, 70);

        int n = 0;
        if (exclamation)
            m_items[n++] = {-1, "static", "", 10, 10, iconCx, iconCy, SS_ICON, IDI_EXCLAMATION};
        m_items[n++] = {-1, "static", m_text.c_str(), textX, textY, textCx, textCy, SS_LEFT | SS_NOPREFIX, 0};
        m_items[n++] = {IDOK, "button", "确定", (cx - 50) / 2, buttonY, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0};
        m_template = {0, false, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 0, 0, cx,
                      buttonY + 14 + 7, m_caption.c_str(), kFontName, kFontSize, m_items, n};
        // Over the dialog that runs now, so that it takes no input meanwhile;
        // over the main window when none runs.
        InitModalIndirect(&m_template, CDialog::GetModalDialog());
    }

    // A box with only an OK button gives IDOK on Esc and on its close box too.
    void OnCancel() override { EndDialog(IDOK); }

private:
    std::string m_caption, m_text;
    DialogItemTemplate m_items[3];
    DialogTemplate m_template;
};

} // namespace

int AfxMessageBox(LPCTSTR lpszText, UINT nType)
{
    CMessageBoxDlg dlg(AnsiToUtf8(lpszText ? lpszText : ""), nType);
    dlg.DoModal();
    return IDOK;
}

int AfxMessageBox(UINT nIDPrompt, UINT nType)
{
    if (nIDPrompt == AFX_IDP_FAILED_TO_LAUNCH_HELP) {
        CMessageBoxDlg dlg("启动帮助失败。", nType);
        dlg.DoModal();
        return IDOK;
    }
    CString text;
    text.LoadString(nIDPrompt);
    return AfxMessageBox(text.GetString(), nType);
}
