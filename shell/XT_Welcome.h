#pragma once

#include "PrintStyleSync.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class ActivityIndicator;
class HttpClient;
class MemTable;
class QTextBrowser;
class QUrl;
namespace Ui { class Frm_XT_Welcome; }

// ---- the page, without a screen --------------------------------------------------------

// A notice's publication time (a date-time, or its text as the server stores it) as
// "yyyy-mm-dd hh:nn"; a text that is no time is shown as it is.
QString NoticeTimeText(const QVariant &opdate);

// The notices of the page, one list item each; the placeholder item "暂无内部公告！" when
// notices is closed or empty. Titles and authors are HTML-escaped.
QString NoticeListHtml(const MemTable &notices);

// The reminder counts of "XT_Warn/"; a missing reply or value reads as 0.
struct StockWarnings {
    int belowMinimum = 0;   // kc_dy
    int aboveMaximum = 0;   // kc_gy
};
StockWarnings StockWarningsOf(const MemTable &warnings);

// The page: the template with its placeholders filled.
QString FillWelcomePage(const QString &pageTemplate, const QString &noticeHtml, int pendingStyleCount,
                        const StockWarnings &warnings);
// The page template shipped inside the program.
QString WelcomePageTemplate();

// What a click on a link of the page asks for.
struct WelcomeLink {
    enum Kind { Nothing, Command, Notice, PrintStyles };
    Kind kind = Nothing;
    QString commandId;       // Command: the main window's handler
    int noticeId = 0;        // Notice: a positive notice id
    bool cancelNavigation = true;   // every link but the page itself stays on the page
};
// The link name is the part of url after its last "/", "\" or ":".
WelcomeLink ParseWelcomeLink(const QString &url);

// ---- the home tab ----------------------------------------------------------------------

// The home tab "导航窗口": the flow of daily commands, today's notices and the reminders, in a
// text browser whose links run the main window's commands.
class TFrm_XT_Welcome : public QWidget {
    Q_OBJECT
public:
    explicit TFrm_XT_Welcome(QWidget *owner = nullptr);
    ~TFrm_XT_Welcome() override;

    // Starts the load worker (notices, print styles, stock warnings) and returns at once.
    void StartWelcomeLoad();
    // Acts on a link of the page.
    void DispatchLink(const QUrl &url);

    // ExeDir + "/Navigator/index.html".
    static QString PagePath();

    QTextBrowser *CppWebBrowser1 = nullptr;
    ActivityIndicator *AID_Tree = nullptr;

    // The result of the last load.
    int PendingStyleCount = 0;
    std::vector<ServerPrintStyle> ServerPrintStyles;
    QString PageText;

    // Runs a command of the main window; Frm_Main's by default.
    std::function<void(const QString &commandId)> RunMainCommand;

signals:
    // A load has ended, with or without a new page.
    void WelcomeLoadFinished();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct LoadResult {
        QString noticeHtml;
        PrintStyleCheck styles;
        StockWarnings warnings;
    };
    static LoadResult LoadWelcomeData();
    void RenderWelcomePage(const LoadResult &data);
    void PlaceIndicator();

    std::unique_ptr<Ui::Frm_XT_Welcome> ui;
};
