#include "views/txview.h"

#include "codecs/escapeencoder.h"
#include "views/messagebox.h"
#include "sockets/commsocket.h"
#include "sockets/sendframing.h"
#include "views/appprinter.h"
#include "views/currententry.h"
#include "views/framelink.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>

namespace {

CTxView *g_txView = nullptr;

// from and count are byte positions in text. With the flag 0 the bytes go unchanged. Otherwise the
// encoder gets a pointer into the whole string, which runs on past count; SendSelection therefore
// shortens text before the call.
std::string encodeIfAsked(int ctrlCodeFlag, const std::string &text, size_t from, size_t count)
{
    if (!ctrlCodeFlag)
        return text.substr(from, count);
    std::string out;
    EncodeEscapeText(text.c_str() + from, out, int(count));
    return out;
}

} // namespace

CTxView::CTxView(QWidget *parent) : CSendEdit(parent)
{
    g_txView = this;
}

CTxView::~CTxView()
{
    // Cleared only if it still points here, so destroying an older view leaves a newer one
    // registered.
    if (g_txView == this)
        g_txView = nullptr;
}

CTxView *CTxView::Instance() { return g_txView; }

CCommSocket *CTxView::CurrentEntry()
{
    CFrameLink *frame = CFrameLink::Instance();
    return frame ? frame->CurrentSocket() : nullptr;
}

CCommSocket *CTxView::CheckSocket() const
{
    CCommSocket *socket = CurrentEntry();
    if (!socket)
        LxMessageBox(tr("送信不可　有効なソケットではありません　！！　"));
    return socket;
}

void CTxView::Report(const std::string &out, const QString &successText)
{
    CFrameLink *frame = CFrameLink::Instance();
    CCommSocket *socket = frame ? frame->CurrentSocket() : nullptr;
    if (!socket)
        return;
    const int sent = socket->SendData(out.data(), int(out.size()));
    // Bytes still queued are not sent yet: the frame follows them until they have gone.
    if (sent != SOCKET_ERROR && socket->PendingSendBytes() > 0)
        return;
    frame->SetStatusMessage(sent == SOCKET_ERROR ? tr("送信エラー") : successText);
}

void CTxView::SetChecksumKind(int kind)
{
    m_checksumKind = kind >= 0 && kind < kChecksumKindCount ? ChecksumKind(kind) : ChecksumKind::None;
}

void CTxView::SetChecksumOrder(int order)
{
    m_checksumOrder = order >= 0 && order <= int(ByteOrder::Big) ? ByteOrder(order) : ByteOrder::Customary;
}

bool CTxView::ComposeLine(std::string &out, int *lineNo)
{
    if (!CheckSocket())
        return false;
    // With a selection this is the line where it begins; the line goes whole, however long.
    const int line = LineFromChar(-1);
    const std::string text = GetLine(line);
    out = encodeIfAsked(m_ctrlCodeFlag, text, 0, text.size());
    CSendFraming{m_crLfAddFlag != 0, m_checksumKind, m_checksumOrder}.Apply(out);
    if (out.empty()) {
        LxMessageBox(tr("文字がありません  !!   "));
        return false;
    }
    if (lineNo)
        *lineNo = line;
    return true;
}

bool CTxView::ComposeBlock(std::string &out)
{
    if (!CheckSocket())
        return false;
    const int cur = LineFromChar(-1);
    if (LineLength(cur) == 0) {
        LxMessageBox(tr("空行が選択されています　！！    "));
        return false;
    }
    int first = cur;
    while (first > 0 && LineLength(first - 1) != 0)
        --first;
    int last = cur;
    while (last + 1 < GetLineCount() && LineLength(last + 1) != 0)
        ++last;
    // Up to the end of line last, without the break after it, whatever kind it is.
    const int end = LineIndex(last) + LineLength(last);
    SetSel(LineIndex(first), end);
    ScrollCaret();
    const bool ok = ComposeSelection(out);
    SetSel(end, end);
    ScrollCaret();
    return ok;
}

