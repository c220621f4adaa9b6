#pragma once
// The modeless send instruction window: the four send buttons and the three send flags of
// the send view. Created once by the main frame and then only shown and hidden.
#include <QDialog>

class CSendCommandDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CSendCommandDlg(QWidget *owner);
    ~CSendCommandDlg() override;

    // Enter never ends it.
    void accept() override;
    // Escape and the close box: hidden, and the frame's shown flag cleared.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
