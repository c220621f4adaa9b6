#include "codecs/renderings.h"
#include "history/recvhistory.h"
#include "views/recvtextview.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QScrollBar>
#include <QTimer>
#include <QTest>

#include <cmath>

using Starts = std::vector<qint64>;
Q_DECLARE_METATYPE(Starts)

namespace {

// Sizes the view so that exactly cols cells fit on a line.
void SetColumns(CRecvTextView &view, int cols, int height = 300)
{
    view.show();
    view.resize(200, height);
    const int chrome = view.width() - view.viewport()->width();
    const int width = int(std::ceil(2 * CRecvTextView::kMargin + (cols + 0.5) * view.CellWidth()));
    view.resize(chrome + width, height);
    QCOMPARE(view.Columns(), cols);
}

QPoint CellCentre(const CRecvTextView &view, int row, int cell)
{
    return QPoint(int(CRecvTextView::kMargin + (cell + 0.5) * view.CellWidth()),
                  CRecvTextView::kTopMargin + row * view.LineHeight() + view.LineHeight() / 2);
}

std::string ReadAllText(const CTextSource &t)
{
    std::string out;
    t.Read(0, t.Size(), out);
    return out;
}

std::string Hex(const std::string &raw)
{
    std::string text, chunk;
    RenderHex(raw.data(), int(raw.size()), text, chunk);
    return text;
}

} // namespace

class TestRecvTextView : public QObject
{
    Q_OBJECT
private slots:
    void wrapping_data();
    void wrapping();
    void invalidBytesKeepTheirCells();
    void leadByteSplitAcrossAppends();
    void selectionSnapsAndMovesByUnits();
    void mouseSelection();
    void followsTheEndOfAGrowingText();
    void scrollingIsConsistentAcrossBlocks();
    void historyEmptiedUnderTheView();
    void pairsStayWholeWhereLayoutRestarts_data();
    void pairsStayWholeWhereLayoutRestarts();
    void tabsReachTheNextTabStop();
    void longCopyCanBeCancelled();
    void historyShowsAsItsWholeText_data();
    void historyShowsAsItsWholeText();
};

void TestRecvTextView::wrapping_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("cols");
    QTest::addColumn<Starts>("starts");

    const QByteArray hex = "41 42 43 44 45 ";
    QTest::newRow("hex exact fit") << hex << 8 << Starts{0, 9};
    QTest::newRow("hex item space hangs") << hex << 9 << Starts{0, 9};
    QTest::newRow("hex one cell short of next item") << hex << 10 << Starts{0, 9};
    QTest::newRow("hex four items") << hex << 11 << Starts{0, 12};
    QTest::newRow("hex two items") << hex << 7 << Starts{0, 6, 12};
    QTest::newRow("chr names kept whole") << QByteArray("<STX> A <ETX> ") << 8 << Starts{0, 8};
    QTest::newRow("run wider than pane") << QByteArray("ABCDEFGHIJ") << 4 << Starts{0, 4, 8};
    QTest::newRow("break after space else split") << QByteArray("AB CDEFGHIJ") << 4 << Starts{0, 3, 7};
    QTest::newRow("crlf lf cr") << QByteArray("AB\r\nCD\nEF\rGH") << 40 << Starts{0, 4, 7, 10};
    QTest::newRow("final break gives empty line") << QByteArray("AB\r\n") << 40 << Starts{0, 4};
    QTest::newRow("double-byte not split") << QByteArray("ABC\x82\xa0") << 4 << Starts{0, 3};
    QTest::newRow("control bytes one cell") << QByteArray("\x01\x02\x03\x04\x05") << 4 << Starts{0, 4};
}

void TestRecvTextView::wrapping()
{
    QFETCH(QByteArray, text);
    QFETCH(int, cols);
    QFETCH(Starts, starts);
    CRecvTextView view;
    SetColumns(view, cols);
    view.SetText(text.toStdString());
    QCOMPARE(view.VisibleLineStarts(), starts);
}

// A lone lead byte and a pair that does not decode each keep one cell per byte, so the
// characters after them stay where they are.
void TestRecvTextView::invalidBytesKeepTheirCells()
{
    CRecvTextView view;
    SetColumns(view, 40);
    view.show();
    view.SetText(std::string("\x82 XY\x85\x40Z", 7));
    QCOMPARE(view.OffsetAt(CellCentre(view, 0, 0)), 0);
    QCOMPARE(view.OffsetAt(CellCentre(view, 0, 2)), 2); // X
    QCOMPARE(view.OffsetAt(CellCentre(view, 0, 3)), 3); // Y
    QCOMPARE(view.OffsetAt(CellCentre(view, 0, 6)), 6); // Z after the two-cell pair
    QVERIFY(!view.grab().isNull());
    view.SetSel(5, 5);
    qint64 s, e;
    view.GetSel(s, e);
    QCOMPARE(s, 4); // not inside the pair
}

