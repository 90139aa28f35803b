// The application: runs the main dialog modally for the program's whole life.
#pragma once

#include "platform/ui/Afx.h"

class CQuorvexApp : public CWinApp
{
public:
    CQuorvexApp();
    ~CQuorvexApp() override;

    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};

extern CQuorvexApp theApp;
