#include "views/rxview.h"

#include "codecs/renderings.h"
#include "history/conversationhex.h"
#include "history/modetext.h"
#include "history/stampedtext.h"
#include "views/messagebox.h"
#include "sockets/closedcapture.h"
#include "sockets/commsocket.h"
#include "views/appprinter.h"
#include "views/currententry.h"
#include "views/framelink.h"
#include "views/hexdisplaydlg.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

using namespace Qt::StringLiterals;

namespace {

CRxView *g_rxView = nullptr;

// Printing lays out pages of its own; beyond this the text is cut.
constexpr qint64 kPrintLimit = 1 << 20;

CCommSocket *CurrentSocket()
{
    CFrameLink *frame = CFrameLink::Instance();
    return frame ? frame->CurrentSocket() : nullptr;
}

} // namespace

CRxView::CRxView(QWidget *parent) : CRecvTextView(parent)
{
    setObjectName(u"rxView"_s);
    g_rxView = this;
    // The bar sits in a band below the text, left of the scroll bar, so the pane stays
    // one widget of the splitter.
    m_pFindBar = new CFindBar(this, this);
    connect(m_pFindBar, &CFindBar::VisibilityChanged, this, [this](bool) { PlaceFindBar(); });
}

CRxView::~CRxView()
{
    if (g_rxView == this)
        g_rxView = nullptr;
}

CRxView *CRxView::Instance() { return g_rxView; }

void CRxView::Follow(CCurrentEntry *current)
{
    connect(current, &CCurrentEntry::Switched, this, [this] { Refresh(); });
    connect(current, &CCurrentEntry::Cleared, this, &CRxView::SetEmptyText);
}

const CTextSource *CRxView::ShownText(const CCommSocket *socket) const
{
    return socket ? ShownText(&socket->RecvHistory()) : nullptr;
}

const CTextSource *CRxView::ShownText(const CRecvHistory *history) const
{
    if (!history)
        return nullptr;
    if (m_bShowSent)
        return history->ConversationText(DisplayMode(m_dispMode), int64_t(std::max(m_frameGap, 0)) * 1000);
    if (m_bTimeStamps)
        return history->StampedText(DisplayMode(m_dispMode), int64_t(std::max(m_frameGap, 0)) * 1000);
    return history->Text(DisplayMode(m_dispMode));
}

const CRecvHistory *CRxView::ShownHistory() const
{
    if (const CCommSocket *socket = CurrentSocket())
        return &socket->RecvHistory();
    return m_pCapture ? &m_pCapture->History() : nullptr;
}

void CRxView::ShowCapture(std::shared_ptr<const CClosedCapture> capture)
{
    m_pCapture = std::move(capture);
    if (CurrentSocket() || !m_pCapture) {
        m_pCapture.reset();
        return;
    }
    Refresh();
}

void CRxView::SelectedRaw(qint64 &start, qint64 &end) const
{
    GetSel(start, end);
    const CRecvHistory *history = ShownHistory();
    if (!ShowsStamps() || !history)
        return;
    if (const auto *text = dynamic_cast<const CStampedText *>(ShownText(history))) {
        int64_t begin = 0, last = 0;
        text->RawRange(start, end, begin, last);
        start = begin;
        end = last;
    }
}

void CRxView::Refresh()
{
    // An entry made current takes the pane from a closed capture, which stays until the
    // pane has let go of its text.
    std::shared_ptr<const CClosedCapture> left;
    if (CurrentSocket())
        left = std::move(m_pCapture);
    const CRecvHistory *history = ShownHistory();
    if (!history)
        return;
    if (const CTextSource *text = ShownText(history)) {
        ApplyEncoding();
        SetSource(text);
        m_bAppendPending = false;
    } else if (left) {
        SetText(std::string());
    }
}

