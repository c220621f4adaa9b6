// links: views Qt6::Widgets
// Opening a big send text of LF lines and switching entries away from it and back, on the
// real send pane (offscreen). The baseline is opening a tenth of the text: a ratio near 10
// means opening grows linearly.
#include "sockets/commsocket.h"
#include "views/framelink.h"
#include "views/txview.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

class BenchFrame : public CFrameLink
{
public:
    CCommSocket *CurrentSocket() const override { return socket; }
    void SetCurrentSocket(CCommSocket *s) override { socket = s; }
    void SetStatusMessage(const QString &) override {}
    void ShowReceiveLength(int) override {}
    int IsSendDlgShown() const override { return 0; }
    void SetSendDlgShown(int) override {}
    QWidget *Window() override { return nullptr; }
    CCommSocket *socket = nullptr;
};

std::string LfLines(size_t size)
{
    std::string text;
    text.reserve(size + 64);
    for (int i = 0; text.size() < size; ++i)
        text += "line " + std::to_string(i) + " of the send text, with some words on it\n";
    text.resize(size);
    return text;
}

template <typename F>
double BestMs(F &&f)
{
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchFrame frame;
    CFrameLink::SetInstance(&frame);
    CTxView tx;
    tx.resize(800, 600);
    tx.show();
    QApplication::processEvents();

    const std::string big = LfLines(size_t(50) << 20);
    const std::string small = LfLines(size_t(5) << 20);
    const double openSmall = BestMs([&] { tx.SetSendText(small); QApplication::processEvents(); });
    const double openBig = BestMs([&] { tx.SetSendText(big); QApplication::processEvents(); });

    CCommSocket a;
    CCommSocket b;
    b.m_strSendText = "short text of the other entry\r\n";
    frame.socket = &a;
    tx.SetSendText(big);
    tx.SaveSendText();
    double away = 1e30;
    double back = 1e30;
    for (int run = 0; run < 3; ++run) {
        auto t0 = std::chrono::steady_clock::now();
        tx.SaveSendText();
        frame.socket = &b;
        tx.LoadSendText();
        QApplication::processEvents();
        auto t1 = std::chrono::steady_clock::now();
        tx.SaveSendText();
        frame.socket = &a;
        tx.LoadSendText();
        QApplication::processEvents();
        auto t2 = std::chrono::steady_clock::now();
        away = std::min(away, std::chrono::duration<double, std::milli>(t1 - t0).count());
        back = std::min(back, std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    const bool intact = tx.GetSendText() == big;
    std::printf("open 50 MB of LF lines: %.0f ms, aim < 2000 (5 MB baseline %.0f ms, ratio %.1f)\n", openBig,
                openSmall, openBig / openSmall);
    std::printf("switch away from it: %.1f ms, back to it: %.1f ms, aim < 100 (text intact: %s)\n", away, back,
                intact ? "yes" : "NO");
    // Typing in the middle of the big text: characters, then line breaks.
    tx.setFocus();
    tx.SetSel(int(big.size() / 2), int(big.size() / 2));
    QApplication::processEvents();
    auto perKey = [&](Qt::Key key, const QString &text) {
        return BestMs([&] {
            for (int i = 0; i < 20; ++i) {
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
                QApplication::sendEvent(&tx, &press);
                QApplication::processEvents();
            }
        }) / 20;
    };
    const double typed = perKey(Qt::Key_A, QStringLiteral("a"));
    const double broken = perKey(Qt::Key_Return, QStringLiteral("\r"));
    std::printf("typing in its middle: %.2f ms a character, %.2f ms a line break\n", typed, broken);

    tx.ForgetSendText(&a);
    tx.ForgetSendText(&b);

    // One line with no break, laid out only where it is shown: opening it, and a key typed
    // in its middle. The baseline is a line a twentieth as long.
    {
        auto oneLine = [](size_t size) {
            std::string line;
            line.reserve(size);
            while (line.size() < size)
                line += "0123456789ABCDEF";
            return line;
        };
        const std::string line = oneLine(size_t(5) << 20);
        const std::string shortLine = oneLine(size_t(256) << 10);
        const double openShort = BestMs([&] { tx.SetSendText(shortLine); QApplication::processEvents(); });
        const double openLine = BestMs([&] { tx.SetSendText(line); QApplication::processEvents(); });
        std::printf("open a 5 MB single line: %.1f ms, aim < 1000 (256 KB baseline %.1f ms, ratio %.1f)\n", openLine,
                    openShort, openLine / openShort);
        tx.SetSel(int(line.size() / 2), int(line.size() / 2));
        QApplication::processEvents();
        std::printf("typing in its middle: %.2f ms a character, aim < 16\n", perKey(Qt::Key_A, QStringLiteral("a")));
        tx.SetSel(-1, -1);
        QApplication::processEvents();
        std::printf("typing at its end: %.2f ms a character\n", perKey(Qt::Key_A, QStringLiteral("a")));
    }

    // Ten times as much again, once: it opens too.
    {
        const std::string huge = LfLines(size_t(500) << 20);
        const auto t0 = std::chrono::steady_clock::now();
        tx.SetSendText(huge);
        QApplication::processEvents();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        std::printf("open 500 MB of LF lines: %.0f ms (ratio to 50 MB %.1f)\n", ms, ms / openBig);
    }
    CFrameLink::SetInstance(nullptr);
    return intact ? 0 : 1;
}
