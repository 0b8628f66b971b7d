// Pages per second for a stock-in bill of 2 000 lines: layout, then PDF export.
#include "PdfExport.h"
#include "PrintFixture.h"
#include "Report.h"
#include "ReportSetup.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 2000;

    PrintFixture fixture;
    Report report;
    if (!loadPrintFixture(QStringLiteral("otherin"), fixture)
        || !report.loadFromFile(factoryTemplatePath(QStringLiteral("Sample_otherin.fr3")))) {
        std::fprintf(stderr, "fixture or template not found\n");
        return 1;
    }
    repeatDetailLines(fixture.detail, lines);
    RegisterReportFunctions(report.functions());
    report.data().bind(0, &fixture.master);
    report.data().bind(1, &fixture.detail);

    QElapsedTimer timer;
    timer.start();
    const PreparedReport &prepared = report.prepare();
    const double layoutMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    QString error;
    const QByteArray pdf = renderPdf(prepared, &error);
    const double pdfMs = double(timer.nsecsElapsed()) / 1e6;
    if (pdf.isEmpty()) {
        std::fprintf(stderr, "PDF export failed: %s\n", qPrintable(error));
        return 1;
    }
    const double pages = double(prepared.pages.size());
    std::printf("lines %d, pages %.0f, PDF %.1f MB\n", lines, pages, pdf.size() / 1e6);
    std::printf("layout (two passes) %8.1f ms  %8.1f pages/s\n", layoutMs, pages / (layoutMs / 1000));
    std::printf("PDF export          %8.1f ms  %8.1f pages/s\n", pdfMs, pages / (pdfMs / 1000));
    std::printf("together            %8.1f ms  %8.1f pages/s\n", layoutMs + pdfMs, pages / ((layoutMs + pdfMs) / 1000));
    return 0;
}
