// The crawl commands of the main dialog: start, stop, close, status and the
// display timer.
#include "app/QuorvexDlg.h"

#include "app/infoDlg.h"
#include "engine/CrawlController.h"

#include <cstring>

namespace {

// Busy while a crawl runs, and also while the controller of the last accepted
// start has not ended: before it clears the idle flag and after it sets it
// again. So at most one controller runs at a time. Never blocks.
bool IsBusy(const std::shared_ptr<CWinThread>& pControllerThread)
{
    return !g_bIdle || (pControllerThread && !pControllerThread->HasEnded());
}

} // namespace

void CQuorvexDlg::OnStartCrawl()
{
    SetTimer(STATUS_TIMER_ID, 1000, nullptr);
    if (IsBusy(m_pControllerThread)) {
        OnQueryStatus();
        return;
    }
    UpdateData(TRUE);
    // The controller takes at most 99 bytes (in the ANSI code page); a longer
    // address starts nothing and leaves the last one in place.
    if (m_strUrl.GetLength() > URL_BUFFER_SIZE - 1)
        return;
    std::memcpy(m_szUrl, m_strUrl.GetString(), m_strUrl.GetLength() + 1);
    UpdateData(FALSE);
    // The controller's thread is created here and now. When the system has
    // none to give, no controller runs: the dialog stays idle, nothing is
    // reported, and the next press tries again.
    m_pControllerThread = BeginThreadNow(CrawlControllerProc, m_szUrl);
}

void CQuorvexDlg::OnStopCrawl() { g_bRunning = false; }

// Ends the main dialog, and so the program, only while no crawl runs.
void CQuorvexDlg::OnRequestClose()
{
    if (IsBusy(m_pControllerThread)) {
        OnQueryStatus();
        return;
    }
    OnCancel();
}

// Shows the status dialog; its result does not matter.
void CQuorvexDlg::OnQueryStatus()
{
    CInfoDlg dlg;
    dlg.DoModal();
}

// Shows both counters, the page count first, on every tick.
void CQuorvexDlg::OnTimer(UINT_PTR nIDEvent)
{
    CString strPages;
    strPages.Format("%d", static_cast<int>(g_nPages));
    SetDlgItemText(IDC_PAGES, strPages);
    CString strThreads;
    strThreads.Format("%d", static_cast<int>(g_nThreads));
    SetDlgItemText(IDC_THREADS, strThreads);
    CDialog::OnTimer(nIDEvent);
}
