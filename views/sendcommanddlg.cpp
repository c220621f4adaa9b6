/*
 * Builds a fixed-size, modeless panel whose controls act straight on the send view: buttons call
 * its send operations, and boxes and lists write its settings at once, with no OK step. The
 * controls read the view once, in the constructor, and afterwards only write to it, so a setting
 * changed elsewhere does not show here. The view is held by a guarded pointer that is tested
 * before each use. Closing only hides the window, after the frame has been told that it is no
 * longer shown.
 */
#include "views/sendcommanddlg.h"

#include "codecs/checksum.h"
#include "views/dialogunits.h"
#include "views/framelink.h"
#include "views/placement.h"
#include "views/txview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {

QPushButton *addButton(QDialog *dlg, const char *id, const QString &text, QRect dlu)
{
    auto *b = new QPushButton(text, dlg);
    b->setObjectName(QString::fromLatin1(id));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then
    // trigger a send from another control. keyPressEvent decides what Enter does instead.
    b->setAutoDefault(false);
    PlaceDlu(b, dlu.x(), dlu.y(), dlu.width(), dlu.height());
    return b;
}

QCheckBox *addCheck(QDialog *dlg, const char *id, const QString &text, QRect dlu, int flag)
{
    auto *c = new QCheckBox(text, dlg);
    c->setObjectName(QString::fromLatin1(id));
    c->setChecked(flag != 0);
    PlaceDlu(c, dlu.x(), dlu.y(), dlu.width(), dlu.height());
    return c;
}

void addLabel(QDialog *dlg, const QString &text, QRect dlu)
{
    auto *l = new QLabel(text, dlg);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    PlaceDlu(l, dlu.x(), dlu.y(), dlu.width(), dlu.height());
}

} // namespace

