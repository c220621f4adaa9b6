#pragma once
// Repeats one of the four send operations to the current socket: a count (or until
// stopped) at an interval, Start and Stop, and "n / N sent" while it runs. The bytes are
// taken once at Start, with the send pane's checks and messages.
#include <QDialog>
#include <QPointer>

class CRepeatSender;
class CTxView;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

class CRepeatSendDlg : public QDialog
{
    Q_OBJECT
public:
    // view: the send pane whose operation's bytes are repeated.
    CRepeatSendDlg(QWidget *owner, CTxView *view);
    ~CRepeatSendDlg() override;

    CRepeatSender *Sender() const { return m_pSender; }
    void Start();
    void Stop();

private:
    void ShowProgress(qint64 sent, qint64 count);
    void Ended(int end);

    QPointer<CTxView> m_pView;
    CRepeatSender *m_pSender = nullptr;
    QComboBox *m_pOp = nullptr;
    QSpinBox *m_pCount = nullptr;
    QCheckBox *m_pForever = nullptr;
    QSpinBox *m_pInterval = nullptr;
    QPushButton *m_pStart = nullptr;
    QPushButton *m_pStop = nullptr;
    QLabel *m_pProgress = nullptr;
};
