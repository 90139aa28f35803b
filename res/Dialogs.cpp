// The dialog templates, all of language 2052 (Chinese, PRC), font "宋体" 9 pt.
// Positions and sizes are in dialog units. Each control list is in template
// order, which is also the creation and tab order.
#include "res/Resources.h"

#include "platform/ui/Messages.h"
#include "platform/ui/Styles.h"
#include "res/resource.h"

namespace {

// The main dialog: DIALOGEX, help id 0, no menu, the standard dialog class.
const DialogItemTemplate kMainItems[] = {
    // id           class     text                     x    y    cx   cy   styles                                         icon
    {IDOK,          "button", "开始爬取",              27,  62,  45,  13,  BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP,      0},
    {-1,            "static", "你希望从哪个网址开始:", 16,  18,  91,  11,  SS_LEFT | WS_GROUP,                            0},
    {IDC_URL,       "edit",   "",                      18,  35,  216, 14,  ES_LEFT | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_WANTRETURN, 0},
    {IDC_STOP,      "button", "停止爬取",              91,  61,  45,  14,  BS_PUSHBUTTON | WS_TABSTOP,                    0},
    {IDC_STATUS,    "button", "情况查询",              153, 61,  45,  14,  BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED,      0},
    {-1,            "static", "网页数：",              109, 17,  33,  8,   SS_LEFT | WS_GROUP,                            0},
    {-1,            "static", "线程数：",              172, 17,  33,  8,   SS_LEFT | WS_GROUP,                            0},
    {IDC_PAGES,     "edit",   "",                      143, 18,  26,  14,  ES_LEFT | ES_READONLY | WS_TABSTOP | ES_AUTOHSCROLL, 0},
    {IDC_THREADS,   "edit",   "",                      208, 18,  26,  14,  ES_LEFT | ES_READONLY | WS_TABSTOP | ES_AUTOHSCROLL, 0},
};

const DialogTemplate kMainDialog = {
    IDD_QUORVEX_DIALOG, true,
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, WS_EX_APPWINDOW,
    0, 0, 241, 100, "Quorvex", "宋体", 9,
    kMainItems, sizeof kMainItems / sizeof kMainItems[0],
};

// The status dialog: DIALOG, no system menu and so no close box.
const DialogItemTemplate kInfoItems[] = {
    // id                class     text      x    y    cx   cy   styles                                      icon
    {IDOK,               "button", "确定",   120, 16,  41,  16,  BS_DEFPUSHBUTTON | WS_TABSTOP,              0},
    {-1,                 "static", "网页数", 22,  14,  32,  12,  SS_LEFT | WS_GROUP,                         0},
    {-1,                 "static", "线程数", 22,  33,  29,  10,  SS_LEFT | WS_GROUP,                         0},
    {IDC_INFO_THREADS,   "edit",   "",       58,  32,  43,  11,  ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP,  0},
    {IDC_INFO_PAGES,     "edit",   "",       57,  13,  43,  11,  ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP,  0},
};

const DialogTemplate kInfoDialog = {
    IDD_INFO_DIALOG, false,
    WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT, 0,
    0, 0, 175, 50, "爬行情况", "宋体", 9,
    kInfoItems, sizeof kInfoItems / sizeof kInfoItems[0],
};

// The about box: DIALOG with a system menu, so its caption has a close box.
const DialogItemTemplate kAboutItems[] = {
    // id     class     text                      x    y    cx   cy   styles                                      icon
    {-1,      "static", "",                       11,  17,  20,  20,  SS_ICON,                                    IDR_MAINFRAME},
    {-1,      "static", "Quorvex 1.0 版",         40,  10,  119, 8,   SS_LEFT | SS_NOPREFIX | WS_GROUP,           0},
    {-1,      "static", "从一个网址出发的网页爬行程序", 40, 25, 119, 8, SS_LEFT | WS_GROUP,                         0},
    {IDOK,    "button", "确定",                   178, 7,   50,  14,  BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP,   0},
};

const DialogTemplate kAboutDialog = {
    IDD_ABOUTBOX, false,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0,
    0, 0, 235, 55, "关于 Quorvex", "宋体", 9,
    kAboutItems, sizeof kAboutItems / sizeof kAboutItems[0],
};

} // namespace

void RegisterDialogTemplates()
{
    AfxRegisterDialogTemplate(&kMainDialog);
    AfxRegisterDialogTemplate(&kInfoDialog);
    AfxRegisterDialogTemplate(&kAboutDialog);
}
