#include "PrintEngine.h"

#include "DataSetStream.h"
#include "HttpClient.h"
#include "InputBlock.h"
#include "JsonReply.h"
#include "LocalStore.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Messages.h"
#include "PrintDataColumns.h"
#include "Report.h"
#include "ReportDesigner.h"
#include "Requests.h"
#include "WaitStep.h"
#include "WriteOnce.h"

#include <QDir>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

std::optional<PrintStyleRow> ReadPrintStyle(QSqlDatabase db, int styleId)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("select PrintFile, MydefineName, flag1, flag2, qty from printcfg where RecID=?"));
    query.addBindValue(styleId);
    if (!query.exec()) {
        qWarning("The print style %d could not be read: %s", styleId, qPrintable(query.lastError().text()));
        return std::nullopt;
    }
    if (!query.next())
        return std::nullopt;
    return PrintStyleRow{query.value(0).toString(), query.value(1).toString(), query.value(2).toInt(),
                         query.value(3).toInt(), query.value(4).toInt()};
}

QString PrintTemplatePath(const QString &printFile)
{
    return QDir(ExeDir).filePath(QStringLiteral("Print/") + printFile);
}

QString TemplateLoadFailureText(const Report &report, const QString &path)
{
    const QString reason = report.lastError().isEmpty() ? QString() : QStringLiteral("\r\n") + report.lastError();
    if (report.loadedDamaged())
        return QStringLiteral("报表文件已损坏，无法读取：") + path + reason;
    return QStringLiteral("报表文件不存在或丢失！\r\n") + path + reason;
}

QString ReportTitle(const QString &customTitle)
{
    return (CfgUseAccountName ? AccountName : OwnerCompanyName) + customTitle;
}

// ---- the screen -------------------------------------------------------------------------------

void ScreenPrintSurface::design(Report &report, const ReportData &fields, const QString &templatePath)
{
    const DesignerOutcome outcome = designReportFile(templatePath, fields, report.functions(), owner());
    if (!outcome.error.isEmpty())
        tell(QStringLiteral("报表文件无法打开！\r\n") + templatePath + QStringLiteral("\r\n") + outcome.error);
}

bool ScreenPrintSurface::output(Report &report)
{
    QWidget *const over = owner();
    if (CfgPrintPreview)
        return report.showPreview(over);
    if (report.print(over))
        return true;
    if (!over || owner())
        tell(QStringLiteral("打印失败！\r\n") + report.lastError());
    return false;
}

void ScreenPrintSurface::tell(const QString &text)
{
    ShowTip(text, owner());
}

// ---- the engine -------------------------------------------------------------------------------

namespace {

// A data request that got no answer is sent once more under its ids.
constexpr int PrintDataTries = 2;

const QString PrintWaitText = QStringLiteral("正在加载打印报表，请稍候......");

// Runs fetch on a worker while the UI thread keeps serving events, and returns when it ended.
// No input reaches any window meanwhile: the job's window waits under the wait box, and no
// other window's command may start a job on the engine's data sets.
void RunOnWorker(QWidget *owner, const std::function<void()> &fetch)
{
    InputBlock block;
    RunWaitStep(owner, PrintWaitText, fetch);
}

// Why a "PR_Print/" exchange gave no data set, in the words the operator reads; empty when it
// filled target.
QString ReadPrintDataset(const HttpResult &result, MemTable &target)
{
    const QString unreadable = TransportFaultText(TransportFault::Other);
    if (!result.ok)
        return TransportFaultText(result.fault);
    const std::optional<JsonFields> reply = readReplyObject(result.body);
    if (!reply)
        return unreadable;
    if (const QString message = reply->text(u"msg").value_or(QString()); !message.isEmpty())
        return message;
    try {
        if (LoadDataContent(reply->jsonText(u"datacontent").value_or(QByteArrayView()), target))
            return QString();
    } catch (const std::exception &error) {
        qWarning("The print data could not be read: %s", error.what());
    }
    target.close();
    return unreadable;
}

} // namespace

PrintEngine::PrintEngine(Report &report, std::array<MemTable *, 5> sets, HttpClient &printClient,
                         HttpClient &fileClient, PrintSurface &surface)
    : report_(report)
    , sets_(sets)
    , printClient_(printClient)
    , fileClient_(fileClient)
    , surface_(surface)
{
    for (int i = 0; i < int(sets_.size()); ++i)
        report_.data().bind(i, sets_[size_t(i)]);
}

