/*
 * Holds one template, its data sets and functions and the last prepared report, and runs loading,
 * layout and output. Each load clears everything first and passes through takeLoaded; prepare and
 * prepareWithProgress replace prepared_ and copy its error into error_. showPreview and print
 * prepare first, while the exports use whatever was prepared last. error_ carries the last failure
 * of any of them.
 */
#include "Report.h"

#include "InputBlock.h"
#include "LayoutEngine.h"
#include "PdfExport.h"
#include "ReportPreviewDialog.h"
#include "ReportMessages.h"
#include "ReportPrinting.h"
#include "TemplateFile.h"
#include "TemplateSupport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <limits>
#include <memory>

void Report::clear()
{
    template_ = ReportTemplate();
    loadNotes_.clear();
    prepared_ = PreparedReport();
    error_.clear();
    damaged_ = false;
}

bool Report::takeLoaded(TemplateLoadResult loaded)
{
    // On failure the template stays as clear() left it; only the error and the damaged flag are
    // kept.
    if (!loaded.report) {
        error_ = loaded.error;
        damaged_ = loaded.damaged;
        return false;
    }
    template_ = std::move(*loaded.report);
    loadNotes_ = loaded.notes;
    return true;
}

bool Report::loadFromFile(const QString &path)
{
    clear();
    return takeLoaded(loadTemplateFile(path));
}

bool Report::loadFromBytes(const QByteArray &bytes)
{
    clear();
    return takeLoaded(loadTemplate(bytes));
}

QString Report::noticeText() const
{
    return templateNoticeText(unsupportedFeatures(template_), loadNotes_);
}

bool Report::saveToFile(const QString &path)
{
    return saveTemplateFile(template_, path, &error_);
}

bool Report::setLiteralText(const QString &objectName, const QString &text)
{
    ReportObject *object = findObject(objectName);
    if (!object)
        return false;
    object->text = text;
    // Without expressions, brackets in the text print as they are.
    object->allowExpressions = false;
    object->visible = true;
    return true;
}

static QDateTime clockOr(const QDateTime &now)
{
    // An invalid moment means now, taken once, so every page of one layout shows the same date and
    // time.
    return now.isValid() ? now : QDateTime::currentDateTime();
}

const PreparedReport &Report::prepare(const QDateTime &now)
{
    prepared_ = layoutReport(template_, data_, functions_, clockOr(now), limits_);
    error_ = prepared_.error;
    return prepared_;
}

bool Report::prepareWithProgress(QWidget *parent, const QDateTime &now)
{
    LayoutControl control;
    PreparedReport result;
    const QDateTime at = clockOr(now);
    const QPointer<QWidget> owner(parent);
    // The worker writes into locals captured by reference; that holds because the thread is waited
    // for before any of them goes.
    std::unique_ptr<QThread> worker(
        QThread::create([&] { result = layoutReport(template_, data_, functions_, at, limits_, &control); }));
    // On the heap: the parent may go while the layout runs, and takes the window with it.
    const QPointer<QProgressDialog> progress =
        new QProgressDialog(QStringLiteral("正在准备报表……"), QStringLiteral("取消"), 0, 0, parent);
    progress->setWindowTitle(QStringLiteral("报表"));
    progress->setWindowModality(Qt::ApplicationModal);
    // So large a minimum duration keeps the dialog from showing itself.
    progress->setMinimumDuration(std::numeric_limits<int>::max());   // shown by the ticker below
    QEventLoop loop;
    QObject::connect(progress, &QProgressDialog::canceled, [&control] { control.cancel = true; });
    // The parent's end cancels the layout; owner then reads null, which the end of the function
    // checks.
    if (parent)
        QObject::connect(parent, &QObject::destroyed, &loop, [&control] { control.cancel = true; });
    // Modal from the first moment, also before the window shows: no command of another window
    // can start a second job on this report while its layout runs.
    InputBlock block({progress});
    QTimer ticker;
    QElapsedTimer running;
    running.start();
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // The dialog goes with its parent.
        if (!progress)
            return;
        progress->setLabelText(QStringLiteral("正在准备报表……已排 %1 页").arg(control.pages.load()));
        // Short layouts finish without a window flashing up.
        if (!progress->isVisible() && !control.cancel && running.elapsed() >= 400)
            progress->show();
    });
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    ticker.start(100);
    loop.exec();
    // The loop quits on the finished signal; waiting makes sure the thread has ended before result
    // is moved out.
    worker->wait();
    // Null when the parent already deleted it, and deleting null does nothing.
    delete progress.data();
    prepared_ = std::move(result);
    error_ = prepared_.error;
    // A parent that went away while the layout still finished counts as cancelled, and the pages
    // are dropped.
    if (parent && !owner && error_.isEmpty()) {
        prepared_ = PreparedReport();
        error_ = reportMessage(ReportMessage::LayoutCancelled);
    }
    return error_.isEmpty();
}

bool Report::showPreview(QWidget *parent)
{
    const QPointer<QWidget> owner(parent);
    if (!prepareWithProgress(parent)) {
        if (!parent || owner)
            QMessageBox::warning(parent, QStringLiteral("预览"), error_);
        return false;
    }
    // On the heap, for the same reason as the progress window.
    const QPointer<ReportPreviewDialog> dialog = new ReportPreviewDialog(prepared_, parent);
    dialog->setNotice(noticeText());
    dialog->exec();
    delete dialog.data();
    return true;
}

bool Report::print(QWidget *parent)
{
    const QPointer<QWidget> owner(parent);
    // Prints only after a layout without error and while a given parent still exists.
    return prepareWithProgress(parent) && (!parent || owner) && printWithoutDialog(prepared_, &error_);
}

bool Report::exportPdf(const QString &path)
{
    return ::exportPdf(prepared_, path, &error_);
}

QStringList Report::exportImages(const QString &path, ImageFormat format, int dpi)
{
    error_.clear();
    return ::exportImages(prepared_, path, format, dpi, &error_);
}
