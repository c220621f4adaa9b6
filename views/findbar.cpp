#include "views/findbar.h"

#include "history/recvfind.h"
#include "history/recvstore.h"
#include "platform/cp932.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

// One slice of a search between two turns of the event loop.
constexpr qint64 kSliceNs = 8'000'000;
// A step's size follows the pattern's cost per byte: one that tries every position is
// many times slower than memchr, and one step must stay well inside a slice.
constexpr int64_t kMaxStepBytes = int64_t(4) << 20;
constexpr int64_t kFirstStepBytes = int64_t(1) << 20;
constexpr int64_t kMinStepBytes = int64_t(16) << 10;

} // namespace

CFindBar::CFindBar(CFindTarget *target, QWidget *parent) : QWidget(parent), m_target(target)
{
    setObjectName(QStringLiteral("findBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    m_pattern = new QLineEdit(this);
    m_pattern->setObjectName(QStringLiteral("findPattern"));
    m_pattern->setPlaceholderText(tr("検索する文字列 (<STX> <0d>) または HEX (0D 0A ?? 03)"));
    m_hex = new QCheckBox(tr("HEX"), this);
    m_hex->setObjectName(QStringLiteral("findHex"));
    m_case = new QCheckBox(tr("大文字と小文字を区別"), this);
    m_case->setObjectName(QStringLiteral("findCase"));
    m_case->setChecked(true);
    m_next = new QPushButton(tr("次を検索"), this);
    m_next->setObjectName(QStringLiteral("findNext"));
    m_previous = new QPushButton(tr("前を検索"), this);
    m_previous->setObjectName(QStringLiteral("findPrevious"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("findProgress"));
    m_progress->setRange(0, 1000);
    m_progress->setMaximumWidth(160);
    m_progress->hide();
    m_cancel = new QToolButton(this);
    m_cancel->setObjectName(QStringLiteral("findCancel"));
    m_cancel->setText(tr("中止"));
    m_cancel->hide();
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("findNote"));
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("findClose"));
    close->setText(QStringLiteral("\u00d7"));
    close->setAutoRaise(true);
    close->setToolTip(tr("閉じる"));
    row->addWidget(m_pattern, 1);
    row->addWidget(m_hex);
    row->addWidget(m_case);
    row->addWidget(m_next);
    row->addWidget(m_previous);
    row->addWidget(m_progress);
    row->addWidget(m_cancel);
    row->addWidget(m_note, 1);
    row->addWidget(close);

    m_step = new QTimer(this);
    m_step->setSingleShot(true);
    m_step->setInterval(0);
    connect(m_step, &QTimer::timeout, this, &CFindBar::RunSteps);
    connect(m_next, &QPushButton::clicked, this, &CFindBar::FindNext);
    connect(m_previous, &QPushButton::clicked, this, &CFindBar::FindPrevious);
    connect(m_pattern, &QLineEdit::returnPressed, this, &CFindBar::FindNext);
    connect(m_pattern, &QLineEdit::textEdited, this, [this] { SetNote(QString()); });
    connect(m_cancel, &QToolButton::clicked, this, &CFindBar::Cancel);
    connect(close, &QToolButton::clicked, this, &CFindBar::Close);
    hide();
}

CFindBar::~CFindBar() = default;

void CFindBar::Open()
{
    show();
    m_pattern->setFocus(Qt::ShortcutFocusReason);
    m_pattern->selectAll();
}

void CFindBar::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        Close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CFindBar::Close()
{
    // The keys go back to the pane the bar searches.
    if (isAncestorOf(QApplication::focusWidget()) && parentWidget())
        parentWidget()->setFocus(Qt::OtherFocusReason);
    hide();
}

void CFindBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    emit VisibilityChanged(true);
}

void CFindBar::hideEvent(QHideEvent *event)
{
    if (m_find)
        Cancel();
    QWidget::hideEvent(event);
    emit VisibilityChanged(false);
}

QString CFindBar::Pattern() const { return m_pattern->text(); }

void CFindBar::SetNote(const QString &text) { m_note->setText(text); }