void CRxView::AppendReceived(CCommSocket *socket, int64_t from)
{
    m_bAppendPending = true;
    const CTextSource *text = ShownText(socket);
    if (!text || IsShowing(text))
        return;
    // The pane shows something else than the text that grew: the new text goes after
    // whatever it shows, as text of its own.
    const auto *stamped = dynamic_cast<const CStampedText *>(text);
    const auto *plain = dynamic_cast<const CModeText *>(text);
    // The conversation's offsets are not the received ones: its text is taken from
    // the first record of the read on.
    const int64_t begin = stamped && stamped->IsConversation()
                              ? (stamped->FrameCount() > 0 ? stamped->FrameAt(stamped->FrameCount() - 1).shown : 0)
                          : stamped                            ? stamped->ShownOffsetOf(from)
                          : plain                              ? plain->OffsetOf(from)
                                                               : text->Size();
    std::string chunk;
    text->Read(begin, text->Size() - begin, chunk);
    if (chunk.empty())
        return;
    if (!ShowsOwnText()) {
        // The pane has just gone back to its top: the end shows at once.
        SetText(Text());
        ReplaceSelAtEnd(chunk);
        return;
    }
    // Shown with the frame's next CatchUp.
    AppendOwnText(chunk);
}

void CRxView::ToggleShowSentFlag()
{
    // A search under way counts in the offsets of the text shown when it began.
    if (m_pFindBar->IsSearching())
        m_pFindBar->Cancel();
    m_bShowSent = !m_bShowSent;
}

void CRxView::ConversationGrew(CCommSocket *socket)
{
    if (m_bShowSent && IsShowing(ShownText(socket)))
        m_bAppendPending = true;
}

void CRxView::CatchUp()
{
    if (!m_bAppendPending)
        return;
    m_bAppendPending = false;
    TextAppended();
}

void CRxView::SetEmptyText()
{
    SetText(std::string());
    m_pCapture.reset();
}

void CRxView::SetTxtEncoding(TextEncoding encoding)
{
    m_txtEncoding = encoding;
    ApplyEncoding();
}

// HEX and CHR texts are the renderings' own characters, read as CP932 whatever the
// choice; TXT and TXT2 carry the received bytes as they came.
void CRxView::ApplyEncoding()
{
    SetEncoding(m_dispMode == TXT || m_dispMode == TXT2 ? m_txtEncoding : TextEncoding::Cp932);
}

std::shared_ptr<const CRecvStore> CRxView::SelectedBytes(int64_t &begin, int64_t &end) const
{
    qint64 s, e;
    GetSel(s, e);
    const CRecvHistory *history = ShownHistory();
    const CModeText *text = history ? history->Text(DisplayMode(m_dispMode)) : nullptr;
    // With time stamps the headers are left out: only received bytes are copied.
    if (const auto *stamped = dynamic_cast<const CStampedText *>(&Source()); stamped && history && IsShowing(stamped)) {
        stamped->RawRange(s, e, begin, end);
        return history->Store();
    }
    if (!text || !IsShowing(text)) {
        std::string bytes;
        Source().Read(s, e - s, bytes);
        auto own = std::make_shared<CRecvStore>(history ? history->Budget() : std::make_shared<CHistoryBudget>());
        own->Append(bytes.data(), bytes.size());
        begin = 0;
        end = int64_t(bytes.size());
        return own;
    }
    // A byte whose text is partly selected counts.
    begin = text->ByteAt(s);
    end = e > s ? std::max(begin, text->ByteAt(e - 1) + 1) : begin;
    return text->Store();
}

bool CRxView::CopyHex()
{
    int64_t begin = 0, end = 0;
    const std::shared_ptr<const CRecvStore> store = SelectedBytes(begin, end);
    // Of the conversation, the bytes of both directions in the order shown.
    const bool both = m_bShowSent && IsShowing(ShownText(ShownHistory()));
    const CConversationHex bothHex(store, begin, both ? end : begin);
    const CModeText oneHex(store, HEX, begin, both ? begin : end);
    const CTextSource &hex = both ? static_cast<const CTextSource &>(bothHex) : oneHex;
    // The items as the hex code display shows them, without the space after the last.
    const qint64 size = std::max<qint64>(0, hex.Size() - 1);
    return CopyPieces(
        0, size,
        [&hex](qint64 from, qint64 to) {
            std::string piece;
            hex.Read(from, to - from, piece);
            return QString::fromLatin1(piece.data(), qsizetype(piece.size()));
        },
        {});
}

