#include "views/savedframedlg.h"

#include "sockets/repeatsend.h"
#include "views/dialogunits.h"
#include "views/messagebox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

using namespace Qt::StringLiterals;

namespace {

template<typename W>
W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1StringView(name));
    return w;
}

} // namespace

QStringList CSavedFrameDlg::FrameKeys()
{
    QStringList keys;
    for (int i = 1; i <= 9; ++i)
        keys << u"Ctrl+%1"_s.arg(i);
    for (int i = 1; i <= 12; ++i)
        keys << u"Ctrl+F%1"_s.arg(i);
    return keys;
}

CSavedFrameDlg::CSavedFrameDlg(const CSavedFrame &frame, const QList<QKeySequence> &taken, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_frame(frame),
      m_taken(taken)
{
    setObjectName(u"savedFrameDlg"_s);
    setWindowTitle(tr("送信ﾌﾚｰﾑ"));
    setFont(DialogFont());

    auto *form = new QFormLayout(this);
    m_pName = named(new QLineEdit(frame.name, this), "frameName");
    form->addRow(tr("名前"), m_pName);
    m_pHex = named(new QCheckBox(tr("16進数で入力"), this), "frameHex");
    m_pHex->setChecked(frame.hex);
    form->addRow(QString(), m_pHex);
    m_pText = named(new QLineEdit(frame.text, this), "frameText");
    m_pText->setMinimumWidth(DluSize(160, 0).width());
    m_pText->setToolTip(tr("${n}: 送信回数　${checksum:名前}: それより前のﾊﾞｲﾄのﾁｪｯｸｻﾑ"));
    form->addRow(tr("ﾃﾞｰﾀ"), m_pText);
    m_pPreview = named(new QLabel(this), "framePreview");
    m_pPreview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_pPreview->setWordWrap(true);
    form->addRow(tr("送信ﾊﾞｲﾄ"), m_pPreview);
    m_pCrLf = named(new QCheckBox(tr("改行ｺｰﾄﾞ付加(CR+LF)"), this), "frameCrLf");
    m_pCrLf->setChecked(frame.crLf);
    form->addRow(QString(), m_pCrLf);
    m_pChecksum = named(new QComboBox(this), "frameChecksum");
    m_pChecksum->addItem(tr("なし"));
    for (int k = 1; k < kChecksumKindCount; ++k)
        m_pChecksum->addItem(QLatin1StringView(ChecksumLabel(ChecksumKind(k))));
    m_pChecksum->setCurrentIndex(int(frame.checksum));
    form->addRow(tr("ﾁｪｯｸｻﾑ"), m_pChecksum);
    m_pOrder = named(new QComboBox(this), "frameOrder");
    m_pOrder->addItems({tr("標準"), tr("ﾘﾄﾙｴﾝﾃﾞｨｱﾝ"), tr("ﾋﾞｯｸﾞｴﾝﾃﾞｨｱﾝ")});
    m_pOrder->setCurrentIndex(int(frame.order));
    form->addRow(tr("ﾊﾞｲﾄ順"), m_pOrder);
    m_pKey = named(new QComboBox(this), "frameKey");
    m_pKey->addItem(tr("なし"));
    for (const QString &key : FrameKeys())
        m_pKey->addItem(QKeySequence(key, QKeySequence::PortableText).toString(QKeySequence::NativeText), key);
    m_pKey->setCurrentIndex(std::max(0, m_pKey->findData(frame.key)));
    form->addRow(tr("ｷｰ"), m_pKey);
    m_pCount = named(new QSpinBox(this), "frameRepeatCount");
    m_pCount->setRange(1, int(std::min<int64_t>(CRepeatSender::kMaxCount, INT32_MAX)));
    m_pCount->setValue(int(std::max<int64_t>(1, frame.repeatCount)));
    m_pForever = named(new QCheckBox(tr("停止まで"), this), "frameForever");
    m_pForever->setChecked(frame.repeatCount == CRepeatSender::kUntilStopped);
    m_pCount->setEnabled(!m_pForever->isChecked());
    connect(m_pForever, &QCheckBox::toggled, m_pCount, [this](bool on) { m_pCount->setEnabled(!on); });
    auto *countRow = new QHBoxLayout;
    countRow->addWidget(m_pCount, 1);
    countRow->addWidget(m_pForever);
    form->addRow(tr("回数"), countRow);
    m_pInterval = named(new QSpinBox(this), "frameInterval");
    m_pInterval->setRange(1, CRepeatSender::kMaxIntervalMs);
    m_pInterval->setValue(frame.repeatIntervalMs);
    form->addRow(tr("間隔(ms)"), m_pInterval);
    auto *buttons = named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this), "frameButtons");
    buttons->button(QDialogButtonBox::Ok)->setText(tr("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("ｷｬﾝｾﾙ"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CSavedFrameDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSavedFrameDlg::reject);
    form->addRow(buttons);

    connect(m_pHex, &QCheckBox::toggled, this, &CSavedFrameDlg::OnHexToggled);
    connect(m_pText, &QLineEdit::textChanged, this, &CSavedFrameDlg::UpdatePreview);
    connect(m_pCrLf, &QCheckBox::toggled, this, &CSavedFrameDlg::UpdatePreview);
    connect(m_pChecksum, &QComboBox::currentIndexChanged, this, &CSavedFrameDlg::UpdatePreview);
    connect(m_pOrder, &QComboBox::currentIndexChanged, this, &CSavedFrameDlg::UpdatePreview);
    UpdatePreview();
}

CSavedFrameDlg::~CSavedFrameDlg() = default;

CSavedFrame CSavedFrameDlg::Frame() const
{
    CSavedFrame f = m_frame;
    f.name = m_pName->text();
    f.text = m_pText->text();
    f.hex = m_pHex->isChecked();
    f.crLf = m_pCrLf->isChecked();
    f.checksum = ChecksumKind(m_pChecksum->currentIndex());
    f.order = ByteOrder(m_pOrder->currentIndex());
    f.key = m_pKey->currentData().toString();
    f.repeatCount = m_pForever->isChecked() ? CRepeatSender::kUntilStopped : m_pCount->value();
    f.repeatIntervalMs = m_pInterval->value();
    return f;
}

void CSavedFrameDlg::OnHexToggled(bool hex)
{
    QString converted;
    QString error;
    if (!ConvertSavedFrameText(m_pText->text(), !hex, converted, &error)) {
        const QSignalBlocker block(m_pHex);
        m_pHex->setChecked(!hex);
        LxMessageBox(error);
        return;
    }
    m_pText->setText(converted);
}

void CSavedFrameDlg::UpdatePreview()
{
    std::string bytes;
    QString error;
    const CSavedFrame f = Frame();
    if (!ComposeSavedFrame(f, f.counter, bytes, &error)) {
        m_pPreview->setText(error);
        return;
    }
    m_pPreview->setText(QString::fromLatin1(QByteArray::fromStdString(bytes).toHex(' ').toUpper()));
}

void CSavedFrameDlg::accept()
{
    const CSavedFrame f = Frame();
    if (f.name.trimmed().isEmpty()) {
        LxMessageBox(tr("名前がありません　！！　"));
        m_pName->setFocus();
        return;
    }
    std::string bytes;
    QString error;
    if (!ComposeSavedFrame(f, f.counter, bytes, &error)) {
        LxMessageBox(error);
        m_pText->setFocus();
        return;
    }
    if (!f.key.isEmpty() && m_taken.contains(QKeySequence(f.key, QKeySequence::PortableText))) {
        LxMessageBox(tr("ｷｰ %1 は既に使われています　！！　").arg(m_pKey->currentText()));
        m_pKey->setFocus();
        return;
    }
    m_frame = f;
    QDialog::accept();
}
