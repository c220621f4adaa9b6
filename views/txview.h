#pragma once
// The send pane: the text the user sends, by line, block, selection or whole, to the
// current socket, with the three send flags.
#include "views/sendedit.h"
#include "views/cmdtarget.h"

#include "codecs/checksum.h"

#include <memory>
#include <string>
#include <unordered_map>

class CCommSocket;
class CCurrentEntry;
class QPrinter;

class CTxView : public CSendEdit, public CCmdTarget
{
    Q_OBJECT
public:
    explicit CTxView(QWidget *parent = nullptr);
    ~CTxView() override;

    static CTxView *Instance();
    // The pane follows the current entry: it stores and loads its send text as the entry
    // changes, empties with none, and lets go of an entry that goes.
    void Follow(CCurrentEntry *current);

    int GetCrLfAddFlag() const { return m_crLfAddFlag; }
    void SetCrLfAddFlag(int flag) { m_crLfAddFlag = flag; }
    int GetCtrlCodeFlag() const { return m_ctrlCodeFlag; }
    void SetCtrlCodeFlag(int flag) { m_ctrlCodeFlag = flag; }
    int GetCrSendFlag() const { return m_crSendFlag; }
    void SetCrSendFlag(int flag) { m_crSendFlag = flag; }

    // Checksum appended to every send operation's bytes (after CR LF), none by default.
    int GetChecksumKind() const { return int(m_checksumKind); }
    void SetChecksumKind(int kind);
    int GetChecksumOrder() const { return int(m_checksumOrder); }
    void SetChecksumOrder(int order);

    enum SendOp { OpLine = 0, OpBlock = 1, OpSelection = 2, OpAll = 3 };
    void SendLine();
    void SendBlock();
    void SendSelection();
    void SendAll();
    // The bytes an operation would send now, after the same checks and messages; false
    // when it would send nothing. For repeated sends.
    bool ComposeSend(SendOp op, std::string &out);

    // The pane edits the current entry's own document (its bytes, undo history, file name
    // and modified flag); it keeps only where it stood in the other entries' documents.
    // SaveSendText gives a text typed with no entry current to the current entry;
    // LoadSendText shows the current entry's document.
    void SaveSendText();
    void LoadSendText();
    // The entry is gone: the pane lets go of its document (and shows a fresh one if it
    // showed it).
    void ForgetSendText(const CCommSocket *socket);
    // A closed connection's send text, read-only while its capture is shown; null goes
    // back to the pane's own text. The text must live while it is shown.
    void ShowCaptureText(CSendText *text);
    CSendText *CaptureText() const { return m_pCaptureText; }

    // The whole text as CP932 bytes with CR LF line breaks.
    std::string GetSendText() const;
    // False when a big text's loading was cancelled; the pane then keeps its text.
    bool SetSendText(const std::string &text);
    void SetEmptyText();

    bool OnCommand(int id) override;
    bool OnUpdateCommand(CCmdUI &ui) override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The current socket, or null after the message that there is none.
    // The frame's current socket; null when there is none (or no frame).
    static CCommSocket *CurrentEntry();
    CCommSocket *CheckSocket() const;
    void Report(const std::string &out, const QString &successText);
    bool ComposeLine(std::string &out, int *lineNo);
    bool ComposeSelection(std::string &out);
    bool ComposeBlock(std::string &out);
    bool ComposeAll(std::string &out);
    void Print();
    void PrintDirect();
    void PrintPreview();
    void PrintTo(QPrinter *printer);

    void LeaveStaleText();

    // The entry whose text the pane shows; null for a text no entry has taken yet.
    const CCommSocket *m_pOwner = nullptr;
    // A closed connection's text shown read-only, or null.
    CSendText *m_pCaptureText = nullptr;
    std::unordered_map<const CCommSocket *, CParkedText> m_parked;

    int m_crLfAddFlag = 0;
    int m_ctrlCodeFlag = 1;
    int m_crSendFlag = 0;
    ChecksumKind m_checksumKind = ChecksumKind::None;
    ByteOrder m_checksumOrder = ByteOrder::Customary;
};
