// Device contexts for painting a window.
#pragma once

#include "platform/ui/UiTypes.h"

#include <memory>

class CWnd;

class CDC
{
public:
    virtual ~CDC();
    HDC GetSafeHdc() const { return m_hDC; }
    // Draws the icon's large image at its own size with its top-left corner at x, y.
    BOOL DrawIcon(int x, int y, HICON hIcon);

protected:
    HDC m_hDC = nullptr;
};

// Begins painting a window's client area when constructed and ends it when
// destroyed. Painting is possible only while the window handles WM_PAINT.
class CPaintDC : public CDC
{
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;

private:
    std::unique_ptr<QPainter> m_painter;
};

// Test hook: called with the position of every DrawIcon.
void SetDrawIconObserverForTesting(void (*pfn)(int x, int y, HICON hIcon));
