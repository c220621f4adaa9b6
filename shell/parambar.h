#pragma once
// The socket parameter bar: the kind box, the host and the two port fields, and "Create",
// laid out from its template in dialog units.
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;

class CParamBar : public QWidget
{
    Q_OBJECT
public:
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    explicit CParamBar(QWidget *parent = nullptr);

    // The selected kind, or -1 when the box's field holds typed text of no item.
    // The socket kind of the selected item (SocketKind), -1 when none is selected.
    int SelectedKind() const;
    static int KindOfItem(int item);
    QComboBox *KindBox() const { return m_pKind; }
    QLineEdit *HostIpEdit() const { return m_pHostIp; }
    QLineEdit *HostPortEdit() const { return m_pHostPort; }
    QLineEdit *LocalPortEdit() const { return m_pLocalPort; }
    QPushButton *CreateButton() const { return m_pCreate; }

    // The field read as a signed decimal number: blanks, a sign, digits up to the first
    // non-digit; text without leading digits gives 0.
    static int ReadNumber(const QLineEdit *edit);

signals:
    void KindChanged();
    void CreateClicked();

private:
    QComboBox *m_pKind = nullptr;
    QLineEdit *m_pHostIp = nullptr;
    QLineEdit *m_pHostPort = nullptr;
    QLineEdit *m_pLocalPort = nullptr;
    QPushButton *m_pCreate = nullptr;
};
