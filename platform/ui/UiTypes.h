// Windows handle and value types of the dialog layer. A window handle is the
// Qt widget that shows the window; icon, cursor and device handles are opaque.
#pragma once

#include "platform/base/WinTypes.h"

#include <cstdint>

class QWidget;
class QPainter;
struct IconImages;

typedef int32_t LONG;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef QWidget* HWND;
typedef IconImages* HICON;
typedef IconImages* HCURSOR;
typedef QPainter* HDC;

typedef void (*TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

inline WORD LOWORD(UINT_PTR v) { return static_cast<WORD>(v & 0xFFFF); }
inline WORD HIWORD(UINT_PTR v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
inline WPARAM MAKEWPARAM(WORD low, WORD high)
{
    return static_cast<WPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