bool CFindBar::MakePattern(CBytePattern &out)
{
    const QString text = m_pattern->text();
    PatternError error;
    size_t at = 0;
    QByteArray bytes;
    if (m_hex->isChecked()) {
        bytes = text.toLatin1();
        error = ParseHexPattern(std::string_view(bytes.constData(), size_t(bytes.size())), out);
    } else {
        bool ok = true;
        bytes = m_target->FindTextIsUtf8() ? text.toUtf8() : EncodeCp932(text, &ok);
        if (!ok) {
            SetNote(tr("CP932 で表せない文字があります。"));
            return false;
        }
        error = ParseEscapePattern(std::string_view(bytes.constData(), size_t(bytes.size())), out, &at);
    }
    switch (error) {
    case PatternError::None:
        break;
    case PatternError::Empty:
        SetNote(tr("検索する文字列を入力してください。"));
        return false;
    case PatternError::BadHexDigit:
        SetNote(tr("16進数ではない文字があります。"));
        return false;
    case PatternError::OddHexDigits:
        SetNote(tr("16進数の桁数が奇数です。"));
        return false;
    case PatternError::UnknownEscape: {
        const qsizetype end = bytes.indexOf('>', qsizetype(at));
        SetNote(tr("不明なコード名です: %1").arg(QString::fromLatin1(bytes.mid(qsizetype(at), end - qsizetype(at) + 1))));
        return false;
    }
    }
    out.caseless = !m_case->isChecked();
    return true;
}

void CFindBar::Start(bool forward)
{
    if (m_find)
        Cancel();
    CBytePattern pattern;
    if (!MakePattern(pattern))
        return;
    SetNote(QString());
    m_store = m_target->FindStore();
    if (!m_store || m_store->Size() == 0) {
        m_target->FindStatus(tr("見つかりません。"));
        return;
    }
    int64_t start = 0, end = 0;
    m_target->FindSelection(start, end);
    m_find = std::make_unique<CRecvFind>(m_store, std::move(pattern), forward ? end : start, forward,
                                         m_target->FindInConversation());
    m_nStepBytes = kFirstStepBytes;
    m_started.start();
    RunSteps();
}

void CFindBar::RunSteps()
{
    if (!m_find)
        return;
    if (m_target->FindStore() != m_store) { // cleared, or another entry is shown
        Cancel();
        return;
    }
    QElapsedTimer slice;
    slice.start();
    for (;;) {
        const qint64 before = slice.nsecsElapsed();
        if (m_find->Step(m_nStepBytes))
            break;
        const qint64 took = slice.nsecsElapsed() - before;
        if (took > kSliceNs / 4)
            m_nStepBytes = std::max(kMinStepBytes, int64_t(double(m_nStepBytes) * double(kSliceNs / 8) / double(took)));
        else if (took < kSliceNs / 16)
            m_nStepBytes = std::min(kMaxStepBytes, m_nStepBytes * 2);
        if (slice.nsecsElapsed() >= kSliceNs) {
            if (m_started.elapsed() >= kQuietMs) {
                m_progress->setValue(int(m_find->Progress() * 1000));
                m_progress->show();
                m_cancel->show();
            }
            m_step->start();
            return;
        }
    }
    Finish();
}

void CFindBar::Finish()
{
    const int64_t match = m_find->Match();
    const int64_t length = m_find->MatchLength();
    const bool wrapped = m_find->Wrapped();
    const bool forward = m_find->Forward();
    m_find.reset();
    m_store.reset();
    m_progress->hide();
    m_cancel->hide();
    if (match < 0) {
        m_target->FindStatus(tr("見つかりません。"));
        return;
    }
    m_target->ShowFound(match, match + length);
    m_target->FindStatus(!wrapped ? QString()
                         : forward ? tr("末尾まで検索したので、先頭から検索しました。")
                                   : tr("先頭まで検索したので、末尾から検索しました。"));
}

void CFindBar::Cancel()
{
    m_step->stop();
    const bool was = m_find != nullptr;
    m_find.reset();
    m_store.reset();
    m_progress->hide();
    m_cancel->hide();
    if (was)
        SetNote(tr("検索を中止しました。"));
}
