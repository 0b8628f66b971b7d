/*
 * Builds and shows the client's home page. A worker fetches the current notices, the print style
 * check and the stock warnings, each with its own HTTP client and its own fallback. The UI thread
 * then fills the placeholders of a resource template, saves the result as an HTML file under the
 * client's folder and points the text browser at it. Clicked links are parsed into a main-window
 * command, a notice id or a print style sync, and the form dispatches them.
 */
#include "XT_Welcome.h"

#include "ui_XT_Welcome.h"

#include "ActivityIndicator.h"
#include "DataSetStream.h"
#include "HttpClient.h"
#include "LocalStore.h"
#include "LoginState.h"
#include "Main.h"
#include "MemTable.h"
#include "Messages.h"
#include "Requests.h"
#include "Services.h"
#include "TextHelpers.h"
#include "Worker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextBrowser>
#include <QUrl>

namespace {

const QString NoticePrefix = QStringLiteral("ShowForm_NBGG");

// The links of the flow chart and the handlers they run, in the order they are matched.
const std::pair<const char *, const char *> CommandLinks[] = {
    {"ShowForm_KHML", "B_B_CustomerListClick"}, {"ShowForm_BJKD", "B_C_NewBJClick"},
    {"ShowForm_BJCX", "B_C_QueryBJClick"},      {"ShowForm_YPML", "B_B_GoodsListClick"},
    {"ShowForm_KCCX", "B_C_StockListClick"},    {"ShowForm_RKKD", "B_C_NewRKClick"},
    {"ShowForm_RKCX", "B_C_QueryRKClick"},      {"ShowForm_CKKD", "B_C_NewCKClick"},
    {"ShowForm_CKCX", "B_C_QueryCKClick"},
};

QString NoticeItem(int number, const QString &id, const QString &text)
{
    // number is the one-based position in the list; text must already be HTML-escaped, as
    // NoticeListHtml does.
    return QStringLiteral("<li><a href=\"") + NoticePrefix + id + QStringLiteral("\" title=\"点击查看详细内容\">")
        + QString::number(number) + QStringLiteral("、") + text + QStringLiteral("</a></li>");
}

int IntegerOr0(const MemTable &table, const char *column)
{
    if (!table.isOpen() || table.isEmpty() || !table.hasField(QString::fromLatin1(column)))
        return 0;
    // Reads the current row; a negative record number falls back to the first row.
    return table.value(std::max(table.recNo(), 0), QString::fromLatin1(column)).toInt();
}

// Notices whose display period holds the server's today, dates compared without times.
QString LoadCurrentNotices(HttpClient &client)
{
    MemTable FDM_Callboard;
    // The date filter compares style-23 (yyyy-mm-dd) strings, so both the start day and the end
    // day are included whatever the time of day.
    PostGetPackData(FDM_Callboard, client, 0, QStringLiteral("v_oa_callboard"),
                    QStringLiteral("title,by_op,opdate,callboardid"), QStringLiteral("callboardid desc"), 1,
                    QStringLiteral("convert(nvarchar(20),startdate,23)<=convert(nvarchar(20),getdate(),23) and "
                                   "convert(nvarchar(20),enddate,23)>=convert(nvarchar(20),getdate(),23)"));
    return NoticeListHtml(FDM_Callboard);
}

StockWarnings LoadStockWarnings(HttpClient &client)
{
    MemTable FDM_Warn;
    const std::optional<JsonFields> reply = PostJson(client, "XT_Warn/", CommonBody());
    if (reply)
        LoadDataContent(reply->jsonText(u"datacontent").value_or(QByteArrayView()), FDM_Warn);
    return StockWarningsOf(FDM_Warn);
}

// One part of the page; a part that fails shows as "nothing" and the others still show.
template <class Part, class Value>
Value PartOr(const char *name, Part part, Value nothing)
{
    try {
        return part();
    } catch (const std::exception &error) {
        qWarning("The home page's %s could not be read: %s", name, error.what());
    } catch (...) {
        qWarning("The home page's %s could not be read", name);
    }
    return nothing;
}

} // namespace

QString NoticeTimeText(const QVariant &opdate)
{
    // A date-time value is used as is; anything else is parsed from its first 19 characters, with
    // the pattern turned into Qt's form by QtDateTimeFormat. An unparsable value is shown as its
    // raw text.
    const QDateTime time = opdate.typeId() == QMetaType::QDateTime
        ? opdate.toDateTime()
        : QDateTime::fromString(opdate.toString().left(19), QtDateTimeFormat(QStringLiteral("yyyy-mm-dd hh:nn:ss")));
    return time.isValid() ? FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn"), time) : opdate.toString();
}

