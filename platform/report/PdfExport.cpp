/*
 * Renders a prepared report to PDF bytes in memory and writes them to a file. renderPdf paints
 * each page through paintPage on a 600-dpi QPdfWriter with no margins, sizing each page from its
 * own millimetres while FastPdfStreams lowers compression. Once the writer is finished, the bytes
 * are patched without changing their length: the information dictionary, the header version and
 * the CJK text mappings. exportPdf writes the result through QSaveFile.
 */
#include "PdfExport.h"

#include "LayoutEngine.h"

#include "PagePainter.h"
#include "PdfFixups.h"
#include "PdfStreamLevel.h"
#include "ReportMessages.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

static QPageSize pageSizeOf(const PreparedPage &page)
{
    // ExactMatch keeps the report's own millimetre size rather than snapping to a nearby standard
    // size.
    return QPageSize(page.sizeMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

QByteArray renderPdf(const PreparedReport &report, QString *error)
{
    if (report.pages.empty()) {
        // With no pages, the report's own error is passed on, or a generic message; empty bytes
        // mean failure to exportPdf.
        if (error)
            *error = report.error.isEmpty() ? nothingToPrintText() : report.error;
        return {};
    }
    QByteArray bytes;
    // The reservation is an estimate, 32 KiB per page plus 64 KiB, to limit reallocation while the
    // writer appends.
    bytes.reserve(qsizetype(report.pages.size()) * 32 * 1024 + 64 * 1024);
    {
        // The block ends the painter, writer, buffer and FastPdfStreams before the bytes are
        // patched; the faster compression applies only to streams written inside it.
        const FastPdfStreams fast;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPdfVersion(QPagedPaintDevice::PdfVersion_1_6);
        writer.setTitle(report.title);
        // The blank placeholder makes room in the information dictionary for rewritePdfInfo to fit
        // the final entries without moving offsets.
        writer.setCreator(pdfInfoPlaceholder());
        writer.setResolution(600);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setPageSize(pageSizeOf(report.pages.front()));
        QPainter painter;
        if (!painter.begin(&writer)) {
            if (error)
                *error = reportMessage(ReportMessage::PdfNotStarted);
            return {};
        }
        // 600 / 96 = 6.25 device units per 96-dpi pixel.
        const double scale = writer.resolution() / 96.0;
        for (size_t i = 0; i < report.pages.size(); ++i) {
            if (i > 0) {
                // A later page's size must be set before newPage for the new page to take it; the
                // first page's size was set before begin.
                writer.setPageSize(pageSizeOf(report.pages[i]));
                writer.newPage();
            }
            paintPage(painter, report.pages[i], scale);
        }
        painter.end();
    }
    rewritePdfInfo(bytes, PdfInfo{QStringLiteral("MOX"), QStringLiteral("MOX"), QStringLiteral("MOX"),
                                  QStringLiteral("MOX PDF export")});
    setPdfHeaderVersion(bytes, "1.7");
    fixPdfTextMappings(bytes, {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC")});
    return bytes;
}

bool exportPdf(const PreparedReport &report, const QString &path, QString *error)
{
    const QByteArray bytes = renderPdf(report, error);
    if (bytes.isEmpty())
        return false;
    QSaveFile file(path);
    // Comparing the written count catches a short write. If open, write or commit fails, the
    // existing file at path is left as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = reportMessage(ReportMessage::CannotWrite).arg(QFileInfo(path).fileName(), file.errorString());
        return false;
    }
    return true;
}
