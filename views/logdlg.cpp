/*
 * Builds the dialog that asks which entries to log, in which form and to which file, and hands the
 * answers back through three getters. The widgets are the only state: AllEntries, FormatIndex and
 * Path read them at the time of the call, so the caller can ask after the dialog has closed while
 * the object still lives. Each change of the file field runs UpdateOk, which ties the start button
 * to a non-empty path. Browse only fills that field, so a chosen file passes the same check.
 */
#include "views/logdlg.h"

#include "views/dialogunits.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Indexed by the form box's row, so the order must match the items added in the constructor and
// the Format enum: row 2, the CSV list, gives "csv".
const char *const kSuffixes[] = {"bin", "txt", "csv", "pcapng"};

} // namespace

CLogDlg::CLogDlg(bool hasCurrent, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(u"logDlg"_s);
    setWindowTitle(tr("ﾛｸﾞ記録"));
    setFont(DialogFont());
    setFixedSize(DluSize(260, 104));

    auto *group = new QGroupBox(tr("記録するｴﾝﾄﾘ"), this);
    group->setObjectName(u"logEntries"_s);
    PlaceDlu(group, 7, 4, 190, 38);
    // Both radio buttons are children of the dialog, not of the group box drawn around them;
    // sharing one parent is what makes them exclude each other.
    m_pCurrent = new QRadioButton(tr("現在のｴﾝﾄﾘ(&C)"), this);
    m_pCurrent->setObjectName(u"logCurrent"_s);
    PlaceDlu(m_pCurrent, 14, 14, 176, 10);
    m_pAll = new QRadioButton(tr("すべてのｴﾝﾄﾘ (後から開くものも)(&A)"), this);
    m_pAll->setObjectName(u"logAll"_s);
    PlaceDlu(m_pAll, 14, 27, 176, 10);
    // With no current entry this choice is greyed and the other one is checked, so AllEntries()
    // returns true.
    m_pCurrent->setEnabled(hasCurrent);
    (hasCurrent ? m_pCurrent : m_pAll)->setChecked(true);

    auto *formatLabel = new QLabel(tr("形式(&F)"), this);
    formatLabel->setObjectName(u"logFormatLabel"_s);
    PlaceDlu(formatLabel, 7, 50, 40, 10);
    m_pFormat = new QComboBox(this);
    m_pFormat->setObjectName(u"logFormat"_s);
    m_pFormat->addItems({tr("受信データ"), tr("ﾀｲﾑｽﾀﾝﾌﾟ付きﾃｷｽﾄ"), tr("ﾚｺｰﾄﾞ一覧 (CSV)"), tr("ﾊﾟｹｯﾄｷｬﾌﾟﾁｬ (pcapng)")});
    PlaceDlu(m_pFormat, 50, 48, 147, 14);
    formatLabel->setBuddy(m_pFormat);

    auto *fileLabel = new QLabel(tr("ﾌｧｲﾙ(&N)"), this);
    fileLabel->setObjectName(u"logFileLabel"_s);
    PlaceDlu(fileLabel, 7, 70, 40, 10);
    m_pFile = new QLineEdit(this);
    m_pFile->setObjectName(u"logFile"_s);
    PlaceDlu(m_pFile, 50, 68, 147, 13);
    fileLabel->setBuddy(m_pFile);
    auto *browse = new QPushButton(tr("参照(&B)..."), this);
    browse->setObjectName(u"logBrowse"_s);
    PlaceDlu(browse, 203, 67, 50, 14);
    connect(browse, &QPushButton::clicked, this, &CLogDlg::Browse);

    m_pOk = new QPushButton(tr("開始"), this);
    m_pOk->setObjectName(u"1"_s);
    m_pOk->setDefault(true);
    PlaceDlu(m_pOk, 203, 7, 50, 14);
    connect(m_pOk, &QPushButton::clicked, this, &QDialog::accept);
    auto *cancel = new QPushButton(tr("ｷｬﾝｾﾙ"), this);
    cancel->setObjectName(u"2"_s);
    PlaceDlu(cancel, 203, 24, 50, 14);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pFile, &QLineEdit::textChanged, this, &CLogDlg::UpdateOk);
    // The empty field has sent no textChanged yet, so this call sets the button's first state:
    // disabled.
    UpdateOk();
}

bool CLogDlg::AllEntries() const { return m_pAll->isChecked(); }

int CLogDlg::FormatIndex() const { return m_pFormat->currentIndex(); }

QString CLogDlg::Path() const { return m_pFile->text().trimmed(); }

void CLogDlg::UpdateOk() { m_pOk->setEnabled(!Path().isEmpty()); }

void CLogDlg::Browse()
{
    QFileDialog dialog(this, tr("ﾛｸﾞ記録のﾌｧｲﾙ"));
    dialog.setObjectName(u"logFileDialog"_s);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Added to a name typed without a suffix. The clamp keeps the index inside the table: -1, a
    // box with no selection, becomes 0 and gives "bin".
    dialog.setDefaultSuffix(QString::fromLatin1(kSuffixes[std::clamp(FormatIndex(), 0, 3)]));
    if (!Path().isEmpty())
        dialog.selectFile(Path());
    // Cancelling leaves the field as it was; setText sends textChanged, which enables the start
    // button.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        m_pFile->setText(dialog.selectedFiles().constFirst());
}