void CRxView::OnHexCodeDisplay()
{
    const CRecvHistory *shown = ShownHistory();
    if (!shown)
        return;
    if (m_dispMode == HEX || m_dispMode == CHR) {
        LxMessageBox(tr("このモードでは、サポートしていません !!  "));
        return;
    }
    qint64 start, end;
    // With time stamps the headers hold no received bytes: the data bytes of the
    // selection are shown.
    SelectedRaw(start, end);
    if (m_dispMode == TXT2 && !ShowsStamps()) {
        // Two characters per byte: an odd position belongs to the following byte.
        start = (start + 1) / 2;
        end = (end + 1) / 2;
    }
    if (start == end) {
        LxMessageBox(tr("文字列が選択されていません ！! "));
        return;
    }
    const CRecvHistory &history = *shown;
    if ((m_bShowSent ? history.StoreRef().ConversationBytes() : history.Size()) < end) {
        LxMessageBox(tr("受信データではありません！"));
        return;
    }
    // The dialog reads the items from the bytes as they are now, whatever the entry
    // receives or whether it closes while the dialog is open.
    const CConversationHex both(history.Store(), start, m_bShowSent ? end : start);
    const CModeText one(history.Store(), HEX, start, m_bShowSent ? start : end);
    CHexDisplayDlg dlg(m_bShowSent ? static_cast<const CTextSource &>(both) : one, nullptr);
    dlg.exec();
}

bool CRxView::OnCommand(int id)
{
    switch (id) {
    case ID_HEX_CODE_DISPLAY: OnHexCodeDisplay(); return true;
    case ID_FILE_PRINT: Print(); return true;
    case ID_FILE_PRINT_DIRECT: PrintDirect(); return true;
    case ID_FILE_PRINT_PREVIEW: PrintPreview(); return true;
    case ID_TXT_CP932: SetTxtEncoding(TextEncoding::Cp932); return true;
    case ID_TXT_UTF8: SetTxtEncoding(TextEncoding::Utf8); return true;
    case ID_EDIT_UNDO:
    case ID_EDIT_PASTE:
    case ID_FILE_OPEN:
    case ID_EDIT_CUT:
    case ID_EDIT_COPY:
        return true; // disabled while this pane is active
    default: return false;
    }
}

bool CRxView::OnUpdateCommand(CCmdUI &ui)
{
    switch (ui.m_nID) {
    case ID_HEX_CODE_DISPLAY: {
        qint64 start, end;
        GetSel(start, end);
        ui.Enable((m_dispMode == TXT || m_dispMode == TXT2) && start != end);
        return true;
    }
    case ID_TXT_CP932:
    case ID_TXT_UTF8:
        ui.SetCheck((m_txtEncoding == TextEncoding::Utf8) == (ui.m_nID == ID_TXT_UTF8) ? 1 : 0);
        ui.Enable(true);
        return true;
    case ID_EDIT_UNDO: // nothing typed here, so nothing to undo
    case ID_EDIT_PASTE:
    case ID_FILE_OPEN:
    case ID_EDIT_CUT:
    case ID_EDIT_COPY:
        ui.Enable(false);
        return true;
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_DIRECT:
    case ID_FILE_PRINT_PREVIEW:
        ui.Enable(true);
        return true;
    default: return false;
    }
}

// Typed characters never reach the text; moving and selecting keys do. Copy is one of
// the edit commands this pane refuses, so its keys do nothing here either.
void CRxView::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Copy) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && m_pFindBar->isVisible()) {
        m_pFindBar->hide();
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        CRecvTextView::keyPressEvent(event);
        return;
    default: break;
    }
    if (event == QKeySequence::SelectAll) {
        CRecvTextView::keyPressEvent(event);
        return;
    }
    if (!event->text().isEmpty()) {
        event->accept();
        return;
    }
    CRecvTextView::keyPressEvent(event);
}

void CRxView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    CRecvTextView::mousePressEvent(event);
}

void CRxView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    CRecvTextView::mouseReleaseEvent(event);
}

// The edit commands stay refused here (Ctrl+C too); the menu is the way to copy.
void CRxView::resizeEvent(QResizeEvent *event)
{
    CRecvTextView::resizeEvent(event);
    PlaceFindBar();
}

