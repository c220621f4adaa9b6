#include "shell/settings.h"

#include "platform/profile.h"
#include "shell/mainframe.h"
#include "tools/pingdlg.h"
#include "views/rxview.h"
#include "views/txview.h"

#include <QFileInfo>

#include <algorithm>

namespace {

constexpr const char *kSection = "Main Section";

// Any non-zero value is on; flags are held and written as 0 or 1.
int ReadFlag(const char *key, int def)
{
    return GetProfileInt(kSection, key, def) != 0 ? 1 : 0;
}

void WriteFlag(const char *key, int flag)
{
    WriteProfileInt(kSection, key, flag != 0 ? 1 : 0);
}

// A value is one line of the file: a pasted line break would end the key there and make
// the rest lines of their own (other keys, even sections).
std::string OneLine(const std::string &value)
{
    return value.substr(0, value.find_first_of("\r\n"));
}

} // namespace

void LoadSettings(CMainFrame &frame)
{
    CTxView *tx = frame.TxView();
    CRxView *rx = frame.RxView();

    frame.SetHostIpText(GetProfileString(kSection, "Host IP", "localhost"));
    frame.SetHostPortField(GetProfileInt(kSection, "Host Port", 7600));
    frame.SetLocalPortField(GetProfileInt(kSection, "Local Port", 7500));
    // Taken as stored: a mode outside 0..3 shows nothing until a mode is chosen.
    rx->SetDispMode(GetProfileInt(kSection, "Disp Mode", 2));
    tx->SetCrLfAddFlag(ReadFlag("CrLf Add Flag", 0));
    tx->SetCtrlCodeFlag(ReadFlag("Ctrl Code Flag", 1));
    tx->SetCrSendFlag(ReadFlag("Cr Send Flag", 0));
    // The dialog opens once the event loop runs, as the menu command would open it.
    if (ReadFlag("Send Dlg Disp Flag", 0))
        frame.PostCommand(ID_SEND_DLG);
    rx->SetViewChangeFlag(ReadFlag("View Change Flag", 1));
    CPingDlg::SetAccumulateFlag(ReadFlag("Ping Data Add Flag", 0));

    SocketOptions &options = frame.Options();
    options.tls.certFile = GetProfileString(kSection, "TLS Cert File", "");
    options.tls.keyFile = GetProfileString(kSection, "TLS Key File", "");
    options.tls.caFile = GetProfileString(kSection, "TLS CA File", "");
    options.tls.insecure = ReadFlag("TLS No Verify", 0) != 0;
    options.tls.selfSignedFolder = QFileInfo(ProfilePath()).absolutePath().toLocal8Bit().toStdString();
    options.multicast.interfaceName = GetProfileString(kSection, "Multicast Interface", "");
    options.multicast.ttl = std::clamp(GetProfileInt(kSection, "Multicast TTL", 1), 0, 255);
    options.multicast.loop = ReadFlag("Multicast Loop", 1) != 0;
}

void SaveSettings(CMainFrame &frame)
{
    const CTxView *tx = frame.TxView();
    const CRxView *rx = frame.RxView();

    WriteProfileString(kSection, "Host IP", OneLine(frame.GetHostIpText()));
    WriteProfileInt(kSection, "Host Port", frame.GetHostPortField());
    WriteProfileInt(kSection, "Local Port", frame.GetLocalPortField());
    WriteProfileInt(kSection, "Disp Mode", rx->GetDispMode());
    WriteFlag("CrLf Add Flag", tx->GetCrLfAddFlag());
    WriteFlag("Ctrl Code Flag", tx->GetCtrlCodeFlag());
    WriteFlag("Cr Send Flag", tx->GetCrSendFlag());
    WriteFlag("Send Dlg Disp Flag", frame.IsSendDlgShown());
    WriteFlag("View Change Flag", rx->GetViewChangeFlag());
    WriteFlag("Ping Data Add Flag", CPingDlg::AccumulateFlag());

    // Written once the user has chosen something, so that a settings file of a run that
    // never touched TLS or multicast stays as it was.
    const SocketOptions &options = frame.Options();
    const SocketOptions defaults;
    auto text = [](const char *key, const std::string &value, const std::string &def) {
        if (value != def || !GetProfileString(kSection, key, "").empty())
            WriteProfileString(kSection, key, OneLine(value));
    };
    auto number = [](const char *key, int value, int def) {
        if (value != def || GetProfileInt(kSection, key, def) != def)
            WriteProfileInt(kSection, key, value);
    };
    text("TLS Cert File", options.tls.certFile, defaults.tls.certFile);
    text("TLS Key File", options.tls.keyFile, defaults.tls.keyFile);
    text("TLS CA File", options.tls.caFile, defaults.tls.caFile);
    number("TLS No Verify", options.tls.insecure ? 1 : 0, 0);
    text("Multicast Interface", options.multicast.interfaceName, defaults.multicast.interfaceName);
    number("Multicast TTL", options.multicast.ttl, defaults.multicast.ttl);
    number("Multicast Loop", options.multicast.loop ? 1 : 0, 1);
}
