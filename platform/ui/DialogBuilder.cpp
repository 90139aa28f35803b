/*
 * Turns a dialog template into a hidden Qt window. Build takes the template's font, derives dialog
 * base units from it and converts the frame's and every item's dialog-unit rectangle to pixels. It
 * creates a DialogFrame for the CDialog, then one widget per item: a push button, an edit control,
 * or a label for any other class. Each widget is wrapped in a CWnd that the dialog's control list
 * owns. The frame and all controls share one key filter, and button clicks come back to the dialog
 * as WM_COMMAND.
 */
#include "platform/ui/DialogBuilder.h"

#include "platform/text/AnsiCodePage.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DialogFrame.h"
#include "platform/ui/DialogKeys.h"
#include "platform/ui/EditControl.h"
#include "platform/ui/Icon.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Styles.h"
#include "platform/ui/SystemMetrics.h"

#include <QLabel>
#include <QPushButton>

#include <cstring>

namespace {

// The frame and every control store a pointer to their CWnd under this property name.
const char* const kWndProperty = "qv_cwnd";

QString Utf8(const char* s) { return QString::fromUtf8(s ? s : ""); }

// Class names match without regard to case; an item with no class name matches nothing and becomes
// a label.
bool IsClass(const DialogItemTemplate& item, const char* name)
{
    return item.windowClass && strcasecmp(item.windowClass, name) == 0;
}

} // namespace

bool CDialogBuilder::Build(CDialog* pDlg, const DialogTemplate* t)
{
    QFont font = DialogFont(t->fontName, t->pointSize);
    DialogBaseUnits base = BaseUnitsOf(font);
    pDlg->m_baseUnits = base;

    auto* frame = new DialogFrame(pDlg, t->style, font);
    frame->setProperty(kWndProperty, QVariant::fromValue(static_cast<void*>(pDlg)));
    frame->setWindowTitle(Utf8(t->caption));
    QRect clientRect = DialogUnitsToPixels(0, 0, t->cx, t->cy, base);
    frame->SetClientSize(clientRect.size());

    pDlg->m_hWnd = frame;
    pDlg->m_pClient = frame->Client();
    pDlg->m_dwStyle = t->style;
    // Icons set before the window existed are taken out of the fields and set again through
    // SetIcon, now that a frame is there to show them.
    if (pDlg->m_hIconBig || pDlg->m_hIconSmall) {
        HICON big = pDlg->m_hIconBig, small = pDlg->m_hIconSmall;
        pDlg->m_hIconBig = pDlg->m_hIconSmall = nullptr;
        pDlg->SetIcon(big, TRUE);
        pDlg->SetIcon(small, FALSE);
    }

    // One filter, parented to the frame, watches the frame and every control below.
    QObject* keys = CreateDialogKeyFilter(pDlg, frame);
    frame->installEventFilter(keys);

    for (int i = 0; i < t->itemCount; ++i) {
        const DialogItemTemplate& item = t->items[i];
        QRect r = DialogUnitsToPixels(item.x, item.y, item.cx, item.cy, base);
        QWidget* w = nullptr;
        bool tabStop = (item.style & WS_TABSTOP) != 0;
        // Moving the unique_ptr into m_controls at the end keeps the object's address, so the raw
        // pCtrl captured by the click lambda stays valid.
        auto ctrl = std::make_unique<CWnd>();
        CWnd* pCtrl = ctrl.get();

        if (IsClass(item, "button")) {
            auto* b = new QPushButton(Utf8(item.text), frame->Client());
            // Auto-default is off so that focus alone does not make a button the default; the key
            // filter moves the default outline itself.
            b->setAutoDefault(false);
            b->setDefault((item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
            int id = item.id;
            // A click is WM_COMMAND with code BN_CLICKED and the button's id.
            QObject::connect(b, &QPushButton::clicked, frame, [pDlg, pCtrl, id] {
                pDlg->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                                  reinterpret_cast<LPARAM>(pCtrl));
            });
            // Without WS_TABSTOP a button takes the focus only from a click.
            b->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
            w = b;
        } else if (IsClass(item, "edit")) {
            auto* e = new EditControl(frame->Client());
            e->setText(Utf8(item.text));
            e->setReadOnly((item.style & ES_READONLY) != 0);
            e->setFrame((item.style & WS_BORDER) != 0);
            if (e->isReadOnly()) {
                // Read-only text sits flat on the dialog's background.
                QPalette pal = e->palette();
                pal.setColor(QPalette::Base, pal.color(QPalette::Window));
                e->setPalette(pal);
            }
            e->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
            w = e;
        } else {
            auto* l = new QLabel(frame->Client());
            if ((item.style & SS_TYPEMASK) == SS_ICON) {
                // An icon control takes the standard icon size, whatever the template says.
                HICON hIcon = AfxFindIcon(item.iconId);
                if (!hIcon)
                    hIcon = AfxLoadStandardIcon(item.iconId);
                if (hIcon)
                    l->setPixmap(QPixmap::fromImage(hIcon->large));
                r.setSize(QSize(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)));
            } else {
                l->setTextFormat(Qt::PlainText);
                l->setText(Utf8(item.text));
                l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                l->setWordWrap(true);
            }
            l->setFocusPolicy(Qt::NoFocus);
            w = l;
        }

        w->setFont(font);
        w->setGeometry(r);
        // WS_DISABLED in the template starts the control disabled.
        w->setEnabled((item.style & WS_DISABLED) == 0);
        w->setProperty(kWndProperty, QVariant::fromValue(static_cast<void*>(pCtrl)));
        w->installEventFilter(keys);
        pCtrl->m_hWnd = w;
        pCtrl->m_pClient = w;
        pCtrl->m_nID = item.id;
        pCtrl->m_dwStyle = item.style;
        pCtrl->m_pParentWnd = pDlg;
        pDlg->m_controls.push_back(std::move(ctrl));
    }
    return true;
}
