// The root of every class that has a message map.
#pragma once

#include "platform/ui/MessageMap.h"

class CCmdTarget
{
public:
    virtual ~CCmdTarget() = default;

    // The first entry for the message (and, for WM_COMMAND, its code and id)
    // in this object's map chain, most derived class first; null when none.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const;

    // Runs the matching handler, if any; returns FALSE when no entry matched.
    BOOL OnCmdMsg(UINT nID, int nCode);

    virtual const AFX_MSGMAP* GetMessageMap() const;
    static const AFX_MSGMAP* GetClassMessageMap() { return GetThisMessageMap(); }

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
};
