/*
 * Shows a MulticastSettings in three widgets and builds a new one from them on request. The
 * constructor copies the settings in and does not keep them, so the caller's object stays
 * unchanged until it takes the result of Settings().
 */
#include "views/multicastdlg.h"

#include "views/dialogunits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

CMulticastDlg::CMulticastDlg(const MulticastSettings &settings, const QStringList &interfaces, QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("CMulticastDlg"));
    setWindowTitle(tr("マルチキャスト設定"));
    setFont(DialogFont());
    setFixedSize(DluSize(186, 84));

    auto *label = new QLabel(tr("インターフェース"), this);
    PlaceDlu(label, 7, 9, 70, 10);
    m_pInterface = new QComboBox(this);
    m_pInterface->setObjectName(QStringLiteral("multicastInterface"));
    // Item 0 leaves the choice to the system's routes; its data is the empty name.
    m_pInterface->addItem(tr("(システムが選択)"), QString());
    for (const QString &name : interfaces)
        m_pInterface->addItem(name, name);
    // The name is held in the local 8-bit encoding; Settings() converts it back the same way, so
    // the two conversions must stay a pair.
    const QString current = QString::fromLocal8Bit(settings.interfaceName.c_str());
    // Searches the items' data, not their labels, so an empty name finds item 0.
    int index = m_pInterface->findData(current);
    if (index < 0) {
        // A stored interface that is gone now stays chosen, so that opening reports it.
        m_pInterface->addItem(current, current);
        // The added item is the last one: after item 0 and two adapters it gets index 3.
        index = m_pInterface->count() - 1;
    }
    m_pInterface->setCurrentIndex(index);
    // The box's own height: its list opens as a popup of its own, over the fields below.
    PlaceDlu(m_pInterface, 80, 7, 99, 12);

    auto *ttlLabel = new QLabel(tr("TTL (ホップ数)"), this);
    PlaceDlu(ttlLabel, 7, 27, 70, 10);
    m_pTtl = new QSpinBox(this);
    m_pTtl->setObjectName(QStringLiteral("multicastTtl"));
    // The range must be set before the value, since setValue clamps to the range in force: a new
    // spin box ends at 99, so a TTL of 128 would turn into 99.
    m_pTtl->setRange(0, 255);
    m_pTtl->setValue(settings.ttl);
    PlaceDlu(m_pTtl, 80, 25, 40, 12);

    m_pLoop = new QCheckBox(tr("自分の送信も受信する (loop back)"), this);
    m_pLoop->setObjectName(QStringLiteral("multicastLoop"));
    m_pLoop->setChecked(settings.loop);
    PlaceDlu(m_pLoop, 7, 44, 172, 12);

    auto *ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    PlaceDlu(ok, 72, 64, 50, 14);
    auto *cancel = new QPushButton(tr("ｷｬﾝｾﾙ"), this);
    cancel->setObjectName(QStringLiteral("2"));
    PlaceDlu(cancel, 129, 64, 50, 14);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

MulticastSettings CMulticastDlg::Settings() const
{
    MulticastSettings settings;
    // Reads the data rather than the shown text, because the label of item 0 is not an interface
    // name.
    settings.interfaceName = m_pInterface->currentData().toString().toLocal8Bit().toStdString();
    settings.ttl = m_pTtl->value();
    settings.loop = m_pLoop->isChecked();
    return settings;
}
