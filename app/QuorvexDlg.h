// The main dialog, and the about box it opens from its system menu.
#pragma once

#include "engine/CrawlState.h"
#include "platform/threads/WinThread.h"
#include "platform/ui/Afx.h"
#include "res/resource.h"

#include <memory>

// The start address the dialog offers: the home page of a web directory.
extern const char* const kDefaultStartAddress;

class CQuorvexDlg : public CDialog
{
public:
    explicit CQuorvexDlg(CWnd* pParent = nullptr);
    ~CQuorvexDlg() override;

    enum { IDD = IDD_QUORVEX_DIALOG };

    CString m_strUrl;             // the start-address field, as last exchanged
    char m_szUrl[URL_BUFFER_SIZE]; // the address handed to the controller thread
    std::shared_ptr<CWinThread> m_pControllerThread; // the controller of the last accepted start

protected:
    HICON m_hIcon;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnTimer(UINT_PTR nIDEvent);
    void OnStartCrawl();
    void OnStopCrawl();
    void OnRequestClose();
    void OnQueryStatus();

    DECLARE_MESSAGE_MAP()
};

class CAboutDlg : public CDialog
{
public:
    CAboutDlg();
    ~CAboutDlg() override;

    enum { IDD = IDD_ABOUTBOX };

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;

    DECLARE_MESSAGE_MAP()
};
