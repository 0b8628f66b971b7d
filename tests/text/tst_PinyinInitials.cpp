/*
 * Table-driven check of PinyinInitials. Each row pairs a text with the initials expected, over
 * GB2312 level-1 and level-2 characters and ASCII and full-width text. It also covers characters
 * outside GB2312, which must pass through unchanged.
 */
#include "PinyinInitials.h"

#include <QTest>

class TestTextPinyinInitials : public QObject {
    Q_OBJECT
private slots:
    void pinyinInitials_data();
    void pinyinInitials();
};

void TestTextPinyinInitials::pinyinInitials_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("initials");
    QTest::newRow("level 1") << "样品" << "YP";
    QTest::newRow("mixed with ascii") << "红色T恤" << "HSTX";
    QTest::newRow("digits kept") << "A4纸" << "A4Z";
    // ASCII passes through as it is, case, digits, signs and spaces included.
    QTest::newRow("ascii keeps case and signs") << "abC-12 x" << "abC-12 x";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("last A of level 1") << "澳" << "A";    // zone-position 1636
    QTest::newRow("first B of level 1") << "芭" << "B";   // 1637
    QTest::newRow("last of level 1") << "座" << "Z";      // 5589
    QTest::newRow("first of level 2") << "亍" << "C";
    QTest::newRow("second of level 2") << "丌" << "J";
    QTest::newRow("last of level 2") << "齄" << "Z";
    QTest::newRow("level 2 in a word") << "鳌鳍" << "AQ";
    QTest::newRow("full-width sign and letter kept") << "（Ａ）" << "（Ａ）";
    // Outside GB2312: kept as they are, even where their GBK bytes would
    // fall among the level-1 codes (癅 is GBK B0 40).
    QTest::newRow("GBK extension kept") << "癅" << "癅";
    // Only the simplified 品 becomes P; the traditional 樣 is not in GB2312 and stays.
    QTest::newRow("traditional character kept") << "樣品" << "樣P";
    QTest::newRow("GBK-only character kept") << "丂" << "丂";
    // The emoji is a surrogate pair in the QString; both halves must survive between the two
    // converted characters.
    QTest::newRow("outside the BMP kept") << QString::fromUtf8("样\U0001F600品") << QString::fromUtf8("Y\U0001F600P");
    QTest::newRow("outside GBK kept") << "é样" << "éY";
}

void TestTextPinyinInitials::pinyinInitials()
{
    QFETCH(QString, text);
    QFETCH(QString, initials);
    QCOMPARE(PinyinInitials(text), initials);
}

// Runs without an application object, since the function under test needs no widgets or event
// loop.
QTEST_APPLESS_MAIN(TestTextPinyinInitials)
#include "tst_PinyinInitials.moc"
