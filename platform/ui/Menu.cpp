/*
 * Keeps menu items as flags, a command value and UTF-8 text. Text is converted from the ANSI code
 * page when an item is added and back to it when read, and a position past the end reads as -1 or
 * as empty text.
 */
#include "platform/ui/Menu.h"

#include "platform/text/AnsiCodePage.h"

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem)
{
    if (nFlags & MF_SEPARATOR) {
        // A separator stores id 0 and no text, so GetMenuItemID returns 0 and GetMenuString
        // returns length 0 for it.
        m_items.push_back({nFlags, 0, std::string()});
        return TRUE;
    }
    m_items.push_back({nFlags, static_cast<UINT>(nIDNewItem), AnsiToUtf8(lpszNewItem ? lpszNewItem : "")});
    return TRUE;
}

UINT CMenu::GetMenuItemID(int nPos) const
{
    if (nPos < 0 || nPos >= GetMenuItemCount())
        return static_cast<UINT>(-1);
    return m_items[nPos].id;
}

UINT CMenu::GetMenuState(UINT nPos, UINT) const
{
    // nPos is unsigned, so a negative position passed in wraps to a large value and is caught here
    // as past the end.
    if (nPos >= m_items.size())
        return static_cast<UINT>(-1);
    return m_items[nPos].flags;
}

int CMenu::GetMenuString(UINT nPos, CString& rString, UINT) const
{
    rString.Empty();
    if (nPos >= m_items.size())
        return 0;
    rString = Utf8ToAnsi(m_items[nPos].text).c_str();
    return rString.GetLength();
}
