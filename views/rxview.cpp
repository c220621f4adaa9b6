#include "views/rxview.h"

#include "codecs/renderings.h"
#include "platform/messagebox.h"
#include "sockets/commsocket.h"
#include "views/appprinter.h"
#include "views/framelink.h"
#include "views/hexdisplaydlg.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace {

CRxView *g_rxView = nullptr;

// Printing lays the text out again in a document; beyond this it is cut.
constexpr qint64 kPrintLimit = 1 << 20;

CCommSocket *CurrentSocket()
{
    CFrameLink *frame = CFrameLink::Instance();
    return frame ? frame->CurrentSocket() : nullptr;
}

} // namespace

CRxView::CRxView(QWidget *parent) : CByteTextView(parent)
{
    setObjectName(u"rxView"_s);
    g_rxView = this;
}

CRxView::~CRxView()
{
    if (g_rxView == this)
        g_rxView = nullptr;
}

CRxView *CRxView::Instance() { return g_rxView; }

const CTextSource *CRxView::ShownText(const CCommSocket *socket) const
{
    if (!socket)
        return nullptr;
    if (m_timeStampFlag)
        return socket->m_recvHistory.StampedText(m_dispMode, int64_t(std::max(m_frameGap, 0)) * 1000);
    return socket->RecvText(m_dispMode);
}

void CRxView::SelectedRaw(qint64 &start, qint64 &end) const
{
    GetSel(start, end);
    CCommSocket *socket = CurrentSocket();
    if (!m_timeStampFlag || !socket)
        return;
    if (const CStampedText *text = socket->m_recvHistory.StampedText(m_dispMode, int64_t(std::max(m_frameGap, 0)) * 1000)) {
        start = text->RawOffsetAt(start);
        end = std::max<qint64>(start, text->RawOffsetAt(end));
    }
}

void CRxView::Refresh()
{
    CCommSocket *socket = CurrentSocket();
    if (!socket)
        return;
    if (const CTextSource *text = ShownText(socket)) {
        SetSource(text);
        m_bAppendPending = false;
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
    const CRecvStore &store = socket->m_recvHistory.StoreRef();
    const auto *stamped = dynamic_cast<const CStampedText *>(text);
    const int64_t begin = stamped ? stamped->ShownOffsetOf(from) : ModeTextOffset(store, m_dispMode, from);
    std::string chunk;
    text->Read(begin, text->Size() - begin, chunk);
    if (chunk.empty())
        return;
    if (!ShowsOwnText())
        SetText(Text());
    ReplaceSelAtEnd(chunk);
}

void CRxView::CatchUp()
{
    if (!m_bAppendPending)
        return;
    m_bAppendPending = false;
    TextAppended();
}

void CRxView::SetEmptyText() { SetText(std::string()); }

void CRxView::OnHexCodeDisplay()
{
    CCommSocket *socket = CurrentSocket();
    if (!socket)
        return;
    if (m_dispMode == HEX || m_dispMode == CHR) {
        LxMessageBox(tr("このモードでは、サポートしていません !!  "));
        return;
    }
    qint64 start, end;
    // With time stamps the headers hold no received bytes: the data bytes of the
    // selection are shown.
    SelectedRaw(start, end);
    if (m_dispMode == TXT2 && !m_timeStampFlag) {
        // Two characters per byte: an odd position belongs to the following byte.
        start = (start + 1) / 2;
        end = (end + 1) / 2;
    }
    if (start == end) {
        LxMessageBox(tr("文字列が選択されていません ！! "));
        return;
    }
    if (socket->m_recvHistory.Size() < end) {
        LxMessageBox(tr("受信データではありません！"));
        return;
    }
    // The dialog reads the items from the bytes as they are now, whatever the entry
    // receives or whether it closes while the dialog is open.
    CHexRangeText text(socket->m_recvHistory.Store(), start, end);
    CHexDisplayDlg dlg(text, nullptr);
    dlg.exec();
}

bool CRxView::OnCommand(int id)
{
    switch (id) {
    case ID_HEX_CODE_DISPLAY: OnHexCodeDisplay(); return true;
    case ID_FILE_PRINT: Print(); return true;
    case ID_FILE_PRINT_DIRECT: PrintDirect(); return true;
    case ID_FILE_PRINT_PREVIEW: PrintPreview(); return true;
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
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        CByteTextView::keyPressEvent(event);
        return;
    default: break;
    }
    if (event == QKeySequence::SelectAll) {
        CByteTextView::keyPressEvent(event);
        return;
    }
    if (!event->text().isEmpty()) {
        event->accept();
        return;
    }
    CByteTextView::keyPressEvent(event);
}

void CRxView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    CByteTextView::mousePressEvent(event);
}

void CRxView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    CByteTextView::mouseReleaseEvent(event);
}

void CRxView::contextMenuEvent(QContextMenuEvent *event) { event->accept(); }

QString CRxView::PrintableText() const
{
    QString text = LinesText(kPrintLimit);
    if (TextLength() > kPrintLimit)
        text += tr("\n（%1 バイトのうち先頭 %2 バイトを印刷しました）\n").arg(TextLength()).arg(kPrintLimit);
    return text;
}

void CRxView::Print()
{
    QPrinter &printer = AppPrinter();
    QPrintDialog dlg(&printer, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    QTextDocument doc;
    doc.setDefaultFont(font());
    doc.setPlainText(PrintableText());
    doc.print(&printer);
}

void CRxView::PrintDirect()
{
    QPrinter &printer = AppPrinter();
    if (!printer.isValid())
        return;
    QTextDocument doc;
    doc.setDefaultFont(font());
    doc.setPlainText(PrintableText());
    doc.print(&printer);
}

void CRxView::PrintPreview()
{
    QPrintPreviewDialog dlg(&AppPrinter(), this);
    connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *target) {
        QTextDocument doc;
        doc.setDefaultFont(font());
        doc.setPlainText(PrintableText());
        doc.print(target);
    });
    dlg.exec();
}
