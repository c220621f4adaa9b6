#include "views/hexdisplaydlg.h"

#include "views/dialogunits.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

// The hex text box takes only digits from the keyboard; Enter is the dialog's.
class CDigitsEdit : public QPlainTextEdit
{
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            event->accept();
            return;
        }
        const QString text = event->text();
        if (!text.isEmpty() && text.at(0).unicode() >= 0x20 && !(event->modifiers() & Qt::ControlModifier)) {
            for (QChar c : text) {
                if (!c.isDigit()) {
                    event->accept();
                    return;
                }
            }
        }
        QPlainTextEdit::keyPressEvent(event);
    }
};

} // namespace

CHexDisplayDlg::CHexDisplayDlg(const std::string &text, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_text(QString::fromLatin1(text.data(), qsizetype(text.size()))),
      m_byteCount(int(text.size() / 3))
{
    setObjectName(u"102"_s);
    setWindowTitle(u"HEX Display"_s);
    setFont(DialogFont());
    setFixedSize(DluSize(186, 206));

    auto *label = new QLabel(u"バイト数："_s, this);
    label->setObjectName(u"byteCountLabel"_s);
    PlaceDlu(label, 19, 9, 34, 8);

    auto *count = new QLineEdit(QString::number(m_byteCount), this);
    count->setObjectName(u"1145"_s);
    count->setReadOnly(true);
    count->setAlignment(Qt::AlignCenter);
    PlaceDlu(count, 55, 7, 66, 12);

    auto *hex = new CDigitsEdit(this);
    hex->setObjectName(u"1044"_s);
    hex->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    hex->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    hex->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    hex->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    hex->setPlainText(m_text);
    PlaceDlu(hex, 12, 31, 160, 160);

    auto *ok = new QPushButton(u"OK"_s, this);
    ok->setObjectName(u"1"_s);
    ok->setDefault(true);
    PlaceDlu(ok, 130, 7, 50, 14);
    ok->hide();
    connect(ok, &QPushButton::clicked, this, &CHexDisplayDlg::accept);

    auto *cancel = new QPushButton(u"ｷｬﾝｾﾙ"_s, this);
    cancel->setObjectName(u"2"_s);
    PlaceDlu(cancel, 130, 24, 50, 14);
    cancel->hide();
    connect(cancel, &QPushButton::clicked, this, &CHexDisplayDlg::reject);
}

void CHexDisplayDlg::accept()
{
    // OK (Enter) does nothing here; only Cancel ends the dialog.
}
