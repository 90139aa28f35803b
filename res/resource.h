// Resource ids of the program: dialog templates, controls, strings and icons.
#pragma once

// Dialog templates.
#define IDD_ABOUTBOX 100
#define IDD_QUORVEX_DIALOG 102
#define IDD_INFO_DIALOG 130

// Strings.
#define IDS_ABOUTBOX 101

// Icons.
#define IDR_MAINFRAME 128

// System menu command of the about item.
#define IDM_ABOUTBOX 0x0010

// Controls of the main dialog.
#define IDC_URL 1000
#define IDC_STOP 1004
#define IDC_STATUS 1005
#define IDC_PAGES 1008
#define IDC_THREADS 1009

// Controls of the status dialog (its own numbering).
#define IDC_INFO_PAGES 1000
#define IDC_INFO_THREADS 1005
