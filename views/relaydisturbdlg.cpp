#include "views/relaydisturbdlg.h"

#include "views/dialogunits.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <climits>

CRelayDisturbDlg::CRelayDisturbDlg(const RelayDisturbance (&disturb)[2], QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("CRelayDisturbDlg"));
    setWindowTitle(tr("中継の妨害"));
    setFont(DialogFont());
    setFixedSize(DluSize(250, 120));

    auto *fromClient = new QLabel(tr("クライアントから"), this);
    PlaceDlu(fromClient, 100, 7, 65, 10);
    auto *fromServer = new QLabel(tr("サーバから"), this);
    PlaceDlu(fromServer, 175, 7, 65, 10);
    const QString rows[] = {tr("遅延 (ms)"), tr("帯域 (Byte/s)"), tr("分割 (Byte)"), tr("切断まで (Byte)")};
    for (int i = 0; i < 4; ++i) {
        auto *label = new QLabel(rows[i], this);
        PlaceDlu(label, 7, 22 + i * 16, 90, 10);
    }
    // 0 is off in every field.
    static const char *const names[2] = {"Client", "Server"};
    for (int side = 0; side < 2; ++side) {
        Column &c = m_columns[side];
        const RelayDisturbance &d = disturb[side];
        const int x = side == 0 ? 100 : 175;
        auto spin = [&](const char *what, int64_t value, int row) {
            auto *box = new QSpinBox(this);
            box->setObjectName(QStringLiteral("disturb") + QLatin1String(what) + QLatin1String(names[side]));
            box->setRange(0, INT_MAX);
            box->setSpecialValueText(tr("なし"));
            box->setValue(int(std::clamp<int64_t>(value, 0, INT_MAX)));
            PlaceDlu(box, x, 20 + row * 16, 65, 12);
            return box;
        };
        c.delay = spin("Delay", d.delayMs, 0);
        c.throttle = spin("Throttle", d.throttleBps, 1);
        c.split = spin("Split", d.splitBytes, 2);
        c.cutAfter = spin("CutAfter", d.cutAfter, 3);
        c.cutReset = new QCheckBox(tr("リセット"), this);
        c.cutReset->setObjectName(QStringLiteral("disturbCutReset") + QLatin1String(names[side]));
        c.cutReset->setChecked(d.cutReset);
        PlaceDlu(c.cutReset, x, 84, 65, 12);
    }

    auto *ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    PlaceDlu(ok, 136, 101, 50, 14);
    auto *cancel = new QPushButton(tr("ｷｬﾝｾﾙ"), this);
    cancel->setObjectName(QStringLiteral("2"));
    PlaceDlu(cancel, 193, 101, 50, 14);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

RelayDisturbance CRelayDisturbDlg::Disturbance(RelaySide from) const
{
    const Column &c = m_columns[from];
    RelayDisturbance d;
    d.delayMs = c.delay->value();
    d.throttleBps = c.throttle->value();
    d.splitBytes = c.split->value();
    d.cutAfter = c.cutAfter->value();
    d.cutReset = c.cutReset->isChecked();
    return d;
}
