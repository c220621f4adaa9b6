#include "shell/settings.h"

#include "codecs/checksum.h"
#include "history/historybudget.h"
#include "views/messagebox.h"
#include "platform/profile.h"
#include "shell/mainframe.h"
#include "sockets/sockettable.h"
#include "tools/pingdlg.h"
#include "views/rxview.h"
#include "views/txview.h"

#include <QCoreApplication>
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

bool HasKey(const char *key)
{
    return GetProfileString(kSection, key, "\x01") != "\x01";
}

// The checksum keys appear in the file once a checksum has been chosen: while none is,
// the file stays as it was.
void WriteIfUsed(const char *key, const std::string &value, const std::string &unused)
{
    if (value != unused || HasKey(key))
        WriteProfileString(kSection, key, value);
}

const char *OrderName(int order)
{
    return order == int(ByteOrder::Customary) ? "customary" : ByteOrderName(ByteOrder(order));
}

} // namespace

void LoadSettings(CMainFrame &frame)
{
    CTxView *tx = frame.TxView();
    CRxView *rx = frame.RxView();

    // Said once; the defaults then hold and the file is never written over.
    if (IsProfileRefused())
        LxMessageBox(QCoreApplication::translate("Settings", "%1 は通常のﾌｧｲﾙではありません。\n設定は読み込まれず、保存もされません。")
                         .arg(ProfilePath()),
                     MB_OK | MB_ICONEXCLAMATION);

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
    rx->SetTimeStampFlag(ReadFlag("Time Stamp Flag", 0) != 0);
    frame.SetFrameGap(GetProfileInt(kSection, "Frame Gap", 0));
    CPingDlg::SetAccumulateFlag(ReadFlag("Ping Data Add Flag", 0));
    // Unknown names are none and the customary order.
    const auto kind = ChecksumFromName(GetProfileString(kSection, "Checksum", "none"));
    tx->SetChecksumKind(int(kind.value_or(ChecksumKind::None)));
    const auto order = ByteOrderFromName(GetProfileString(kSection, "Checksum Order", "customary"));
    tx->SetChecksumOrder(int(order.value_or(ByteOrder::Customary)));
    rx->SetTxtEncoding(TextEncodingFromInt(GetProfileInt(kSection, "Txt Encoding", 0)));

    SocketOptions &options = frame.Options();
    options.tls.certFile = GetProfileString(kSection, "TLS Cert File", "");
    options.tls.keyFile = GetProfileString(kSection, "TLS Key File", "");
    options.tls.caFile = GetProfileString(kSection, "TLS CA File", "");
    options.tls.insecure = ReadFlag("TLS No Verify", 0) != 0;
    options.tls.relayIn = ReadFlag("TLS Relay In", 1) != 0;
    options.tls.relayOut = ReadFlag("TLS Relay Out", 1) != 0;
    options.relay.udpIdleMs = int64_t(std::clamp(GetProfileInt(kSection, "UDP Relay Idle", 60), 1, 86400)) * 1000;
    options.tls.selfSignedFolder = QFileInfo(ProfilePath()).absolutePath().toLocal8Bit().toStdString();
    options.multicast.interfaceName = GetProfileString(kSection, "Multicast Interface", "");
    options.multicast.ttl = std::clamp(GetProfileInt(kSection, "Multicast TTL", 1), 0, 255);
    options.multicast.loop = ReadFlag("Multicast Loop", 1) != 0;
    // MB of spill files the histories may use; 0 (none) unless set in the file, which it
    // is only by hand, so it is never written.
    // The histories keep what was sent too, unless the file turns it off; set only by
    // hand, so never written.
    frame.SocketTable()->SetRecordSent(ReadFlag("Record Sent Data", 1) != 0);
    frame.HistoryBudget().SetDiskLimit(int64_t(std::max(GetProfileInt(kSection, "History Disk Limit", 0), 0)) << 20);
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
    // Keys of features never turned on stay out of the file, so it reads as before.
    if (rx->GetTimeStampFlag() || HasKey("Time Stamp Flag"))
        WriteFlag("Time Stamp Flag", rx->GetTimeStampFlag() ? 1 : 0);
    if (rx->GetFrameGap() != 0 || HasKey("Frame Gap"))
        WriteProfileInt(kSection, "Frame Gap", rx->GetFrameGap());
    WriteFlag("Ping Data Add Flag", CPingDlg::AccumulateFlag());
    WriteIfUsed("Checksum", ChecksumName(ChecksumKind(tx->GetChecksumKind())), "none");
    WriteIfUsed("Checksum Order", OrderName(tx->GetChecksumOrder()), "customary");
    // Written once chosen, so that a file whose user never chose keeps its keys as they were.
    if (rx->TxtEncoding() != TextEncoding::Cp932 || !GetProfileString(kSection, "Txt Encoding", "").empty())
        WriteProfileInt(kSection, "Txt Encoding", int(rx->TxtEncoding()));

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
    number("TLS Relay In", options.tls.relayIn ? 1 : 0, 1);
    number("TLS Relay Out", options.tls.relayOut ? 1 : 0, 1);
    text("Multicast Interface", options.multicast.interfaceName, defaults.multicast.interfaceName);
    number("Multicast TTL", options.multicast.ttl, defaults.multicast.ttl);
    number("Multicast Loop", options.multicast.loop ? 1 : 0, 1);
}