void TestRecvTextView::leadByteSplitAcrossAppends()
{
    CRecvTextView view;
    SetColumns(view, 3);
    view.SetText("AB\x82");
    QCOMPARE(view.VisibleLineStarts(), (Starts{0}));
    view.SetSel(3, 3);
    qint64 s, e;
    view.GetSel(s, e);
    QCOMPARE(e, 3);

    view.ReplaceSelAtEnd("\xa0"); // completes "あ", now two cells: wraps
    QCOMPARE(view.Text(), std::string("AB\x82\xa0"));
    view.GetSel(s, e);
    QCOMPARE(s, 4);
    QCOMPARE(e, 4);
    QCOMPARE(view.VisibleLineStarts(), (Starts{0, 2}));
    view.SetSel(3, 3);
    view.GetSel(s, e);
    QCOMPARE(s, 2);
}

void TestRecvTextView::selectionSnapsAndMovesByUnits()
{
    CRecvTextView view;
    SetColumns(view, 40);
    view.show();
    view.SetText("A\x82\xa0\r\nB"); // A あ CR LF B
    qint64 s, e;
    view.SetSel(2, 4);
    view.GetSel(s, e);
    QCOMPARE(s, 1);
    QCOMPARE(e, 3);

    view.SetSel(0, 0);
    const qint64 expected[] = {1, 3, 5, 6, 6};
    for (qint64 want : expected) {
        QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
        view.GetSel(s, e);
        QCOMPARE(s, 0);
        QCOMPARE(e, want);
    }
    QCOMPARE(view.SelectedText(), QString::fromUtf8("Aあ\nB"));
    QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier);
    view.GetSel(s, e);
    QCOMPARE(e, 3);
    QTest::keyClick(&view, Qt::Key_Up, Qt::ShiftModifier);
    view.GetSel(s, e);
    QCOMPARE(e, 3);
    QTest::keyClick(&view, Qt::Key_Home);
    view.GetSel(s, e);
    QCOMPARE(s, 0);
    QCOMPARE(e, 0);
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    view.GetSel(s, e);
    QCOMPARE(e, 6);
    QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    view.GetSel(s, e);
    QCOMPARE(s, 0);
    QCOMPARE(e, 6);

    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    if (QGuiApplication::clipboard()->text().isEmpty())
        QSKIP("no clipboard on this platform");
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf8("Aあ\nB"));
}

void TestRecvTextView::mouseSelection()
{
    CRecvTextView view;
    SetColumns(view, 40);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.SetText("A\x82\xa0" "C\r\nXYZ");
    QWidget *vp = view.viewport();
    qint64 s, e;
    // Press on the right half of "A", drag into the right half of "あ", release.
    QTest::mousePress(vp, Qt::LeftButton, {}, CellCentre(view, 0, 0) + QPoint(2, 0));
    QTest::mouseMove(vp, CellCentre(view, 0, 2) + QPoint(2, 0));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, CellCentre(view, 0, 2) + QPoint(2, 0));
    view.GetSel(s, e);
    QCOMPARE(s, 1);
    QCOMPARE(e, 3);
    // Shift-click on the second line extends from the anchor.
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, CellCentre(view, 1, 1) - QPoint(2, 0));
    view.GetSel(s, e);
    QCOMPARE(s, 1);
    QCOMPARE(e, 7);
    // Past the end of a line: before its line break.
    QTest::mouseClick(vp, Qt::LeftButton, {}, CellCentre(view, 0, 30));
    view.GetSel(s, e);
    QCOMPARE(s, 4);
    QCOMPARE(e, 4);
}

