#include "Report.h"

#include "LayoutEngine.h"
#include "PdfExport.h"
#include "ReportPreviewDialog.h"
#include "ReportPrinting.h"
#include "TemplateFile.h"

void Report::clear()
{
    template_ = ReportTemplate();
    prepared_ = PreparedReport();
    error_.clear();
}

static bool takeLoaded(TemplateLoadResult loaded, ReportTemplate &into, QString &error)
{
    if (!loaded.report) {
        error = loaded.error;
        return false;
    }
    into = std::move(*loaded.report);
    return true;
}

bool Report::loadFromFile(const QString &path)
{
    clear();
    return takeLoaded(loadTemplateFile(path), template_, error_);
}

bool Report::loadFromBytes(const QByteArray &bytes)
{
    clear();
    return takeLoaded(loadTemplate(bytes), template_, error_);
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
    object->allowExpressions = false;
    return true;
}

const PreparedReport &Report::prepare(const QDateTime &now)
{
    prepared_ = layoutReport(template_, data_, functions_, now.isValid() ? now : QDateTime::currentDateTime());
    return prepared_;
}

void Report::showPreview(QWidget *parent)
{
    prepare();
    ReportPreviewDialog dialog(prepared_, parent);
    dialog.exec();
}

bool Report::print()
{
    prepare();
    return printWithoutDialog(prepared_, &error_);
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
