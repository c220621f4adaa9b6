#pragma once
// The receive pane: the current socket's received history in the display mode, read
// from the socket's history by stretches, with the hex code display of a selection.
#include "views/bytetextview.h"
#include "views/cmdtarget.h"

#include <string>

class CCommSocket;

class CRxView : public CByteTextView, public CCmdTarget
{
    Q_OBJECT
public:
    explicit CRxView(QWidget *parent = nullptr);
    ~CRxView() override;

    // The one receive view (set by the constructor, cleared by the destructor).
    static CRxView *Instance();

    int GetDispMode() const { return m_dispMode; }
    void SetDispMode(int mode) { m_dispMode = mode; }
    int GetViewChangeFlag() const { return m_viewChangeFlag; }
    void SetViewChangeFlag(int flag) { m_viewChangeFlag = flag; }
    void ToggleViewChangeFlag() { m_viewChangeFlag ^= 1; }

    // Shows the current socket's text for the display mode; nothing without a current
    // socket or with a mode outside 0..3.
    void Refresh();
    // The current entry's history has grown from raw offset from: the pane catches up
    // at CatchUp, which the frame calls once a frame.
    void AppendReceived(CCommSocket *socket, int64_t from);
    // Caret to the end and into view, after appends since the last call.
    void CatchUp();
    void SetEmptyText();

    void OnHexCodeDisplay();

    bool OnCommand(int id) override;
    bool OnUpdateCommand(CCmdUI &ui) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QString PrintableText() const;
    void Print();
    void PrintDirect();
    void PrintPreview();

    int m_viewChangeFlag = 1;
    int m_dispMode = 2;
    bool m_bAppendPending = false;
};
