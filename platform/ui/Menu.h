// Menus: an ordered list of items (separators and text items with a command
// value). The window's system menu is one; the frame shows it as a popup.
#pragma once

#include "platform/text/CString.h"
#include "platform/ui/Messages.h"
#include "platform/ui/UiTypes.h"

#include <string>
#include <vector>

class CMenu
{
public:
    // Appends an item at the end: MF_SEPARATOR, or MF_STRING with a command
    // value and a text in the ANSI code page ('&' marks the access key).
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);

    int GetMenuItemCount() const { return static_cast<int>(m_items.size()); }
    // The command value of the item at nPos; 0 for a separator, -1 past the end.
    UINT GetMenuItemID(int nPos) const;
    // The item's flags (MF_SEPARATOR, MF_GRAYED, ...); -1 past the end.
    UINT GetMenuState(UINT nPos, UINT nFlags = MF_BYPOSITION) const;
    // The item's text in the ANSI code page; returns its length (0 for a separator).
    int GetMenuString(UINT nPos, CString& rString, UINT nFlags = MF_BYPOSITION) const;

    struct Item
    {
        UINT flags;
        UINT id;
        std::string text; // UTF-8
    };
    const std::vector<Item>& Items() const { return m_items; }
    // Appends an item whose text is already UTF-8 (the layer's own items).
    void AppendUtf8(UINT nFlags, UINT nID, const std::string& text) { m_items.push_back({nFlags, nID, text}); }

private:
    std::vector<Item> m_items;
};
