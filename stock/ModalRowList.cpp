/*
 * Base of the modal single-grid lists. The derived window hands its grid to SetGrid. The first
 * showEvent fits the window to the main window and calls Start, whose ReadRows reads the whole
 * view into the shared row table through StartReadStep. When the read is done, the sort is
 * cleared, the first row is focused, the optional callback runs and RowsLoadFinished is emitted.
 */
#include "ModalRowList.h"

#include "GridLook.h"
#include "GridView.h"
#include "HttpClient.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Requests.h"
#include "WaitStep.h"
#include "WindowHelpers.h"
#include "Worker.h"

struct ModalRowList::Private {
    GridView *grid = nullptr;
    // Shared, so the read lambda holds its own reference to the table instead of going through the
    // dialog.
    std::shared_ptr<MemTable> rows = std::make_shared<MemTable>();
    HttpClient client;                // NHP_Master1
    bool shown = false;
};

ModalRowList::ModalRowList(QWidget *owner) : QDialog(owner), d(std::make_unique<Private>()) {}

ModalRowList::~ModalRowList() = default;

MemTable &ModalRowList::Rows() const { return *d->rows; }
GridView *ModalRowList::Grid() const { return d->grid; }

void ModalRowList::SetGrid(GridView *grid)
{
    d->grid = grid;
    grid->setTable(d->rows.get());
    grid->setMultiSelect(true);
    grid->setIndicatorWidth(35);
    grid->setToolTip(QStringLiteral("单击右键更多操作......"));
    ApplyGridStyles(*grid);
}

void ModalRowList::ReadRows(const RowsRequest &request, std::function<void()> after)
{
    StartReadStep(
        this,
        [request, rows = d->rows, client = d->client](const QPointer<QWidget> &) mutable {
            return ReadKeepingRows(*rows, [&](MemTable &read) {
                return PostGetPackData(read, client, 0, request.view, request.fields, request.sort, 1, request.condition);
            });
        },
        [this, after = std::move(after)] {
            d->grid->clearSort();
            if (d->grid->rowCount() > 0)
                d->grid->focusFirstRow();
            if (after)
                after();
            emit RowsLoadFinished();
        },
        {d->grid});
}

void ModalRowList::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Later shows neither resize the window nor reload the rows.
    if (d->shown)
        return;
    d->shown = true;
    FitFormToMainWindow(this);
    Start();
}

void ModalRowList::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    EnsureMinFormSize(this);
}
