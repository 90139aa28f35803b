// The crawl commands of the main dialog, driven by real keys and clicks
// against a web server of the test's own on 127.0.0.1.
#include "tests/test_ui_support.h"

#include "app/Quorvex.h"
#include "app/QuorvexDlg.h"
#include "engine/CrawlState.h"
#include "engine/PageWorker.h"
#include "support/CrawlTestSupport.h"
#include "support/TestHttpServer.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <sys/stat.h>

namespace {

// Busy while the idle flag is cleared, or while a controller thread is set and has not ended; a
// set idle flag alone does not make the dialog idle. A null controller pointer counts as no
// running controller.
bool IsBusy(const CQuorvexDlg& dlg)
{
    return !g_bIdle || (dlg.m_pControllerThread && !dlg.m_pControllerThread->HasEnded());
}

// Replaces the address field's text by typing, as a user would.
void SetAddress(CWnd* pDlg, const std::string& url)
{
    QWidget* field = Widget(pDlg, IDC_URL);
    ASSERT_NE(field, nullptr);
    field->setFocus();
    // Ctrl+A selects the whole field and Delete clears it, so the typed address replaces the old
    // text instead of being added to it.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    TypeText(field, QString::fromUtf8(url.c_str()));
    // Fails here if a keystroke was lost, before any later step relies on the address.
    ASSERT_EQ(ControlText(pDlg, IDC_URL), url);
}

// A crawl-command test: a fresh working folder, no proxy, a fresh main dialog
// as the application's main window.
class CrawlCommands : public CrawlTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the fresh working folder and the proxy settings are in
        // place before the dialog is made the main window.
        CrawlTest::SetUp();
        // Code that looks up the application's main window finds this fixture's dialog.
        theApp.m_pMainWnd = &m_dlg;
    }
    CQuorvexDlg m_dlg;
};

// Shared by the tests that need a controller thread which stays alive. FakeControllerProc polls
// this flag every 5 ms and ends only once it is true, so each test that starts it must set the
// flag before it finishes.
std::atomic<bool> g_releaseFake{false};
UINT FakeControllerProc(LPVOID)
{
    while (!g_releaseFake)
        Sleep(5);
    return 0;
}

} // namespace