bool CTxView::ComposeSelection(std::string &out)
{
    if (!CheckSocket())
        return false;
    int start = 0;
    int end = 0;
    GetSel(start, end);
    if (start == end) {
        LxMessageBox(tr("文字列が選択されていません ！! "));
        return false;
    }
    // Cut at the selection's end first, so a token the selection cuts in two goes as it stands.
    const std::string text = GetText().substr(0, size_t(end));
    out = encodeIfAsked(m_ctrlCodeFlag, text, size_t(start), size_t(end - start));
    CSendFraming{m_crLfAddFlag != 0, m_checksumKind, m_checksumOrder}.Apply(out);
    return true;
}

bool CTxView::ComposeAll(std::string &out)
{
    if (!CheckSocket())
        return false;
    const std::string text = GetText();
    out = encodeIfAsked(m_ctrlCodeFlag, text, 0, text.size());
    // Never CR LF here; an empty text sends nothing, checksum or not.
    if (out.empty())
        return false;
    CSendFraming{false, m_checksumKind, m_checksumOrder}.Apply(out);
    return true;
}

bool CTxView::ComposeSend(SendOp op, std::string &out)
{
    switch (op) {
    case OpLine:
        return ComposeLine(out, nullptr);
    case OpBlock:
        return ComposeBlock(out);
    case OpSelection:
        return ComposeSelection(out);
    case OpAll:
        return ComposeAll(out);
    }
    return false;
}

void CTxView::SendLine()
{
    std::string out;
    int line = 0;
    if (!ComposeLine(out, &line))
        return;
    // The Japanese message counts lines from 0; a translation says where its count starts.
    const int firstLine = tr("0", "number of the first line in the line-sent message").toInt();
    Report(out, tr("Line No= %1,   %2 Byte  送信しました ").arg(line + firstLine).arg(out.size()));
}

void CTxView::SendBlock()
{
    std::string out;
    if (ComposeBlock(out))
        Report(out, tr("   %1 Byte  送信しました ").arg(out.size()));
}

void CTxView::SendSelection()
{
    std::string out;
    if (ComposeSelection(out))
        Report(out, tr("   %1 Byte  送信しました ").arg(out.size()));
}

void CTxView::SendAll()
{
    std::string out;
    if (ComposeAll(out))
        Report(out, tr("   %1 Byte  送信しました ").arg(out.size()));
}

void CTxView::SaveSendText()
{
    CCommSocket *socket = CurrentEntry();
    if (!socket)
        return;
    // Nothing to copy: the pane edits the entry's own document. Only a text typed while no
    // entry was current becomes the current entry's.
    if (m_pOwner || ShownText() != OwnText())
        return;
    socket->AdoptSendText(TakeOwnText());
    m_pOwner = socket;
}

void CTxView::LoadSendText()
{
    CCommSocket *socket = CurrentEntry();
    if (!socket)
        return;
    CSendText *text = &socket->SendText();
    m_pCaptureText = nullptr;
    SetReadOnly(false);
    if (socket == m_pOwner) {
        // The same document, perhaps changed without the pane (cleared by the frame).
        ShowText(text, Parked());
        return;
    }
    CParkedText view;
    const auto it = m_parked.find(socket);
    const bool parked = it != m_parked.end();
    if (parked) {
        view = it->second;
        m_parked.erase(it);
    }
    if (!parked && !m_pOwner && text->Size() == 0) {
        // A text opened or typed with no entry current goes with the first entry made.
        const bool shown = ShownText() == OwnText();
        socket->AdoptSendText(TakeOwnText());
        m_pOwner = socket;
        if (!shown)
            ShowText(&socket->SendText());
        return;
    }
    const CParkedText out = ShowText(text, view);
    if (m_pOwner)
        m_parked[m_pOwner] = out;
    m_pOwner = socket;
}

void CTxView::ForgetSendText(const CCommSocket *socket)
{
    m_parked.erase(socket);
    if (socket && socket == m_pOwner) {
        m_pOwner = nullptr;
        // Its file name and flag must not stay behind for a save to write over the file.
        TakeOwnText();
        ShowText(nullptr);
    }
}

