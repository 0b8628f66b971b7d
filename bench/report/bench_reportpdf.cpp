// Lines per second for a stock-in bill of 2 000 lines (layout, then PDF export), beside
// wkhtmltopdf rendering the same lines as an HTML table. Lines, not pages: the two lay the same
// lines out on different numbers of pages. Every line has a code of its own, by which both PDFs
// are checked to hold every line; every tenth line has a name on two lines and a remark, so
// that stretching and the page-break rules work.
//
// Fair to the anchor: each side is a fresh process a round, timed from its start to its end,
// so both pay their fixed cost per process (start, fonts, the template or the page); the
// engine's process also builds its 2 000 lines, which the anchor reads from a file made
// beforehand. The two take turns, in alternating order, and every round counts, the first cold
// ones included.
#include "BenchSpread.h"
#include "BenchSupport.h"
#include "PdfExport.h"
#include "PrintFixture.h"
#include "Report.h"
#include "ReportSetup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRounds = 7;
constexpr double kMedianGoal = 4.0;
constexpr double kEveryRoundGoal = 3.0;

QString lineCode(int row)
{
    return QStringLiteral("SP%1").arg(row + 1, 5, 10, QLatin1Char('0'));
}

void giveLinesRealisticTexts(MemTable &detail)
{
    for (int row = 0; row < detail.rowCount(); ++row) {
        detail.setRecNo(row);
        detail.edit();
        detail.setFieldValue(u"by_goodsno", lineCode(row));
        if (row % 10 == 0) {
            detail.setFieldValue(u"by_goodsname", QStringLiteral("一件名字很长的样品，要折成两行才放得下"));
            detail.setFieldValue(u"remark", QStringLiteral("加急，客户要求本周内寄出"));
        }
        detail.post();
    }
}

bool loadBill(int lines, PrintFixture &fixture)
{
    if (!loadPrintFixture(QStringLiteral("otherin"), fixture))
        return false;
    repeatDetailLines(fixture.detail, lines);
    giveLinesRealisticTexts(fixture.detail);
    return true;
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
            html += QStringLiteral("<td>") + detail.value(row, detail.fieldIndex(c)).toString().toHtmlEscaped()
                    + QStringLiteral("</td>");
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

// The bill's lines whose code the PDF's text shows, each once however often it stands there;
// -1 when the text cannot be read.
int pdfLineCount(const QString &path)
{
    QByteArray text;
    if (!runProgram(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}, &text))
        return -1;
    QSet<QString> codes;
    for (const QRegularExpressionMatch &m : QRegularExpression(QStringLiteral("SP\\d{5}")).globalMatch(QString::fromUtf8(text)))
        codes.insert(m.captured());
    return int(codes.size());
}

// The engine's side of a round, in a process of its own: the bill of lines laid out and
// written to out as PDF. Prints "pages layoutMs pdfMs" for the parent.
int engineRound(int lines, const QString &out)
{
    PrintFixture fixture;
    Report report;
    if (!loadBill(lines, fixture) || !report.loadFromFile(factoryTemplatePath(QStringLiteral("Sample_otherin.fr3")))) {
        std::fprintf(stderr, "fixture or template not found\n");
        return 1;
    }
    RegisterReportFunctions(report.functions());
    report.data().bind(0, &fixture.master);
    report.data().bind(1, &fixture.detail);
    QElapsedTimer timer;
    timer.start();
    report.prepare();
    const double layoutMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    if (!report.exportPdf(out)) {
        std::fprintf(stderr, "PDF export failed: %s\n", qPrintable(report.lastError()));
        return 1;
    }
    const double pdfMs = double(timer.nsecsElapsed()) / 1e6;
    std::printf("%zu %.1f %.1f\n", report.prepared().pages.size(), layoutMs, pdfMs);
    return 0;
}

