/*
 * Forwards calls that reach the frame and socket-host interfaces to real views, and keeps status
 * texts, lengths and command ids in public members that a test can read afterwards. The
 * constructor makes this object the process-wide instance of both interfaces and the destructor
 * clears them, so one frame should live at a time. Ping state is not held here: those calls go on
 * to the ping dialog and its engine.
 */
#pragma once
// A small main frame for driving the tool dialogs: the three real views, the current
// socket, the status messages and the display-mode commands, registered as the process's
// CFrameLink and CSocketHost as the real frame does.
#include "platform/language.h"
#include "sockets/commsocket.h"
#include "sockets/sockethost.h"
#include "tools/pingdlg.h"
#include "tools/pingengine.h"
#include "views/cmdtarget.h"
#include "views/framelink.h"
#include "views/infolistview.h"
#include "views/rxview.h"
#include "views/txview.h"

#include <QList>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

class ToolFrame : public QWidget, public CFrameLink, public CSocketHost, public CCmdTarget
{
public:
    ToolFrame()
    {
        InstallTranslations(QStringLiteral("ja")); // the texts the tests expect
        auto *layout = new QVBoxLayout(this);
        tx = new CTxView(this);
        rx = new CRxView(this);
        list = new CInfoListView(this);
        layout->addWidget(tx);
        layout->addWidget(rx);
        layout->addWidget(list);
        resize(800, 600);
        // Registered once the three view pointers are set, because the forwarding methods use them
        // without a null check.
        CFrameLink::SetInstance(this);
        CSocketHost::SetInstance(this);
    }
    ~ToolFrame() override
    {
        // Both instances are cleared first, so code that runs while the sockets close finds no
        // frame instead of one being destroyed. Left to the QWidget destructor, the list would go
        // after the two views created before it.
        CFrameLink::SetInstance(nullptr);
        CSocketHost::SetInstance(nullptr);
        delete list; // closes every listed socket while the views still exist
    }

    CCommSocket *CurrentSocket() const override { return current; }
    CCommSocket *CurrentSocket() override { return current; }
    void SetCurrentSocket(CCommSocket *socket) override { current = socket; }
    void SetStatusMessage(const QString &text) override { status << text; }
    void ShowReceiveLength(int length) override { lengths << length; }
    int IsSendDlgShown() const override { return 0; }
    void SetSendDlgShown(int) override {}
    QWidget *Window() override { return this; }

    int GetDispMode() override { return rx->GetDispMode(); }
    int GetViewChangeFlag() override { return rx->GetViewChangeFlag(); }
    void Refresh() override { rx->Refresh(); }
    void AppendToReceiveView(CCommSocket *socket, int64_t from) override
    {
        rx->AppendReceived(socket, from);
        rx->CatchUp();
    }
    void SaveSendText() override { tx->SaveSendText(); }
    void LoadSendText() override { tx->LoadSendText(); }
    void MarkCurrent(CCommSocket *socket) override { list->MarkCurrent(socket); }
    void AddSocket(CCommSocket *socket) override { list->AddSocket(socket); }
    void RemoveSocket(CCommSocket *socket) override { list->RemoveSocket(socket); }
    void RefreshSocket(CCommSocket *socket) override { list->RefreshSocket(socket); }
    bool IsPingWaiting() override
    {
        // Without a ping dialog the first test fails and the answer is false.
        return CPingDlg::Instance() && CPingDlg::Instance()->Engine().State() == Waiting;
    }
    int PingAccumulateFlag() override { return CPingDlg::AccumulateFlag(); }
    void PingReplyArrived(int ttl) override
    {
        // Uses the dialog without a null check, so it must exist; a true IsPingWaiting establishes
        // that.
        CPingEngine &engine = CPingDlg::Instance()->Engine();
        engine.RecordReply();
        engine.SetState(Answered);
        engine.SetTtl(ttl);
    }

    bool OnCommand(int id) override
    {
        // Recorded before the range test, so ids that are refused below appear here too.
        commands << id;
        if (id < ID_DISP_HEX || id > ID_DISP_TXT2)
            return false;
        // The display ids are treated as consecutive and the offset is the mode: ID_DISP_HEX gives
        // 0, the next id 1.
        rx->SetDispMode(id - ID_DISP_HEX);
        rx->Refresh();
        return true;
    }

    CTxView *tx = nullptr;
    CRxView *rx = nullptr;
    CInfoListView *list = nullptr;
    CCommSocket *current = nullptr;
    QStringList status;
    QList<int> lengths;
    QList<int> commands;
};
