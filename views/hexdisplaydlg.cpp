/*
 * Builds a fixed-size dialog that shows hex text in a read-only byte view beside its byte count.
 * The view reads straight from the caller's source, so nothing is copied on opening. Enter is
 * swallowed by the view and has no effect through accept() either; closing goes through reject().
 */
#include "views/hexdisplaydlg.h"

#include "history/textsource.h"
#include "views/bytetextview.h"
#include "views/dialogunits.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

// The hex items in a read-only view: Enter belongs to the dialog, edits have no effect
// anywhere, so none are taken.
class CHexTextView : public CByteTextView
{
public:
    using CByteTextView::CByteTextView;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            event->accept();
            return;
        }
        CByteTextView::keyPressEvent(event);
    }
};

} // namespace

CHexDisplayDlg::CHexDisplayDlg(const CTextSource &text, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_text(text),
      m_byteCount(text.Size() / 3)
{
    setObjectName(u"102"_s);
    setWindowTitle(tr("HEX Display"));
    setFont(DialogFont());
    setFixedSize(DluSize(186, 206));

    auto *label = new QLabel(tr("バイト数："), this);
    label->setObjectName(u"byteCountLabel"_s);
    PlaceDlu(label, 19, 9, 34, 8);

    auto *count = new QLineEdit(QString::number(m_byteCount), this);
    count->setObjectName(u"1145"_s);
    count->setReadOnly(true);
    count->setAlignment(Qt::AlignCenter);
    PlaceDlu(count, 55, 7, 66, 12);

    m_pHex = new CHexTextView(this);
    m_pHex->setObjectName(u"1044"_s);
    m_pHex->setFont(font());
    m_pHex->setFrameShape(QFrame::StyledPanel);
    // The view keeps this pointer and reads through it while painting, which is why the source
    // must outlive the dialog.
    m_pHex->SetSource(&m_text);
    PlaceDlu(m_pHex, 12, 31, 160, 160);

    auto *ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(u"1"_s);
    ok->setDefault(true);
    PlaceDlu(ok, 130, 7, 50, 14);
    // Both buttons stay hidden but connected, so they can still be triggered from code.
    ok->hide();
    connect(ok, &QPushButton::clicked, this, &CHexDisplayDlg::accept);

    auto *cancel = new QPushButton(tr("ｷｬﾝｾﾙ"), this);
    cancel->setObjectName(u"2"_s);
    PlaceDlu(cancel, 130, 24, 50, 14);
    cancel->hide();
    connect(cancel, &QPushButton::clicked, this, &CHexDisplayDlg::reject);
}

QString CHexDisplayDlg::Text() const
{
    // Loads the whole text into memory at once, unlike the view.
    std::string bytes;
    m_text.Read(0, m_text.Size(), bytes);
    return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}

void CHexDisplayDlg::accept()
{
    // OK (Enter) does nothing here; only Cancel ends the dialog.
}
