#include "views/repeatsenddlg.h"

#include "views/messagebox.h"
#include "sockets/repeatsend.h"
#include "views/dialogunits.h"
#include "views/framelink.h"
#include "views/txview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

using namespace Qt::StringLiterals;

CRepeatSendDlg::CRepeatSendDlg(QWidget *owner, CTxView *view)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_pView(view),
      m_pSender(new CRepeatSender(this))
{
    setObjectName(u"repeatSend"_s);
    setWindowTitle(tr("繰り返し送信"));
    setFont(DialogFont());
    setModal(false);
    setFixedSize(DluSize(150, 104));

    auto label = [this](const QString &text, int x, int y, int w) {
        auto *l = new QLabel(text, this);
        PlaceDlu(l, x, y, w, 10);
    };
    label(tr("送信"), 7, 9, 36);
    m_pOp = new QComboBox(this);
    m_pOp->setObjectName(u"operation"_s);
    m_pOp->addItems({tr("１ﾗｲﾝ送信"), tr("ﾌﾞﾛｯｸ送信"), tr("選択送信"), tr("全文送信")});
    PlaceDlu(m_pOp, 45, 7, 98, 12);

    label(tr("回数"), 7, 25, 36);
    m_pCount = new QSpinBox(this);
    m_pCount->setObjectName(u"count"_s);
    m_pCount->setRange(1, int(CRepeatSender::kMaxCount));
    m_pCount->setValue(10);
    PlaceDlu(m_pCount, 45, 23, 50, 12);
    m_pForever = new QCheckBox(tr("停止まで"), this);
    m_pForever->setObjectName(u"untilStopped"_s);
    PlaceDlu(m_pForever, 99, 24, 48, 10);
    connect(m_pForever, &QCheckBox::toggled, m_pCount, &QWidget::setDisabled);

    label(tr("間隔(ms)"), 7, 41, 36);
    m_pInterval = new QSpinBox(this);
    m_pInterval->setObjectName(u"interval"_s);
    m_pInterval->setRange(1, CRepeatSender::kMaxIntervalMs);
    m_pInterval->setValue(1000);
    PlaceDlu(m_pInterval, 45, 39, 50, 12);

    m_pStart = new QPushButton(tr("開始"), this);
    m_pStart->setObjectName(u"start"_s);
    m_pStart->setAutoDefault(false);
    PlaceDlu(m_pStart, 7, 58, 50, 14);
    m_pStop = new QPushButton(tr("停止"), this);
    m_pStop->setObjectName(u"stop"_s);
    m_pStop->setAutoDefault(false);
    m_pStop->setEnabled(false);
    PlaceDlu(m_pStop, 63, 58, 50, 14);

    m_pProgress = new QLabel(this);
    m_pProgress->setObjectName(u"progress"_s);
    PlaceDlu(m_pProgress, 7, 80, 136, 10);

    connect(m_pStart, &QPushButton::clicked, this, &CRepeatSendDlg::Start);
    connect(m_pStop, &QPushButton::clicked, this, &CRepeatSendDlg::Stop);
    connect(m_pSender, &CRepeatSender::Progress, this, &CRepeatSendDlg::ShowProgress);
    connect(m_pSender, &CRepeatSender::Finished, this, [this](CRepeatSender::End end) { Ended(int(end)); });
}

CRepeatSendDlg::~CRepeatSendDlg() = default;

void CRepeatSendDlg::Start()
{
    CFrameLink *frame = CFrameLink::Instance();
    CTxView *view = m_pView;
    if (!frame || !view || m_pSender->IsRunning())
        return;
    std::string bytes;
    if (!view->ComposeSend(CTxView::SendOp(m_pOp->currentIndex()), bytes))
        return;
    const qint64 count = m_pForever->isChecked() ? CRepeatSender::kUntilStopped : m_pCount->value();
    m_pStart->setEnabled(false);
    m_pStop->setEnabled(true);
    if (!m_pSender->Start(frame->CurrentSocket(), bytes, count, m_pInterval->value())) {
        m_pStart->setEnabled(true);
        m_pStop->setEnabled(false);
    }
}

void CRepeatSendDlg::Stop()
{
    m_pSender->Stop();
}

void CRepeatSendDlg::ShowProgress(qint64 sent, qint64 count)
{
    // Redrawn at the window's pace: the label takes the latest figure.
    m_pProgress->setText(count == CRepeatSender::kUntilStopped ? tr("%1 送信").arg(sent)
                                                               : tr("%1 / %2 送信").arg(sent).arg(count));
}

void CRepeatSendDlg::Ended(int end)
{
    m_pStart->setEnabled(true);
    m_pStop->setEnabled(false);
    QString text;
    switch (CRepeatSender::End(end)) {
    case CRepeatSender::End::EntryClosed:
        text = tr("送信先のｿｹｯﾄが閉じられたため、繰り返し送信を中止しました　　\n\n %1 回送信しました");
        break;
    case CRepeatSender::End::SendFailed:
        text = tr("送信ｴﾗｰのため、繰り返し送信を中止しました　　\n\n %1 回送信しました");
        break;
    default:
        return;
    }
    const QString message = text.arg(m_pSender->Sent());
    // Not from inside the entry's removal: the box waits for the loop.
    QMetaObject::invokeMethod(this, [message] { LxMessageBox(message); }, Qt::QueuedConnection);
}
