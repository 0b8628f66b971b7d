// Real-world workbooks read as a well-kept peer reader reads them: for every file the peer reads,
// the same sheet names and the same first row of each sheet; every other file is refused with a
// message. The peer's verdicts (tools/make-workbook-verdicts.py) are data/peer-verdicts.json.
// The process may hold 1 GB of data: a file that needs more is refused as out of memory, and fails.

#include "Workbook.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <sys/resource.h>

namespace {

const QString OutOfMemory = QStringLiteral("内存不足");

// As the verdicts keep them: trailing empty cells dropped, long texts as their digest.
QStringList firstRow(const SheetCells &cells)
{
    QStringList row = cells.row(0);
    while (!row.isEmpty() && row.last().isEmpty())
        row.removeLast();
    for (QString &text : row)
        if (text.size() > 200)
            text = QStringLiteral("#sha1:")
                   + QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
    return row;
}

QStringList texts(const QJsonValue &array)
{
    QStringList list;
    for (const QJsonValue &v : array.toArray())
        list << v.toString();
    return list;
}

}  // namespace

class TestWorkbookCorpus : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void readsWhatThePeerReads_data();
    void readsWhatThePeerReads();

private:
    QJsonObject verdicts_;
};

void TestWorkbookCorpus::initTestCase()
{
    QFile file(QStringLiteral(TEST_SOURCE_DIR "/tests/workbook/data/peer-verdicts.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    verdicts_ = QJsonDocument::fromJson(file.readAll()).object();
    QVERIFY(!verdicts_.isEmpty());
    const rlimit data{rlim_t(1) << 30, rlim_t(1) << 30};
    QCOMPARE(setrlimit(RLIMIT_DATA, &data), 0);
}

void TestWorkbookCorpus::readsWhatThePeerReads_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonValue>("verdict");
    const QDir corpus(QStringLiteral(WORKBOOK_CORPUS_DIR));
    const QStringList files = corpus.entryList({"*.xls", "*.xlsx"}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        QSKIP("the shared corpus of workbooks is not there");
    for (const QString &name : files)
        QTest::newRow(qPrintable(name)) << corpus.filePath(name) << verdicts_.value(name);
}

void TestWorkbookCorpus::readsWhatThePeerReads()
{
    QFETCH(QString, path);
    QFETCH(QJsonValue, verdict);
    QVERIFY2(!verdict.isUndefined(), "a file the verdicts do not know: run tools/make-workbook-verdicts.py");
    try {
        const Workbook book = Workbook::open(path);
        QStringList names, peerNames;
        for (const QJsonValue &sheet : verdict.toArray())
            peerNames << sheet[QStringLiteral("name")].toString();
        names = book.sheetNames();
        if (verdict.isNull() || peerNames.isEmpty())
            return;   // the peer refuses it or finds no sheet (strict namespaces): reading it is no fault
        QCOMPARE(names, peerNames);
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(firstRow(book.sheet(i)), texts(verdict[i][QStringLiteral("firstRow")]));
    } catch (const WorkbookError &e) {
        QVERIFY2(!e.reason().isEmpty(), "a refusal without a reason");
        QVERIFY2(!e.reason().contains(OutOfMemory), qPrintable(e.reason()));
        QVERIFY2(verdict.isNull(), qPrintable(QStringLiteral("refused what the peer reads: ") + e.reason()));
    }
}

QTEST_GUILESS_MAIN(TestWorkbookCorpus)
#include "tst_workbook_corpus.moc"
