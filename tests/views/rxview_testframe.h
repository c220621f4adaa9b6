#pragma once
// The main frame as far as the receive view needs it: a current socket the test sets.
#include "tests/receivestores.h"
#include "codecs/renderings.h"
#include "platform/language.h"
#include "sockets/commsocket.h"
#include "views/framelink.h"

#include <QStringList>

#include <string>

class RxTestFrame : public CFrameLink
{
public:
    // The texts the tests expect are the Japanese ones.
    RxTestFrame() : m_previous(CFrameLink::Instance())
    {
        InstallTranslations(QStringLiteral("ja"));
        CFrameLink::SetInstance(this);
    }
    ~RxTestFrame() override { CFrameLink::SetInstance(m_previous); }

    CCommSocket *CurrentSocket() const override { return socket; }
    void SetCurrentSocket(CCommSocket *s) override { socket = s; }
    void SetStatusMessage(const QString &text) override { status << text; }
    void ShowReceiveLength(int) override {}
    int IsSendDlgShown() const override { return 0; }
    void SetSendDlgShown(int) override {}
    QWidget *Window() override { return nullptr; }

    CCommSocket *socket = nullptr;
    QStringList status;

private:
    CFrameLink *m_previous;
};

// What the receive handler does with a chunk before it reaches the view: the raw bytes
// into the entry's history. Returns the chunk's own rendering in the given mode.
inline std::string ReceiveInto(CCommSocket &s, const std::string &bytes, int mode)
{
    std::string store, hex, chr, txt;
    const int n = int(bytes.size());
    s.RecvHistory().Append(bytes.data(), bytes.size());
    RenderHex(bytes.data(), n, store, hex);
    RenderChr(bytes.data(), n, store, chr);
    RenderTxt(bytes.data(), n, store, txt);
    switch (mode) {
    case HEX: return hex;
    case CHR: return chr;
    case TXT: return txt;
    default: return std::string();
    }
}

// The same, then the view's append as the frame makes it: told, then caught up.
template<typename View>
std::string ReceiveAndAppend(View &view, CCommSocket &s, const std::string &bytes, int mode)
{
    const int64_t from = s.RecvHistory().Size();
    std::string chunk = ReceiveInto(s, bytes, mode);
    view.AppendReceived(&s, from);
    view.CatchUp();
    return chunk;
}