void TestRecvTextView::followsTheEndOfAGrowingText()
{
    const auto budget = std::make_shared<CHistoryBudget>();
    std::string raw(3998, 'a');
    CRecvHistory history(budget);
    history.Append(raw.data(), raw.size());
    CRecvTextView view;
    SetColumns(view, 30, 200);
    view.show();
    view.SetSource(history.Text(HEX));
    QCOMPARE(view.TopOffset(), 0);
    QVERIFY(view.IsShowing(history.Text(HEX)));

    history.Append("\x01\x02", 2);
    raw += "\x01\x02";
    const std::string text = Hex(raw);
    view.TextAppended();
    qint64 s, e;
    view.GetSel(s, e);
    QCOMPARE(e, qint64(text.size()));
    Starts lines = view.VisibleLineStarts();
    QVERIFY(view.TopOffset() > 0);
    QCOMPARE(text.substr(size_t(lines.back())), std::string("61 61 61 61 61 61 61 61 01 02 "));
    QTRY_COMPARE(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    QVERIFY(view.verticalScrollBar()->maximum() > 0);

    // Narrower, it still shows the end at the bottom.
    SetColumns(view, 12, 200);
    lines = view.VisibleLineStarts();
    QCOMPARE(text.substr(size_t(lines.back())), std::string("61 61 01 02 "));
    QCOMPARE(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
}

// Lines reached by paging down and those reached by paging back up are the same, across
// the points where the layout restarts, and no line starts inside a hex item.
void TestRecvTextView::scrollingIsConsistentAcrossBlocks()
{
    const auto budget = std::make_shared<CHistoryBudget>();
    std::string raw(400 * 1024, '\0');
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = char(i * 7);
    CRecvHistory history(budget); // its HEX text is 1.2 MB, with no line breaks at all
    history.Append(raw.data(), raw.size());
    CRecvTextView view;
    SetColumns(view, 47, 400);
    view.show();
    view.SetSource(history.Text(HEX));
    QScrollBar *sb = view.verticalScrollBar();
    sb->setValue(sb->maximum() / 5);
    const qint64 from = view.TopOffset();
    QVERIFY(from > 0);
    QCOMPARE(from % 3, 0);

    std::vector<qint64> tops{from};
    for (int i = 0; i < 300; ++i) {
        QTest::keyClick(&view, Qt::Key_PageDown);
        tops.push_back(view.TopOffset());
        for (qint64 l : view.VisibleLineStarts())
            QCOMPARE(l % 3, 0);
    }
    QVERIFY(tops.back() - from > 300 * 1024); // crossed at least one restart point
    for (int i = 299; i >= 0; --i) {
        QTest::keyClick(&view, Qt::Key_PageUp);
        QCOMPARE(view.TopOffset(), tops[size_t(i)]);
    }
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(sb->value(), sb->maximum());
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(view.TopOffset(), 0);
    QCOMPARE(sb->value(), 0);
}

void TestRecvTextView::historyEmptiedUnderTheView()
{
    const auto budget = std::make_shared<CHistoryBudget>();
    CRecvHistory history(budget);
    history.Append(std::string(3000, 'x').data(), 3000);
    CRecvTextView view;
    SetColumns(view, 20, 200);
    view.show();
    view.SetSource(history.Text(HEX));
    view.TextAppended();
    QVERIFY(view.TopOffset() > 0);
    history.Clear();
    QVERIFY(!view.grab().isNull());
    QCOMPARE(view.TopOffset(), 0);
    qint64 s, e;
    view.GetSel(s, e);
    QCOMPARE(e, 0);
}

// Double-byte text with neither spaces nor line breaks, where a layout restart point
// falls on the second byte of a pair: the pairs there are still those of the text.
void TestRecvTextView::pairsStayWholeWhereLayoutRestarts_data()
{
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QByteArray>("text");
    QByteArray cp932 = "AA";
    while (cp932.size() < 300 * 1024) {
        for (int i = 0; i < 1000; ++i)
            cp932 += "\x88\x9f";
        cp932 += '1';
    }
    QTest::newRow("cp932 pairs") << int(TextEncoding::Cp932) << cp932;
    // Nothing but three-byte characters: every byte is one CP932 could pair.
    QByteArray utf8 = "AA";
    while (utf8.size() < 300 * 1024)
        utf8 += "\xe6\x97\xa5";
    QTest::newRow("utf8 characters") << int(TextEncoding::Utf8) << utf8;
}

// Where the layout restarts inside a block boundary's scan, the caret still lands only
// on the character boundaries of the whole text.
void TestRecvTextView::pairsStayWholeWhereLayoutRestarts()
{
    QFETCH(int, encoding);
    QFETCH(QByteArray, text);
    const auto enc = TextEncoding(encoding);
    std::vector<bool> boundary(size_t(text.size()) + 1, false);
    const auto *d = reinterpret_cast<const unsigned char *>(text.constData());
    for (qsizetype p = 0; p <= text.size();) {
        boundary[size_t(p)] = true;
        if (p == text.size())
            break;
        p += TextUnitAt(enc, d + p, text.size() - p).len;
    }
    const qint64 restart = 256 * 1024;
    QVERIFY(!boundary[size_t(restart)]);
    CRecvTextView view;
    SetColumns(view, 40);
    view.SetEncoding(enc);
    view.SetText(text.toStdString());
    for (qint64 p = restart - 8; p < restart + 2100; ++p) {
        view.SetSel(p, p);
        qint64 s, e;
        view.GetSel(s, e);
        qint64 expected = p;
        while (!boundary[size_t(expected)])
            --expected;
        QCOMPARE(s, expected);
    }
}

QTEST_MAIN(TestRecvTextView)
// Tab-separated data keeps its columns: a tab runs to the next multiple of 8 cells, and
// one that does not fit at the end of a line goes to the next.
void TestRecvTextView::tabsReachTheNextTabStop()
{
    CRecvTextView view;
    SetColumns(view, 12, 200);
    view.SetText("a\tb\tc\r\nabcdefghij\tX");
    QCOMPARE(view.OffsetAt(CellCentre(view, 0, 8)), qint64(2));  // "b"
    QCOMPARE(view.OffsetAt(CellCentre(view, 0, 3)), qint64(1));  // inside the first tab
    QCOMPARE(view.OffsetAt(CellCentre(view, 0, 6)), qint64(2));
    QCOMPARE(view.VisibleLineStarts(), (Starts{0, 3, 7, 17}));   // "b\tc" wraps before its tab
    view.SetText("ab\tc");
    QCOMPARE(view.OffsetAt(CellCentre(view, 0, 8)), qint64(3));
}

// A copy of tens of MB is read in pieces behind a progress dialog; cancelled, it leaves
// the clipboard as it was.
void TestRecvTextView::longCopyCanBeCancelled()
{
    const auto budget = std::make_shared<CHistoryBudget>();
    const std::string raw(size_t(24) << 20, 'k');
    CRecvHistory history(budget);
    history.Append(raw.data(), raw.size());
    CRecvTextView view;
    view.show();
    view.SetSource(history.Text(TXT));
    view.SelectAll();
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    bool sawProgress = false;
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, &view, [&] {
        if (auto *p = view.findChild<QProgressDialog *>(QStringLiteral("copyProgress"))) {
            sawProgress = true;
            p->cancel();
        }
    });
    cancel.start(0);
    QVERIFY(!view.Copy());
    QVERIFY(sawProgress);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    cancel.stop();
    QVERIFY(view.Copy()); // not cancelled: the whole text
    QCOMPARE(QGuiApplication::clipboard()->text().size(), qsizetype(raw.size()));
}

void TestRecvTextView::historyShowsAsItsWholeText_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("hex") << int(HEX);
    QTest::newRow("chr") << int(CHR);
    QTest::newRow("txt") << int(TXT);
}

