#include "views/hexdisplaydlg.h"

#include "history/textsource.h"
#include "views/dialogunits.h"
#include "views/recvtextview.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The hex items in a read-only view: Enter belongs to the dialog, edits have no effect
// anywhere, so none are taken.
class CHexTextView : public CRecvTextView
{
public:
    using CRecvTextView::CRecvTextView;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            event->accept();
            return;
        }
        CRecvTextView::keyPressEvent(event);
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
    setFixedSize(DluSize(186, 236));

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
    m_pHex->SetSource(&m_text);
    PlaceDlu(m_pHex, 12, 31, 160, 160);

    static const char *const names[3] = {"sum8", "crc16Modbus", "crc32"};
    for (int i = 0; i < 3; ++i) {
        m_sums[i] = std::make_unique<CChecksumState>(kShown[i]);
        m_pSumLabels[i] = new QLabel(this);
        m_pSumLabels[i]->setObjectName(QString::fromLatin1(names[i]));
        m_pSumLabels[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        PlaceDlu(m_pSumLabels[i], 12, 195 + 12 * i, 160, 10);
    }
    m_pSumTimer = new QTimer(this);
    connect(m_pSumTimer, &QTimer::timeout, this, &CHexDisplayDlg::SumStep);
    SumStep();

    auto *ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(u"1"_s);
    ok->setDefault(true);
    PlaceDlu(ok, 130, 7, 50, 14);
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

void CHexDisplayDlg::SumStep()
{
    // About a millisecond of work per step.
    constexpr int64_t kStepBytes = 256 * 1024;
    const int64_t count = std::min(kStepBytes, m_byteCount - m_nSummed);
    if (count > 0) {
        std::string hex;
        m_text.Read(m_nSummed * 3, count * 3, hex);
        std::string bytes(size_t(count), '\0');
        auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
        for (int64_t i = 0; i < count && size_t(i * 3 + 1) < hex.size(); ++i)
            bytes[size_t(i)] = char(digit(hex[size_t(i * 3)]) << 4 | digit(hex[size_t(i * 3 + 1)]));
        for (auto &sum : m_sums)
            sum->Process(bytes.data(), bytes.size());
        m_nSummed += count;
    }
    ShowChecksums();
    if (ChecksumsDone())
        m_pSumTimer->stop();
    else if (!m_pSumTimer->isActive())
        m_pSumTimer->start(0);
}

void CHexDisplayDlg::ShowChecksums()
{
    const bool done = ChecksumsDone();
    for (int i = 0; i < 3; ++i) {
        const int digits = 2 * ChecksumWidth(kShown[i]);
        const QString value = done ? QStringLiteral("%1").arg(m_sums[i]->Value(), digits, 16, QLatin1Char('0')).toUpper()
                                   : QStringLiteral("...");
        m_pSumLabels[i]->setText(QStringLiteral("%1: %2").arg(QString::fromLatin1(ChecksumLabel(kShown[i])), value));
    }
}

void CHexDisplayDlg::accept()
{
    // OK (Enter) does nothing here; only Cancel ends the dialog.
}
