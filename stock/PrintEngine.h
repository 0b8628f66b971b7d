#pragma once

#include "Services.h"

#include <QPointer>
#include <QSqlDatabase>
#include <QString>
#include <QWidget>

#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class HttpClient;
class MemTable;
class Report;
class ReportData;

// The printcfg row of one style, as a job reads it.
struct PrintStyleRow {
    QString PrintFile;
    QString MydefineName;
    int flag1 = 0;   // style kind: 0 sample label, 1 bill
    int flag2 = 0;   // bill kind: 0 stock-in, 1 stock-out, 2 quotation
    int qty = 0;     // report data sets the template uses
};

// The style, or none when db has no row of that id (or cannot be read: warned).
std::optional<PrintStyleRow> ReadPrintStyle(QSqlDatabase db, int styleId);
// ExeDir + "/Print/" + printFile.
QString PrintTemplatePath(const QString &printFile);
// What the operator is told when report could not load the template at path: damaged (it was
// read but is not a readable template) or missing, each with the reason.
QString TemplateLoadFailureText(const Report &report, const QString &path);
// The report title: the account set's or the owner company's name followed by the custom title.
QString ReportTitle(const QString &customTitle);

// The screen steps of a job; tests put a recording one in their place.
class PrintSurface {
public:
    virtual ~PrintSurface() = default;
    // The window of the job being served; set by the engine at its start.
    void setOwner(QWidget *owner) { owner_ = owner; }
    QWidget *owner() const { return owner_; }
    // The report designer on the loaded template, which it saves back to templatePath; its field
    // list offers the data sets of fields.
    virtual void design(Report &report, const ReportData &fields, const QString &templatePath) = 0;
    // Preview (CfgPrintPreview) or print without a dialog on the printer the template names.
    // True when the report reached its output (a preview shown counts); otherwise the reason
    // has been told, unless the owner closed meanwhile.
    virtual bool output(Report &report) = 0;
    // A message to the operator.
    virtual void tell(const QString &text) = 0;

private:
    QPointer<QWidget> owner_;
};

// The real screen: the preview and the printer, tips as message boxes over owner.
class ScreenPrintSurface : public PrintSurface {
public:
    void design(Report &report, const ReportData &fields, const QString &templatePath) override;
    bool output(Report &report) override;
    void tell(const QString &text) override;
};

// What a job prints: a bill (or a style's preview and design) or sample labels.
enum class PrintJobKind { Bill, Label };

// What a job says when its data did not come whole; the reason follows on the next line.
inline const QString PrintDataIncompleteText = QStringLiteral("打印数据没有完整取得，未打印。");
// What a bill job says when the server has no such bill (deleted elsewhere).
inline const QString PrintBillGoneText = QStringLiteral("该单据不存在或已被删除！");
// The same for a label job whose samples are all gone.
inline const QString PrintRecordGoneText = QStringLiteral("该记录不存在或已被删除！");

// One report, its five data sets and the two clients of the data module, serving one job at
// a time. A job: the style and its template are loaded on the UI thread; the data sets (and a
// label master's pictures) are fetched on a worker under the wait box of the job's window,
// while no window takes input; then the designer, or the title, the output and the marking of
// the printed rows follow on the UI thread. A page is printed only from data that came whole:
// a data set refused or unreadable, or a record that is gone, ends the job before its output.
// The job owns the report, the data sets and the template from its start to its output: one
// asked for meanwhile (a step that a worker's reply brings while a layout waits) waits and runs
// after it. A job whose owner closes ends at its next step.
class PrintEngine {
public:
    // Binds sets to the report as "frxDBDataset1" .. "frxDBDataset5".
    PrintEngine(Report &report, std::array<MemTable *, 5> sets, HttpClient &printClient, HttpClient &fileClient,
                PrintSurface &surface);

    // A bill: load, fetch, then the designer (design flag) or title, output and mark.
    void PrintBillReport(const ReportJob &job);
    // The bills of one command, in order, as one served job: the first that does not reach its
    // output ends the command, so its reason is told once. A job waits for the one being
    // served; a waiting job whose window closed meanwhile is dropped.
    void PrintBillReports(const QList<ReportJob> &jobs);
    // The label jobs of one command, served the same way.
    void PrintLabelReports(const std::vector<ReportJob> &jobs);

    // One report data set from "PR_Print/" (part 0 master, 1 detail) for the current job; may
    // run on a worker. A request without an answer is sent again under its ids. Why the set did
    // not arrive whole, as the operator is told it; empty when it did.
    QString LoadPrintDataset(MemTable &target, int part);
    // The "图片" column of a label master set, by CfgPrintPicFlag; a picture that does not
    // arrive stays empty.
    void LoadPrintPictures(MemTable &target);

private:
    // The jobs of one command of the kind, as PrintBillReports serves them.
    void ServeCommand(const QList<ReportJob> &jobs, PrintJobKind kind);
    // Runs job at once, or after the job being served when there is one; false when it waits.
    bool Serve(std::function<void()> job);
    // The owner of the job being served has closed: nothing more of it may run.
    bool JobCancelled() const { return ownedJob_ && !job_.owner; }
    // One job to its end. False when it did not reach its output (or the designer): it could
    // not begin, its data did not come whole, its output failed (each told once) or its owner
    // closed; the command it belongs to ends there. The list's rows are counted only after the
    // output: a bill's record, or the samples of a label job.
    bool RunJob(const ReportJob &job, PrintJobKind kind);
    // Begin is false when the job cannot run (told already): no such style or a template that
    // cannot be loaded; nothing is fetched or printed then.
    bool BeginJob(const ReportJob &job);
    // The data sets on a worker under the wait box of the job's window; false when the job ends
    // here (told already, or its owner closed meanwhile).
    bool FetchJobData(PrintJobKind kind);
    // The data sets; a label job also fetches its master's pictures. Why they did not come
    // whole; empty when they did.
    QString FetchData(PrintJobKind kind);
    // The job asked for a record that the server no longer has.
    bool RecordGone() const;
    void SetTitle();
    // The data sets the style uses (its qty, the master at least) for the designer.
    ReportData DesignedDataSets();
    void MarkPrinted(PrintJobKind kind);

    Report &report_;
    std::array<MemTable *, 5> sets_;
    HttpClient &printClient_;
    HttpClient &fileClient_;
    PrintSurface &surface_;

    // The job state, kept until the next job starts.
    ReportJob job_;
    bool ownedJob_ = false;
    PrintStyleRow style_;
    bool serving_ = false;
    std::deque<std::function<void()>> waiting_;
};
