/*
 * Drives the auto-reply rule dialog through its widgets and checks what comes out at the other
 * end. Rules start in an engine, appear as table rows, are edited in the cells, and on a click of
 * button "1" go back to the engine and to a save callback, unless one is refused. The tests catch
 * the callback's rules or count its calls, and two of them also send the rules through the file
 * format and back. The installed language is shared by all tests, so the one that switches it ends
 * by putting Japanese back.
 */
#include "views/autoreplydlg.h"

#include "platform/language.h"
#include "sockets/autoreply.h"
#include "sockets/autoreplyfile.h"
#include "tests/msgcapture.h"

#include <QComboBox>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

using namespace Qt::StringLiterals;

class TestAutoReplyDlg : public QObject
{
    Q_OBJECT

private slots:
    // The tests compare message and combo texts with Japanese strings, so the language must be set
    // before a dialog is built.
    void initTestCase() { InstallTranslations(u"ja"_s); }
    void badRegexRefusedWithItsReason();
    void editsReachEngineAndFile();
    void everyKindScopeComesBackAsItWent();
    void directionAndActionComeBack();
    void relayColumnsFit_data();
    void relayColumnsFit();
};

namespace {

// The row must already exist. The match kind sits in a combo box placed in the cell, while pattern
// and reply are plain table items. Callers pass int(MatchKind), so this relies on the combo
// listing its entries in the enum's order.
void Fill(QTableWidget *t, int row, int match, const QString &pattern, const QString &reply)
{
    qobject_cast<QComboBox *>(t->cellWidget(row, CAutoReplyDlg::ColMatch))->setCurrentIndex(match);
    t->item(row, CAutoReplyDlg::ColPattern)->setText(pattern);
    t->item(row, CAutoReplyDlg::ColReply)->setText(reply);
}

} // namespace

void TestAutoReplyDlg::badRegexRefusedWithItsReason()
{
    MessageCapture boxes;
    CAutoReplyEngine engine;
    CAutoReplyRule kept;
    kept.pattern = "x";
    QVERIFY(engine.SetRules({kept}));
    int saves = 0;
    // Counting the calls is enough here: a refused set of rules must not be saved at all.
    CAutoReplyDlg dlg(engine, [&saves](const std::vector<CAutoReplyRule> &) { ++saves; });
    dlg.show();
    QTableWidget *t = dlg.Table();
    QCOMPARE(t->rowCount(), 1);
    // A new row goes in below the selected one, so with row 0 selected the added rule is row 1.
    t->selectRow(0);
    dlg.findChild<QPushButton *>(u"add"_s)->click();
    QCOMPARE(t->rowCount(), 2);
    // The group is opened but not closed, so the expression cannot compile.
    Fill(t, 1, int(MatchKind::Regex), u"ID=([0-9]+"_s, u"$1"_s);
    dlg.findChild<QPushButton *>(u"1"_s)->click();
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts[0].contains(u"missing closing parenthesis"_s), qPrintable(boxes.texts[0]));
    // The message counts rules from one: table row 1 is rule 2.
    QVERIFY2(boxes.texts[0].contains(u"規則 2"_s), qPrintable(boxes.texts[0]));
    QVERIFY(dlg.isVisible());
    QCOMPARE(t->currentRow(), 1);
    QCOMPARE(saves, 0);
    // A refusal is all or nothing: the engine still holds its one earlier rule, not the valid part
    // of the table.
    QVERIFY(engine.Rules().size() == 1 && engine.Rules()[0] == kept);
}