bool PrintEngine::Serve(std::function<void()> job)
{
    waiting_.push_back(std::move(job));
    if (serving_)
        return false;
    serving_ = true;
    const auto served = qScopeGuard([this] {
        serving_ = false;
        waiting_.clear();   // left only when a job failed: the ones after it are not run later
    });
    while (!waiting_.empty()) {
        const std::function<void()> next = std::move(waiting_.front());
        waiting_.pop_front();
        next();
    }
    return true;
}

bool PrintEngine::BeginJob(const ReportJob &job)
{
    job_ = job;
    ownedJob_ = job.owner != nullptr;
    surface_.setOwner(qobject_cast<QWidget *>(job.owner.data()));
    for (MemTable *set : sets_)
        set->close();
    if (job.designFlag != 0)
        job_.recordId = 0;
    const std::optional<PrintStyleRow> style = ReadPrintStyle(LocalStore::database(LocalFile::PrintCfg), job.styleId);
    if (!style) {
        surface_.tell(QStringLiteral("打印样式不存在，请在打印配置中重新选择！"));
        return false;
    }
    style_ = *style;
    const QString path = PrintTemplatePath(style_.PrintFile);
    if (style_.PrintFile.isEmpty() || !report_.loadFromFile(path)) {
        // An empty report would print blank pages: nothing goes to the printer.
        surface_.tell(TemplateLoadFailureText(report_, path));
        return false;
    }
    return true;
}

bool PrintEngine::FetchJobData(PrintJobKind kind)
{
    QString failure;
    RunOnWorker(qobject_cast<QWidget *>(job_.owner.data()), [this, kind, &failure] {
        try {
            failure = FetchData(kind);
        } catch (const std::exception &error) {   // a fault of ours: the data are not whole either
            failure = LoggedFailureText(QStringLiteral("程序出错"), QString::fromUtf8(error.what()));
        }
    });
    if (JobCancelled())
        return false;
    if (job_.designFlag != 0)
        return true;   // the designer shows what did arrive
    if (!failure.isEmpty()) {
        surface_.tell(PrintDataIncompleteText + QStringLiteral("\r\n") + failure);
        return false;
    }
    if (RecordGone()) {
        surface_.tell(kind == PrintJobKind::Bill ? PrintBillGoneText : PrintRecordGoneText);
        return false;
    }
    return true;
}

QString PrintEngine::FetchData(PrintJobKind kind)
{
    QString failure = LoadPrintDataset(*sets_[0], 0);
    if (failure.isEmpty() && kind == PrintJobKind::Label && style_.flag1 == 0 && style_.flag2 == 0
        && CfgPrintPicFlag > 0)
        LoadPrintPictures(*sets_[0]);
    const int used = std::min(style_.qty, int(sets_.size()));
    for (int n = 2; n <= used; ++n) {
        // A job that cannot print stops asking; the designer still gets every set that arrives.
        if (!failure.isEmpty() && job_.designFlag == 0)
            break;
        const QString detail = LoadPrintDataset(*sets_[size_t(n - 1)], 1);
        if (failure.isEmpty())
            failure = detail;
    }
    return failure;
}

bool PrintEngine::RecordGone() const
{
    return (job_.recordId != 0 || !job_.condition.isEmpty()) && sets_[0]->isOpen() && sets_[0]->rowCount() == 0;
}

QString PrintEngine::LoadPrintDataset(MemTable &target, int part)
{
    JsonObject body = CommonBody();
    body.add("flag", style_.flag1)
        .add("flag1", style_.flag2)
        .add("flag2", part)
        .add("tbid", job_.recordId)
        .add("condition", job_.condition);
    // The master request counts the print: a repeat under its ids reads the data without counting
    // again.
    HttpResult last;
    RunWriteNow(PrintDataTries, [&] {
        last = PostBody(printClient_, QStringLiteral("PR_Print/"), body);
        return last.ok;
    });
    return ReadPrintDataset(last, target);
}

