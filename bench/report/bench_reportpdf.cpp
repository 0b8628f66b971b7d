// Pages per second for a stock-in bill of 2 000 lines (layout, then PDF export), beside
// wkhtmltopdf rendering the same lines as an HTML table in the same run. Every tenth line
// has a name on two lines and a remark, so that stretching and the page-break rules work.
// Each side's time is its best of three runs.
#include "BenchSupport.h"
#include "PdfExport.h"
#include "PrintFixture.h"
#include "Report.h"
#include "ReportSetup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

void giveLinesRealisticTexts(MemTable &detail)
{
    for (int row = 0; row < detail.rowCount(); row += 10) {
        detail.setRecNo(row);
        detail.edit();
        detail.setFieldValue(u"by_goodsname", QStringLiteral("一件名字很长的样品，要折成两行才放得下"));
        detail.setFieldValue(u"remark", QStringLiteral("加急，客户要求本周内寄出"));
        detail.post();
    }
}

QString htmlEscaped(const QVariant &v)
{
    return v.toString().toHtmlEscaped();
}

// The bill's lines as one HTML table, with the heads repeated on every page.
QByteArray billAsHtml(const MemTable &detail)
{
    QString html = QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>"
        "body{font-family:'Noto Serif CJK SC';font-size:12px} table{border-collapse:collapse;width:100%}"
        "td,th{border:1px solid #000;padding:2px 4px} thead{display:table-header-group} tr{page-break-inside:avoid}"
        "</style></head><body><h1 style=\"text-align:center\">入库单</h1><table><thead><tr>"
        "<th>序号</th><th>样品编号</th><th>样品名称</th><th>规格型号</th><th>单位</th><th>数量</th><th>单价</th><th>金额</th><th>说明</th>"
        "</tr></thead><tbody>");
    const QStringList columns{"by_goodsno", "by_goodsname", "by_goodsmodal", "by_goodsunit", "qty", "price", "amt", "remark"};
    for (int row = 0; row < detail.rowCount(); ++row) {
        html += QStringLiteral("<tr><td>%1</td>").arg(row + 1);
        for (const QString &c : columns)
            html += QStringLiteral("<td>") + htmlEscaped(detail.value(row, detail.fieldIndex(c))) + QStringLiteral("</td>");
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</tbody></table></body></html>");
    return html.toUtf8();
}

int pdfPageCount(const QString &path)
{
    QByteArray info;
    if (!runProgram(QStringLiteral("pdfinfo"), {path}, &info))
        return -1;
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(info));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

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
    giveLinesRealisticTexts(fixture.detail);
    RegisterReportFunctions(report.functions());
    report.data().bind(0, &fixture.master);
    report.data().bind(1, &fixture.detail);

    // Best of a few runs on each side: the machine is shared, and the least disturbed run
    // tells what the code costs.
    constexpr int kRuns = 3;
    QElapsedTimer timer;
    double layoutMs = 1e300;
    double pdfMs = 1e300;
    QByteArray pdf;
    for (int run = 0; run < kRuns; ++run) {
        timer.start();
        report.prepare();
        layoutMs = std::min(layoutMs, double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        QString error;
        pdf = renderPdf(report.prepared(), &error);
        pdfMs = std::min(pdfMs, double(timer.nsecsElapsed()) / 1e6);
        if (pdf.isEmpty()) {
            std::fprintf(stderr, "PDF export failed: %s\n", qPrintable(error));
            return 1;
        }
    }
    const PreparedReport &prepared = report.prepared();
    const double pages = double(prepared.pages.size());
    const double enginePagesPerSecond = pages / ((layoutMs + pdfMs) / 1000);
    std::printf("lines %d, pages %.0f, PDF %.1f MB\n", lines, pages, pdf.size() / 1e6);
    std::printf("layout (two passes) %8.1f ms  %8.1f pages/s\n", layoutMs, pages / (layoutMs / 1000));
    std::printf("PDF export          %8.1f ms  %8.1f pages/s\n", pdfMs, pages / (pdfMs / 1000));
    std::printf("engine together     %8.1f ms  %8.1f pages/s\n", layoutMs + pdfMs, enginePagesPerSecond);

    QTemporaryDir dir;
    const QString html = dir.filePath(QStringLiteral("bill.html"));
    const QString htmlPdf = dir.filePath(QStringLiteral("bill.pdf"));
    QFile file(html);
    if (!file.open(QIODevice::WriteOnly) || file.write(billAsHtml(fixture.detail)) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(html));
        return 1;
    }
    file.close();
    double htmlMs = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        timer.restart();
        if (!runProgram(QStringLiteral("wkhtmltopdf"), {QStringLiteral("--quiet"), QStringLiteral("-s"), QStringLiteral("A4"), html, htmlPdf})) {
            std::printf("wkhtmltopdf not available: no comparison\n");
            return 0;
        }
        htmlMs = std::min(htmlMs, double(timer.nsecsElapsed()) / 1e6);
    }
    const int htmlPages = pdfPageCount(htmlPdf);
    const double htmlPagesPerSecond = htmlPages / (htmlMs / 1000);
    std::printf("wkhtmltopdf         %8.1f ms  %8.1f pages/s (%d pages)\n", htmlMs, htmlPagesPerSecond, htmlPages);
    std::printf("engine / wkhtmltopdf  %.1fx (keep at least 4x)\n", enginePagesPerSecond / htmlPagesPerSecond);
    return 0;
}
