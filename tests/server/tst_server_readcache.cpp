// Kept reads stay kept across commits to tables they do not read, and are remade after a
// commit (by any connection) to one they read, even through a view's joins.

#include "CommittedCache.h"
#include "Database.h"
#include "DemoDatabase.h"

#include <QtTest>

#include <memory>

namespace {

// The first samples as the sample list shows them, with their units' names.
const QString PageSql = QStringLiteral(
    "SELECT goodsid, name, by_goodsunit FROM v_aa_goodslist WHERE unitid IS NOT NULL ORDER BY goodsid LIMIT 3");

// Each row becomes "id|name|unit", one per line, so a change in any shown column changes the text.
QString readPage(Database &db)
{
    QStringList rows;
    Statement s = db.query(PageSql);
    while (s.step())
        rows << s.text(0) + u'|' + s.text(1) + u'|' + s.text(2);
    return rows.join(u'\n');
}

}  // namespace

class TestServerReadCache : public QObject {
    Q_OBJECT

private slots:
    void init();
    void commitsDropOnlyWhatTheyChange_data();
    void commitsDropOnlyWhatTheyChange();

private:
    // What the cache gives on reader_, and whether it read the page again to give it.
    std::pair<QString, bool> cachedPage();

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Database> reader_;
    // Both connections open the same copied file; the cache is asked on reader_ while writes go
    // through writer_.
    std::unique_ptr<Database> writer_;   // another worker's connection to the same file
    std::unique_ptr<CommittedCache<QString>> cache_;
};

void TestServerReadCache::init()
{
    // The cache and both connections go before dir_ is replaced, so no connection is open on the
    // old file when its directory is removed.
    cache_.reset();
    reader_.reset();
    writer_.reset();
    dir_ = std::make_unique<QTemporaryDir>();
    const QString path = dir_->filePath(QStringLiteral("demo.db"));
    const QString failure = CopyDemoDatabase(path);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    reader_ = std::make_unique<Database>(path);
    writer_ = std::make_unique<Database>(path);
    cache_ = std::make_unique<CommittedCache<QString>>();
}

std::pair<QString, bool> TestServerReadCache::cachedPage()
{
    bool made = false;
    // made is set only when the cache calls the reader, so it tells whether the page was read
    // again.
    QString page = cache_->get(QStringLiteral("page"), [&] {
        made = true;
        return readPage(*reader_);
    });
    return {page, made};
}

void TestServerReadCache::commitsDropOnlyWhatTheyChange_data()
{
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("remade");

    // The unit of the first sample the page shows, using the same filter and order as PageSql.
    const QString firstUnit = QStringLiteral("(SELECT unitid FROM aa_goods WHERE unitid IS NOT NULL ORDER BY goodsid LIMIT 1)");
    QTest::newRow("the sample's own row") << QStringLiteral("UPDATE aa_goods SET name='改名' WHERE goodsid=(SELECT min(goodsid) FROM aa_goods WHERE unitid IS NOT NULL)")
                                          << "alone" << true;
    QTest::newRow("its unit, joined by the view")
        << QStringLiteral("UPDATE aa_unit SET name='新单位' WHERE unitid=") + firstUnit << "committed" << true;
    QTest::newRow("its unit, rolled back")
        << QStringLiteral("UPDATE aa_unit SET name='新单位' WHERE unitid=") + firstUnit << "rolled back" << false;
    // xt_log is not read by the view, so committing to it must not drop the page.
    QTest::newRow("a login's log row")
        << QStringLiteral("INSERT INTO xt_log (logflag, opid, opcontent) VALUES (0, 1, 'login')") << "alone" << false;
    QTest::newRow("a log row in a transaction")
        << QStringLiteral("INSERT INTO xt_log (logflag, opid, opcontent) VALUES (0, 1, 'login')") << "committed" << false;
    // A schema change must remake the page even though the page's text stays the same.
    QTest::newRow("a schema change") << QStringLiteral("CREATE TABLE scratch (a INT)") << "script" << true;
}

void TestServerReadCache::commitsDropOnlyWhatTheyChange()
{
    QFETCH(QString, write);
    QFETCH(QString, how);
    QFETCH(bool, remade);

    const auto [before, firstMade] = cachedPage();
    // The first call reads the page, and the second must be served from the cache.
    QVERIFY(firstMade);
    QVERIFY(!before.isEmpty());
    QVERIFY(!cachedPage().second);

    // "script" uses exec, "alone" uses a single run, and the other cases run the write inside a
    // transaction.
    if (how == u"script") {
        writer_->exec(write);
    } else if (how == u"alone") {
        writer_->run(write);
    } else {
        const bool rollBack = how == u"rolled back";
        try {
            writer_->transaction([&] {
                writer_->run(write);
                if (rollBack)
                    throw DbError("abandoned");
            });
        } catch (const DbError &) {
            // Only the rolled-back case may throw.
            QVERIFY(rollBack);
        }
    }

    const auto [after, made] = cachedPage();
    QCOMPARE(made, remade);
    // Whether remade or not, the page must match a fresh read.
    QCOMPARE(after, readPage(*reader_));
    // The text differs exactly when the page was remade after a data change. The schema change
    // remakes the page with the same text.
    QCOMPARE(after != before, remade && how != u"script");
}

QTEST_GUILESS_MAIN(TestServerReadCache)
#include "tst_server_readcache.moc"
