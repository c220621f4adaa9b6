#pragma once
// What the views and the tools use of the main frame. The main frame implements it and
// registers itself as the instance, as the application's main window.
#include <QString>

class CCommSocket;
class QWidget;

class CFrameLink
{
public:
    virtual ~CFrameLink() = default;

    static CFrameLink *Instance();
    static void SetInstance(CFrameLink *frame);

    virtual CCommSocket *CurrentSocket() const = 0;   // m_pCurrentSocket
    virtual void SetCurrentSocket(CCommSocket *socket) = 0;
    virtual void SetStatusMessage(const QString &text) = 0;
    virtual void ShowReceiveLength(int length) = 0;
    virtual int IsSendDlgShown() const = 0;
    virtual void SetSendDlgShown(int shown) = 0;
    virtual QWidget *Window() = 0;                    // owner of dialogs
};
