/*
 * Shows one notice, read only, by CallboardId, which must be set before the dialog is shown. The
 * first showEvent starts a worker that reads the notice into a local table and copies it into a
 * Notice. Back on the dialog, ShowNotice fills the labels and emits CallboardLoaded, and CountView
 * runs only when the notice was found. CountView raises the read count through a write step in the
 * background and reports the server's message in ReadCountRaised. RegisterCallboardViewer makes
 * the viewer available as a service.
 */
#include "Clt_CallboardQuery1.h"

#include "ui_Clt_CallboardQuery1.h"

#include "HttpClient.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Requests.h"
#include "WindowHelpers.h"
#include "Worker.h"
#include "WriteOnce.h"
#include "WriteStep.h"
#include "Messages.h"
#include "Services.h"
#include "XT_Welcome.h"

// For example, author "A", 3 views and 120 characters give "发布人：A      发布时间：…      阅读：3
// 字符数：120".
QString CallboardInfoLine(const QString &author, const QVariant &opdate, qint64 viewCount, qsizetype contentLength)
{
    return QStringLiteral("发布人：") + author + QStringLiteral("      发布时间：") + NoticeTimeText(opdate)
        + QStringLiteral("      阅读：") + QString::number(viewCount) + QStringLiteral("      字符数：")
        + QString::number(contentLength);
}

QString CountNoticeView(HttpClient &client, const QString &idCondition)
{
    MemTable unused;
    // The count is raised on the server by "viewcnt=viewcnt+1", not from the count shown; the
    // table passed in is not read afterwards.
    return PostUpdate1(0, unused, client, QStringLiteral("oa_callboard"), QStringLiteral("viewcnt=viewcnt+1"), idCondition,
                       QStringLiteral("callboardid=0"), idCondition, QStringLiteral("v_oa_callboard"),
                       QStringLiteral("callboardid"));
}

TFrm_Clt_CallboardQuery1::TFrm_Clt_CallboardQuery1(QWidget *owner)
    : QDialog(owner)
    , ui(std::make_unique<Ui::Frm_Clt_CallboardQuery1>())
{
    ui->setupUi(this);
}

TFrm_Clt_CallboardQuery1::~TFrm_Clt_CallboardQuery1() = default;

QString TFrm_Clt_CallboardQuery1::TitleText() const
{
    return ui->LB_Title->text();
}

QString TFrm_Clt_CallboardQuery1::InfoText() const
{
    return ui->LB_Viewcnt->text();
}

QString TFrm_Clt_CallboardQuery1::ContentText() const
{
    return ui->Memo_Content->toPlainText();
}

void TFrm_Clt_CallboardQuery1::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show loads and counts, so showing the viewer again does not raise the count
    // again.
    if (loaded_)
        return;
    loaded_ = true;
    if (MainClientWidth > 0 && MainClientHeight > 0)
        FitFormToMainWindow(this);
    StartLoad();
}

void TFrm_Clt_CallboardQuery1::StartLoad()
{
    QPointer<TFrm_Clt_CallboardQuery1> self(this);
    // The id is a number by its type, so the condition can hold nothing else.
    const QString condition = QStringLiteral("callboardid=") + QString::number(CallboardId);
    // The worker captures only the QPointer and the condition, both by copy.
    StartWorker([self, condition] {
        HttpClient NHP_Callboard;
        MemTable FDM_Callboard;
        PostGetPackData(FDM_Callboard, NHP_Callboard, 0, QStringLiteral("v_oa_callboard"),
                        QStringLiteral("*"), QStringLiteral("callboardid desc"), 1, condition);
        Notice notice;
        // A closed or empty result leaves the notice with its defaults, so found is not set.
        if (FDM_Callboard.isOpen() && !FDM_Callboard.isEmpty()) {
            notice.found = true;
            notice.title = FDM_Callboard.value(0, u"title").toString();
            notice.content = FDM_Callboard.value(0, u"content").toString();
            notice.author = FDM_Callboard.value(0, u"by_op").toString();
            notice.opdate = FDM_Callboard.value(0, u"opdate");
            notice.viewCount = FDM_Callboard.value(0, u"viewcnt").toLongLong();
        }
        // The notice is shown whether or not it was found, but the count is raised only for a
        // found notice.
        Synchronize(self, [&notice](TFrm_Clt_CallboardQuery1 *d) {
            d->ShowNotice(notice);
            if (notice.found)
                d->CountView();
        });
    });
}

namespace {

// The count is the server's; a refusal only goes to the log, the viewer open or not.
void WarnOfUnraisedCount(const QString &condition, const QString &message)
{
    if (!message.isEmpty())
        qWarning("The read count of notice %s was not raised: %s", qPrintable(condition), qPrintable(message));
}

} // namespace

// One more reading, through the write step: a count without an answer is sent again under its
// id until the server answers, so that it counts once. The viewer holds no work of the user's,
// so the count goes in the background and outlives the viewer when it is closed meanwhile.
void TFrm_Clt_CallboardQuery1::CountView()
{
    const QString condition = QStringLiteral("callboardid=") + QString::number(CallboardId);
    WriteStep step{WaitLoadText, {QStringLiteral("oa_callboard"), {CallboardId}}, {}, {},
                   [this] { emit ReadCountRaised(UnknownOutcomeText); }};
    step.inBackground = true;
    StartWriteStep(
        this, std::move(step), [condition](HttpClient &client) { return CountNoticeView(client, condition); },
        [this, condition](const QString &message) {
            // Only a non-empty message is logged, but the signal carries the message either way.
            WarnOfUnraisedCount(condition, message);
            emit ReadCountRaised(message);
        },
        [condition](const QString &message) { WarnOfUnraisedCount(condition, message); });
}

void TFrm_Clt_CallboardQuery1::ShowNotice(const Notice &notice)
{
    ui->LB_Title->setText(notice.title);
    ui->Memo_Content->setPlainText(notice.content);
    // The info line is set only for a found notice; otherwise the title and content take the
    // Notice's defaults.
    if (notice.found)
        ui->LB_Viewcnt->setText(CallboardInfoLine(notice.author, notice.opdate, notice.viewCount, notice.content.size()));
    emit CallboardLoaded(notice.found);
}

void RegisterCallboardViewer()
{
    // The id is set before exec, so the first showEvent reads the right notice.
    Services().admin.ShowCallboard.set([](QWidget *owner, int callboardId) {
        TFrm_Clt_CallboardQuery1 viewer(owner);
        viewer.CallboardId = callboardId;
        viewer.exec();
    });
}
