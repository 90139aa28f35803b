// The status dialog: a snapshot of the page count and the active-thread count,
// taken when the dialog object is constructed.
#pragma once

#include "platform/ui/Afx.h"
#include "res/resource.h"

class CInfoDlg : public CDialog
{
public:
    explicit CInfoDlg(CWnd* pParent = nullptr);
    ~CInfoDlg() override;

    enum { IDD = IDD_INFO_DIALOG };

    int m_nThreads; // g_nThreads when constructed, shown in IDC_INFO_THREADS
    int m_nPages;   // g_nPages when constructed, shown in IDC_INFO_PAGES

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;

    DECLARE_MESSAGE_MAP()
};
