#include "tools/pingdlg.h"

#include "platform/cformat.h"
#include "platform/cp932.h"
#include "platform/hostaddress.h"
#include "views/messagebox.h"
#include "sockets/commsocket.h"
#include "sockets/resolve.h"
#include "tools/dialogpause.h"
#include "tools/pingengine.h"
#include "views/cmdtarget.h"
#include "views/dialogunits.h"
#include "views/placement.h"
#include "views/toolservice.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTimerEvent>

#include <algorithm>

namespace {

const char *const kStartText = QT_TRANSLATE_NOOP("CPingDlg", "Ping 送信");
const char *const kStopText = QT_TRANSLATE_NOOP("CPingDlg", "Ping 中止");

// The controls' resource ids, which are their object names: tests and scripts find the
// controls by them.
constexpr int kOkButtonId = 1;
constexpr int kCancelButtonId = 2;
constexpr int kPingButtonId = 1034;
constexpr int kHostEditId = 1035;
constexpr int kSizeEditId = 1036;
constexpr int kCountEditId = 1037;
constexpr int kTimeoutEditId = 1038;
constexpr int kResultBoxId = 1039;
constexpr int kClearButtonId = 1041;
constexpr int kDispButtonId = 1042;
constexpr int kAccumulateBoxId = 1043;

} // namespace

CPingDlg::CPingDlg(QWidget *owner, CToolService *service, CCmdTarget *commands)
    : QDialog(owner), m_pService(service), m_pCommands(commands ? commands : dynamic_cast<CCmdTarget *>(owner))
{
    SetInstance(this);
    m_strHostText = RememberedHost();
    BuildControls();
    m_pHostEdit->setText(DecodeCp932(m_strHostText));
    m_pSizeEdit->setText(QString::number(m_nDataSize));
    m_pCountEdit->setText(QString::number(m_nSendCount));
    m_pTimeoutEdit->setText(QString::number(m_nTimeout));

    m_pEngine = std::make_unique<CPingEngine>();
    if (m_pService) {
        m_nSavedCtrlCodeFlag = m_pService->CtrlCodeFlag();
        m_pService->SetCtrlCodeFlag(1);
        m_pService->SaveSendText();
        OpenPingSocket();
        m_pService->LoadSendText();
        m_pService->RefreshReceived();
        m_nDispIndex = m_pService->DisplayMode();
    }
    ShowDispButton();
    m_pAccumulate->setChecked(AccumulateFlag() != 0);
    PlaceBesideOwner(this, owner, -150, 30);
}

CPingDlg::~CPingDlg()
{
    if (Instance() == this)
        SetInstance(nullptr);
}

CPingEngine &CPingDlg::Engine()
{
    return *m_pEngine;
}

