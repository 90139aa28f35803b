/*
 * Moves dialog values between controls and members. Each DDX_Text finds its control through the
 * dialog and returns quietly when the id has none. Saving reads the control and loading writes it.
 * The integer form formats into, and parses from, text, and rejects bad input through Fail's
 * exception.
 */
#include "platform/ui/DataExchange.h"

#include "platform/ui/Wnd.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

void CDataExchange::Fail() { throw CUserException(); }

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    CWnd* pCtrl = pDX->m_pDlgWnd->GetDlgItem(nIDC);
    if (!pCtrl)
        return;
    if (pDX->m_bSaveAndValidate) {
        pCtrl->GetWindowText(value);
    } else {
        CString current;
        pCtrl->GetWindowText(current);
        if (!(current == value))
            pCtrl->SetWindowText(value);
    }
}

namespace {

// A whole signed decimal number in int range, optionally surrounded by spaces.
bool ParseInt(const char* s, int* pValue)
{
    while (*s == ' ' || *s == '\t')
        ++s;
    // A sign must be followed by a digit, so "", "-" or "+x" fail before strtol is called.
    if (!((*s >= '0' && *s <= '9') || ((*s == '-' || *s == '+') && s[1] >= '0' && s[1] <= '9')))
        return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    while (*end == ' ' || *end == '\t')
        ++end;
    // Trailing text such as "12a" fails; so does a value beyond int, such as 3000000000 where long
    // is wider than int.
    if (*end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    *pValue = static_cast<int>(v);
    return true;
}

} // namespace

void DDX_Text(CDataExchange* pDX, int nIDC, int& value)
{
    CWnd* pCtrl = pDX->m_pDlgWnd->GetDlgItem(nIDC);
    if (!pCtrl)
        return;
    if (pDX->m_bSaveAndValidate) {
        CString text;
        pCtrl->GetWindowText(text);
        if (!ParseInt(text, &value))
            pDX->Fail();
    } else {
        CString text;
        text.Format("%d", value);
        DDX_Text(pDX, nIDC, text);
    }
}
