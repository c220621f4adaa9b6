#include "tools/adapterinfodlg.h"

#include "platform/cp932.h"
#include "views/dialogunits.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>

namespace {

// Dotted decimal text of an address in network byte order.
std::string dotted(uint32_t address)
{
    // The value goes in without a byte swap, because s_addr is in network byte order as well.
    in_addr a{};
    a.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

// Gives six pairs whatever the input length: missing bytes print as 00 and further ones are
// dropped, so 00 1A 2B becomes "00-1A-2B-00-00-00". The cast to unsigned char keeps bytes from 80
// up from being sign-extended to eight digits.
std::string macText(const std::string &phys)
{
    unsigned char b[6] = {};
    for (size_t i = 0; i < 6 && i < phys.size(); ++i)
        b[i] = static_cast<unsigned char>(phys[i]);
    char text[24];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
    return text;
}

// Pads with zeros on the left up to minDigits: 6 with two digits gives "06", while 131 stays
// "131".
std::string number(uint32_t v, int minDigits = 1)
{
    std::string s = std::to_string(v);
    if (int(s.size()) < minDigits)
        s.insert(0, size_t(minDigits) - s.size(), '0');
    return s;
}

QString shown(const std::string &crlfText)
{
    QString text = DecodeCp932(crlfText);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

} // namespace

std::string InterfaceTypeName(uint32_t type)
{
    switch (type) {
    case IF_TYPE_OTHER:
        return "Other";
    case IF_TYPE_ETHERNET_CSMACD:
        return "Ethernet";
    case IF_TYPE_ISO88025_TOKENRING:
        return "Tokenring";
    case IF_TYPE_FDDI:
        return "Fddi";
    case IF_TYPE_PPP:
        return "PPP";
    case IF_TYPE_SOFTWARE_LOOPBACK:
        return "LoopBack";
    case IF_TYPE_SLIP:
        return "Slip";
    default:
        // A type without a name leaves the part after the colon blank in the details; its number
        // is still printed there.
        return {};
    }
}

CAdapterInfoDlg::CAdapterInfoDlg(QWidget *owner, const CAdapterTables &tables)
    : QDialog(owner), m_tables(tables)
{
    setWindowTitle(tr("ﾈｯﾄﾜｰｸｱﾀﾞﾌﾟﾀ情報"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setFont(DialogFont());
    setFixedSize(DluSize(319, 148));

    auto label = [this](const QString &text, int x, int y, int w, int h) {
        auto *l = new QLabel(text, this);
        PlaceDlu(l, x, y, w, h);
    };
    label(tr("    PC Name ："), 14, 10, 57, 10);
    m_pNameEdit = new QLineEdit(this);
    m_pNameEdit->setObjectName(QStringLiteral("1002"));
    m_pNameEdit->setReadOnly(true);
    PlaceDlu(m_pNameEdit, 81, 9, 172, 11);

    auto *ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    PlaceDlu(ok, 275, 3, 37, 14);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *cancel = new QPushButton(tr("ｷｬﾝｾﾙ"), this);
    cancel->setObjectName(QStringLiteral("2"));
    PlaceDlu(cancel, 276, 24, 36, 14);
    cancel->setEnabled(false);
    cancel->hide();

    label(tr("IPｱﾄﾞﾚｽ"), 16, 29, 57, 9);
    label(tr("ｲﾝﾀｰﾌｪｰｽ情報"), 87, 29, 57, 9);
    m_pList = new QListWidget(this);
    m_pList->setObjectName(QStringLiteral("1000"));
    m_pList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    PlaceDlu(m_pList, 13, 40, 67, 86);
    m_pDetails = new QPlainTextEdit(this);
    m_pDetails->setObjectName(QStringLiteral("1001"));
    m_pDetails->setReadOnly(true);
    m_pDetails->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pDetails->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PlaceDlu(m_pDetails, 84, 40, 169, 87);

    // The row is -1 when the list has no current item; the details then stay as they are.
    connect(m_pList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            ShowAdapterDetails(row);
    });

    InitEntries();
    ok->setFocus();
}

CAdapterInfoDlg::~CAdapterInfoDlg() = default;

void CAdapterInfoDlg::InitEntries()
{
    m_entries.clear();
    const int n = CountInterfaces();
    m_entries.resize(size_t(n));
    m_pNameEdit->setText(DecodeCp932(GetComputerName()));
    for (int i = 0; i < n; ++i) {
        FillAddressInfo(i, m_entries[size_t(i)]);
        FillInterfaceInfo(m_entries[size_t(i)]);
    }
    // No interfaces, or none that can be read: nothing carries an address.
    if (n > 0)
        AddIpv6Entries();
    {
        const QSignalBlocker blocker(m_pList);
        m_pList->clear();
        for (const AdapterEntry &e : m_entries)
            m_pList->addItem(DecodeCp932(e.ipAddress));
        if (!m_entries.empty())
            m_pList->setCurrentRow(0);
    }
    m_strDetails.clear();
    m_pDetails->clear();
    ShowAdapterDetails(0);
}

int CAdapterInfoDlg::CountInterfaces() const
{
    std::vector<MibIfRow> rows;
    // A failed read counts as no interfaces, so the dialog opens with an empty list and nothing is
    // reported.
    if (m_tables.GetIfTable(rows) != 0)
        return 0;
    return int(rows.size());
}

// Keeps the message in the entry and prints it to stdout, flushed so that it appears at once.
void CAdapterInfoDlg::ReportError(int code, AdapterEntry &entry)
{
    FormatSystemError(code, entry);
    std::fputs(entry.errorText.c_str(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

int CAdapterInfoDlg::FillAddressInfo(int i, AdapterEntry &entry) const
{
    std::vector<MibIpAddrRow> rows;
    if (const int error = m_tables.GetIpAddrTable(rows)) {
        ReportError(error, entry);
        return 0;
    }
    // A missing address row is not an error: the entry keeps its values and the result is still 1.
    // 0 means that the table could not be read.
    if (i >= 0 && size_t(i) < rows.size()) {
        const MibIpAddrRow &row = rows[size_t(i)];
        entry.index = row.dwIndex;
        entry.broadcastAddress = dotted(row.dwBCastAddr);
        entry.ipAddress = dotted(row.dwAddr);
        entry.subnetMask = dotted(row.dwMask);
    }
    return 1;
}

void CAdapterInfoDlg::AddIpv6Entries()
{
    std::vector<MibIp6AddrRow> rows;
    if (m_tables.GetIp6AddrTable(rows) != 0)
        return;
    for (const MibIp6AddrRow &row : rows) {
        AdapterEntry entry;
        entry.index = row.dwIndex;
        entry.ipAddress = row.address;
        entry.subnetMask = row.mask;
        FillInterfaceInfo(entry);
        m_entries.push_back(std::move(entry));
    }
}

int CAdapterInfoDlg::FillInterfaceInfo(AdapterEntry &entry) const
{
    std::vector<MibIfRow> rows;
    if (const int error = m_tables.GetIfTable(rows)) {
        ReportError(error, entry);
        return 0;
    }
    MibIfRow row;
    // The row carries the wanted index into GetIfEntry and brings the values back. Index 0 counts
    // as not set and skips the lookup; a failure here returns 0 without a report.
    row.dwIndex = entry.index;
    if (entry.index == 0 || m_tables.GetIfEntry(row) != 0)
        return 0;
    entry.type = row.dwType;
    entry.typeName = InterfaceTypeName(row.dwType);
    entry.mtu = row.dwMtu;
    entry.speed = row.dwSpeed;
    entry.description = row.bDescr;
    entry.macAddress = macText(row.bPhysAddr);
    return 1;
}

std::string CAdapterInfoDlg::DetailsText(const AdapterEntry &e)
{
    const auto line = [](const char *format, const std::string &value, const std::string &more = {}) {
        QString text = tr(format);
        text = more.empty() && !text.contains(QStringLiteral("%2")) ? text.arg(DecodeCp932(value))
                                                                     : text.arg(DecodeCp932(value), DecodeCp932(more));
        return EncodeCp932(text).toStdString() + "\r\n";
    };
    std::string text;
    text += e.description + "\r\n\r\n";
    text += line(QT_TR_NOOP("Index = \t\t%1 "), number(e.index));
    text += line(QT_TR_NOOP("Type =  \t\t%1 : %2"), number(e.type, 2), e.typeName);
    text += line(QT_TR_NOOP("Mtu  =  \t\t%1 Bytes"), number(e.mtu));
    text += line(QT_TR_NOOP("Speed =  \t\t%1 (Bits/Sec)"), number(e.speed));
    text += line(QT_TR_NOOP("SubNetMask = \t%1 "), e.subnetMask);
    text += line(QT_TR_NOOP("BroadCastAddr =\t%1 "), e.broadcastAddress);
    text += line(QT_TR_NOOP("MacAddress =   \t%1 "), e.macAddress);
    return text;
}

void CAdapterInfoDlg::ShowAdapterDetails(int k)
{
    // Covers the call for entry 0 on an empty table as well; the text on display is left
    // unchanged.
    if (k < 0 || k >= EntryCount())
        return;
    m_strDetails = DetailsText(m_entries[size_t(k)]);
    m_pDetails->setPlainText(shown(m_strDetails));
}

void CAdapterInfoDlg::FormatSystemError(int code, AdapterEntry &entry)
{
    const std::string message = SystemErrorText(code);
    // A code without a message leaves errorText as it was.
    if (!message.empty())
        entry.errorText = "Error: " + message;
}