void CPingDlg::BuildControls()
{
    setWindowTitle(tr("Ping Packet 送信"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setFont(DialogFont());
    setFixedSize(DluSize(221, 207));

    auto label = [this](const QString &text, int x, int y, int w, int h) {
        auto *l = new QLabel(text, this);
        PlaceDlu(l, x, y, w, h);
    };
    auto edit = [this](int id, int x, int y, int w, int h) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::number(id));
        PlaceDlu(e, x, y, w, h);
        return e;
    };
    label(tr("Host IP ："), 7, 6, 34, 11);
    m_pHostEdit = edit(kHostEditId, 40, 6, 87, 12);
    label(tr("Data Size ："), 7, 25, 52, 13);
    m_pSizeEdit = edit(kSizeEditId, 65, 23, 60, 13);
    m_pSizeEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_pSizeEdit));
    label(tr("送信回数 ："), 7, 45, 50, 11);
    m_pCountEdit = edit(kCountEditId, 65, 42, 60, 12);
    label(tr("ﾀｲﾑｱｳﾄ (ms) ："), 7, 61, 50, 11);
    m_pTimeoutEdit = edit(kTimeoutEditId, 65, 59, 60, 13);

    m_pAccumulate = new QCheckBox(tr("受信ﾃﾞｰﾀ蓄積"), this);
    m_pAccumulate->setObjectName(QString::number(kAccumulateBoxId));
    PlaceDlu(m_pAccumulate, 142, 6, 61, 8);
    connect(m_pAccumulate, &QCheckBox::clicked, this, &CPingDlg::OnAccumulateClicked);

    label(tr("表示形式"), 168, 28, 31, 10);
    m_pDispButton = new QPushButton(tr("表示変更"), this);
    m_pDispButton->setObjectName(QString::number(kDispButtonId));
    PlaceDlu(m_pDispButton, 164, 39, 38, 19);
    connect(m_pDispButton, &QPushButton::clicked, this, &CPingDlg::OnDispChange);

    m_pPingButton = new QPushButton(tr(kStartText), this);
    m_pPingButton->setObjectName(QString::number(kPingButtonId));
    PlaceDlu(m_pPingButton, 13, 87, 42, 18);
    connect(m_pPingButton, &QPushButton::clicked, this, &CPingDlg::OnPingButton);
    label(tr("( 0 ms → < 10 ms )"), 97, 95, 59, 10);
    auto *clear = new QPushButton(tr("結果ｸﾘｱ"), this);
    clear->setObjectName(QString::number(kClearButtonId));
    PlaceDlu(clear, 163, 87, 38, 18);
    connect(clear, &QPushButton::clicked, this, &CPingDlg::OnClearResult);

    m_pResultBox = new QPlainTextEdit(this);
    m_pResultBox->setObjectName(QString::number(kResultBoxId));
    m_pResultBox->setReadOnly(true);
    m_pResultBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    PlaceDlu(m_pResultBox, 7, 108, 207, 85);

    auto *ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QString::number(kOkButtonId));
    ok->setEnabled(false);
    ok->hide();
    auto *cancel = new QPushButton(tr("ｷｬﾝｾﾙ"), this);
    cancel->setObjectName(QString::number(kCancelButtonId));
    cancel->hide();
}

void CPingDlg::OpenPingSocket()
{
    if (CCommSocket *listed = m_pService->FindPingSocket()) {
        m_pPingSocket = listed;
        m_pService->SetCurrentSocket(listed);
        return;
    }
    m_pPingSocket = m_pService->OpenSocket(SocketKind::PingSocket, 0, 0, std::string(), std::string());
}

QString CPingDlg::DispModeName(int index)
{
    static const char *const names[] = {"HEX", "CHR", "TXT", "TXT2"};
    if (index < 0 || index > 3)
        return tr("表示変更");
    return QString::fromLatin1(names[index]);
}

void CPingDlg::ShowDispButton()
{
    m_pDispButton->setText(DispModeName(m_nDispIndex));
}

void CPingDlg::SetRunning(bool running)
{
    m_bRunning = running;
    m_pPingButton->setText(tr(running ? kStopText : kStartText));
}

