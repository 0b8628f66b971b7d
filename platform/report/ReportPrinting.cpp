#include "ReportPrinting.h"

#include "PagePainter.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

QPrinterInfo printerForTemplate(const QString &name)
{
    const QString n = name.trimmed();
    const bool meansDefault = n.isEmpty() || n == QStringLiteral("预设")
        || n.compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0;
    if (!meansDefault) {
        const QPrinterInfo named = QPrinterInfo::printerInfo(n);
        if (!named.isNull())
            return named;
    }
    return QPrinterInfo::defaultPrinter();
}

static QPageLayout layoutOf(const PreparedPage &page)
{
    return QPageLayout(QPageSize(page.sizeMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                       QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

bool printPrepared(const PreparedReport &report, QPrinter &printer, QString *error)
{
    if (report.pages.empty()) {
        if (error)
            *error = QStringLiteral("the report has no pages");
        return false;
    }
    printer.setFullPage(true);
    printer.setPageLayout(layoutOf(report.pages.front()));
    QPainter painter;
    if (!painter.begin(&printer)) {
        if (error)
            *error = QStringLiteral("the printer %1 cannot be used").arg(printer.printerName());
        return false;
    }
    const double scale = printer.resolution() / 96.0;
    for (size_t i = 0; i < report.pages.size(); ++i) {
        if (i > 0) {
            printer.setPageLayout(layoutOf(report.pages[i]));
            if (!printer.newPage()) {
                if (error)
                    *error = QStringLiteral("the printer stopped at page %1").arg(i + 1);
                painter.end();
                return false;
            }
        }
        paintPage(painter, report.pages[i], scale);
    }
    return painter.end();
}

bool printWithoutDialog(const PreparedReport &report, QString *error)
{
    const QPrinterInfo info = printerForTemplate(report.printer);
    if (info.isNull()) {
        if (error)
            *error = QStringLiteral("no printer is installed");
        return false;
    }
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setCopyCount(qMax(1, report.copies));
    printer.setDocName(report.title);
    return printPrepared(report, printer, error);
}
