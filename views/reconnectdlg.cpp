/*
 * Lets the user edit the interval and the attempt limit of reconnecting, starting from the
 * settings passed in. Settings() reads the two spin boxes when called.
 */
#include "views/reconnectdlg.h"

#include "views/dialogunits.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>

using namespace Qt::StringLiterals;

CReconnectDlg::CReconnectDlg(const CCommSocket::ReconnectSettings &settings, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(u"reconnectDlg"_s);
    setWindowTitle(tr("再接続"));
    setFont(DialogFont());
    auto *form = new QFormLayout(this);
    m_pInterval = new QSpinBox(this);
    m_pInterval->setObjectName(u"reconnectInterval"_s);
    // Set before the value, which is clamped to it: a stored interval of 0 opens as 1.
    m_pInterval->setRange(1, CCommSocket::kMaxReconnectIntervalSec);
    m_pInterval->setValue(settings.intervalSec);
    form->addRow(tr("間隔(秒)"), m_pInterval);
    m_pLimit = new QSpinBox(this);
    m_pLimit->setObjectName(u"reconnectLimit"_s);
    // Qt shows the special text in place of the range's minimum, so the lower bound must stay 0
    // for that text to mean 0.
    m_pLimit->setRange(0, 1000000);
    // 0 attempts is no limit: the entry tries until it connects or is deleted.
    m_pLimit->setSpecialValueText(tr("制限なし"));
    m_pLimit->setValue(settings.maxRetries);
    form->addRow(tr("最大回数"), m_pLimit);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(u"reconnectButtons"_s);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("ｷｬﾝｾﾙ"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

CReconnectDlg::~CReconnectDlg() = default;

CCommSocket::ReconnectSettings CReconnectDlg::Settings() const
{
    // Filled by position, so it depends on the member order of ReconnectSettings. The first member
    // has no widget and is true whatever the constructor was given.
    return {true, m_pInterval->value(), m_pLimit->value()};
}
