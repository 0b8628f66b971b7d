/*
 * Provides the shared base for modal lists of records that only their author may change. Private
 * holds the setup, the grid, the preview browser, the shared row table, the sink that editors
 * write through and the list's HTTP client. The constructor wires the buttons, the grid and the
 * context menu. The first showEvent sizes the window and calls LoadRows, which reads on a worker
 * through StartReadStep and then focuses the first row and shows its preview. Each command checks
 * a right made of setup.module plus an action code. Edit and delete also compare a row's opid with
 * the logged-in OpId. Subclasses supply only the list condition and the editor.
 */
#include "AuthoredRecordList.h"

#include "ui_AuthoredRecordList.h"

#include "Clt_ShowBillInfo.h"
#include "GridView.h"
#include "HttpClient.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Messages.h"
#include "RecordSink.h"
#include "Requests.h"
#include "Rights.h"
#include "Services.h"
#include "WaitStep.h"
#include "TickedBatch.h"
#include "WindowHelpers.h"
#include "Worker.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTabWidget>
#include <QToolButton>

// Refusals are worded under the base data menu path with the list's own module word.
QString AuthoredListRefusal(const AuthoredListSetup &setup, const QString &action)
{
    return RightRefusalText(RightMenuPath::BaseData, setup.moduleWord, action);
}

QString PlainTextWithLinks(const QString &text)
{
    // A link runs to the next whitespace, '<', '>' or '"', so punctuation right after it becomes
    // part of the link.
    static const QRegularExpression link(QStringLiteral("((?:https?|ftp)://[^\\s<>\"]+|www\\.[^\\s<>\"]+)"));
    QString html;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = link.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        html += text.mid(from, m.capturedStart() - from).toHtmlEscaped();
        const QString url = m.captured(1);
        const QString target = url.startsWith(QLatin1String("www.")) ? QStringLiteral("http://") + url : url;
        html += QStringLiteral("<a href=\"") + target.toHtmlEscaped() + QStringLiteral("\">") + url.toHtmlEscaped()
                + QStringLiteral("</a>");
        from = m.capturedEnd();
    }
    html += text.mid(from).toHtmlEscaped();
    // "\r\n" is folded to "\n" first, so each Windows line break gives one <br> and not two.
    html.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("<br>"));
    return QStringLiteral("<div style=\"white-space: pre-wrap\">") + html + QStringLiteral("</div>");
}

struct AuthoredRecordList::Private {
    Ui::AuthoredRecordList ui;
    AuthoredListSetup setup;
    GridView *cxGrid1 = nullptr;
    QTextBrowser *cxRichEdit1 = nullptr;
    // The table is shared so the read lambda holds its own reference.
    std::shared_ptr<MemTable> rows = std::make_shared<MemTable>();   // FDM_Master1
    std::unique_ptr<GridRecordSink> sink;
    // The read step captures a copy of this client, not the member itself.
    HttpClient listClient;   // NHP_Master1
    // Set on the first show, so later shows do not resize or reload.
    bool shown = false;

    // For example, module "01021" with "04" gives the edit right "0102104".
    QString right(const char *action) const { return setup.module + QLatin1String(action); }
    qint64 opidOf(int tableRow) const { return rows->value(tableRow, u"opid").toLongLong(); }
};

AuthoredRecordList::AuthoredRecordList(AuthoredListSetup setup, QWidget *owner)
    : WriteGuardedDialog(owner), d(std::make_unique<Private>())
{
    d->ui.setupUi(this);
    d->setup = std::move(setup);
    setWindowTitle(d->setup.caption);
    connect(d->ui.SpBtAdd, &QToolButton::clicked, this, &AuthoredRecordList::SpBtAddClick);
    connect(d->ui.SpBtEdit, &QToolButton::clicked, this, &AuthoredRecordList::SpBtEditClick);
    connect(d->ui.SpBtDelete, &QToolButton::clicked, this, &AuthoredRecordList::SpBtDeleteClick);
    connect(d->ui.SpBtClose, &QToolButton::clicked, this, &QDialog::reject);

    d->cxGrid1 = d->ui.cxGrid1;
    d->cxGrid1->setTable(d->rows.get());
    d->cxGrid1->setColumns(d->setup.columns);
    // Check boxes supply the ticked rows that a batch delete works on.
    d->cxGrid1->setCheckBoxSelect(true);
    d->cxGrid1->setEmptyText(NoDataText);
    d->sink = std::make_unique<GridRecordSink>(d->cxGrid1);
    // Activating a real row runs the same edit command as the button, with its right and author
    // checks.
    connect(d->cxGrid1, &GridView::rowActivated, this, [this](int row) {
        if (row >= 0)
            SpBtEditClick();
    });
    connect(d->cxGrid1, &GridView::currentRowChanged, this, [this] { ShowPreview(); });

    auto *menu = new QMenu(this);
    QAction *refresh = menu->addAction(QStringLiteral("刷新"), this, &AuthoredRecordList::LoadRows);
    // The action is added to the dialog as well, so F5 reloads without the menu open.
    refresh->setShortcut(Qt::Key_F5);
    addAction(refresh);
    menu->addSeparator();
    menu->addAction(QStringLiteral("导出数据"), this, &AuthoredRecordList::ExportRows);
    connect(d->cxGrid1, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &at) { menu->popup(d->cxGrid1->mapToGlobal(at)); });

    d->cxRichEdit1 = d->ui.cxRichEdit1;
    d->ui.PageControl1->setTabText(0, d->setup.previewCaption);
}

