// links: views Qt6::Widgets
// Opening a big send text of LF lines, switching entries away from it and back, and typing
// in its middle, on the real send pane (offscreen) and on the text alone. Baselines in the
// same run: memchr over the same bytes for opening, and a flat string with a flat table of
// line starts (a memmove of the tail and a shift of every later start) for typing.
#include "sockets/commsocket.h"
#include "sockets/sendtext.h"
#include "views/framelink.h"
#include "views/txview.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

volatile size_t g_sink = 0;

// Counts the LFs as opening finds lines: the floor of any opening.
double MemchrMs(const std::string &bytes)
{
    return BestMs([&] {
        size_t lines = 0;
        const char *p = bytes.data();
        const char *end = p + bytes.size();
        while (const void *lf = std::memchr(p, '\n', size_t(end - p))) {
            ++lines;
            p = static_cast<const char *>(lf) + 1;
        }
        g_sink = lines;
    });
}

constexpr int kKeys = 20;

// One character typed in the middle of a text held flat, as a plain byte buffer with a table
// of line starts does it.
double FlatTypingMs(std::string bytes)
{
    std::vector<int> starts{0};
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n')
            starts.push_back(int(i + 1));
    const size_t mid = bytes.size() / 2;
    return BestMs([&] {
        for (int i = 0; i < kKeys; ++i) {
            const size_t at = mid + size_t(i);
            bytes.insert(at, 1, 'a');
            for (auto it = std::upper_bound(starts.begin(), starts.end(), int(at)); it != starts.end(); ++it)
                ++*it;
        }
    }) / kKeys;
}

double ModelTypingMs(const std::string &bytes)
{
    CSendText text(bytes);
    const int mid = text.Size() / 2;
    int at = mid;
    return BestMs([&] {
        for (int i = 0; i < kKeys; ++i, ++at)
            text.Replace(at, at, "a", CSendText::Merge::Typing);
    }) / kKeys;
}

// Steps by one character from the middle of one 5 MB line, as the caret keys and every edit
// do, beside one memchr pass over the line.
void LongLineSteps()
{
    std::string line;
    while (line.size() < (size_t(5) << 20))
        line += "send text \x8a\xbf\x8e\x9a \xb1\xb2 ";
    CSendText text(line);
    const int mid = text.Size() / 2 + 1;
    int sink = 0;
    const double back = BestMs([&] {
        for (int i = 0; i < kKeys; ++i)
            sink += text.PrevChar(mid - i);
    }) / kKeys;
    const double start = BestMs([&] {
        for (int i = 0; i < kKeys; ++i)
            sink += text.CharStart(mid + i);
    }) / kKeys;
    const double forward = BestMs([&] {
        for (int i = 0; i < kKeys; ++i)
            sink += text.NextChar(mid + i);
    }) / kKeys;
    int at = mid;
    const double typed = BestMs([&] {
        for (int i = 0; i < kKeys; ++i, ++at)
            text.Replace(at, at, "a", CSendText::Merge::Typing);
    }) / kKeys;
    g_sink = size_t(sink);
    const double scan = MemchrMs(line);
    std::printf("text alone, in the middle of one 5 MB line: PrevChar %.4f ms, CharStart %.4f ms, NextChar %.4f ms, "
                "a character typed %.4f ms (memchr over the line %.3f ms)\n",
                back, start, forward, typed, scan);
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
    // The text alone first, while the pane holds nothing big.
    LongLineSteps();
    for (const std::string *bytes : {&small, &big}) {
        const double flat = FlatTypingMs(*bytes);
        const double model = ModelTypingMs(*bytes);
        std::printf("text alone, a character typed in the middle of %zu MB: %.4f ms (flat %.4f ms, ratio %.2f)\n",
                    bytes->size() >> 20, model, flat, model / flat);
    }
    const double openSmall = BestMs([&] { tx.SetSendText(small); QApplication::processEvents(); });
    const double openBig = BestMs([&] { tx.SetSendText(big); QApplication::processEvents(); });

    CCommSocket a;
    CCommSocket b;
    b.SendText() = CSendText("short text of the other entry\r\n");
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
    const double scanBig = MemchrMs(big);
    std::printf("open 50 MB of LF lines: %.0f ms, aim < 2000 (5 MB baseline %.0f ms, ratio %.1f; memchr %.1f ms, "
                "ratio %.1f)\n",
                openBig, openSmall, openBig / openSmall, scanBig, openBig / scanBig);
    std::printf("switch away from it: %.1f ms, back to it: %.1f ms, aim < 100 (text intact: %s)\n", away, back,
                intact ? "yes" : "NO");
    // Typing in the middle of the big text: characters, then line breaks.
    tx.setFocus();
    auto perKey = [&](Qt::Key key, const QString &text) {
        return BestMs([&] {
            for (int i = 0; i < kKeys; ++i) {
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
                QApplication::sendEvent(&tx, &press);
                QApplication::processEvents();
            }
        }) / kKeys;
    };
    auto typeInMiddle = [&](size_t size) {
        tx.SetSel(int(size / 2), int(size / 2));
        QApplication::processEvents();
        const double typed = perKey(Qt::Key_A, QStringLiteral("a"));
        const double broken = perKey(Qt::Key_Return, QStringLiteral("\r"));
        std::printf("pane, typing in the middle of %zu MB: %.2f ms a character, %.2f ms a line break\n", size >> 20,
                    typed, broken);
    };
    typeInMiddle(big.size());
    tx.SetSendText(small);
    QApplication::processEvents();
    typeInMiddle(small.size());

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
        {
            const double flat = FlatTypingMs(huge);
            const double model = ModelTypingMs(huge);
            std::printf("text alone, a character typed in the middle of 500 MB: %.4f ms (flat %.4f ms, ratio %.2f)\n",
                        model, flat, model / flat);
        }
        const double scan = MemchrMs(huge);
        const auto t0 = std::chrono::steady_clock::now();
        tx.SetSendText(huge);
        QApplication::processEvents();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        std::printf("open 500 MB of LF lines: %.0f ms (ratio to 50 MB %.1f; memchr %.1f ms, ratio %.1f)\n", ms,
                    ms / openBig, scan, ms / scan);
        typeInMiddle(huge.size());
    }
    CFrameLink::SetInstance(nullptr);
    return intact ? 0 : 1;
}