void TestAutoReplyDlg::editsReachEngineAndFile()
{
    MessageCapture boxes;
    CAutoReplyEngine engine;
    std::vector<CAutoReplyRule> saved;
    CAutoReplyDlg dlg(engine, [&saved](const std::vector<CAutoReplyRule> &r) { saved = r; });
    dlg.show();
    QTableWidget *t = dlg.Table();
    auto *add = dlg.findChild<QPushButton *>(u"add"_s);
    add->click();
    add->click();
    Fill(t, 0, int(MatchKind::Contains), u"A"_s, u"1"_s);
    Fill(t, 1, int(MatchKind::Hex), u"02 ?? 03"_s, u"<ACK>"_s);
    qobject_cast<QSpinBox *>(t->cellWidget(1, CAutoReplyDlg::ColDelay))->setValue(500);
    auto *scope = qobject_cast<QComboBox *>(t->cellWidget(1, CAutoReplyDlg::ColScope));
    // The local port scope is the last entry. Counting from the end keeps the test independent of
    // how many entries stand before it.
    scope->setCurrentIndex(scope->count() - 1);
    qobject_cast<QSpinBox *>(t->cellWidget(1, CAutoReplyDlg::ColPort))->setValue(7500);
    // Second becomes first.
    t->selectRow(1);
    // The delay, scope and port live in cell widgets, not items, so the move has to carry their
    // values along with the texts. The checks on Rules()[0] below would find 500, LocalPort and
    // 7500 missing otherwise.
    dlg.findChild<QPushButton *>(u"up"_s)->click();
    dlg.findChild<QPushButton *>(u"1"_s)->click();
    QVERIFY(boxes.texts.isEmpty());
    QVERIFY(!dlg.isVisible());
    QCOMPARE(engine.Rules().size(), size_t(2));
    const CAutoReplyRule &first = engine.Rules()[0];
    QCOMPARE(first.match, MatchKind::Hex);
    QCOMPARE(first.pattern, std::string("02 ?? 03"));
    QCOMPARE(first.delayMs, 500);
    QCOMPARE(first.scope, ReplyScope::LocalPort);
    QCOMPARE(first.scopeValue, 7500);
    QCOMPARE(engine.Rules()[1].pattern, std::string("A"));
    QVERIFY(saved == engine.Rules());
}

// A rule scoped to any kind the file can name, TLS and ping included, is saved back with
// that scope, not widened to all entries.
void TestAutoReplyDlg::everyKindScopeComesBackAsItWent()
{
    MessageCapture boxes;
    CAutoReplyEngine engine;
    std::vector<CAutoReplyRule> rules;
    // One rule for each kind, with the kind's number as scopeValue, so a kind absent from the
    // dialog's scope list would show up as a wrong text or a changed rule.
    for (int kind : kReplyScopeKinds) {
        CAutoReplyRule r;
        r.pattern = "x";
        r.scope = ReplyScope::Kind;
        r.scopeValue = kind;
        rules.push_back(r);
    }
    QVERIFY(engine.SetRules(rules));
    std::vector<CAutoReplyRule> saved;
    CAutoReplyDlg dlg(engine, [&saved](const std::vector<CAutoReplyRule> &r) { saved = r; });
    dlg.show();
    for (int row = 0; row < int(rules.size()); ++row)
        QCOMPARE(qobject_cast<QComboBox *>(dlg.Table()->cellWidget(row, CAutoReplyDlg::ColScope))->currentText(),
                 QString::fromLatin1(CCommSocket::KindName(rules[size_t(row)].scopeValue)));
    dlg.findChild<QPushButton *>(u"1"_s)->click();
    QVERIFY(boxes.texts.isEmpty());
    // Nothing was edited, so any difference comes from loading the rules into the widgets and
    // reading them out again.
    QVERIFY(saved == rules);
    std::vector<CAutoReplyRule> read;
    QString error;
    QVERIFY(ParseAutoReplyRules(FormatAutoReplyRules(saved), u"test"_s, read, &error));
    QVERIFY(read == rules);
}

