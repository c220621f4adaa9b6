#pragma once
// The receive pane: the current socket's received history in the display mode, shown in
// place from the socket's store, with the hex code display of a selected stretch.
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

    // Shows the current socket's store for the display mode; nothing without a current
    // socket or with a mode outside 0..3.
    void Refresh();
    // The current entry's store has grown by chunk: caret to the end, scroll, show it.
    void AppendReceived(const std::string &chunk);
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
    const std::string *StoreFor(CCommSocket *socket, int mode) const;
    QString PrintableText() const;
    void Print();
    void PrintDirect();
    void PrintPreview();

    int m_viewChangeFlag = 1;
    int m_dispMode = 2;
};
