#pragma once
// A small main frame for driving the tool dialogs: the three real views, the current
// socket, the status messages and the display-mode commands, registered as the process's
// CFrameLink and listening to its socket table as the real frame does.
#include "platform/language.h"
#include "sockets/commsocket.h"
#include "sockets/sockettable.h"
#include "views/problemboxes.h"
#include "tools/pingdlg.h"
#include "tools/pingengine.h"
#include "views/cmdtarget.h"
#include "views/currententry.h"
#include "views/framelink.h"
#include "views/infolistview.h"
#include "views/rxview.h"
#include "views/toolservice.h"
#include "views/txview.h"

#include <QList>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

class ToolFrame : public QWidget, public CFrameLink, public CCmdTarget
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
        CFrameLink::SetInstance(this);
        // The panes follow the current entry as in the real frame.
        currentEntry = new CCurrentEntry(*this, this);
        tx->Follow(currentEntry);
        rx->Follow(currentEntry);
        list->SetCurrentEntry(currentEntry);
        list->SetSocketTable(&table);
        ConnectTable();
        ShowTableProblems(&table, this);
        service = std::make_unique<CToolService>(&table, this, tx, rx, list);
    }
    ~ToolFrame() override
    {
        CFrameLink::SetInstance(nullptr);
        table.disconnect();
        delete list;
        table.DestroyAll();
    }

    CCommSocket *CurrentSocket() const override { return current; }
    void SetCurrentSocket(CCommSocket *socket) override { current = socket; }
    void SetStatusMessage(const QString &text) override { status << text; }
    void ShowReceiveLength(int length) override { lengths << length; }
    int IsSendDlgShown() const override { return 0; }
    void SetSendDlgShown(int) override {}
    QWidget *Window() override { return this; }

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

    CSocketTable table{std::make_shared<CHistoryBudget>()};
    std::unique_ptr<CToolService> service;
    CTxView *tx = nullptr;
    CRxView *rx = nullptr;
    CInfoListView *list = nullptr;
    CCurrentEntry *currentEntry = nullptr;
    CCommSocket *current = nullptr;
    QStringList status;
    QList<int> lengths;
    QList<int> commands;

private:
    static bool PingWaiting() { return CPingDlg::Instance() && CPingDlg::Instance()->Engine().State() == Waiting; }

    // As the main frame reacts to the table, with the receive view and the rows brought up
    // to date at once; the list itself follows the entries added and removed.
    void ConnectTable()
    {
        QObject::connect(&table, &CSocketTable::Changed, this, [this](CCommSocket *s) { list->RefreshSocket(s); });
        QObject::connect(&table, &CSocketTable::Receiving, this, [this](CCommSocket *s) {
            if (s != current && rx->GetViewChangeFlag()) {
                tx->SaveSendText();
                current = s;
                tx->LoadSendText();
                rx->Refresh();
                list->MarkCurrent(s);
            }
            if (PingWaiting() && CPingDlg::AccumulateFlag() == 0) {
                s->ClearRecvData();
                rx->Refresh();
            }
        });
        QObject::connect(&table, &CSocketTable::Received, this, [this](CCommSocket *s, qint64 from, int count) {
            if (s == current) {
                rx->AppendReceived(s, from);
                rx->CatchUp();
            }
            list->RefreshSocket(s);
            lengths << count;
        });
        QObject::connect(&table, &CSocketTable::PingReply, this, [](CCommSocket *, int ttl) {
            if (!PingWaiting())
                return;
            CPingEngine &engine = CPingDlg::Instance()->Engine();
            engine.RecordReply();
            engine.SetState(Answered);
            engine.SetTtl(ttl);
        });
    }
};
