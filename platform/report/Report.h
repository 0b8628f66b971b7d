#pragma once

#include "ImageExport.h"
#include "LayoutEngine.h"
#include "PreparedReport.h"
#include "ReportData.h"
#include "ReportFunctions.h"
#include "ReportTemplate.h"

#include <QDateTime>

class QWidget;
struct TemplateLoadResult;

// The report component: one template, the five data sets, the functions templates
// may call, and the outputs. Script code in a template is kept but never run.
class Report {
public:
    // Clears the report first: a missing or unreadable file leaves it empty (false, lastError()).
    bool loadFromFile(const QString &path);
    bool loadFromBytes(const QByteArray &bytes);
    // The last load failed on what it read (not readable XML, not a template), not on opening.
    bool loadedDamaged() const { return damaged_; }
    bool saveToFile(const QString &path);
    void clear();

    ReportTemplate &reportTemplate() { return template_; }
    ReportObject *findObject(const QString &name) { return template_.findObject(name); }
    // Gives the memo a text that prints as it is (a company name with "[" stays whole) and
    // makes it visible; false when the template has no such object.
    bool setLiteralText(const QString &objectName, const QString &text);
    ReportData &data() { return data_; }
    ReportFunctions &functions() { return functions_; }

    // Bounds on what one template may make the client do (rows of a band, pages, memory).
    void setLimits(const LayoutLimits &limits) { limits_ = limits; }
    const LayoutLimits &limits() const { return limits_; }

    // Lays the pages out; `now` fixes Date and Time (the clock when invalid). A layout that
    // stops at a limit leaves no pages and its reason in prepared().error and lastError().
    const PreparedReport &prepare(const QDateTime &now = QDateTime());
    // The same on a worker thread, with a progress window over parent that offers to cancel;
    // the calling thread keeps handling events meanwhile, but input reaches no other window.
    // False when the layout stopped (lastError()): cancelled, also by the end of parent.
    bool prepareWithProgress(QWidget *parent, const QDateTime &now = QDateTime());
    const PreparedReport &prepared() const { return prepared_; }

    // Prepares, then a modal preview (or the reason it stopped); the end of parent ends both.
    // True when the preview was shown.
    bool showPreview(QWidget *parent);
    // Prepares, prints without a dialog; nothing prints once parent has gone.
    bool print(QWidget *parent = nullptr);
    bool exportPdf(const QString &path);               // of the prepared report
    QStringList exportImages(const QString &path, ImageFormat format, int dpi = 150);

    QString lastError() const { return error_; }
    // What the user is told about the loaded template (templateNoticeText); empty: nothing.
    QString noticeText() const;

private:
    bool takeLoaded(TemplateLoadResult loaded);

    ReportTemplate template_;
    QStringList loadNotes_;
    ReportData data_;
    ReportFunctions functions_;
    PreparedReport prepared_;
    LayoutLimits limits_;
    QString error_;
    bool damaged_ = false;
};
