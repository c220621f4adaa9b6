#pragma once
// The ping tool: sends ICMP echo requests through a listed ping socket entry and the send
// pane (both reached through the tool service it is handed), and reports the replies the
// receive pipeline records in the engine.
#include "tools/dialogpause.h"

#include <QDialog>
#include <memory>
#include <string>

class CCmdTarget;
class CCommSocket;
class CPingEngine;
class CToolService;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class CPingDlg : public QDialog
{
    Q_OBJECT
public:
    // Send ticks, the poll ticks' interval, and how long after the first send tick's start
    // the poll ticks start, so that they fall between the send ticks.
    static constexpr int kSendIntervalMs = 1000;
    static constexpr int kPollIntervalMs = 200;
    static constexpr int kPollStartMs = 500;

    // service: the window's sockets and panes; without one there is no ping socket.
    // commands takes the display-mode commands (32772..32775); null: the owner when it is
    // a command target, else the receive pane is switched through the service.
    explicit CPingDlg(QWidget *owner = nullptr, CToolService *service = nullptr, CCmdTarget *commands = nullptr);
    ~CPingDlg() override;

    // The open dialog, or null.
    static CPingDlg *Instance();
    // Whether received data accumulates in the result box and the receive view; lives for
    // the whole run, read and written by the settings file.
    static int AccumulateFlag();
    static void SetAccumulateFlag(int flag);
    // The host field's start value: "localhost", then the host of the last resolved start.
    static std::string RememberedHost();

    CPingEngine &Engine();
    CCommSocket *PingSocket() const { return m_pPingSocket; }
    bool IsRunning() const { return m_bRunning; }
    const std::string &ResultLog() const { return m_strResult; }
    const std::string &RequestText() const { return m_strRequest; }
    int DisplayIndex() const { return m_nDispIndex; }

    // Button 1034: start a test when idle, stop it while running.
    void OnPingButton();
    void OnClearResult();
    void OnDispChange();
    void OnAccumulateClicked();

    // Ends the dialog: stores the send text and gives the send view its code-conversion
    // flag back, whichever way the dialog ends.
    void done(int result) override;

    static QString DispModeName(int index);

protected:
    void timerEvent(QTimerEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    static void SetInstance(CPingDlg *dlg);
    static void SetRememberedHost(const std::string &host);

    void BuildControls();
    void OpenPingSocket();
    bool ReadNumber(QLineEdit *edit, int low, int high, int &value);
    bool ReadFields();
    void StartTest();
    void StartPolling();
    void StopTest();
    void SetRunning(bool running);
    void EndTest();
    bool IsIcmp6() const;
    void OnSendTimer();
    void OnPollTimer();
    void OnTimeoutTimer();
    void KillTimerId(int &id);
    void ShowLog();
    void ShowDispButton();
    void Append(const std::string &text);

    QLineEdit *m_pHostEdit = nullptr;
    QLineEdit *m_pSizeEdit = nullptr;
    QLineEdit *m_pCountEdit = nullptr;
    QLineEdit *m_pTimeoutEdit = nullptr;
    QCheckBox *m_pAccumulate = nullptr;
    QPushButton *m_pDispButton = nullptr;
    QPushButton *m_pPingButton = nullptr;
    QPlainTextEdit *m_pResultBox = nullptr;

    CToolService *m_pService = nullptr;
    CCmdTarget *m_pCommands = nullptr;
    std::unique_ptr<CPingEngine> m_pEngine;
    CCommSocket *m_pPingSocket = nullptr;
    std::string m_strHostText;
    std::string m_strHostIp;
    std::string m_strHostPc;
    int m_nDataSize = 32;
    int m_nSendCount = 4;
    int m_nTimeout = 1000;
    int m_nSavedCtrlCodeFlag = 0;
    std::string m_strRequest;
    int m_nSentCount = 0;
    std::string m_strResult;
    bool m_bRunning = false;
    int m_nDispIndex = 2;
    bool m_bClosed = false;

    int m_nSendTimer = 0;
    int m_nPollTimer = 0;
    int m_nTimeoutTimer = 0;
    CDialogPause m_startPause{this, [this] { StartPolling(); }};
};
