// The ping tool's process-wide values: they exist before any dialog opens.
#include "tools/pingdlg.h"

namespace {
int g_accumulateFlag = 0;
std::string g_rememberedHost = "localhost";
CPingDlg *g_instance = nullptr;
}

int CPingDlg::AccumulateFlag()
{
    return g_accumulateFlag;
}

void CPingDlg::SetAccumulateFlag(int flag)
{
    // Kept to 0 or 1 because CPingDlg::OnAccumulateClicked flips the flag with an exclusive or: a
    // stored 2 would become 3 and still read as on.
    g_accumulateFlag = flag != 0 ? 1 : 0;
}

std::string CPingDlg::RememberedHost()
{
    return g_rememberedHost;
}

void CPingDlg::SetRememberedHost(const std::string &host)
{
    g_rememberedHost = host;
}

CPingDlg *CPingDlg::Instance()
{
    return g_instance;
}

void CPingDlg::SetInstance(CPingDlg *dlg)
{
    g_instance = dlg;
}
