/*
 * Sends a prepared report to a printer. printWithoutDialog picks the template's printer and copy
 * count, and printPrepared narrows the report to the printer's page range. printPages rejects an
 * empty report and sends PDF file output to exportPdf; otherwise paintOnPrinter draws each page
 * scaled to the printer's resolution. Each page sets its own page layout before it starts, so
 * pages with different paper sizes print on matching paper. Failures return false and, when an
 * error pointer is given, a message.
 */
#include "ReportPrinting.h"

#include "PagePainter.h"
#include "PdfExport.h"
#include "ReportMessages.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

QPrinterInfo printerForTemplate(const QString &name)
{
    // The name is trimmed first, so a name padded with spaces still matches a printer or one of
    // the default words.
    const QString n = name.trimmed();
    // Only "Default" is compared without regard to case; the other default word must match
    // exactly.
    const bool meansDefault = n.isEmpty() || n == QStringLiteral("预设")
        || n.compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0;
    if (!meansDefault) {
        // A name the system does not know gives a null QPrinterInfo, so the code falls through to
        // the default printer.
        const QPrinterInfo named = QPrinterInfo::printerInfo(n);
        if (!named.isNull())
            return named;
    }
    return QPrinterInfo::defaultPrinter();
}

static QPageLayout layoutOf(const PreparedPage &page)
{
    // The page's millimetre size already carries its orientation, so the layout is always portrait
    // with zero margins. ExactMatch keeps an unusual size from being snapped to a nearby standard
    // paper size.
    return QPageLayout(QPageSize(page.sizeMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                       QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

static bool paintOnPrinter(const PreparedReport &report, QPrinter &printer, QString *error)
{
    // Full-page mode puts the painter's origin at the paper's corner rather than the printable
    // area, which matches the zero margins of the layout.
    printer.setFullPage(true);
    // The first page's layout has to be set before begin(), because begin() starts that page.
    // front() needs at least one page, which printPages checks.
    printer.setPageLayout(layoutOf(report.pages.front()));
    QPainter painter;
    if (!painter.begin(&printer)) {
        if (error)
            *error = reportMessage(ReportMessage::PrinterUnusable).arg(printer.printerName());
        return false;
    }
    // Pages are laid out in 96-dpi pixels. At 600 dpi the scale is 6.25, so a 100-pixel-wide memo
    // covers 625 device dots.
    const double scale = printer.resolution() / 96.0;
    for (size_t i = 0; i < report.pages.size(); ++i) {
        if (i > 0) {
            // The layout is changed before newPage() so that the new page comes out on this page's
            // paper size.
            printer.setPageLayout(layoutOf(report.pages[i]));
            if (!printer.newPage()) {
                if (error)
                    *error = reportMessage(ReportMessage::PrinterStopped).arg(i + 1);
                // The painter is ended before returning so the print job is closed even after a
                // failure.
                painter.end();
                return false;
            }
        }
        paintPage(painter, report.pages[i], scale);
    }
    return painter.end();
}

static bool printPages(const PreparedReport &report, QPrinter &printer, QString *error)
{
    // This check also protects the front() call in paintOnPrinter.
    if (report.pages.empty()) {
        if (error)
            *error = reportMessage(ReportMessage::NoPagesToPrint);
        return false;
    }
    // A PDF file goes through the exporter, so that its text stays searchable.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        return exportPdf(report, printer.outputFileName(), error);
    return paintOnPrinter(report, printer, error);
}

// Pages `from` to `to`, counted from 1, as a print dialog's page range gives them.
static PreparedReport pageRange(const PreparedReport &report, int from, int to)
{
    // Only the header fields and the chosen pages are copied, and the range is clipped to the
    // pages that exist. With from 0 and to 10 on a 4-page report, pages 1 to 4 are kept. With from
    // 5 and to 3, no pages are kept, and printPages reports that there is nothing to print.
    PreparedReport part;
    part.printer = report.printer;
    part.copies = report.copies;
    part.title = report.title;
    const int last = qMin(to, int(report.pages.size()));
    for (int page = qMax(1, from); page <= last; ++page)
        part.pages.push_back(report.pages[size_t(page - 1)]);
    return part;
}

bool printPrepared(const PreparedReport &report, QPrinter &printer, QString *error)
{
    // A page range whose fromPage is 0 is treated as "all pages".
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0)
        return printPages(pageRange(report, printer.fromPage(), printer.toPage()), printer, error);
    return printPages(report, printer, error);
}

bool printWithoutDialog(const PreparedReport &report, QString *error)
{
    const QPrinterInfo info = printerForTemplate(report.printer);
    if (info.isNull()) {
        if (error)
            *error = reportMessage(ReportMessage::NoPrinter);
        return false;
    }
    // HighResolution makes the printer report its own device resolution, which the scale in
    // paintOnPrinter follows.
    QPrinter printer(info, QPrinter::HighResolution);
    // A copy count of zero or less still prints one copy.
    printer.setCopyCount(qMax(1, report.copies));
    printer.setDocName(report.title);
    return printPrepared(report, printer, error);
}
