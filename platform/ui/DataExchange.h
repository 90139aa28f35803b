// Dialog data exchange: moves values between a dialog's controls and its
// members, in one direction per run. Control texts are Unicode; members are
// CString bytes in the ANSI code page.
#pragma once

#include "platform/text/CString.h"

class CWnd;

class CDataExchange
{
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
        : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd)
    {
    }

    // Ends the run: UpdateData then returns FALSE. Members already saved keep
    // their new values; the failing member keeps its old one.
    [[noreturn]] void Fail();

    BOOL m_bSaveAndValidate; // TRUE: controls to members; FALSE: members to controls
    CWnd* m_pDlgWnd;
};

// The exception behind CDataExchange::Fail, caught by UpdateData.
struct CUserException
{
};

// Text form: saving reads the control's whole text; loading sets it, leaving
// alone a control that already shows the same text.
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
// Integer form: loading writes the value with "%d"; saving reads a signed
// decimal integer (spaces around it allowed) and fails on anything else,
// leaving the member unchanged.
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