void CTxView::ShowCaptureText(CSendText *text)
{
    if (text == m_pCaptureText)
        return;
    const CParkedText out = ShowText(text);
    if (m_pOwner)
        m_parked[m_pOwner] = out;
    m_pOwner = nullptr;
    m_pCaptureText = text;
    SetReadOnly(text != nullptr);
}

void CTxView::Follow(CCurrentEntry *current)
{
    connect(current, &CCurrentEntry::Leaving, this, [this] { SaveSendText(); });
    connect(current, &CCurrentEntry::Switched, this, [this] { LoadSendText(); });
    connect(current, &CCurrentEntry::Cleared, this, &CTxView::SetEmptyText);
    connect(current, &CCurrentEntry::Forgotten, this, &CTxView::ForgetSendText);
}

std::string CTxView::GetSendText() const { return GetText(); }

// With no entry current the pane's text is its own, never a closed connection's nor that
// of an entry that was current before.
void CTxView::LeaveStaleText()
{
    if (m_pOwner && CurrentEntry() != m_pOwner) {
        m_parked[m_pOwner] = ShowText(nullptr);
        m_pOwner = nullptr;
    }
    ShowCaptureText(nullptr);
}

bool CTxView::SetSendText(const std::string &text)
{
    LeaveStaleText();
    return SetText(text);
}

void CTxView::SetEmptyText()
{
    LeaveStaleText();
    SetText(std::string());
}

bool CTxView::OnCommand(int id)
{
    switch (id) {
    case ID_FILE_PRINT:
        Print();
        return true;
    case ID_FILE_PRINT_DIRECT:
        PrintDirect();
        return true;
    case ID_FILE_PRINT_PREVIEW:
        PrintPreview();
        return true;
    case ID_EDIT_UNDO:
        undo();
        return true;
    case ID_EDIT_CUT:
        cut();
        return true;
    case ID_EDIT_COPY:
        copy();
        return true;
    case ID_EDIT_PASTE:
        paste();
        return true;
    default:
        return false;
    }
}

bool CTxView::OnUpdateCommand(CCmdUI &ui)
{
    switch (ui.m_nID) {
    case ID_FILE_OPEN:
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_DIRECT:
    case ID_FILE_PRINT_PREVIEW:
        ui.Enable(true);
        return true;
    case ID_EDIT_UNDO:
        ui.Enable(IsUndoAvailable() && !IsReadOnly());
        return true;
    case ID_EDIT_CUT:
        ui.Enable(HasSelection() && !IsReadOnly());
        return true;
    case ID_EDIT_COPY:
        ui.Enable(HasSelection());
        return true;
    case ID_EDIT_PASTE:
        ui.Enable(CanPaste());
        return true;
    default:
        return false;
    }
}

void CTxView::Print()
{
    QPrintDialog dialog(&AppPrinter(), this);
    if (dialog.exec() == QDialog::Accepted)
        PrintTo(&AppPrinter());
}

void CTxView::PrintDirect()
{
    PrintTo(&AppPrinter());
}

void CTxView::PrintPreview()
{
    QPrintPreviewDialog preview(&AppPrinter(), this);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter *p) { PrintTo(p); });
    preview.exec();
}

void CTxView::PrintTo(QPrinter *printer)
{
    // Pages are laid out by a document made for them, in the pane's font.
    QTextDocument doc;
    doc.setDefaultFont(font());
    doc.setDocumentMargin(0);
    doc.setPlainText(DecodeText(GetText()));
    doc.print(printer);
}

void CTxView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        if (CFrameLink *frame = CFrameLink::Instance())
            frame->SetStatusMessage(tr("ﾚﾃﾞｨ"));
    }
    CSendEdit::mousePressEvent(event);
}

void CTxView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        CSendEdit::mouseDoubleClickEvent(event);
        return;
    }
    // Never passed on: a double-click never selects a word here.
    event->accept();
    CFrameLink *frame = CFrameLink::Instance();
    if (frame && frame->IsSendDlgShown())
        SendLine();
}

void CTxView::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (enter && plain && m_crSendFlag) {
        CFrameLink *frame = CFrameLink::Instance();
        if (frame && frame->IsSendDlgShown())
            SendLine();
    }
    CSendEdit::keyPressEvent(event);
}