// A view reading a history by stretches draws, selects and copies exactly what it does
// with the whole rendered text as a string of its own, across segment edges too.
void TestRecvTextView::historyShowsAsItsWholeText()
{
    const auto budget = std::make_shared<CHistoryBudget>();
    QFETCH(int, mode);
    std::string raw((size_t(5) << 20) / (mode == TXT ? 1 : 3), '\0');
    uint32_t x = 1;
    static const char pool[] = "AB \r\n\x82\xa0\xb1\0\x88\x9f\t~";
    for (char &c : raw) {
        x = x * 1103515245u + 12345u;
        c = pool[(x >> 16) % (sizeof pool - 1)];
    }
    CRecvHistory history(budget);
    for (size_t at = 0; at < raw.size(); at += 50000)
        history.Append(raw.data() + at, std::min<size_t>(50000, raw.size() - at));
    const std::string whole = ReadAllText(*history.Text(DisplayMode(mode)));
    CRecvTextView shown, own;
    for (CRecvTextView *v : {&shown, &own})
        SetColumns(*v, 53, 300);
    shown.SetSource(history.Text(DisplayMode(mode)));
    own.SetText(whole);
    QCOMPARE(shown.TextLength(), own.TextLength());
    const int max = shown.verticalScrollBar()->maximum();
    QCOMPARE(own.verticalScrollBar()->maximum(), max);
    for (int value : {0, max / 3, max / 2 + 17, max - 1, max}) {
        shown.verticalScrollBar()->setValue(value);
        own.verticalScrollBar()->setValue(value);
        QCOMPARE(shown.VisibleLineStarts(), own.VisibleLineStarts());
        QCOMPARE(shown.grab().toImage(), own.grab().toImage());
    }
    const qint64 edge = history.Text(DisplayMode(mode))->OffsetOf(int64_t(kSegmentSize));
    for (CRecvTextView *v : {&shown, &own})
        v->SetSel(edge - 1000, edge + 1000);
    QVERIFY(!shown.SelectedText().isEmpty());
    QCOMPARE(shown.SelectedText(), own.SelectedText());
}

#include "tst_recvtextview.moc"
