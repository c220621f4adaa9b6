#pragma once
// Shows the computer's name, its IPv4 and IPv6 addresses and, for the selected address,
// the data of the interface that carries it. Reads system tables only.
#include "platform/adaptertables.h"

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QPlainTextEdit;

// One row of the interface table, paired by position with a row of the address table.
struct AdapterEntry {
    uint32_t index = 0;
    uint32_t type = 0;
    uint32_t mtu = 0;
    uint32_t speed = 0;
    std::string typeName;
    std::string ipAddress;
    std::string broadcastAddress;
    std::string subnetMask;
    std::string macAddress;
    std::string description;
    std::string errorText;
};

// "Ethernet", "LoopBack", ...; empty for a type without a name.
std::string InterfaceTypeName(uint32_t type);

class CAdapterInfoDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CAdapterInfoDlg(QWidget *owner = nullptr,
                             const CAdapterTables &tables = CAdapterTables());
    ~CAdapterInfoDlg() override;

    // Reads the tables anew and fills the name, the list and the details.
    void InitEntries();
    int CountInterfaces() const;
    int FillAddressInfo(int i, AdapterEntry &entry) const;
    // The IPv6 addresses, one entry each after those of the interfaces, with the
    // interface's data; an IPv6 address has a prefix as its mask and no broadcast.
    void AddIpv6Entries();
    int FillInterfaceInfo(AdapterEntry &entry) const;
    void ShowAdapterDetails(int k);
    // "Error: " and the system's text for code; left unchanged when there is none.
    static void FormatSystemError(int code, AdapterEntry &entry);
    // The eight details lines, CR LF separated.
    static std::string DetailsText(const AdapterEntry &entry);

    int EntryCount() const { return int(m_entries.size()); }
    const AdapterEntry &Entry(int k) const { return m_entries[size_t(k)]; }
    const std::string &ShownDetails() const { return m_strDetails; }

private:
    static void ReportError(int code, AdapterEntry &entry);

    CAdapterTables m_tables;
    QLineEdit *m_pNameEdit = nullptr;
    QListWidget *m_pList = nullptr;
    QPlainTextEdit *m_pDetails = nullptr;
    std::vector<AdapterEntry> m_entries;
    std::string m_strDetails;
};
