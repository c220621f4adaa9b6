#pragma once
// The modeless send instruction window: the four send buttons and the three send flags of
// the send view. Created once by the main frame and then only shown and hidden.
#include <QDialog>
#include <QPointer>

class CTxView;

class CSendCommandDlg : public QDialog
{
    Q_OBJECT
public:
    // view: the send pane whose operations and flags the dialog drives.
    CSendCommandDlg(QWidget *owner, CTxView *view);
    ~CSendCommandDlg() override;

    // Enter never ends it.
    void accept() override;
    // Escape and the close box: hidden, and the frame's shown flag cleared.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPointer<CTxView> m_pView;
};
