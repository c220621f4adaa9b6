#include "tools/maclistfile.h"

#include "platform/cp932.h"
#include "platform/regularfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

bool IsHexChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

std::string UpperCaseMbcs(const std::string &text)
{
    std::string out = text;
    for (size_t i = 0; i < out.size(); ++i) {
        // Trail bytes can lie in 61 to 7A hex, the range of 'a' to 'z'. The pair 83 61 stays as it
        // is, where a plain loop would turn 61 into 41 and make another character.
        if (Cp932UnitLength(out.data(), qsizetype(out.size()), qsizetype(i)) == 2) {
            ++i; // the trail byte may look like a lowercase letter
            continue;
        }
        if (out[i] >= 'a' && out[i] <= 'z')
            out[i] = char(out[i] - 'a' + 'A');
    }
    return out;
}

bool IsValidMacText(const std::string &mac)
{
    // The last digit read is at 5 * 3 + 1 = 16, hence 17 characters. Separators are not looked at,
    // so "00:1A:2B:3C:4D:5E" passes too.
    if (mac.size() < 17)
        return false;
    for (size_t group = 0; group < 6; ++group) {
        if (!IsHexChar(mac[group * 3]) || !IsHexChar(mac[group * 3 + 1]))
            return false;
    }
    return true;
}

bool ParseMacListLine(const std::string &line, MacListRow &row, std::string &mac)
{
    const size_t first = line.find(',');
    const std::string check = first == std::string::npos ? std::string() : line.substr(0, first);
    const std::string rest = first == std::string::npos ? line : line.substr(first + 1);
    const size_t second = rest.find(',');
    // A line with fewer than two commas leaves mac empty, which fails the test below; past that
    // test, second is therefore a real position.
    mac = UpperCaseMbcs(second == std::string::npos ? std::string() : rest.substr(0, second));
    if (!IsValidMacText(mac))
        return false;
    row.item.m_strMac = mac;
    // Everything after the second comma is comment: "1,00-1a-2b-3c-4d-5e,PC, room 2" keeps "PC,
    // room 2".
    row.item.m_strComment = rest.substr(second + 1);
    row.checked = check == "1";
    return true;
}

std::string FormatMacListLine(const MacListRow &row)
{
    // The comment is joined after the upper-casing, so it keeps its case.
    return UpperCaseMbcs((row.checked ? "1," : "0,") + row.item.m_strMac) + ',' + row.item.m_strComment;
}

MacListRead ReadMacListFile(const QString &path, std::vector<MacListRow> &rows,
                            std::vector<std::string> &badMacs)
{
    // A FIFO or device under the name is refused before it can block the dialog.
    QByteArray data;
    switch (ReadRegularFile(path, data)) {
    case FileRead::Read:
        break;
    case FileRead::Missing:
        return QFileInfo::exists(path) ? MacListRead::Unreadable : MacListRead::Missing;
    default:
        return MacListRead::Unreadable;
    }
    qsizetype pos = 0;
    while (pos < data.size()) {
        qsizetype lf = data.indexOf('\n', pos);
        const qsizetype next = lf < 0 ? data.size() : lf + 1;
        qsizetype end = lf < 0 ? data.size() : lf;
        if (lf >= 0 && end > pos && data[end - 1] == '\r')
            --end;
        const std::string line(data.constData() + pos, size_t(end - pos));
        MacListRow row;
        std::string mac;
        if (ParseMacListLine(line, row, mac))
            rows.push_back(std::move(row));
        else
            badMacs.push_back(std::move(mac));
        pos = next;
    }
    return MacListRead::Loaded;
}

bool WriteMacListFile(const QString &path, const std::vector<MacListRow> &rows)
{
    // Something that is not a file keeps its name.
    if (IsNonRegularFile(path))
        return false;
    // Written beside the old file and renamed over it, so a failed write keeps the old list.
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const MacListRow &row : rows) {
        const std::string line = FormatMacListLine(row) + "\r\n";
        if (file.write(line.data(), qint64(line.size())) != qint64(line.size())) {
            file.cancelWriting();
            return false;
        }
    }
    return file.commit();
}

QString BadMacMessage(const std::string &mac)
{
    // The MAC text is an argument, never part of the format.
    return QCoreApplication::translate("MacListFile", "%1  \nMac Address が正しくありません !!   \nスキップします")
        .arg(DecodeCp932(mac));
}

QString MacListFileErrorMessage()
{
    return QCoreApplication::translate("MacListFile", " File Open Error !!  ");
}