// Both limits are allowed values. On empty, non-numeric or out-of-range text the field gets the
// focus with its text selected, and value keeps what it held.
bool CPingDlg::ReadNumber(QLineEdit *edit, int low, int high, int &value)
{
    bool ok = false;
    const int v = edit->text().trimmed().toInt(&ok, 10);
    if (!ok || v < low || v > high) {
        LxMessageBox(tr("%1 から %2 までの整数を入力してください。").arg(low).arg(high),
                     MB_OK | MB_ICONEXCLAMATION);
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    value = v;
    return true;
}

bool CPingDlg::ReadFields()
{
    m_strHostText = EncodeCp932(m_pHostEdit->text()).toStdString();
    return ReadNumber(m_pSizeEdit, 0, CPingEngine::kMaxDataSize, m_nDataSize)
           && ReadNumber(m_pCountEdit, 0, 10000, m_nSendCount)
           && ReadNumber(m_pTimeoutEdit, 0, 60000, m_nTimeout);
}

void CPingDlg::OnPingButton()
{
    if (m_bRunning)
        StopTest();
    else
        StartTest();
}

void CPingDlg::StartTest()
{
    SetRunning(true);
    if (!ReadFields()) {
        SetRunning(false);
        return;
    }
    if (!m_pPingSocket) {
        Append(" Ping Socket Not Open !!   \r\n");
        ShowLog();
        SetRunning(false);
        return;
    }
    m_strHostIp.clear();
    m_strHostPc.clear();
    m_pPingSocket->SetHostIp(m_strHostIp);
    m_pPingSocket->SetHostPc(m_strHostPc);
    m_pService->RefreshSocket(m_pPingSocket);

    std::string address, name;
    if (!CDialogPause::ResolveHost(this, address, name, m_strHostText, true) || m_bClosed) {
        SetRunning(false);
        return;
    }
    // The ping socket speaks the address's family: ICMPv6 for an IPv6 host. The listed
    // entry stays; only its socket is made anew.
    const int family = IsIpv6Literal(address) ? AF_INET6 : AF_INET;
    if (m_pPingSocket->m_hSocket == INVALID_SOCKET || m_pPingSocket->GetFamily() != family) {
        m_pPingSocket->Close();
        if (!m_pPingSocket->OpenPingSocket(address)) {
            m_pService->RefreshSocket(m_pPingSocket);
            SetRunning(false);
            return;
        }
    }
    m_strHostIp = address;
    m_strHostPc = name;
    SetRememberedHost(m_strHostText);
    m_pPingSocket->SetHostIp(m_strHostIp);
    m_pPingSocket->SetHostPc(m_strHostPc);
    m_pService->RefreshSocket(m_pPingSocket);

    m_nSentCount = 0;
    m_pEngine->ResetStatistics();
    if (m_nSendCount == 0) {
        // Nothing to send: the test is over before it starts.
        EndTest();
        return;
    }
    m_nSendTimer = startTimer(kSendIntervalMs);
    // The poll ticks fall between the send ticks.
    m_startPause.Start(kPollStartMs);
}

void CPingDlg::StartPolling()
{
    // The test may have ended meanwhile.
    if (m_bRunning && !m_bClosed && m_nSendTimer)
        m_nPollTimer = startTimer(kPollIntervalMs);
}

void CPingDlg::StopTest()
{
    SetRunning(false);
    // With the timeout timer gone, an unanswered request would otherwise keep the state at
    // Waiting, and the next test's OnSendTimer would skip its ticks.
    m_pEngine->SetState(Idle);
    KillTimerId(m_nSendTimer);
    KillTimerId(m_nPollTimer);
    KillTimerId(m_nTimeoutTimer);
    Append(" Test Cancell   \r\n");
    ShowLog();
}

// The timeout timer is left out here: both timer handlers kill it before they call this, and with
// a send count of 0 none is running.
void CPingDlg::EndTest()
{
    KillTimerId(m_nSendTimer);
    KillTimerId(m_nPollTimer);
    Append(" Test End   ");
    Append(FormatC("OK= %d,  NG= %d\r\n", m_pEngine->Replies(), m_pEngine->Timeouts()));
    ShowLog();
    SetRunning(false);
}

// Zeroing the id makes a repeated call harmless and keeps timerEvent from matching a dead timer,
// since a running timer's id is not 0.
void CPingDlg::KillTimerId(int &id)
{
    if (id) {
        killTimer(id);
        id = 0;
    }
}

void CPingDlg::timerEvent(QTimerEvent *event)
{
    const int id = event->timerId();
    // Once the last request is out, the send timer has no more work. If this very event came from
    // it, its id no longer matches and the event falls through to the base class.
    if (m_nSentCount >= m_nSendCount)
        KillTimerId(m_nSendTimer);
    if (id == m_nSendTimer)
        OnSendTimer();
    else if (id == m_nPollTimer)
        OnPollTimer();
    else if (id == m_nTimeoutTimer)
        OnTimeoutTimer();
    else
        QDialog::timerEvent(event);
}

void CPingDlg::OnSendTimer()
{
    if (m_pEngine->State() != Idle)
        return;
    m_pEngine->BuildRequest(m_nDataSize, IsIcmp6());
    const unsigned char *bytes = m_pEngine->RequestBytes();
    m_strRequest.clear();
    for (int i = 0; i < m_pEngine->RequestLength(); ++i)
        m_strRequest += FormatC("<%02x>", unsigned(bytes[i]));
    ++m_nSentCount;
    m_pEngine->SetState(Waiting);
    if (m_pService) {
        m_pService->SetSendText(m_strRequest);
        m_pService->SendAll();
    }
    m_pEngine->MarkSent();
    KillTimerId(m_nTimeoutTimer);
    m_nTimeoutTimer = startTimer(m_nTimeout);
}

bool CPingDlg::IsIcmp6() const
{
    return m_pPingSocket && m_pPingSocket->GetFamily() == AF_INET6;
}

void CPingDlg::OnPollTimer()
{
    CPingEngine &e = *m_pEngine;
    if (e.State() != Answered)
        return;
    KillTimerId(m_nTimeoutTimer);
    if (AccumulateFlag() == 0) {
        m_strResult.clear();
        m_pResultBox->clear();
    }
    Append(FormatC("%4d ", e.Attempts()));
    // An IPv6 reply has a hop limit where an IPv4 one has its TTL.
    Append(FormatC(IsIcmp6() ? "Time=%3dms, Min=%3dms, Max=%3dms, Ave=%4.1fms, HopLimit=%4d\r\n"
                             : "Time=%3dms, Min=%3dms, Max=%3dms, Ave=%4.1fms, TTL=%4d\r\n",
                   e.LastTime(), e.MinTime(), e.MaxTime(), e.Average(), e.Ttl()));
    if (AccumulateFlag() == 0)
        Append(FormatC("  OK= %d,  NG= %d\r\n", e.Replies(), e.Timeouts()));
    ShowLog();
    e.SetState(Idle);
    if (m_nSentCount >= m_nSendCount)
        EndTest();
}

void CPingDlg::OnTimeoutTimer()
{
    KillTimerId(m_nTimeoutTimer);
    CPingEngine &e = *m_pEngine;
    // An answer can be recorded before a poll has seen it, the state then being Answered; the late
    // timeout is dropped and OnPollTimer reports the answer.
    if (e.State() != Waiting)
        return;
    e.RecordTimeout();
    Append(FormatC("Count= %d   Time out\r\n", e.Attempts()));
    ShowLog();
    e.SetState(Idle);
    if (m_nSentCount >= m_nSendCount)
        EndTest();
}

void CPingDlg::Append(const std::string &text)
{
    m_strResult += text;
}

// Shows the whole log anew each time. setPlainText puts the cursor at the start, so it is moved to
// the end to keep the newest line in view.
void CPingDlg::ShowLog()
{
    QString text = DecodeCp932(m_strResult);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_pResultBox->setPlainText(text);
    QTextCursor cursor = m_pResultBox->textCursor();
    cursor.movePosition(QTextCursor::End);
    m_pResultBox->setTextCursor(cursor);
    m_pResultBox->ensureCursorVisible();
}

void CPingDlg::OnClearResult()
{
    m_strResult.clear();
    m_pResultBox->clear();
}

void CPingDlg::OnDispChange()
{
    m_nDispIndex = (m_nDispIndex + 1) % 4;
    const int command = ID_DISP_HEX + m_nDispIndex;
    if (m_pCommands) {
        m_pCommands->OnCommand(command);
    } else if (m_pService) {
        m_pService->SetDisplayMode(m_nDispIndex);
        m_pService->RefreshReceived();
    }
    ShowDispButton();
}

void CPingDlg::OnAccumulateClicked()
{
    // Flips the flag instead of reading the box. They agree because the constructor sets the box
    // from the flag, and setChecked does not emit clicked.
    SetAccumulateFlag(AccumulateFlag() ^ 1);
}

void CPingDlg::done(int result)
{
    if (!m_bClosed) {
        m_bClosed = true;
        m_startPause.Stop();
        KillTimerId(m_nSendTimer);
        KillTimerId(m_nPollTimer);
        KillTimerId(m_nTimeoutTimer);
        if (m_pService) {
            m_pService->SaveSendText();
            m_pService->SetCtrlCodeFlag(m_nSavedCtrlCodeFlag);
        }
    }
    QDialog::done(result);
}

void CPingDlg::keyPressEvent(QKeyEvent *event)
{
    // The OK action is empty: Enter presses only a focused button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
            button->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
