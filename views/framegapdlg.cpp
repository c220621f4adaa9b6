#include "views/framegapdlg.h"

#include "views/dialogunits.h"

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

using namespace Qt::StringLiterals;

CFrameGapDlg::CFrameGapDlg(int gapMs, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(u"frameGapDlg"_s);
    setWindowTitle(tr("ﾌﾚｰﾑ間隔"));
    setFont(DialogFont());
    setFixedSize(DluSize(180, 62));

    auto *label = new QLabel(tr("ﾌﾚｰﾑ間隔(ms)"), this);
    label->setObjectName(u"frameGapLabel"_s);
    PlaceDlu(label, 7, 9, 56, 10);
    m_pGap = new QSpinBox(this);
    m_pGap->setObjectName(u"frameGap"_s);
    m_pGap->setRange(0, kMaxGapMs);
    m_pGap->setValue(std::clamp(gapMs, 0, kMaxGapMs));
    PlaceDlu(m_pGap, 65, 7, 52, 12);
    label->setBuddy(m_pGap);

    auto *note = new QLabel(tr("この間隔内に続く受信を１ﾚｺｰﾄﾞにします\n0: 受信ごとに１ﾚｺｰﾄﾞ"), this);
    note->setObjectName(u"frameGapNote"_s);
    note->setWordWrap(true);
    PlaceDlu(note, 7, 24, 110, 30);

    auto *ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(u"1"_s);
    ok->setDefault(true);
    PlaceDlu(ok, 123, 7, 50, 14);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *cancel = new QPushButton(tr("ｷｬﾝｾﾙ"), this);
    cancel->setObjectName(u"2"_s);
    PlaceDlu(cancel, 123, 24, 50, 14);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int CFrameGapDlg::GapMs() const { return m_pGap->value(); }
