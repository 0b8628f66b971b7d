/*
 * Shows a prepared report page by page in a modal dialog with zoom, page navigation, printing and
 * export. The page view draws the pages and holds the current page and zoom. After every move, the
 * dialog reads the page back from the view to refresh the page label and the navigation buttons.
 * Printing and exporting hand the whole prepared report to printPrepared, exportPdf or
 * exportImages, and any error text they return is shown in a warning box.
 */
#include "ReportPreviewDialog.h"

#include "ImageExport.h"
#include "PdfExport.h"
#include "PreviewPageView.h"
#include "ReportPrinting.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
// A negative value is never a real scale, so it can mark the page-width entry in kZoomSteps.
constexpr double kPageWidth = -1;   // zoom choice: fit the page width
constexpr int kImageDpi = 150;
// The combo box lists these in this order, so a combo index is also an index into this array;
// fixed steps show as percentages, so 0.75 shows as 75%.
const double kZoomSteps[] = {0.5, 0.75, 1.0, 1.5, 2.0, kPageWidth};
}

ReportPreviewDialog::ReportPreviewDialog(const PreparedReport &report, QWidget *parent)
    : QDialog(parent), report_(report)
{
    setWindowTitle(QStringLiteral("预览"));
    setModal(true);
    resize(900, 700);

    auto *printButton = new QPushButton(QStringLiteral("打印"), this);
    auto *exportButton = new QPushButton(QStringLiteral("导出"), this);
    zoom_ = new QComboBox(this);
    for (double z : kZoomSteps)
        zoom_->addItem(z == kPageWidth ? QStringLiteral("页宽") : QStringLiteral("%1%").arg(qRound(z * 100)));
    first_ = new QPushButton(QStringLiteral("首页"), this);
    prior_ = new QPushButton(QStringLiteral("上一页"), this);
    next_ = new QPushButton(QStringLiteral("下一页"), this);
    last_ = new QPushButton(QStringLiteral("末页"), this);
    pageLabel_ = new QLabel(this);
    pageLabel_->setObjectName(QStringLiteral("pageLabel"));
    auto *closeButton = new QPushButton(QStringLiteral("关闭"), this);

    auto *bar = new QHBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(printButton), static_cast<QWidget *>(exportButton),
                       static_cast<QWidget *>(zoom_), static_cast<QWidget *>(first_), static_cast<QWidget *>(prior_),
                       static_cast<QWidget *>(pageLabel_), static_cast<QWidget *>(next_), static_cast<QWidget *>(last_)})
        bar->addWidget(w);
    bar->addStretch();
    bar->addWidget(closeButton);

    view_ = new PreviewPageView(report_);
    scroll_ = new QScrollArea(this);
    scroll_->setBackgroundRole(QPalette::Dark);
    scroll_->setAlignment(Qt::AlignHCenter);
    scroll_->setWidget(view_);

    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("previewNotice"));
    notice_->setWordWrap(true);
    notice_->setStyleSheet(QStringLiteral("QLabel { background: #fff4ce; padding: 4px; }"));
    notice_->hide();

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(notice_);
    layout->addWidget(scroll_, 1);

    connect(printButton, &QPushButton::clicked, this, &ReportPreviewDialog::printWithDialog);
    connect(exportButton, &QPushButton::clicked, this, &ReportPreviewDialog::exportWithDialog);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    // Connected before setCurrentIndex below, so choosing the 100% entry there already sets the
    // view's zoom.
    connect(zoom_, &QComboBox::currentIndexChanged, this, &ReportPreviewDialog::applyZoomChoice);
    connect(first_, &QPushButton::clicked, this, [this] { goToPage(0); });
    connect(prior_, &QPushButton::clicked, this, [this] { goToPage(currentPage() - 1); });
    connect(next_, &QPushButton::clicked, this, [this] { goToPage(currentPage() + 1); });
    connect(last_, &QPushButton::clicked, this, [this] { goToPage(int(report_.pages.size()) - 1); });

    zoom_->setCurrentIndex(2);
    // With no pages there is nothing to print or export, so both buttons stay disabled.
    printButton->setEnabled(!report_.pages.empty());
    exportButton->setEnabled(!report_.pages.empty());
    updateNavigation();
}

