/*
 * Checks that SetMaxLength and LimitMemos cap a plain-text QTextEdit at a count of UTF-16 places,
 * whether text is typed, inserted at the cursor, set whole, or limited through a form's maxLength
 * property. init() gives each test a new memo limited to 10 that is shown, active and focused,
 * because key clicks only reach a focused window.
 */
#include "TextLimit.h"

#include <QTextEdit>
#include <QtTest>

// A memo's maximum length, as a line edit keeps its own.
class TestWidgetsTextLimit : public QObject {
    Q_OBJECT

    std::unique_ptr<QTextEdit> memo;

private slots:
    void init() {
        memo = std::make_unique<QTextEdit>();
        memo->setAcceptRichText(false);
        // A limit of 10 places: every expected text below is counted against it.
        SetMaxLength(*memo, 10);
        memo->show();
        QVERIFY(QTest::qWaitForWindowActive(memo.get()));
        memo->setFocus();
    }

    void typingStopsAtTheLimit() {
        // Twelve keys: the first ten fit and the last two are refused.
        QTest::keyClicks(memo.get(), QStringLiteral("abcdefghijkl"));
        QCOMPARE(memo->toPlainText(), QStringLiteral("abcdefghij"));
    }

    void pasteInTheMiddleIsCutWhereItWentIn() {
        memo->setPlainText(QStringLiteral("abcdef"));
        QTextCursor cursor = memo->textCursor();
        cursor.setPosition(3);
        memo->setTextCursor(cursor);
        // Six characters go in at position 3 of six, leaving room for four: "1234" is kept, "def"
        // stays after it, and the cursor ends at 3 + 4 = 7.
        memo->textCursor().insertText(QStringLiteral("123456"));
        QCOMPARE(memo->toPlainText(), QStringLiteral("abc1234def"));
        QCOMPARE(memo->textCursor().position(), 7);
    }

    // A character outside the basic plane takes two of the limit's places; it is never cut in
    // half, which would leave a broken character to store.
    void aCharacterAtTheLimitIsKeptOrCutWhole() {
        memo->setPlainText(QStringLiteral("abcdefgh"));
        memo->moveCursor(QTextCursor::End);
        memo->textCursor().insertText(QString::fromUtf8("\xF0\x9F\x98\x80"));   // fits: 10 places
        QCOMPARE(memo->toPlainText(), QStringLiteral("abcdefgh") + QString::fromUtf8("\xF0\x9F\x98\x80"));
        memo->setPlainText(QStringLiteral("abcdefghi"));
        memo->moveCursor(QTextCursor::End);
        // Nine places leave one, and the two-place character doesn't fit; it is dropped whole
        // along with the "x" after it, so the cursor stays at 9.
        memo->textCursor().insertText(QString::fromUtf8("\xF0\x9F\x98\x80x"));
        QCOMPARE(memo->toPlainText(), QStringLiteral("abcdefghi"));
        QCOMPARE(memo->textCursor().position(), 9);
    }

    void textSetPastTheLimitKeepsItsStart() {
        memo->setPlainText(QStringLiteral("0123456789ABC"));
        QCOMPARE(memo->toPlainText(), QStringLiteral("0123456789"));
        // Nine characters plus a two-place character come to 11, so the whole character is dropped
        // rather than halved.
        memo->setPlainText(QStringLiteral("012345678") + QString::fromUtf8("\xF0\x9F\x98\x80"));
        QCOMPARE(memo->toPlainText(), QStringLiteral("012345678"));
    }

    void limitFromTheFormFile() {
        QWidget form;
        auto *limited = new QTextEdit(&form);
        auto *free = new QTextEdit(&form);
        // Only the edit that has the property is limited by LimitMemos; its sibling keeps all six
        // characters.
        limited->setProperty("maxLength", 3);
        LimitMemos(form);
        limited->setPlainText(QStringLiteral("abcdef"));
        free->setPlainText(QStringLiteral("abcdef"));
        QCOMPARE(limited->toPlainText(), QStringLiteral("abc"));
        QCOMPARE(free->toPlainText(), QStringLiteral("abcdef"));
    }
};

QTEST_MAIN(TestWidgetsTextLimit)
#include "tst_TextLimit.moc"