QString NoticeListHtml(const MemTable &notices)
{
    // The placeholder links to id 0, which ParseWelcomeLink rejects, so clicking it opens nothing.
    if (!notices.isOpen() || notices.isEmpty())
        return QStringLiteral("<li><a href=\"ShowForm_NBGG0\" title=\"暂无内部公告\">暂无内部公告！</a></li>");
    QString html;
    for (int row = 0; row < notices.rowCount(); ++row) {
        const QString text = notices.value(row, u"title").toString().toHtmlEscaped() + QStringLiteral("(")
            + notices.value(row, u"by_op").toString().toHtmlEscaped() + QStringLiteral(" 发布于 ")
            + NoticeTimeText(notices.value(row, u"opdate")) + QStringLiteral(")");
        html += NoticeItem(row + 1, QString::number(notices.value(row, u"callboardid").toLongLong()), text);
    }
    return html;
}

StockWarnings StockWarningsOf(const MemTable &warnings)
{
    return {IntegerOr0(warnings, "kc_dy"), IntegerOr0(warnings, "kc_gy")};
}

QString FillWelcomePage(const QString &pageTemplate, const QString &noticeHtml, int pendingStyleCount,
                        const StockWarnings &warnings)
{
    // Counts are shown in parentheses: 3 becomes "(3)". replace changes every occurrence of a
    // placeholder.
    auto count = [](int n) { return QStringLiteral("(") + QString::number(n) + QStringLiteral(")"); };
    QString page = pageTemplate;
    page.replace(QStringLiteral("$nbgg$"), noticeHtml);
    page.replace(QStringLiteral("$xt_warn1$"), count(pendingStyleCount));
    page.replace(QStringLiteral("$xt_warn2$"), count(warnings.belowMinimum));
    page.replace(QStringLiteral("$xt_warn3$"), count(warnings.aboveMaximum));
    return page;
}

QString WelcomePageTemplate()
{
    QFile file(QStringLiteral(":/welcome/index_template.html"));
    // A missing resource gives an empty template, and with it an empty page.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

WelcomeLink ParseWelcomeLink(const QString &url)
{
    // Only the text after the last slash, backslash or colon is matched. With none of them the
    // index is -1 and the whole string is kept, so "ShowForm_KHML" alone and a file URL ending in
    // it both give "ShowForm_KHML".
    const qsizetype cut = std::max({url.lastIndexOf(u'/'), url.lastIndexOf(u'\\'), url.lastIndexOf(u':')});
    const QString name = url.mid(cut + 1);
    WelcomeLink link;
    link.cancelNavigation = !name.contains(QLatin1String("html"));
    for (const auto &[linkName, handler] : CommandLinks) {
        if (name == QLatin1String(linkName)) {
            link.kind = WelcomeLink::Command;
            link.commandId = QString::fromLatin1(handler);
            return link;
        }
    }
    if (name.startsWith(NoticePrefix)) {
        // Only a whole positive number is an id; anything else opens nothing.
        const QString idText = name.mid(NoticePrefix.size());
        bool isNumber = false;
        const int id = idText.toInt(&isNumber);
        // The round trip rejects forms toInt accepts: "+5" and "05" both read as 5 but differ from
        // "5", and 0 fails the positive test.
        if (isNumber && id > 0 && idText == QString::number(id)) {
            link.kind = WelcomeLink::Notice;
            link.noticeId = id;
        }
        // A name with the notice prefix ends here even when its id is rejected, leaving the kind
        // Nothing.
        return link;
    }
    if (name == QLatin1String("ShowForm_DYYS"))
        link.kind = WelcomeLink::PrintStyles;
    return link;
}

// ---- the form ---------------------------------------------------------------------------

TFrm_XT_Welcome::TFrm_XT_Welcome(QWidget *owner)
    : QWidget(owner)
    , ui(std::make_unique<Ui::Frm_XT_Welcome>())
{
    ui->setupUi(this);
    CppWebBrowser1 = ui->CppWebBrowser1;
    setMinimumSize(835, 500);
    // The main window's client size is used only once it is known.
    if (MainClientWidth > 0 && MainClientHeight > 0)
        resize(MainClientWidth, MainClientHeight);
    AID_Tree = new ActivityIndicator(this);
    AID_Tree->setObjectName(QStringLiteral("AID_Tree"));
    AID_Tree->setActive(false);
    // The main window is looked up at call time, so a click while none exists does nothing.
    RunMainCommand = [](const QString &commandId) {
        if (Frm_Main)
            Frm_Main->RunCommand(commandId);
    };
    connect(CppWebBrowser1, &QTextBrowser::anchorClicked, this, &TFrm_XT_Welcome::DispatchLink);
    StartWelcomeLoad();
}

TFrm_XT_Welcome::~TFrm_XT_Welcome() = default;

QString TFrm_XT_Welcome::PagePath()
{
    return ExeDir + QStringLiteral("/Navigator/index.html");
}

void TFrm_XT_Welcome::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    PlaceIndicator();
}

