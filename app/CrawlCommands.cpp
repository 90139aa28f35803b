// The crawl commands of the main dialog: start, stop, close, status and the
// display timer. Start and stop take effect once the crawl controller is
// wired in; close and status already work.
#include "app/QuorvexDlg.h"

#include "app/infoDlg.h"

void CQuorvexDlg::OnStartCrawl() {}

void CQuorvexDlg::OnStopCrawl() {}

// Ends the main dialog, and so the program.
void CQuorvexDlg::OnRequestClose() { OnCancel(); }

// Shows the status dialog; its result does not matter.
void CQuorvexDlg::OnQueryStatus()
{
    CInfoDlg dlg;
    dlg.DoModal();
}

void CQuorvexDlg::OnTimer(UINT_PTR nIDEvent) { CDialog::OnTimer(nIDEvent); }
