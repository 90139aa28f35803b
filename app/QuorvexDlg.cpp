#include "app/QuorvexDlg.h"

#include "app/infoDlg.h"

const char* const kDefaultStartAddress = "http://curlie.org/";

// ---- CAboutDlg ----

CAboutDlg::CAboutDlg() : CDialog(CAboutDlg::IDD) {}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }

void CAboutDlg::OnOK() { CDialog::OnOK(); }

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
END_MESSAGE_MAP()

// ---- CQuorvexDlg ----

CQuorvexDlg::CQuorvexDlg(CWnd* pParent) : CDialog(CQuorvexDlg::IDD, pParent), m_szUrl{}
{
    m_strUrl = kDefaultStartAddress;
    // No crawl runs yet: clear the go-on flag, then set the idle flag.
    g_bRunning = false;
    g_bIdle = true;
    CWinApp* pApp = AfxGetApp();
    m_hIcon = pApp ? pApp->LoadIcon(IDR_MAINFRAME) : nullptr;
}

// The icon is a shared resource and is not destroyed.
CQuorvexDlg::~CQuorvexDlg() = default;

void CQuorvexDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_URL, m_strUrl);
}

BEGIN_MESSAGE_MAP(CQuorvexDlg, CDialog)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_TIMER()
    ON_WM_QUERYDRAGICON()
    ON_BN_CLICKED(IDOK, OnStartCrawl)
    ON_BN_CLICKED(IDC_STOP, OnStopCrawl)
    ON_BN_CLICKED(IDCANCEL, OnRequestClose)
    ON_BN_CLICKED(IDC_STATUS, OnQueryStatus)
END_MESSAGE_MAP()

BOOL CQuorvexDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    // The about item at the end of the system menu, after a separator.
    if (CMenu* pSysMenu = GetSystemMenu(FALSE)) {
        CString strAboutMenu;
        strAboutMenu.LoadString(IDS_ABOUTBOX);
        if (!strAboutMenu.IsEmpty()) {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
        }
    }

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    return TRUE;
}

void CQuorvexDlg::OnSysCommand(UINT nID, LPARAM lParam)
{
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    } else {
        CDialog::OnSysCommand(nID, lParam);
    }
}

// Minimised, the window draws its icon centred in the client area.
void CQuorvexDlg::OnPaint()
{
    if (!IsIconic()) {
        CDialog::OnPaint();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    int cxIcon = GetSystemMetrics(SM_CXICON);
    int cyIcon = GetSystemMetrics(SM_CYICON);
    CRect rect;
    GetClientRect(&rect);
    int x = (rect.Width() - cxIcon + 1) / 2;
    int y = (rect.Height() - cyIcon + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

// The image shown while the minimised window is dragged.
HCURSOR CQuorvexDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }
