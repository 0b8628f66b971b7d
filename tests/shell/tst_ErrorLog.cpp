/*
 * Checks WriteErrorLog, which appends one line per call to ErrorLog/<today>.txt under ExeDir. The
 * file is UTF-16 little-endian, with a byte-order mark written only when the file is created. Each
 * line ends in CRLF and holds tab-separated opflag, actid, opid, a bracketed optime, code and msg.
 * init points ExeDir at a fresh temporary folder before each test, so every test starts without a
 * log; readLog, decoded and linesOf read the file back for the checks.
 */
#include "ErrorLog.h"
#include "LoginState.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <vector>

class TestShellErrorLog : public QObject {
    Q_OBJECT
private slots:
    void init();
    void firstLineCreatesFolderAndFile();
    void secondLineAppendsWithoutMark();
    void linesFromManyThreadsStayWhole();
    void unwritableFolderIsReported();

private:
    QString todaysLogPath() const;
    QByteArray readLog() const;
    QStringList linesOf(const QByteArray &bytes) const;

    // Replaced by each init, which removes the previous folder along with its QTemporaryDir.
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestShellErrorLog::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    ExeDir = dir_->path();
}

QString TestShellErrorLog::todaysLogPath() const
{
    return ExeDir + "/ErrorLog/" + QDate::currentDate().toString("yyyy-MM-dd") + ".txt";
}

QByteArray TestShellErrorLog::readLog() const
{
    QFile file(todaysLogPath());
    // A missing log reads as empty, so the checks that follow fail on it.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// The whole file as UTF-16 little-endian, a leading mark kept as a character.
static QString decoded(const QByteArray &bytes)
{
    // ConvertInitialBom keeps the leading mark as U+FEFF, so it can be counted.
    return QStringDecoder(QStringConverter::Utf16LE, QStringConverter::Flag::ConvertInitialBom).decode(bytes);
}

// The text after the mark, split after each "\r\n" (the empty rest after the last dropped).
QStringList TestShellErrorLog::linesOf(const QByteArray &bytes) const
{
    QStringList lines = decoded(bytes).mid(1).split("\r\n");
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void TestShellErrorLog::firstLineCreatesFolderAndFile()
{
    QVERIFY(!QDir(ExeDir + "/ErrorLog").exists());
    WriteErrorLog(0, -1, -1, "W_10001", "无法连接 it's");

    const QByteArray bytes = readLog();
    // FF FE is the little-endian byte-order mark, and CRLF takes four bytes in UTF-16LE.
    QVERIFY(bytes.startsWith("\xFF\xFE"));
    QVERIFY(bytes.endsWith(QByteArray("\r\0\n\0", 4)));
    const QStringList lines = linesOf(bytes);
    QCOMPARE(lines.size(), 1);
    static const QRegularExpression form(QString::fromUtf8(
        "^opflag：0\tactid：-1\topid：-1\toptime：\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\]"
        "\tcode：W_10001\tmsg：无法连接 it's$"));
    QVERIFY2(form.match(lines[0]).hasMatch(), qPrintable(lines[0]));
}

void TestShellErrorLog::secondLineAppendsWithoutMark()
{
    WriteErrorLog(0, -1, 0, "U_10000", "first");
    WriteErrorLog(0, 7, 12, "C_10000", "second");

    const QByteArray bytes = readLog();
    QVERIFY(bytes.startsWith("\xFF\xFE"));
    // A single U+FEFF shows that the second write appended without another mark.
    QCOMPARE(decoded(bytes).count(QChar(0xFEFF)), 1);
    const QStringList lines = linesOf(bytes);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].startsWith(QString::fromUtf8("opflag：0\tactid：-1\topid：0\t")));
    QVERIFY(lines[0].endsWith(QString::fromUtf8("\tcode：U_10000\tmsg：first")));
    QVERIFY(lines[1].startsWith(QString::fromUtf8("opflag：0\tactid：7\topid：12\t")));
    QVERIFY(lines[1].endsWith(QString::fromUtf8("\tcode：C_10000\tmsg：second")));
}

void TestShellErrorLog::linesFromManyThreadsStayWhole()
{
    constexpr int threadCount = 8;
    constexpr int linesPerThread = 200;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < threadCount; ++t) {
        // Each thread tags its lines with its index as actid and its loop count as opid, so every
        // actid-opid pair is unique.
        threads.emplace_back(QThread::create([t] {
            for (int i = 0; i < linesPerThread; ++i)
                WriteErrorLog(0, t, i, "C_10000", QString::fromUtf8("导入结果 %1-%2 ").arg(t).arg(i).repeated(5));
        }));
        threads.back()->start();
    }
    for (auto &thread : threads)
        QVERIFY(thread->wait(60000));

    const QByteArray bytes = readLog();
    QVERIFY(bytes.startsWith("\xFF\xFE"));
    // An even byte count means no write left half of a UTF-16 unit.
    QCOMPARE(bytes.size() % 2, 0);
    const QStringList lines = linesOf(bytes);
    QCOMPARE(lines.size(), threadCount * linesPerThread);
    static const QRegularExpression form(QString::fromUtf8(
        "^opflag：0\tactid：(\\d+)\topid：(\\d+)\toptime：\\[[-0-9: ]{19}\\]\tcode：C_10000\tmsg：((导入结果 \\d+-\\d+ ){5})$"));
    QSet<QString> seen;
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = form.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        const QString key = match.captured(1) + "-" + match.captured(2);
        // The message repeats its own key five times, so a line mixing two threads' text fails
        // here. The seen set and the line count together show that each of the 1600 lines arrives
        // exactly once.
        QCOMPARE(match.captured(3), QString::fromUtf8("导入结果 %1 ").arg(key).repeated(5));
        QVERIFY2(!seen.contains(key), qPrintable(key));
        seen.insert(key);
    }
    QCOMPARE(decoded(bytes).count(QChar(0xFEFF)), 1);
}

void TestShellErrorLog::unwritableFolderIsReported()
{
    // A file where the folder should be: the log cannot be written, and says so.
    QFile blocker(ExeDir + "/ErrorLog");
    // An empty file at the folder's path makes creating the folder fail.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // QtTest fails the test if this warning is not emitted.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("WriteErrorLog: cannot create"));
    WriteErrorLog(0, -1, -1, "W_10001", "lost");
    // The blocker stays empty, so nothing was written into it.
    QCOMPARE(QFileInfo(ExeDir + "/ErrorLog").size(), 0);
}

QTEST_GUILESS_MAIN(TestShellErrorLog)
#include "tst_ErrorLog.moc"