// Every direction and action shows as it is and goes back to the engine and the file.
void TestAutoReplyDlg::directionAndActionComeBack()
{
    MessageCapture boxes;
    CAutoReplyEngine engine;
    std::vector<CAutoReplyRule> rules;
    // Gives 3 * 4 = 12 rules, with direction d and action a at row d * 4 + a. Row 5, looked at
    // below, is therefore direction 1 with action 1.
    for (int d = 0; d < 3; ++d) {
        for (int a = 0; a < 4; ++a) {
            CAutoReplyRule r;
            r.pattern = "x";
            r.direction = RuleDirection(d);
            r.action = RuleAction(a);
            rules.push_back(r);
        }
    }
    QVERIFY(engine.SetRules(rules));
    std::vector<CAutoReplyRule> saved;
    CAutoReplyDlg dlg(engine, [&saved](const std::vector<CAutoReplyRule> &r) { saved = r; });
    dlg.show();
    QTableWidget *t = dlg.Table();
    QCOMPARE(qobject_cast<QComboBox *>(t->cellWidget(5, CAutoReplyDlg::ColDirection))->currentText(), u"ｸﾗｲｱﾝﾄから"_s);
    QCOMPARE(qobject_cast<QComboBox *>(t->cellWidget(5, CAutoReplyDlg::ColAction))->currentText(), u"置換"_s);
    // A new row answers, as rules always have.
    t->selectRow(0);
    dlg.findChild<QPushButton *>(u"add"_s)->click();
    t->item(1, CAutoReplyDlg::ColPattern)->setText(u"y"_s);
    // The expected list takes the new rule as the table reads it, at the place below row 0 where
    // it was added. The next line then pins the two defaults that matter, which this copy alone
    // would not check.
    rules.insert(rules.begin() + 1, dlg.RulesInTable()[1]);
    QVERIFY(rules[1].direction == RuleDirection::Any && rules[1].action == RuleAction::Reply);
    dlg.findChild<QPushButton *>(u"1"_s)->click();
    QVERIFY(boxes.texts.isEmpty());
    QVERIFY(saved == rules);
    QVERIFY(engine.Rules() == rules);
    std::vector<CAutoReplyRule> read;
    QString error;
    QVERIFY(ParseAutoReplyRules(FormatAutoReplyRules(saved), u"test"_s, read, &error));
    QVERIFY(read == rules);
}

void TestAutoReplyDlg::relayColumnsFit_data()
{
    QTest::addColumn<QString>("lang");
    QTest::newRow("en") << u"en"_s;
    QTest::newRow("ja") << u"ja"_s;
}

// At the dialog's starting size the two relay columns hold their headings and the
// longest of their choices.
void TestAutoReplyDlg::relayColumnsFit()
{
    QFETCH(QString, lang);
    // Comes before the dialog is built, so that its headings and choices are made in the language
    // under test.
    QVERIFY(InstallTranslations(lang));
    CAutoReplyEngine engine;
    CAutoReplyRule rule;
    rule.pattern = "x";
    QVERIFY(engine.SetRules({rule}));
    CAutoReplyDlg dlg(engine, {});
    dlg.show();
    // Widths are only worth measuring once the window is up and its layout has been applied.
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTableWidget *t = dlg.Table();
    QHeaderView *head = t->horizontalHeader();
    for (int c : {int(CAutoReplyDlg::ColDirection), int(CAutoReplyDlg::ColAction)}) {
        auto *combo = qobject_cast<QComboBox *>(t->cellWidget(0, c));
        QVERIFY(combo);
        const QString heading = t->horizontalHeaderItem(c)->text();
        // The style keeps this margin on both sides of a heading, hence twice in the sum below.
        const int margin = head->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, head);
        QVERIFY2(head->fontMetrics().horizontalAdvance(heading) + 2 * margin <= head->sectionSize(c), qPrintable(heading));
        // The widest of all choices counts, not just the one now shown.
        int widest = 0;
        for (int i = 0; i < combo->count(); ++i)
            widest = std::max(widest, combo->fontMetrics().horizontalAdvance(combo->itemText(i)));
        QStyleOptionComboBox option;
        option.initFrom(combo);
        // The style's own rectangle for the text leaves out the frame and the arrow, which the
        // combo's full width would include.
        const QRect text = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        QVERIFY2(widest <= text.width(), qPrintable(u"%1: %2 > %3"_s.arg(heading).arg(widest).arg(text.width())));
        // Without this a combo wider than its column would pass the check above while its text is
        // cut off at the column's edge.
        QVERIFY2(combo->width() <= head->sectionSize(c), qPrintable(heading));
    }
    QVERIFY(InstallTranslations(u"ja"_s));
}

QTEST_MAIN(TestAutoReplyDlg)
#include "tst_autoreplydlg.moc"
