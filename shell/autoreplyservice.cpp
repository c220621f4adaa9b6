#include "shell/autoreplyservice.h"

#include "views/messagebox.h"
#include "sockets/autoreply.h"
#include "sockets/autoreplyfile.h"
#include "views/autoreplydlg.h"
#include "views/framelink.h"

#include <QTimer>

namespace {

// Boxes raised from the receive path wait for the event loop, out of the handler.
void PostMessageBox(QObject *context, const QString &text)
{
    QTimer::singleShot(0, context, [text] { LxMessageBox(text); });
}

} // namespace

CAutoReplyService::CAutoReplyService(CFrameLink &frame, CSocketTable *table, QObject *parent)
    : QObject(parent), m_frame(frame), m_pEngine(new CAutoReplyEngine(this))
{
    m_pEngine->Attach(table);
    connect(m_pEngine, &CAutoReplyEngine::Problem, this, [this](const QString &text) { PostMessageBox(this, text); });
    // Replies sent together tell the last one's size, as if each had been told alone.
    connect(m_pEngine, &CAutoReplyEngine::Replied, this, [this](CCommSocket *, int, qint64, int lastBytes, int result) {
        m_frame.SetStatusMessage(result < 0 ? tr("自動応答  送信エラー") : tr("自動応答  %1 Byte  送信しました ").arg(lastBytes));
    });
}

CAutoReplyService::~CAutoReplyService() = default;

void CAutoReplyService::Load(const QString &path)
{
    m_strPath = path;
    std::vector<CAutoReplyRule> rules;
    QString error;
    int bad = -1;
    if (!ReadAutoReplyFile(path, rules, &error) || !m_pEngine->SetRules(rules, &bad, &error)) {
        m_bFileKept = true;
        PostMessageBox(this, error);
    }
}

bool CAutoReplyService::UseRules(const std::vector<CAutoReplyRule> &rules, RulesSink save, QString *error)
{
    int bad = -1;
    if (!m_pEngine->SetRules(rules, &bad, error))
        return false;
    m_sink = std::move(save);
    return true;
}

void CAutoReplyService::RunDialog(QWidget *owner)
{
    CAutoReplyDlg dialog(*m_pEngine,
                         [this](const std::vector<CAutoReplyRule> &rules) {
                             QString error;
                             if (m_sink) {
                                 if (!m_sink(rules, &error))
                                     LxMessageBox(error);
                                 return;
                             }
                             if (m_strPath.isEmpty())
                                 return;
                             if (m_bFileKept) {
                                 LxMessageBox(tr("規則ファイルは読めなかったため書き換えません。規則はこの実行の間だけ使われます　　\n\n %1")
                                                  .arg(m_strPath));
                                 return;
                             }
                             if (!WriteAutoReplyFile(m_strPath, rules, &error))
                                 LxMessageBox(error);
                         },
                         owner);
    dialog.exec();
}
