#pragma once
// How a client entry connects again: the period between attempts and how many to make.
#include "sockets/commsocket.h"

#include <QDialog>

class QSpinBox;

class CReconnectDlg : public QDialog
{
    Q_OBJECT
public:
    CReconnectDlg(const CCommSocket::ReconnectSettings &settings, QWidget *owner);
    ~CReconnectDlg() override;

    // On, with the period and limit the dialog holds.
    CCommSocket::ReconnectSettings Settings() const;

private:
    QSpinBox *m_pInterval = nullptr;
    QSpinBox *m_pLimit = nullptr;
};