TEST_F(CrawlCommands, EnterInTheAddressFieldAndAClickOnStartBothStartACrawl)
{
    TestHttpServer server;
    // The start page links to "/a", so one crawl makes exactly one request for each of the two
    // paths.
    server.SetResponse("/", TestHttpResponse::Page("<a href=\"/a\">a</a>"));
    server.SetResponse("/a", TestHttpResponse::Page("page a"));
    ModalScript script;
    script
        .When(IDD_QUORVEX_DIALOG,
              [&](CDialog* d) {
                  SetAddress(d, server.Url("/"));
                  // Enter in the field starts the first crawl; the click on IDOK in the next step
                  // starts the second.
                  PressKey(Qt::Key_Return); // the field has the focus
              })
        .WhenTrue([&] { return server.RequestCount("/a") == 1 && !IsBusy(m_dlg); },
                  [&] {
                      EXPECT_EQ(IndexLines().size(), 2u);
                      // After a start, the dialog keeps the typed address as the crawl's address.
                      EXPECT_STREQ(m_dlg.m_szUrl, server.Url("/").c_str());
                      ClickControl(&m_dlg, IDOK);
                  })
        .WhenTrue([&] { return server.RequestCount("/a") == 2 && !IsBusy(m_dlg); },
                  [&] {
                      // Still two lines after the second crawl: its index replaces the first one
                      // rather than adding to it.
                      EXPECT_EQ(IndexLines().size(), 2u);
                      PressKey(Qt::Key_Escape); // idle: closes
                  });
    script.Start();
    EXPECT_EQ(m_dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(server.RequestCount("/"), 2);
}

TEST_F(CrawlCommands, SecondPressWhileBusyOpensTheStatusDialogAndStartsNoSecondCrawl)
{
    TestHttpServer server;
    TestHttpResponse slow = TestHttpResponse::Page("start page");
    // The 700 ms delay keeps the first crawl busy while the second press and its status dialog are
    // handled.
    slow.delayMs = 700;
    server.SetResponse("/", slow);
    int statusDialogs = 0;
    ModalScript script;
    script
        .When(IDD_QUORVEX_DIALOG,
              [&](CDialog* d) {
                  SetAddress(d, server.Url("/"));
                  ClickControl(d, IDOK);
                  // At once, before the controller can have cleared the idle flag.
                  PressKey(Qt::Key_Return);
              })
        .When(IDD_INFO_DIALOG,
              [&](CDialog*) {
                  ++statusDialogs;
                  PressKey(Qt::Key_Return); // OK
              })
        .WhenTrue([&] { return TopModal() == &m_dlg && !IsBusy(m_dlg); },
                  [&] { PressKey(Qt::Key_Escape); });
    script.Start();
    EXPECT_EQ(m_dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(statusDialogs, 1);
    // One request for "/" shows that the second press, made before the controller could clear the
    // idle flag, started no second controller.
    EXPECT_EQ(server.RequestCount("/"), 1); // exactly one controller ran
    EXPECT_EQ(IndexLines(), std::vector<std::string>{server.Url("/")});
}

TEST_F(CrawlCommands, ControllerThreadStillRunningCountsAsBusyEvenWhenIdleIsSet)
{
    TestHttpServer server;
    g_releaseFake = false;
    std::shared_ptr<CWinThread> fake;
    ModalScript script;
    script
        .When(IDD_QUORVEX_DIALOG,
              [&](CDialog* d) {
                  fake = AfxBeginThread(FakeControllerProc, nullptr);
                  // The idle flag stays set, so only the running fake thread makes the dialog
                  // busy.
                  m_dlg.m_pControllerThread = fake;
                  // A known earlier address lets the status step show that the refused press did
                  // not copy the typed address.
                  std::strcpy(m_dlg.m_szUrl, "earlier");
                  SetAddress(d, server.Url("/"));
                  ClickControl(d, IDOK);
              })
        .When(IDD_INFO_DIALOG,
              [&](CDialog*) {
                  EXPECT_TRUE(g_bIdle.load());
                  EXPECT_STREQ(m_dlg.m_szUrl, "earlier");
                  PressKey(Qt::Key_Escape);
              })
        .WhenTrue([&] { return TopModal() == &m_dlg; }, [&] { PressKey(Qt::Key_Escape); }) // close: busy
        .When(IDD_INFO_DIALOG,
              [&](CDialog*) {
                  // The fake is released before the status dialog closes, so the next step's wait
                  // for its end can succeed.
                  g_releaseFake = true;
                  PressKey(Qt::Key_Return);
              })
        .WhenTrue([&] { return TopModal() == &m_dlg && fake->HasEnded(); },
                  [&] { PressKey(Qt::Key_Escape); }); // now it closes
    script.Start();
    EXPECT_EQ(m_dlg.DoModal(), IDCANCEL);
    // No request at all: no crawl ran while the fake counted as the controller.
    EXPECT_EQ(server.TotalRequests(), 0u);
    EXPECT_EQ(m_dlg.m_pControllerThread, fake);
}

// The system has no thread for the controller at the press: nothing shows,
// nothing of the crawl state changes, no crawl starts later on its own, and
// the next press starts the crawl. Threads were started before in this
// process, as by an earlier crawl: a start queued for the starter thread, or
// handed to a thread that waits for work, would find them and succeed late.
TEST_F(CrawlCommands, StartWithoutAThreadForTheControllerLeavesTheDialogIdleForTheNextPress)
{
    TestHttpServer server;
    server.SetResponse("/", TestHttpResponse::Page("<a href=\"/a\">a</a>"));
    server.SetResponse("/a", TestHttpResponse::Page("page a"));
    g_nPages = 7; // as a last crawl left it
    // Set before the start, so the earlier thread ends at once and leaves this process with
    // threads that have already run.
    g_releaseFake = true;
    std::shared_ptr<CWinThread> earlier = AfxBeginThread(FakeControllerProc, nullptr);
    ASSERT_NE(earlier, nullptr);
    ASSERT_TRUE(WaitFor([&] { return earlier->HasEnded(); }));
    ModalScript script;
    script
        .When(IDD_QUORVEX_DIALOG,
              [&](CDialog* d) {
                  SetAddress(d, server.Url("/"));
                  // Thread creation fails only for this one press; the flag is cleared again
                  // straight after it.
                  SetThreadCreationFailureForTesting(true);
                  PressKey(Qt::Key_Return);
                  SetThreadCreationFailureForTesting(false);
                  EXPECT_EQ(m_dlg.m_pControllerThread, nullptr);
                  EXPECT_FALSE(IsBusy(m_dlg));
                  // Waiting 1.5 s with no request shows that the failed start is not retried later
                  // on its own.
                  EXPECT_FALSE(WaitFor([&] { return server.TotalRequests() > 0; }, 1500));
                  EXPECT_TRUE(g_bIdle.load());
                  EXPECT_FALSE(g_bRunning.load());
                  EXPECT_EQ(g_nPages.load(), 7);
                  struct stat st;
                  // Neither the index file nor the page folder exists, so the refused start
                  // touched nothing on disk.
                  EXPECT_NE(stat("index.txt", &st), 0);
                  EXPECT_NE(stat("htm", &st), 0);
                  ClickControl(d, IDOK); // the next press
              })
        .WhenTrue([&] { return server.RequestCount("/a") == 1 && !IsBusy(m_dlg); },
                  [&] {
                      // The second press started the crawl directly, with no status dialog in
                      // between.
                      EXPECT_EQ(TopModal(), &m_dlg); // no status dialog
                      PressKey(Qt::Key_Escape);
                  });
    script.Start();
    EXPECT_EQ(m_dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(IndexLines(), (std::vector<std::string>{server.Url("/"), server.Url("/a")}));
}

TEST_F(CrawlCommands, AddressOf99BytesStartsAndOf100BytesDoesNot)
{
    TestHttpServer server;
    const std::string base = server.Url("/");
    // Addresses are counted in bytes and built from the server's own base: with a 23-byte base,
    // url99 is that base followed by 76 letters.
    const std::string url99 = base + std::string(99 - base.size(), 'a');
    const std::string url100 = base + std::string(100 - base.size(), 'b');
    // A Chinese character is three bytes here (UTF-8).
    const std::string han99 = base + std::string(96 - base.size(), 'c') + "\xE4\xB8\xAD";
    const std::string han100 = base + std::string(97 - base.size(), 'd') + "\xE4\xB8\xAD";
    std::shared_ptr<CWinThread> first;
    ModalScript script;
    script
        .When(IDD_QUORVEX_DIALOG,
              [&](CDialog* d) {
                  SetAddress(d, url99);
                  ClickControl(d, IDOK);
              })
        .WhenTrue([&] { return server.TotalRequests() == 1 && !IsBusy(m_dlg); },
                  [&] {
                      // The server sees the path only: the address minus its base, keeping the
                      // base's last character, the slash.
                      EXPECT_EQ(server.Requests()[0].target, url99.substr(base.size() - 1));
                      EXPECT_STREQ(m_dlg.m_szUrl, url99.c_str());
                      first = m_dlg.m_pControllerThread;
                      SetAddress(&m_dlg, url100);
                      ClickControl(&m_dlg, IDOK);
                      // A refused address starts no controller, so the pointer and the kept
                      // address are left as they were.
                      EXPECT_EQ(m_dlg.m_pControllerThread, first) << "no controller for 100 bytes";
                      EXPECT_STREQ(m_dlg.m_szUrl, url99.c_str());
                      SetAddress(&m_dlg, han100);
                      ClickControl(&m_dlg, IDOK);
                      EXPECT_EQ(m_dlg.m_pControllerThread, first);
                      SetAddress(&m_dlg, han99);
                      ClickControl(&m_dlg, IDOK);
                      // The 99-byte address with a multibyte character is accepted and gets a
                      // controller of its own.
                      EXPECT_NE(m_dlg.m_pControllerThread, first);
                      EXPECT_STREQ(m_dlg.m_szUrl, han99.c_str());
                  })
        .WhenTrue([&] { return !IsBusy(m_dlg); }, [&] { PressKey(Qt::Key_Escape); });
    script.Start();
    EXPECT_EQ(m_dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(server.TotalRequests(), 1u);
}

TEST_F(CrawlCommands, EmptyOrMalformedAddressLeavesTheDialogIdle)
{
    // Neither address gives a crawl: one is empty, and the other has a port number above 65535.
    const std::string addresses[] = {"", "http://127.0.0.1:99999/"};
    size_t next = 0;
    std::shared_ptr<CWinThread> last;
    ModalScript script;
    // Two pairs of steps are queued, one pair for each address; next is shared by reference, so
    // each pair takes the next address in the order the steps run.
    for (size_t i = 0; i < 2; ++i) {
        script
            .WhenTrue([&] { return TopModal() == &m_dlg && IsActive(&m_dlg) && !IsBusy(m_dlg); },
                      [&] {
                          SetAddress(&m_dlg, addresses[next++]);
                          ClickControl(&m_dlg, IDOK);
                          EXPECT_NE(m_dlg.m_pControllerThread, nullptr);
                          // A new controller is started even for these addresses; the following
                          // step checks that it left no crawl behind.
                          EXPECT_NE(m_dlg.m_pControllerThread, last); // a controller was started
                          last = m_dlg.m_pControllerThread;
                      })
            .WhenTrue([&] { return !IsBusy(m_dlg); },
                      [&] {
                          EXPECT_TRUE(g_bIdle.load());
                          struct stat st;
                          // No index file means the crawl never began, although the controller
                          // ran.
                          EXPECT_NE(stat("index.txt", &st), 0) << "no crawl began";
                      });
    }
    script.WhenTrue([&] { return !IsBusy(m_dlg); }, [&] { PressKey(Qt::Key_Escape); });
    script.Start();
    EXPECT_EQ(m_dlg.DoModal(), IDCANCEL);
}

TEST_F(CrawlCommands, CountersShowEverySecondFromTheFirstPressAlsoBehindTheStatusDialog)
{
    g_nPages = 7;
    g_nThreads = 0;
    g_releaseFake = false;
    qint64 pressed = 0;
    ModalScript script;
    script
        .When(IDD_QUORVEX_DIALOG,
              [&](CDialog* d) {
                  // 1.3 s with no press leaves both counter fields empty, so the counters are not
                  // updated before the first press.
                  QTest::qWait(1300); // no timer before the first press
                  EXPECT_EQ(ControlText(d, IDC_PAGES), "");
                  EXPECT_EQ(ControlText(d, IDC_THREADS), "");
                  // A refused start (too long) still arms the timer.
                  SetAddress(d, "http://127.0.0.1/" + std::string(90, 'x'));
                  ClickControl(d, IDOK);
                  pressed = QDateTime::currentMSecsSinceEpoch();
                  EXPECT_EQ(ControlText(d, IDC_PAGES), "");
              })
        .WhenTrue([&] { return ControlText(&m_dlg, IDC_PAGES) != ""; },
                  [&] {
                      // The first value appears at least 900 ms after the press, which matches an
                      // update about once a second.
                      EXPECT_GE(QDateTime::currentMSecsSinceEpoch() - pressed, 900);
                      EXPECT_EQ(ControlText(&m_dlg, IDC_PAGES), "7");
                      EXPECT_EQ(ControlText(&m_dlg, IDC_THREADS), "0");
                      // A negative count is shown as it stands, "-3", not limited to zero or
                      // above.
                      g_nPages = -3;
                  })
        .WhenTrue([&] { return ControlText(&m_dlg, IDC_PAGES) == "-3"; },
                  [&] {
                      // Busy (a controller thread still runs): start opens the status dialog.
                      m_dlg.m_pControllerThread = AfxBeginThread(FakeControllerProc, nullptr);
                      g_nPages = 100003;
                      g_nThreads = 17;
                      ClickControl(&m_dlg, IDOK);
                  })
        .When(IDD_INFO_DIALOG,
              [&](CDialog* status) {
                  EXPECT_EQ(ControlText(status, IDC_INFO_PAGES), "100003");
                  EXPECT_EQ(ControlText(status, IDC_INFO_THREADS), "17");
                  g_nPages = 100004;
                  g_nThreads = 0;
                  EXPECT_TRUE(WaitFor([&] { return ControlText(&m_dlg, IDC_PAGES) == "100004"; }, 3000))
                      << "the main dialog's fields go on changing behind the status dialog";
                  // The status dialog keeps the values it had when it opened, while the main
                  // dialog shows the new ones.
                  EXPECT_EQ(ControlText(status, IDC_INFO_PAGES), "100003"); // a snapshot
                  g_releaseFake = true;
                  PressKey(Qt::Key_Escape);
              })
        .WhenTrue([&] { return TopModal() == &m_dlg && m_dlg.m_pControllerThread->HasEnded(); },
                  [&] { PressKey(Qt::Key_Escape); });
    script.Start();
    EXPECT_EQ(m_dlg.DoModal(), IDCANCEL);
    // Reset so that later tests do not start with this test's page count.
    g_nPages = 0;
}

TEST_F(CrawlCommands, StopDuringACrawlThenStartAndCloseWaitForTheController)
{
    TestHttpServer server;
    std::string index;
    for (int i = 0; i < 10; ++i) {
        index += "<a href=\"/h/" + std::to_string(i) + "\">x</a>\n";
        TestHttpResponse hang = TestHttpResponse::Page("<a href=\"/more\">more</a>");
        // Each of the ten linked pages stays unanswered until the server is released, which holds
        // the crawl's workers busy.
        hang.delayMs = HANG_UNTIL_RELEASED;
        server.SetResponse("/h/" + std::to_string(i), hang);
    }
    server.SetResponse("/", TestHttpResponse::Page(index));
    server.SetResponse("/next", TestHttpResponse::Page("next crawl"));
    int statusDialogs = 0;
    ModalScript script;
    script
        .When(IDD_QUORVEX_DIALOG,
              [&](CDialog* d) {
                  SetAddress(d, server.Url("/"));
                  PressKey(Qt::Key_Return);
              })
        .WhenTrue([&] { return server.TotalRequests() == 11; },
                  [&] {
                      ClickControl(&m_dlg, IDC_STOP);
                      EXPECT_FALSE(g_bRunning.load());
                      // Stop clears the running flag, but the workers still wait on their pages,
                      // so start is refused as busy.
                      ClickControl(&m_dlg, IDOK); // busy: status dialog
                  })
        .When(IDD_INFO_DIALOG, [&](CDialog*) { ++statusDialogs; PressKey(Qt::Key_Return); })
        .WhenTrue([&] { return TopModal() == &m_dlg; }, [&] { PressKey(Qt::Key_Escape); }) // busy: status
        .When(IDD_INFO_DIALOG,
              [&](CDialog*) {
                  ++statusDialogs;
                  // Released pages arrive after the stop; the workers do not store them and do not
                  // follow their links, so "/more" is never requested.
                  server.Release(); // the workers get their pages and drop them
                  PressKey(Qt::Key_Escape);
              })
        .WhenTrue([&] { return TopModal() == &m_dlg && !IsBusy(m_dlg); },
                  [&] {
                      EXPECT_TRUE(WaitFor([&] { return ControlText(&m_dlg, IDC_THREADS) == "0"; }, 3000));
                      // Only the start page was stored before the stop.
                      EXPECT_EQ(ControlText(&m_dlg, IDC_PAGES), "1");
                      SetAddress(&m_dlg, server.Url("/next"));
                      ClickControl(&m_dlg, IDOK); // idle again: a new crawl
                  })
        .WhenTrue([&] { return server.RequestCount("/next") == 1 && !IsBusy(m_dlg); },
                  [&] { PressKey(Qt::Key_Escape); });
    script.Start();
    EXPECT_EQ(m_dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(statusDialogs, 2);
    EXPECT_EQ(server.RequestCount("/more"), 0);
    // The new crawl's index holds only its own address; nothing of the stopped crawl is left in
    // it.
    EXPECT_EQ(IndexLines(), std::vector<std::string>{server.Url("/next")});
}

TEST_F(CrawlCommands, WholeProgramCrawlsATypedAddressAndScreenFilesAndIndexAgree)
{
    TestHttpServer server;
    std::map<std::string, std::string> pages = {
        {"/", "<html><a href=\"docs/\">docs</a> <a href=\"about.htm\">about</a> <a href=\"x.zip\">zip</a></html>\n"},
        {"/docs/", "<a href=\"intro\">intro</a>\n<a href=\"/\">home</a>\n"},
        {"/about.htm", "about\nus\n"},
        {"/docs/intro", "intro text"},
    };
    for (const auto& p : pages)
        server.SetResponse(p.first, TestHttpResponse::Page(p.second));
    ModalScript script;
    script
        .When(IDD_QUORVEX_DIALOG,
              [&](CDialog* d) {
                  SetAddress(d, server.Url("/"));
                  PressKey(Qt::Key_Return);
              })
        .WhenTrue([&] { return server.TotalRequests() == pages.size() && !IsBusy(*static_cast<CQuorvexDlg*>(TopModal())); },
                  [&] {
                      CDialog* d = TopModal();
                      EXPECT_TRUE(WaitFor([&] { return ControlText(d, IDC_PAGES) == "4"; }, 3000));
                      EXPECT_EQ(ControlText(d, IDC_THREADS), "0");
                      PressKey(Qt::Key_Escape);
                  });
    script.Start();
    // Cleared so that the application's start-up runs the main dialog it creates itself.
    theApp.m_pMainWnd = nullptr;
    EXPECT_FALSE(theApp.InitInstance());

    std::vector<std::string> lines = IndexLines();
    ASSERT_EQ(lines.size(), pages.size());
    for (size_t k = 1; k <= lines.size(); ++k) {
        // Removing the server's base from an index line leaves the path, which is the key of the
        // page text it was served.
        const std::string& text = pages[lines[k - 1].substr(server.Url().size())];
        std::string crlf;
        // Each line feed in the served text becomes "\r\n", the form in which the page files are
        // written.
        for (char c : text)
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        EXPECT_EQ(PageFile(static_cast<int>(k)), crlf) << lines[k - 1];
    }
    // The link to the ".zip" file is never fetched, which is why the index holds four lines for
    // the four pages.
    EXPECT_EQ(server.RequestCount("/x.zip"), 0);
}
