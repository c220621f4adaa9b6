#pragma once
// The receive pane: the current socket's received history in the display mode, read
// from the socket's history by stretches, with the hex code display of a selection.
#include "views/cmdtarget.h"
#include "views/findbar.h"
#include "views/recvtextview.h"

#include <memory>
#include <string>

class CClosedCapture;
class CCurrentEntry;
class CCommSocket;
class CRecvHistory;
class CRecvStore;
class QPrinter;

class CRxView : public CRecvTextView, public CCmdTarget, private CFindTarget
{
    Q_OBJECT
public:
    explicit CRxView(QWidget *parent = nullptr);
    ~CRxView() override;

    // The one receive view (set by the constructor, cleared by the destructor).
    static CRxView *Instance();
    // The pane follows the current entry: it shows the new entry's history, empty with none.
    void Follow(CCurrentEntry *current);

    int GetDispMode() const { return m_dispMode; }
    void SetDispMode(int mode) { m_dispMode = mode; }
    int GetViewChangeFlag() const { return m_viewChangeFlag; }
    void SetViewChangeFlag(int flag) { m_viewChangeFlag = flag; }
    void ToggleViewChangeFlag() { m_viewChangeFlag ^= 1; }
    // Time stamps: every record on a line of its own behind a header ("Time Stamp Flag");
    // stream reads within the frame gap (ms, "Frame Gap") shown as one record.
    bool GetTimeStampFlag() const { return m_bTimeStamps; }
    void SetTimeStampFlag(bool on) { m_bTimeStamps = on; }
    void ToggleTimeStampFlag() { m_bTimeStamps = !m_bTimeStamps; }
    // The conversation ("Show Sent Flag"): what the entry sent and its connection marks
    // among what it received, every record behind its header as with time stamps.
    bool GetShowSentFlag() const { return m_bShowSent; }
    void SetShowSentFlag(bool on) { m_bShowSent = on; }
    void ToggleShowSentFlag();
    // Records are shown behind headers: with time stamps, or the conversation.
    bool ShowsStamps() const { return m_bTimeStamps || m_bShowSent; }
    int GetFrameGap() const { return m_frameGap; }
    void SetFrameGap(int ms) { m_frameGap = ms; }
    // What the pane shows of socket in the display mode: its text, with time stamps when
    // they are on; nullptr for a mode outside 0..3.
    const CTextSource *ShownText(const CCommSocket *socket) const;
    const CTextSource *ShownText(const CRecvHistory *history) const;
    // The history the pane shows: the current entry's, or the closed capture's while no
    // entry is current; null for none. Whatever acts on what the pane shows (saving, the
    // hex code display, find) reads this.
    const CRecvHistory *ShownHistory() const;
    // Shows a closed capture, read-only, until an entry becomes current or the pane is
    // emptied, as the pane leaves any entry.
    void ShowCapture(std::shared_ptr<const CClosedCapture> capture);
    const CClosedCapture *ShownCapture() const { return m_pCapture.get(); }
    // The raw bytes [start, end) the selection holds (headers left out), in TXT mode;
    // offsets of the conversation's bytes (CRecvStore::ConversationBytes) when it is shown.
    void SelectedRaw(qint64 &start, qint64 &end) const;

    // Shows the current socket's text for the display mode; nothing without a current
    // socket or with a mode outside 0..3.
    void Refresh();
    // The current entry's history has grown from raw offset from: the pane catches up
    // at CatchUp, which the frame calls once a frame.
    void AppendReceived(CCommSocket *socket, int64_t from);
    // The current entry sent something or a connection began or ended: shown with the
    // next CatchUp when the pane shows the conversation.
    void ConversationGrew(CCommSocket *socket);
    // Caret to the end and into view, after appends since the last call.
    void CatchUp();
    void SetEmptyText();

    // The encoding TXT and TXT2 are read in, and what find encodes typed text with.
    TextEncoding TxtEncoding() const { return m_txtEncoding; }
    void SetTxtEncoding(TextEncoding encoding);
    // The bytes behind the selection as "xx" items to the clipboard (false: cancelled).
    bool CopyHex();

    void OnHexCodeDisplay();

    // The find bar under the pane: opened with the pattern ready for typing; next and
    // previous search again with the bar's pattern (opening the bar when it has none).
    CFindBar *FindBar() const { return m_pFindBar; }
    void OpenFind();
    void FindNext();
    void FindPrevious();

    bool OnCommand(int id) override;
    bool OnUpdateCommand(CCmdUI &ui) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The received bytes the selection covers, [begin, end) (of the conversation's bytes
    // when it is shown); nothing but the shown text's bytes when the pane shows no
    // entry's text.
    std::shared_ptr<const CRecvStore> SelectedBytes(int64_t &begin, int64_t &end) const;
    void ApplyEncoding();
    // The history whose text the pane shows now, or null.
    std::shared_ptr<const CRecvStore> ShownStore() const;
    void PlaceFindBar();

    std::shared_ptr<const CRecvStore> FindStore() const override { return ShownStore(); }
    bool FindInConversation() const override { return m_bShowSent; }
    void FindSelection(int64_t &rawStart, int64_t &rawEnd) const override;
    void ShowFound(int64_t rawStart, int64_t rawEnd) override;
    bool FindTextIsUtf8() const override { return m_txtEncoding == TextEncoding::Utf8; }
    void FindStatus(const QString &text) override;
    QString PrintTrailer() const;
    void PrintTo(QPrinter &printer) const;
    void Print();
    void PrintDirect();
    void PrintPreview();

    int m_viewChangeFlag = 1;
    int m_dispMode = 2;
    bool m_bTimeStamps = false;
    bool m_bShowSent = false;
    int m_frameGap = 0;
    TextEncoding m_txtEncoding = TextEncoding::Cp932;
    bool m_bAppendPending = false;
    CFindBar *m_pFindBar = nullptr;
    std::shared_ptr<const CClosedCapture> m_pCapture;
};