// Milliseconds of one run of program, start to end; negative when it failed.
double timedRun(const QString &program, const QStringList &args, QByteArray *output = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    if (!runProgram(program, args, output))
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

void printSpread(const char *what, const std::vector<double> &values, const char *unit)
{
    const Spread s = spreadOf(values);
    std::printf("%-28s min %8.1f  median %8.1f  max %8.1f %s\n", what, s.min, s.median, s.max, unit);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--engine-round") == 0)
        return engineRound(std::atoi(argv[2]), QString::fromLocal8Bit(argv[3]));
    const int lines = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : kRounds;

    QTemporaryDir dir;
    const QString html = dir.filePath(QStringLiteral("bill.html"));
    const QString htmlPdf = dir.filePath(QStringLiteral("html.pdf"));
    const QString enginePdf = dir.filePath(QStringLiteral("engine.pdf"));
    {
        PrintFixture fixture;
        QFile file(html);
        if (!loadBill(lines, fixture) || !file.open(QIODevice::WriteOnly) || file.write(billAsHtml(fixture.detail)) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(html));
            return 1;
        }
    }
    const QString self = QCoreApplication::applicationFilePath();
    const QStringList engineArgs{QStringLiteral("--engine-round"), QString::number(lines), enginePdf};
    const QStringList htmlArgs{QStringLiteral("--quiet"), QStringLiteral("-s"), QStringLiteral("A4"), html, htmlPdf};

    std::vector<double> engineMs, htmlMs, layoutMs, pdfMs;
    int enginePages = 0;
    int htmlPages = 0;
    std::printf("lines %d, %d rounds, each side a process of its own\n", lines, rounds);
    for (int round = 0; round < rounds; ++round) {
        double engine = 0, anchor = 0;
        QByteArray reported;
        // Alternating order: neither side always runs on a machine the other has warmed.
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == (round % 2 == 0)) {
                engine = timedRun(self, engineArgs, &reported);
            } else {
                anchor = timedRun(QStringLiteral("wkhtmltopdf"), htmlArgs);
                if (anchor < 0) {
                    std::printf("wkhtmltopdf not available: no comparison\n");
                    return 0;
                }
            }
        }
        const QList<QByteArray> fields = reported.simplified().split(' ');
        if (engine < 0 || fields.size() != 3) {
            std::fprintf(stderr, "the engine's round failed\n");
            return 1;
        }
        enginePages = fields[0].toInt();
        if (htmlPages == 0)
            htmlPages = pdfPageCount(htmlPdf);
        layoutMs.push_back(fields[1].toDouble());
        pdfMs.push_back(fields[2].toDouble());
        engineMs.push_back(engine);
        htmlMs.push_back(anchor);
        // Lines per second of each side over the same lines: the anchor's time over the engine's.
        std::printf("round %d: engine %8.1f ms (%d pages), wkhtmltopdf %8.1f ms (%d pages): %.2fx the lines per second\n",
                    round + 1, engine, enginePages, anchor, htmlPages, anchor / engine);
    }
    const int engineLines = pdfLineCount(enginePdf), htmlLines = pdfLineCount(htmlPdf);
    std::printf("lines found in the PDFs: engine %d, wkhtmltopdf %d, of %d\n", engineLines, htmlLines, lines);
    if (engineLines != lines || htmlLines != lines) {
        std::fprintf(stderr, "a PDF lacks lines: the two would not be compared on the same lines\n");
        return 1;
    }
    QFile pdf(enginePdf);
    std::printf("engine PDF %.1f MB\n", pdf.size() / 1e6);
    printSpread("engine process", engineMs, "ms");
    printSpread("  its layout (two passes)", layoutMs, "ms");
    printSpread("  its PDF export", pdfMs, "ms");
    printSpread("wkhtmltopdf process", htmlMs, "ms");
    const Spread r = spreadOf(ratiosOf(htmlMs, engineMs));
    std::printf("RATIO engine/wkhtmltopdf lines per second over %d rounds: median %.2f (min %.2f, max %.2f) goal >= %.0f at "
                "the median and >= %.0f on every round: %s\n",
                rounds, r.median, r.min, r.max, kMedianGoal, kEveryRoundGoal,
                r.median >= kMedianGoal && r.min >= kEveryRoundGoal ? "met" : "NOT met");
    return 0;
}
