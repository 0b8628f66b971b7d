// The workbook reader on a 100 000-row xlsx (text, numbers, dates), beside a bare walk of the
// same sheet: the same entries unzipped and every element of their XML read, nothing kept.
//   bench_workbook [rows]
#include "BenchSheet.h"
#include "BoundedZip.h"
#include "Workbook.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cstdio>

namespace {

// Unzips each listed part and reads every XML token, counting character data only, so the work
// cannot be skipped and the count can be printed. A part absent from the archive is skipped.
qint64 bareWalk(const QByteArray &bytes)
{
    BoundedZip zip(bytes);
    qint64 texts = 0;
    for (const char *part : {"xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/styles.xml", "xl/sharedStrings.xml",
                             "xl/worksheets/sheet1.xml"}) {
        if (!zip.contains(QString::fromLatin1(part)))
            continue;
        QXmlStreamReader xml(zip.read(QString::fromLatin1(part)));
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::Characters)
                texts += xml.text().size();
    }
    return texts;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A zero, negative or non-numeric argument becomes 1 row.
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sheet.xlsx"));
    if (!writeSampleSheet(path, rows))
        return 1;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    // The file is read once, so both sides parse from memory and disk reads stay out of the
    // timings.
    const QByteArray bytes = file.readAll();
    qint64 texts = 0, cells = 0;
    // Each side keeps its best of three runs, and the bare walk always runs first.
    const double bareMs = bestMs(3, [&] { texts = bareWalk(bytes); });
    const double readerMs = bestMs(3, [&] {
        const SheetTable table = SheetAsTable(Workbook::fromBytes(bytes).sheet(0));
        // For the default run this is 100 000 records times 7 columns, 700 000 cells.
        cells = qint64(table.recordCount()) * table.columns.size();
    });
    std::printf("rows x columns              %d x 7 (%.1f MB xlsx)\n", rows, bytes.size() / 1e6);
    std::printf("bare unzip and XML walk     %.1f ms (%lld characters)\n", bareMs, texts);
    std::printf("workbook reader             %.1f ms (%lld cells)\n", readerMs, cells);
    const double ratio = readerMs / bareMs;
    // The limit is met when the reader takes at most twice as long as the bare walk; a failed
    // limit still exits with 0.
    std::printf("RATIO reader / bare         %.2f  (limit 2.00: %s)\n", ratio, ratio <= 2.0 ? "met" : "NOT met");
    return 0;
}