void PrintEngine::LoadPrintPictures(MemTable &target)
{
    const int picture = target.fieldIndex(u"图片");
    const int fileName = target.fieldIndex(u"文件名称");
    if (picture < 0 || fileName < 0 || !Services().attachments.FetchFileContent)
        return;
    const int rows = target.rowCount();
    for (int row = 0; row < rows; ++row) {
        const QString name = target.value(row, fileName).toString();
        if (name.isEmpty())
            continue;
        const QString fileUid = CfgPrintPicFlag == 1 ? name : QStringLiteral("s_") + name;
        const QByteArray bytes = Services().attachments.FetchFileContent(fileClient_, QStringLiteral("1"), fileUid);
        if (bytes.isEmpty())
            continue;
        target.setRecNo(row);
        target.edit();
        target.setFieldValue(picture, bytes);
        target.post();
    }
    target.first();
}

namespace {

// An empty set with these fields; unchanged when there are none.
void OpenEmpty(MemTable &set, const std::vector<FieldDef> &fields)
{
    if (fields.empty())
        return;
    set.clearFields();
    for (const FieldDef &field : fields)
        set.addField(field);
    set.open();
}

} // namespace

// The data sets the style uses; a closed set keeps the fields of an earlier job, so one whose
// fill failed is offered empty with the columns its request reads.
ReportData PrintEngine::DesignedDataSets()
{
    ReportData designed;
    const int used = std::clamp(style_.qty, 1, int(sets_.size()));
    for (int i = 0; i < used; ++i) {
        MemTable &set = *sets_[size_t(i)];
        if (!set.isOpen())
            OpenEmpty(set, PrintDataFields(style_.flag1, style_.flag2, i == 0 ? 0 : 1));
        if (set.isOpen())
            designed.bind(i, &set);
    }
    return designed;
}

void PrintEngine::SetTitle()
{
    report_.setLiteralText(QStringLiteral("Title"), ReportTitle(style_.MydefineName));
}

namespace {

// Counts one print on the list row whose keyField is recordId, as a change of that row alone.
void CountPrint(MemTable &list, const QString &keyField, qint64 recordId)
{
    if (!list.hasField(u"printqty") || !list.hasField(keyField) || !list.locate(keyField, recordId, true))
        return;
    list.edit();
    list.setFieldValue(u"printqty", list.fieldValue(u"printqty").toLongLong() + 1);
    list.post();
}

} // namespace

void PrintEngine::MarkPrinted(PrintJobKind kind)
{
    if (job_.markFlag != 1 || !job_.list || !job_.list->isOpen())
        return;
    // Row by row and with the cursor put back: the list's grid keeps its current row and ticks.
    MemTable &list = *job_.list;
    const int at = list.recNo();
    if (kind == PrintJobKind::Bill) {
        CountPrint(list, job_.keyField, job_.recordId);
    } else {
        for (auto id = job_.labelIds.crbegin(); id != job_.labelIds.crend(); ++id)
            CountPrint(list, job_.keyField, *id);
    }
    if (at >= 0 && at < list.rowCount())
        list.setRecNo(at);
}

void PrintEngine::PrintBillReport(const ReportJob &job)
{
    PrintBillReports({job});
}

void PrintEngine::PrintBillReports(const QList<ReportJob> &jobs)
{
    ServeCommand(jobs, PrintJobKind::Bill);
}

void PrintEngine::PrintLabelReports(const std::vector<ReportJob> &jobs)
{
    ServeCommand(QList<ReportJob>(jobs.begin(), jobs.end()), PrintJobKind::Label);
}

void PrintEngine::ServeCommand(const QList<ReportJob> &jobs, PrintJobKind kind)
{
    QList<bool> owned;
    for (const ReportJob &job : jobs)
        owned << (job.owner != nullptr);
    Serve([this, jobs, owned, kind] {
        for (qsizetype i = 0; i < jobs.size(); ++i) {
            if ((owned[i] && !jobs[i].owner) || !RunJob(jobs[i], kind))
                return;
        }
    });
}

bool PrintEngine::RunJob(const ReportJob &job, PrintJobKind kind)
{
    if (!BeginJob(job) || !FetchJobData(kind))
        return false;
    if (job_.designFlag != 0) {
        surface_.design(report_, DesignedDataSets(), PrintTemplatePath(style_.PrintFile));
        return true;
    }
    SetTitle();
    if (!surface_.output(report_) || JobCancelled())
        return false;
    MarkPrinted(kind);
    return true;
}