AuthoredRecordList::~AuthoredRecordList() = default;

GridView *AuthoredRecordList::Grid() const { return d->cxGrid1; }
MemTable &AuthoredRecordList::Rows() const { return *d->rows; }
QString AuthoredRecordList::PreviewText() const { return d->cxRichEdit1->toPlainText(); }

void AuthoredRecordList::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (d->shown)
        return;
    d->shown = true;
    // Fitting to the main window happens only once its client size is known; the minimum size is
    // enforced either way.
    if (MainClientWidth > 0 && MainClientHeight > 0)
        FitFormToMainWindow(this);
    EnsureMinFormSize(this);
    LoadRows();
}

void AuthoredRecordList::LoadRows()
{
    const AuthoredListSetup &s = d->setup;
    // The worker lambda captures copies of the table pointer, client, view, sort and condition, so
    // it never touches this. The condition is taken from ListCondition on the calling thread. Rows
    // are sorted by the key field in descending order.
    StartReadStep(
        this,
        [rows = d->rows, client = d->listClient, view = s.view, sort = s.keyField + QStringLiteral(" desc"),
         condition = ListCondition()](const QPointer<QWidget> &) mutable {
            return ReadKeepingRows(*rows, [&](MemTable &read) {
                return PostGetPackData(read, client, 0, view, QStringLiteral("*"), sort, 1, condition);
            });
        },
        [this] {
            // Clearing the grid's sort shows the rows in the server's order; the first row is
            // focused only when there is one.
            d->cxGrid1->clearSort();
            if (d->cxGrid1->rowCount() > 0)
                d->cxGrid1->focusFirstRow();
            ShowPreview();
            emit RowsLoadFinished();
        },
        {d->cxGrid1});
}

void AuthoredRecordList::ShowPreview()
{
    const int row = d->cxGrid1->currentRow();
    // The preview is empty when there is no current row or the view has no "content" field.
    const QString content = row >= 0 && d->rows->hasField(u"content") ? d->rows->value(row, u"content").toString() : QString();
    d->cxRichEdit1->setHtml(PlainTextWithLinks(content));
}

void AuthoredRecordList::SpBtAddClick()
{
    if (!HasRight(d->right("03"))) {
        ShowTip(AuthoredListRefusal(d->setup, QStringLiteral("新增")), this);
        return;
    }
    // Adding has no author check; only the right is needed.
    RunEditor(0, *d->sink);
}

void AuthoredRecordList::SpBtEditClick()
{
    if (!HasRight(d->right("04"))) {
        ShowTip(AuthoredListRefusal(d->setup, QStringLiteral("修改")), this);
        return;
    }
    const int row = d->cxGrid1->currentRow();
    if (d->rows->rowCount() == 0 || row < 0)
        return;
    // Rows written by another operator are refused with notOwnEdit before any editor opens.
    if (d->opidOf(row) != OpId) {
        ShowTip(d->setup.notOwnEdit, this);
        return;
    }
    RunEditor(1, *d->sink);
}

// From the last ticked row to the first; another operator's row is listed, not sent.
void AuthoredRecordList::SpBtDeleteClick()
{
    if (!HasRight(d->right("05"))) {
        ShowTip(AuthoredListRefusal(d->setup, QStringLiteral("删除")), this);
        return;
    }
    // The keys of other operators' ticked rows are collected when the button is clicked, and send
    // gets its own copy of them. Later changes to the table do not alter which keys are refused.
    QSet<qint64> others;   // keys of rows another operator wrote
    for (int tableRow : d->cxGrid1->selectedRows())
        if (d->opidOf(tableRow) != OpId)
            others.insert(d->rows->value(tableRow, d->setup.keyField).toLongLong());
    TickedBatch batch;
    batch.question = QStringLiteral("是否确定删除？");
    batch.waitText = WaitDeleteText;
    batch.table = d->setup.table;
    batch.keyField = d->setup.keyField;
    batch.deletes = true;
    batch.send = [others, setup = d->setup](HttpClient &client, qint64 key) {
        if (others.contains(key))
            return setup.notOwnDelete;
        // For example, key 5 of the notice setup gives the condition "callboardid=5".
        return PostDelete1(client, setup.table, setup.keyField + QStringLiteral("=") + QString::number(key));
    };
    // settled refreshes the preview; finished passes the text of the failures on in
    // DeleteFinished.
    batch.settled = [this] { ShowPreview(); };
    batch.finished = [this](const QString &failures) { emit DeleteFinished(failures); };
    StartTickedBatch(this, *d->cxGrid1, std::move(batch));
}

void AuthoredRecordList::ExportRows()
{
    if (!HasRight(d->right("08"))) {
        ShowTip(AuthoredListRefusal(d->setup, QStringLiteral("导出")), this);
        return;
    }
    // Export goes through an optional service; if it is not set, a tip says export is unavailable.
    if (Services().lookups.ExportGrid)
        Services().lookups.ExportGrid(this, *d->cxGrid1);
    else
        ShowTip(QStringLiteral("导出功能不可用！"), this);
}
