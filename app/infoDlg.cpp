#include "app/infoDlg.h"

#include "engine/CrawlState.h"

// Each counter is read once, without a lock, the thread count first: the two
// figures need not belong to the same instant.
CInfoDlg::CInfoDlg(CWnd* pParent) : CDialog(CInfoDlg::IDD, pParent)
{
    m_nThreads = g_nThreads;
    m_nPages = g_nPages;
}

CInfoDlg::~CInfoDlg() = default;

void CInfoDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_INFO_THREADS, m_nThreads);
    DDX_Text(pDX, IDC_INFO_PAGES, m_nPages);
}

BEGIN_MESSAGE_MAP(CInfoDlg, CDialog)
END_MESSAGE_MAP()

void CInfoDlg::OnOK() { CDialog::OnOK(); }
