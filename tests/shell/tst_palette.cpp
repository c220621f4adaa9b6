// The images the program draws itself (tool-bar buttons, list rows) take their colours
// from the palette: with a dark desktop theme they stay readable on the dark faces.
#include "shellfixture.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QStyle>

#include <cmath>

namespace {

double luminance(QRgb c)
{
    auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
}

// WCAG contrast ratio of two colours, 1 to 21.
double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Share of an image's drawn pixels that stand out from the face it is shown on as text
// does (contrast 3:1 at least). Sheets filled with the face's own tone count against it,
// so a third is asked of a button image.
double standingOut(const QIcon &icon, QSize size, const QColor &face)
{
    const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    int drawn = 0;
    int readable = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            if (qAlpha(px) < 128)
                continue;
            ++drawn;
            if (contrast(px, face.rgb()) >= 3.0)
                ++readable;
        }
    }
    return drawn ? double(readable) / drawn : 0;
}

QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    p.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    p.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
    p.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
    p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xe8));
    p.setColor(QPalette::Highlight, QColor(0x2a, 0x5d, 0xa8));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

} // namespace

class TestPalette : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_light = QApplication::palette();
        m_shell = std::make_unique<ShellFixture>();
        QVERIFY(m_shell->start());
        QVERIFY(QTest::qWaitForWindowExposed(m_shell->frame));
    }
    void cleanup()
    {
        m_shell.reset();
        QApplication::setPalette(m_light);
    }

    void imagesFollowThePalette_data();
    void imagesFollowThePalette();

private:
    QPalette m_light;
    std::unique_ptr<ShellFixture> m_shell;
};

void TestPalette::imagesFollowThePalette_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark, switched while running") << true;
}

void TestPalette::imagesFollowThePalette()
{
    QFETCH(bool, dark);
    ShellFixture &s = *m_shell;
    Peer peer(SOCK_DGRAM);
    QVERIFY(s.create(TcpServer, QStringLiteral("0")));
    QVERIFY(s.create(UdpSocket, QStringLiteral("0"), QString::number(peer.port())));
    QVERIFY(s.create(UdpSocket, QStringLiteral("0"), QString::number(peer.port())));
    if (dark)
        QApplication::setPalette(darkPalette());
    QCoreApplication::processEvents();

    for (QToolBar *bar : {s.frame->MainToolBar(), s.frame->SocketToolBar()}) {
        const QColor face = bar->palette().color(QPalette::Window);
        for (QAction *action : bar->actions()) {
            if (action->isSeparator())
                continue;
            const double share = standingOut(action->icon(), bar->iconSize(), face);
            QVERIFY2(share >= 0.35, qPrintable(QStringLiteral("%1: %2").arg(action->objectName()).arg(share)));
        }
    }
    const QColor base = s.list()->palette().color(QPalette::Base);
    for (int row = 0; row < 3; ++row) {
        const QIcon icon = s.list()->model()->index(row, 0).data(Qt::DecorationRole).value<QIcon>();
        const double share = standingOut(icon, QSize(16, 16), base);
        QVERIFY2(share >= 0.5, qPrintable(QStringLiteral("row %1: %2").arg(row).arg(share)));
    }
}

QTEST_MAIN(TestPalette)
#include "tst_palette.moc"