CSendCommandDlg::CSendCommandDlg(QWidget *owner, CTxView *view)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_pView(view)
{
    setObjectName(QStringLiteral("142"));
    setWindowTitle(tr("送信指示"));
    setFont(DialogFont());
    setModal(false);
    setFixedSize(DluSize(143, 226));

    // Turns a member function of the view into a click handler. The pointer is read at click time,
    // not when the handler is made, so once the view is destroyed the button does nothing.
    auto onView = [this](void (CTxView::*op)()) {
        return [this, op] {
            if (CTxView *v = m_pView)
                (v->*op)();
        };
    };
    connect(addButton(this, "1012", tr("１ﾗｲﾝ送信"), QRect(6, 7, 37, 20)),
            &QPushButton::clicked, this, onView(&CTxView::SendLine));
    connect(addButton(this, "1009", tr("ﾌﾞﾛｯｸ送信"), QRect(6, 37, 37, 20)),
            &QPushButton::clicked, this, onView(&CTxView::SendBlock));
    connect(addButton(this, "1013", tr("選択送信"), QRect(6, 67, 37, 20)),
            &QPushButton::clicked, this, onView(&CTxView::SendSelection));
    connect(addButton(this, "1010", tr("全文送信"), QRect(6, 97, 37, 20)),
            &QPushButton::clicked, this, onView(&CTxView::SendAll));

    // The boxes are ticked from the flags once; each click flips the flag without reading
    // the box, so both stay in step.
    connect(addCheck(this, "1011", tr("改行ｺｰﾄﾞ付加(CR+LF)"), QRect(21, 127, 80, 9),
                     view ? view->GetCrLfAddFlag() : 0),
            &QCheckBox::clicked, this, [this] {
                // Only the lowest bit is flipped: 0 becomes 1 and 1 becomes 0.
                if (CTxView *v = m_pView)
                    v->SetCrLfAddFlag(v->GetCrLfAddFlag() ^ 1);
            });
    connect(addCheck(this, "1014", tr("制御文字、16進文字の ｺｰﾄﾞ変換"), QRect(21, 140, 115, 14),
                     view ? view->GetCtrlCodeFlag() : 0),
            &QCheckBox::clicked, this, [this] {
                if (CTxView *v = m_pView)
                    v->SetCtrlCodeFlag(v->GetCtrlCodeFlag() ^ 1);
            });
    connect(addCheck(this, "1033", tr("Enterｷｰで１ﾗｲﾝ送信"), QRect(21, 177, 98, 11),
                     view ? view->GetCrSendFlag() : 0),
            &QCheckBox::clicked, this, [this] {
                if (CTxView *v = m_pView)
                    v->SetCrSendFlag(v->GetCrSendFlag() ^ 1);
            });

    // The checksum after each send's bytes, and its byte order.
    addLabel(this, tr("ﾁｪｯｸｻﾑ付加"), QRect(8, 195, 40, 10));
    auto *kind = new QComboBox(this);
    kind->setObjectName(QStringLiteral("checksumKind"));
    // The row number is the stored kind: row 0 is none and row k is ChecksumKind(k). The rows must
    // therefore keep the order of the enumeration, since the index goes to the view unchanged.
    kind->addItem(tr("なし"));
    for (int k = 1; k < kChecksumKindCount; ++k)
        kind->addItem(QString::fromLatin1(ChecksumLabel(ChecksumKind(k))));
    kind->setCurrentIndex(view ? view->GetChecksumKind() : 0);
    PlaceDlu(kind, 48, 193, 88, 12);
    // activated is sent for a choice by the user, not for setCurrentIndex, so filling in the list
    // from code does not write back to the view.
    connect(kind, &QComboBox::activated, this, [this](int index) {
        if (CTxView *v = m_pView)
            v->SetChecksumKind(index);
    });
    auto *order = new QComboBox(this);
    order->setObjectName(QStringLiteral("checksumOrder"));
    // Here too the row number, 0 to 2, is the value the view stores, so the order of these texts
    // is part of the setting's meaning.
    order->addItems({tr("標準の順"), tr("ﾘﾄﾙｴﾝﾃﾞｨｱﾝ"), tr("ﾋﾞｯｸﾞｴﾝﾃﾞｨｱﾝ")});
    order->setCurrentIndex(view ? view->GetChecksumOrder() : 0);
    PlaceDlu(order, 48, 208, 88, 12);
    connect(order, &QComboBox::activated, this, [this](int index) {
        if (CTxView *v = m_pView)
            v->SetChecksumOrder(index);
    });

    // The template's OK and cancel buttons exist hidden and disabled.
    for (QPushButton *b : {addButton(this, "1", tr("OK"), QRect(86, 7, 50, 14)),
                           addButton(this, "2", tr("ｷｬﾝｾﾙ"), QRect(86, 24, 50, 14))}) {
        b->setEnabled(false);
        b->hide();
    }

    addLabel(this, tr("ｶｰｿﾙのある行を送信"), QRect(49, 13, 82, 10));
    addLabel(this, tr("空行で区切られたｶｰｿﾙのあるﾌﾞﾛｯｸを送信"), QRect(49, 39, 75, 16));
    addLabel(this, tr("ﾏｳｽで選択したﾌﾞﾛｯｸを送信"), QRect(49, 74, 82, 11));
    addLabel(this, tr("<STX>　･･･　　(大文字)"), QRect(40, 154, 88, 10));
    addLabel(this, tr("<ff>　  ･･･　　(小文字)"), QRect(42, 164, 88, 8));

    PlaceBesideOwner(this, owner, -50, 30);
}

CSendCommandDlg::~CSendCommandDlg() = default;

// QDialog::accept would hide the window with the frame's shown flag still set; the empty body
// keeps it open.
void CSendCommandDlg::accept() {}

// QDialog sends both Escape and the close box through here. The flag is cleared first, and only if
// there is a frame to tell.
void CSendCommandDlg::reject()
{
    if (CFrameLink *frame = CFrameLink::Instance())
        frame->SetSendDlgShown(0);
    QDialog::reject();
}

void CSendCommandDlg::keyPressEvent(QKeyEvent *event)
{
    // Both Enter keys end here and are accepted, so QDialog never sees them. A held key's repeats
    // do not click, so one long press sends once. Other keys, Escape among them, go on to QDialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A focused push button is pressed, as Space would; anywhere else Enter is the
        // dialog's default action, which does nothing.
        auto *button = qobject_cast<QPushButton *>(focusWidget());
        if (button && button->isEnabled() && button->isVisible() && !event->isAutoRepeat())
            button->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