void ReportPreviewDialog::setNotice(const QString &text)
{
    notice_->setText(text);
    notice_->setVisible(!text.isEmpty());
}

void ReportPreviewDialog::goToPage(int index)
{
    view_->setPage(index);
    updateNavigation();
}

int ReportPreviewDialog::currentPage() const
{
    return view_->page();
}

void ReportPreviewDialog::setZoom(double zoom)
{
    view_->setZoom(zoom);
}

void ReportPreviewDialog::applyZoomChoice(int index)
{
    // The clamp keeps any index reported by the combo box within kZoomSteps.
    const double z = kZoomSteps[qBound(0, index, int(std::size(kZoomSteps)) - 1)];
    // With no pages there is no width to fit, so the page-width choice falls back to 100%.
    if (z != kPageWidth || report_.pages.empty()) {
        view_->setZoom(z == kPageWidth ? 1.0 : z);
        return;
    }
    const double available = scroll_->viewport()->width() - 4;
    // The scale fits the current page into the viewport less 4 pixels: an 804-pixel viewport and
    // an 800-pixel page give 1.0.
    view_->setZoom(available / report_.pages[currentPage()].sizePx().width());
}

void ReportPreviewDialog::updateNavigation()
{
    const int count = int(report_.pages.size());
    const int page = currentPage();
    pageLabel_->setText(count == 0 ? QString() : QStringLiteral("%1 / %2").arg(page + 1).arg(count));
    first_->setEnabled(page > 0);
    prior_->setEnabled(page > 0);
    // Next and last are enabled only while a page follows, and first and prior only past the first
    // page, so the button handlers never ask for an index outside the pages.
    next_->setEnabled(page + 1 < count);
    last_->setEnabled(page + 1 < count);
}

void ReportPreviewDialog::printWithDialog()
{
    // A printer named by the template is preselected when it exists; otherwise QPrinter keeps the
    // system default.
    const QPrinterInfo info = printerForTemplate(report_.printer);
    QPrinter printer(QPrinter::HighResolution);
    if (!info.isNull())
        printer.setPrinterName(info.printerName());
    // The template's copy count is taken as at least 1.
    printer.setCopyCount(qMax(1, report_.copies));
    printer.setDocName(report_.title);
    QPrintDialog dialog(&printer, this);
    // The dialog's page range is limited to 1 through the page count.
    dialog.setMinMax(1, int(report_.pages.size()));
    if (dialog.exec() != QDialog::Accepted)
        return;
    QString error;
    if (!printPrepared(report_, printer, &error))
        QMessageBox::warning(this, windowTitle(), error);
}

void ReportPreviewDialog::exportWithDialog()
{
    const QString pdf = QStringLiteral("PDF (*.pdf)");
    const QString jpeg = QStringLiteral("JPEG (*.jpg)");
    const QString bmp = QStringLiteral("BMP (*.bmp)");
    const QString gif = QStringLiteral("GIF (*.gif)");
    QString filter = pdf;
    // DontConfirmOverwrite means an existing file is replaced without asking.
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出"), QString(),
                                                QStringList{pdf, jpeg, bmp, gif}.join(QStringLiteral(";;")), &filter,
                                                QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty())
        return;
    // The suffix is cut from the chosen filter: "PDF (*.pdf)" gives "pdf)" after the first dot,
    // and dropping the last character leaves "pdf".
    const QString suffix = filter.section(QLatin1Char('.'), 1).chopped(1);
    // The suffix is appended only when it is missing, ignoring case, so "out.PDF" stays as it is.
    if (!path.endsWith(QLatin1Char('.') + suffix, Qt::CaseInsensitive))
        path += QLatin1Char('.') + suffix;
    QString error;
    bool ok = false;
    if (filter == pdf)
        ok = exportPdf(report_, path, &error);
    else
        ok = !exportImages(report_, path, filter == jpeg ? ImageFormat::Jpeg : filter == bmp ? ImageFormat::Bmp : ImageFormat::Gif,
                           kImageDpi, &error)
                  .isEmpty()
            && error.isEmpty();
    if (!ok)
        QMessageBox::warning(this, windowTitle(), error);
}