void TFrm_XT_Welcome::PlaceIndicator()
{
    AID_Tree->resize(AID_Tree->sizeHint());
    // The indicator sits 16 pixels from the top and right edges: in a form 835 wide, an indicator
    // 20 wide sits at x 799.
    AID_Tree->move(width() - AID_Tree->width() - 16, 16);
    // Raised above the browser created by setupUi, which would otherwise cover it.
    AID_Tree->raise();
}

void TFrm_XT_Welcome::StartWelcomeLoad()
{
    // Held by QPointer so that both UI steps are skipped when the form was closed during loading.
    QPointer<TFrm_XT_Welcome> self(this);
    StartWorker([self] {
        Synchronize(self, [](TFrm_XT_Welcome *w) {
            w->PlaceIndicator();
            w->AID_Tree->setActive(true);
        });
        // The requests run on the worker thread, so the UI stays responsive while they wait.
        const LoadResult data = LoadWelcomeData();
        // data is captured by reference: Synchronize blocks until the step has run, so data
        // outlives the step.
        Synchronize(self, [&data](TFrm_XT_Welcome *w) {
            // A rendering failure is caught here so the indicator still stops and
            // WelcomeLoadFinished is still emitted. If let through, it would pass back to the
            // worker and end its body before these steps.
            try {
                w->RenderWelcomePage(data);
            } catch (const std::exception &error) {
                qWarning("The home page could not be shown: %s", error.what());
            }
            w->AID_Tree->setActive(false);
            emit w->WelcomeLoadFinished();
        });
    });
}

// On the load worker: the three requests, one after the other. A request that fails or
// answers what cannot be read leaves its part of the page at "nothing": no notices, counts of 0.
TFrm_XT_Welcome::LoadResult TFrm_XT_Welcome::LoadWelcomeData()
{
    LoadResult data;
    // Each part falls back on its own: notices that fail show the placeholder item of an empty
    // table.
    data.noticeHtml = PartOr("notices", [] {
        HttpClient NHP_Callboard;
        return LoadCurrentNotices(NHP_Callboard);
    }, NoticeListHtml(MemTable()));
    data.styles = PartOr("print styles", [] {
        HttpClient NHP_Print;
        return CheckPrintStyleUpdates(NHP_Print, LocalStore::database(LocalFile::PrintCfg));
    }, PrintStyleCheck());
    data.warnings = PartOr("stock reminders", [] {
        HttpClient NHP_Warn;
        return LoadStockWarnings(NHP_Warn);
    }, StockWarnings());
    return data;
}

void TFrm_XT_Welcome::RenderWelcomePage(const LoadResult &data)
{
    // Kept for the print styles link, which offers a sync only when this is above 0.
    PendingStyleCount = data.styles.pending;
    ServerPrintStyles = data.styles.styles;
    PageText = FillWelcomePage(WelcomePageTemplate(), data.noticeHtml, PendingStyleCount, data.warnings);
    // The folder is installed with the client; one removed since is made again.
    QDir().mkpath(QFileInfo(PagePath()).path());
    // QSaveFile writes to a temporary file and replaces the page only on commit, so a failed write
    // leaves the previous page as it was.
    QSaveFile file(PagePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(PageText.toUtf8()) < 0 || !file.commit()) {
        qWarning("The home page could not be written to %s: %s", qPrintable(PagePath()),
                 qPrintable(file.errorString()));
        // The error goes into the browser as plain text in place of the page.
        CppWebBrowser1->setPlainText(QStringLiteral("首页无法显示：无法写入文件“%1”（%2）。")
                                         .arg(QDir::toNativeSeparators(PagePath()), file.errorString()));
        return;
    }
    const QUrl page = QUrl::fromLocalFile(PagePath());
    // The same URL is reloaded so that the browser reads the rewritten file again.
    if (CppWebBrowser1->source() == page)
        CppWebBrowser1->reload();
    else
        CppWebBrowser1->setSource(page);
}

void TFrm_XT_Welcome::DispatchLink(const QUrl &url)
{
    const WelcomeLink link = ParseWelcomeLink(url.toString());
    switch (link.kind) {
    case WelcomeLink::Command:
        if (RunMainCommand)
            RunMainCommand(link.commandId);
        break;
    case WelcomeLink::Notice:
        // The notice viewer may be unset; without it a notice link does nothing.
        if (Services().admin.ShowCallboard)
            Services().admin.ShowCallboard(this, link.noticeId);
        break;
    case WelcomeLink::PrintStyles:
        // Asks for confirmation only when styles are pending; with none pending the link does
        // nothing.
        if (PendingStyleCount > 0 && AskQuestion(QStringLiteral("是否确定同步打印样式？"), this))
            StartPrintStyleSync(this);
        break;
    case WelcomeLink::Nothing:
        break;
    }
}