void CRxView::PlaceFindBar()
{
    const int h = m_pFindBar->isVisible() ? m_pFindBar->sizeHint().height() : 0;
    if (viewportMargins().bottom() != h)
        setViewportMargins(0, 0, 0, h);
    if (h > 0) {
        const QRect v = viewport()->geometry();
        m_pFindBar->setGeometry(v.left(), v.bottom() + 1, v.width(), h);
    }
}

void CRxView::OpenFind()
{
    m_pFindBar->Open();
    PlaceFindBar();
}

void CRxView::FindNext()
{
    if (m_pFindBar->Pattern().isEmpty())
        OpenFind();
    else
        m_pFindBar->FindNext();
}

void CRxView::FindPrevious()
{
    if (m_pFindBar->Pattern().isEmpty())
        OpenFind();
    else
        m_pFindBar->FindPrevious();
}

std::shared_ptr<const CRecvStore> CRxView::ShownStore() const
{
    const CRecvHistory *history = ShownHistory();
    const CTextSource *text = ShownText(history);
    return text && IsShowing(text) ? history->Store() : nullptr;
}

void CRxView::FindSelection(int64_t &rawStart, int64_t &rawEnd) const
{
    qint64 s, e;
    GetSel(s, e);
    rawStart = rawEnd = 0;
    if (const auto *stamped = dynamic_cast<const CStampedText *>(&Source())) {
        if (s == e) {
            rawStart = rawEnd = stamped->RawOffsetAt(s);
            return;
        }
        stamped->RawRange(s, e, rawStart, rawEnd);
    } else if (const auto *text = dynamic_cast<const CModeText *>(&Source())) {
        rawStart = text->ByteAt(s);
        rawEnd = e > s ? std::max(rawStart, text->ByteAt(e - 1) + 1) : rawStart;
    }
}

void CRxView::ShowFound(int64_t rawStart, int64_t rawEnd)
{
    qint64 s = 0, e = 0;
    if (const auto *stamped = dynamic_cast<const CStampedText *>(&Source())) {
        s = stamped->ShownOffsetOf(rawStart);
        // The end of the last byte's text, not the next frame's header.
        e = stamped->ShownOffsetOf(rawEnd - 1);
        while (e < stamped->Size() && stamped->RawOffsetAt(e) == rawEnd - 1)
            ++e;
    } else if (const auto *text = dynamic_cast<const CModeText *>(&Source())) {
        s = text->OffsetOf(rawStart);
        e = text->OffsetOf(rawEnd);
    }
    SetSel(s, e);
    ScrollCaret();
}

void CRxView::FindStatus(const QString &text)
{
    if (CFrameLink *frame = CFrameLink::Instance())
        frame->SetStatusMessage(text);
}

void CRxView::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    qint64 start, end;
    GetSel(start, end);
    QMenu menu(this);
    menu.setObjectName(u"rxContextMenu"_s);
    QAction *copy = menu.addAction(tr("ｺﾋﾟｰ"), this, [this] { Copy(); });
    copy->setObjectName(u"rxCopy"_s);
    copy->setEnabled(start != end);
    QAction *hex = menu.addAction(tr("HEXでｺﾋﾟｰ"), this, [this] { CopyHex(); });
    hex->setObjectName(u"rxCopyHex"_s);
    hex->setEnabled(start != end);
    menu.addSeparator();
    menu.addAction(tr("すべて選択"), this, [this] { SelectAll(); })->setObjectName(u"rxSelectAll"_s);
    menu.exec(event->globalPos());
}

QString CRxView::PrintTrailer() const
{
    if (TextLength() <= kPrintLimit)
        return QString();
    return tr("\n（%1 バイトのうち先頭 %2 バイトを印刷しました）\n").arg(TextLength()).arg(kPrintLimit);
}

void CRxView::PrintTo(QPrinter &printer) const
{
    PrintText(printer, Source(), Encoding(), font(), kPrintLimit, PrintTrailer());
}

void CRxView::Print()
{
    QPrinter &printer = AppPrinter();
    QPrintDialog dlg(&printer, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    PrintTo(printer);
}

void CRxView::PrintDirect()
{
    QPrinter &printer = AppPrinter();
    if (!printer.isValid())
        return;
    PrintTo(printer);
}

void CRxView::PrintPreview()
{
    QPrintPreviewDialog dlg(&AppPrinter(), this);
    connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *target) { PrintTo(*target); });
    dlg.exec();
}
