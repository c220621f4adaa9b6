#pragma once
// "マルチキャスト設定": the interface, TTL and loop-back of UDP entries that join a group.
#include "sockets/socketoptions.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QSpinBox;

class CMulticastDlg : public QDialog
{
    Q_OBJECT
public:
    // interfaces: the adapters' names to choose from.
    CMulticastDlg(const MulticastSettings &settings, const QStringList &interfaces, QWidget *owner = nullptr);

    MulticastSettings Settings() const;

private:
    QComboBox *m_pInterface = nullptr;
    QSpinBox *m_pTtl = nullptr;
    QCheckBox *m_pLoop = nullptr;
};
