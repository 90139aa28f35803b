// Message maps: each class's ordered table of (message, notification code,
// command id, handler), chained to its base class's table. A message goes to
// the first matching entry, searching the class's own table before its base's.
//
//   // in the class:            DECLARE_MESSAGE_MAP()
//   // in its source file:
//   BEGIN_MESSAGE_MAP(CMyDlg, CDialog)
//       ON_WM_TIMER()
//       ON_BN_CLICKED(IDOK, OnStart)
//   END_MESSAGE_MAP()
//
// Handlers are called through small generated functions that cast the target to
// the class whose map holds the entry, so a handler keeps its own signature.
#pragma once

#include "platform/ui/Messages.h"
#include "platform/ui/UiTypes.h"

class CCmdTarget;

// Each generated handler has this one form; it casts pTarget to the class whose map holds the
// entry and unpacks wParam and lParam for the member it calls.
typedef LRESULT (*AFX_PMSG)(CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam);

struct AFX_MSGMAP_ENTRY
{
    // Matched against the incoming message; the window-message macros below set nCode and nID to
    // 0.
    UINT nMessage; // WM_...
    UINT nCode;    // notification code, for WM_COMMAND
    UINT nID;      // command id, for WM_COMMAND
    // END_MESSAGE_MAP appends the all-zero entry whose null pfn stops the scan of a table.
    AFX_PMSG pfn;  // null ends the table
};

struct AFX_MSGMAP
{
    // A function rather than a pointer to the base's map, so the base's function-local table is
    // built when it is first asked for, whatever order the source files are initialised in.
    const AFX_MSGMAP* (*pfnGetBaseMap)(); // null for the root of the chain
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// GetMessageMap is virtual, so a lookup through a base pointer starts at the most derived class's
// table. The macro ends with private:, so any member declared right after it is private.
#define DECLARE_MESSAGE_MAP()                                                                      \
protected:                                                                                         \
    static const AFX_MSGMAP* GetThisMessageMap();                                                  \
    const AFX_MSGMAP* GetMessageMap() const override;                                              \
                                                                                                   \
public:                                                                                            \
    static const AFX_MSGMAP* GetClassMessageMap() { return GetThisMessageMap(); }                  \
                                                                                                   \
private:

// Defines both functions and opens the entry array. The ThisClass and TheBaseClass typedefs are
// what the ON_ macros and END_MESSAGE_MAP refer to, so entries compile only between
// BEGIN_MESSAGE_MAP and END_MESSAGE_MAP. The static_assert fails if theClass is still incomplete
// there.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                     \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }              \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                                \
    {                                                                                              \
        typedef theClass ThisClass;                                                                \
        typedef baseClass TheBaseClass;                                                            \
        static_assert(sizeof(ThisClass) > 0, "complete class");                                   \
        static const AFX_MSGMAP_ENTRY entries[] = {

// Closes the array with the terminator, then builds the map once, as a function-local static,
// linking it to the base class's table. Every call returns the same pointer.
#define END_MESSAGE_MAP()                                                                          \
    {0, 0, 0, nullptr}                                                                             \
    }                                                                                              \
    ;                                                                                              \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &entries[0]};         \
    return &messageMap;                                                                            \
    }

// Commands: WM_COMMAND with notification code 0 (a click, a menu item, Enter, Esc).
#define ON_COMMAND(id, memberFxn)                                                                  \
    {WM_COMMAND, 0, static_cast<UINT>(id),                                                         \
     [](CCmdTarget* p, WPARAM, LPARAM) -> LRESULT {                                                \
         static_cast<ThisClass*>(p)->memberFxn();                                                  \
         return 0;                                                                                 \
     }},

// Matches only WM_COMMAND with code BN_CLICKED. The lambda captures nothing, so it converts to the
// plain AFX_PMSG function pointer the table stores, and the cast assumes the target really is a
// ThisClass.
#define ON_BN_CLICKED(id, memberFxn)                                                               \
    {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id),                                                \
     [](CCmdTarget* p, WPARAM, LPARAM) -> LRESULT {                                                \
         static_cast<ThisClass*>(p)->memberFxn();                                                  \
         return 0;                                                                                 \
     }},

// Window messages, each with its handler's fixed name and form.
#define ON_WM_SYSCOMMAND()                                                                         \
    {WM_SYSCOMMAND, 0, 0,                                                                          \
     [](CCmdTarget* p, WPARAM w, LPARAM l) -> LRESULT {                                            \
         static_cast<ThisClass*>(p)->OnSysCommand(static_cast<UINT>(w), l);                       \
         return 0;                                                                                 \
     }},

// OnPaint takes no arguments; wParam and lParam are dropped, and the entry returns 0.
#define ON_WM_PAINT()                                                                              \
    {WM_PAINT, 0, 0,                                                                               \
     [](CCmdTarget* p, WPARAM, LPARAM) -> LRESULT {                                                \
         static_cast<ThisClass*>(p)->OnPaint();                                                    \
         return 0;                                                                                 \
     }},

// wParam carries the timer's id, and it is passed on to OnTimer.
#define ON_WM_TIMER()                                                                              \
    {WM_TIMER, 0, 0,                                                                               \
     [](CCmdTarget* p, WPARAM w, LPARAM) -> LRESULT {                                              \
         static_cast<ThisClass*>(p)->OnTimer(static_cast<UINT_PTR>(w));                           \
         return 0;                                                                                 \
     }},

// Unlike the other entries, this one returns the handler's result, with the handle returned by
// OnQueryDragIcon reinterpreted as an LRESULT.
#define ON_WM_QUERYDRAGICON()                                                                      \
    {WM_QUERYDRAGICON, 0, 0,                                                                       \
     [](CCmdTarget* p, WPARAM, LPARAM) -> LRESULT {                                                \
         return reinterpret_cast<LRESULT>(static_cast<ThisClass*>(p)->OnQueryDragIcon());         \
     }},

// OnClose takes no arguments, and the entry returns 0.
#define ON_WM_CLOSE()                                                                              \
    {WM_CLOSE, 0, 0,                                                                               \
     [](CCmdTarget* p, WPARAM, LPARAM) -> LRESULT {                                                \
         static_cast<ThisClass*>(p)->OnClose();                                                    \
         return 0;                                                                                 \
     }},
