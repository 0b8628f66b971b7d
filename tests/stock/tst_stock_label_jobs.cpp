// The sample list's label jobs: one per sample or one for all, as the style's bill kind asks.

#include "LabelJobs.h"
#include "MemTable.h"

#include <QtTest>

class TestStockLabelJobs : public QObject {
    Q_OBJECT

private slots:
    void jobs_data();
    void jobs();
};

// Each row gives the bill kind, the selected ids in order, and for every job expected its record
// id, condition and label ids. Kind 0 yields one job with record id 0 whose condition joins the
// ids as " a.goodsid=N" terms with " or ", in selection order, for example 12, 5, 40 giving "
// a.goodsid=12 or a.goodsid=5 or a.goodsid=40". Kinds 1 and 2 yield one job per id, with that id
// as record id and an empty condition. An empty selection yields no jobs.
void TestStockLabelJobs::jobs_data()
{
    QTest::addColumn<int>("billKind");
    QTest::addColumn<QList<qint64>>("selected");
    QTest::addColumn<QList<int>>("recordIds");
    QTest::addColumn<QStringList>("conditions");
    QTest::addColumn<QList<QList<qint64>>>("printed");
    const QList<qint64> three{12, 5, 40};
    QTest::newRow("bill kind 0: one job for all") << 0 << three << QList<int>{0}
                                                  << QStringList{" a.goodsid=12 or a.goodsid=5 or a.goodsid=40"}
                                                  << QList<QList<qint64>>{three};
    QTest::newRow("bill kind 1: one job per sample") << 1 << three << QList<int>{12, 5, 40}
                                                     << QStringList{"", "", ""}
                                                     << QList<QList<qint64>>{{12}, {5}, {40}};
    QTest::newRow("bill kind 2 as well") << 2 << QList<qint64>{7} << QList<int>{7} << QStringList{""}
                                         << QList<QList<qint64>>{{7}};
    QTest::newRow("one sample, one job for all") << 0 << QList<qint64>{7} << QList<int>{0}
                                                 << QStringList{" a.goodsid=7"} << QList<QList<qint64>>{{7}};
    QTest::newRow("nothing selected") << 0 << QList<qint64>{} << QList<int>{} << QStringList{}
                                      << QList<QList<qint64>>{};
}

void TestStockLabelJobs::jobs()
{
    QFETCH(int, billKind);
    QFETCH(QList<qint64>, selected);
    QFETCH(QList<int>, recordIds);
    QFETCH(QStringList, conditions);
    QFETCH(QList<QList<qint64>>, printed);
    MemTable rows;
    MemTable *list = &rows;
    // Style id 33 and the list pointer go in so the loop can check that every job carries both
    // back unchanged.
    const std::vector<ReportJob> jobs = LabelJobs(billKind, 33, selected, list);
    QCOMPARE(int(jobs.size()), recordIds.size());
    for (size_t i = 0; i < jobs.size(); ++i) {
        const ReportJob &job = jobs[i];
        // These fields are the same in every job: no design mode, key field "goodsid", marking on.
        QCOMPARE(job.designFlag, 0);
        QCOMPARE(job.recordId, recordIds[int(i)]);
        QCOMPARE(job.condition, conditions[int(i)]);
        QCOMPARE(job.labelIds, printed[int(i)]);
        QCOMPARE(job.keyField, QStringLiteral("goodsid"));
        QCOMPARE(job.markFlag, 1);
        QCOMPARE(job.styleId, 33);
        QCOMPARE(job.list, list);
    }
}

QTEST_APPLESS_MAIN(TestStockLabelJobs)
#include "tst_stock_label_jobs.moc"
