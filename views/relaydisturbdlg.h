#pragma once
// "中継の妨害": what a relay does on purpose to each direction's bytes: a delay, a pace,
// writes cut into pieces, and both connections ended after so many bytes.
#include "sockets/relaydisturb.h"

#include <QDialog>

class QCheckBox;
class QSpinBox;

class CRelayDisturbDlg : public QDialog
{
    Q_OBJECT
public:
    // disturb: indexed by the side the bytes come from.
    CRelayDisturbDlg(const RelayDisturbance (&disturb)[2], QWidget *owner = nullptr);

    RelayDisturbance Disturbance(RelaySide from) const;

private:
    struct Column {
        QSpinBox *delay = nullptr;
        QSpinBox *throttle = nullptr;
        QSpinBox *split = nullptr;
        QSpinBox *cutAfter = nullptr;
        QCheckBox *cutReset = nullptr;
    };
    Column m_columns[2];
};
