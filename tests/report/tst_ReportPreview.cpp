/*
 * Checks the report preview dialog and the threaded preparation of a report. The navigation test
 * loads the otherin fixture and its template, binds master and detail to data slots 0 and 1, and
 * prepares the report. It then opens the dialog and drives it by clicking buttons found by their
 * Chinese captions, checking the page index, the page label, the zoom size and that text pixels
 * are painted. The other tests check that an empty report disables its buttons, that
 * prepareWithProgress gives the same pages as prepare, and that clicking the progress window's
 * button stops a long preparation.
 */
#include "PreviewPageView.h"
#include "PrintFixture.h"
#include "Report.h"
#include "ReportPreviewDialog.h"

#include <QApplication>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class TestReportPreview : public QObject {
    Q_OBJECT
private slots:
    void navigatesAndZooms();
    void emptyReportOffersNothing();
    void preparesOnAWorkerThread();
    void cancelStopsALongPreparation();
};

// Returns the first push button whose caption matches exactly, or nullptr if none does; callers
// dereference the result at once, so every caption they look up must exist in the dialog.
static QPushButton *button(QDialog &dialog, const QString &text)
{
    for (auto *b : dialog.findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

void TestReportPreview::navigatesAndZooms()
{
    PrintFixture fixture;
    Report report;
    QVERIFY(loadPrintFixture(QStringLiteral("otherin"), fixture));
    QVERIFY(report.loadFromFile(factoryTemplatePath(QStringLiteral("Sample_otherin.fr3"))));
    // Growing the detail table makes the report long enough for the pages >= 3 check that the
    // navigation steps below depend on.
    repeatDetailLines(fixture.detail, 100);
    report.data().bind(0, &fixture.master);
    report.data().bind(1, &fixture.detail);
    const PreparedReport &prepared = report.prepare();
    const int pages = int(prepared.pages.size());
    QVERIFY(pages >= 3);

    ReportPreviewDialog dialog(prepared);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *view = dialog.findChild<PreviewPageView *>();
    QVERIFY(view);
    // At the dialog's starting zoom the view is exactly the pixel size of the first page; the zoom
    // check later expects twice this.
    QCOMPARE(view->size(), prepared.pages[0].sizePx().toSize());
    QVERIFY(!button(dialog, QStringLiteral("上一页"))->isEnabled());

    QTest::mouseClick(button(dialog, QStringLiteral("下一页")), Qt::LeftButton);
    QCOMPARE(dialog.currentPage(), 1);
    // The last-page button jumps to index pages - 1, where the next-page button must be disabled.
    QTest::mouseClick(button(dialog, QStringLiteral("末页")), Qt::LeftButton);
    QCOMPARE(dialog.currentPage(), pages - 1);
    QVERIFY(!button(dialog, QStringLiteral("下一页"))->isEnabled());
    bool labelShown = false;
    // The page label reads "N / N" on the last page, for example "3 / 3" for three pages; any
    // label with that text passes.
    for (auto *l : dialog.findChildren<QLabel *>())
        labelShown = labelShown || l->text() == QStringLiteral("%1 / %1").arg(pages);
    QVERIFY(labelShown);
    dialog.goToPage(pages + 5);   // out of range: stays
    QCOMPARE(dialog.currentPage(), pages - 1);

    dialog.setZoom(2.0);
    QCOMPARE(view->size(), (prepared.pages[0].sizePx() * 2.0).toSize());
    // The page paints: dark pixels of the text on the white page.
    const QImage shot = view->grab().toImage();
    int dark = 0;
    // Sampling every fourth pixel in both directions reads about one pixel in sixteen; more than
    // 100 samples with a grey value below 100 counts as printed text.
    for (int y = 0; y < shot.height(); y += 4)
        for (int x = 0; x < shot.width(); x += 4)
            dark += qGray(shot.pixel(x, y)) < 100;
    QVERIFY(dark > 100);
}

void TestReportPreview::emptyReportOffersNothing()
{
    // A default PreparedReport has no pages, so there is nothing to print, export or page through.
    const PreparedReport empty;
    ReportPreviewDialog dialog(empty);
    dialog.show();
    QVERIFY(!button(dialog, QStringLiteral("打印"))->isEnabled());
    QVERIFY(!button(dialog, QStringLiteral("导出"))->isEnabled());
    QVERIFY(!button(dialog, QStringLiteral("下一页"))->isEnabled());
}

void TestReportPreview::preparesOnAWorkerThread()
{
    PrintFixture fixture;
    Report report;
    QVERIFY(loadPrintFixture(QStringLiteral("otherin"), fixture));
    QVERIFY(report.loadFromFile(factoryTemplatePath(QStringLiteral("Sample_otherin.fr3"))));
    // With 500 detail lines the report should run past ten pages, enough for the worker-thread
    // path to do real work.
    repeatDetailLines(fixture.detail, 500);
    report.data().bind(0, &fixture.master);
    report.data().bind(1, &fixture.detail);
    // A null parent is passed for the progress window; if preparation fails, the report's last
    // error is shown as the failure message.
    QVERIFY2(report.prepareWithProgress(nullptr), qPrintable(report.lastError()));
    QVERIFY(report.prepared().pages.size() > 10);
    QCOMPARE(report.prepared().pages.size(), report.prepare().pages.size());
}

void TestReportPreview::cancelStopsALongPreparation()
{
    // Close to a million rows on small pages: long enough to be cancelled from the progress window.
    Report report;
    // The template has one master band with RowCount 999999 that prints each line number on short
    // pages.
    QVERIFY(report.loadFromBytes(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport><TfrxReportPage Name=\"Page1\" PaperHeight=\"40\">"
        "<TfrxMasterData Name=\"Rows\" Height=\"20\" RowCount=\"999999\"><TfrxMemoView Name=\"M\" Width=\"100\" "
        "Height=\"20\" Text=\"[Line#]\"/></TfrxMasterData></TfrxReportPage></TfrxReport>"));
    // The limits are raised to 1,000,000 pages and 4 << 30 = 4294967296 bytes so that the job ends
    // through the cancel click and not by reaching a limit.
    LayoutLimits limits;
    limits.maxPages = 1'000'000;
    limits.maxBytes = qint64(4) << 30;
    report.setLimits(limits);
    bool cancelled = false;
    QTimer poll;
    // The timer fires only while prepareWithProgress keeps the main event loop running. The flag
    // allows just one click, and the progress window's first push-button child is taken as its
    // cancel button.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *progress = qobject_cast<QProgressDialog *>(w); progress && progress->isVisible() && !cancelled) {
                cancelled = true;
                QTest::mouseClick(progress->findChild<QPushButton *>(), Qt::LeftButton);
            }
    });
    poll.start(50);
    // A cancelled preparation returns false, sets the cancel message and leaves no prepared pages.
    QVERIFY(!report.prepareWithProgress(nullptr));
    QVERIFY(cancelled);
    QCOMPARE(report.lastError(), QStringLiteral("报表的准备已取消"));
    QVERIFY(report.prepared().pages.empty());
}

QTEST_MAIN(TestReportPreview)
#include "tst_ReportPreview.moc"
