/*
 * Runs a three-page wizard that imports the rows of one workbook sheet. On the file page the user
 * picks a workbook and a sheet. On the mapping page each field key of the import kind gets a combo
 * box listing the sheet's columns. The result page lists what became of each row. BitBtn2 moves
 * forward: it builds the mapping, then checks the required fields and starts the import; BitBtn1
 * moves back. The import gives copies of the mapping and the sheet to a pipelined row write step,
 * and each row's outcome is posted to ListRowOutcome, which moves it between the unknown, success
 * and failure lists. running_ stays true from the start of a pass until its finish callback.
 */
#include "Clt_InputData1.h"

#include "ui_Clt_InputData1.h"

#include "ErrorLog.h"
#include "HttpClient.h"
#include "LoginState.h"
#include "Messages.h"
#include "Requests.h"
#include "WaitStep.h"
#include "WriteOnce.h"
#include "WriteStep.h"
#include "WindowHelpers.h"
#include "Worker.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTreeWidget>
#include <QUrl>

namespace {

// These values are tab indices of PageControl1. ShowPage and both buttons branch on them, so they
// must follow the tab order of the form.
enum Page { FilePage = 0, MappingPage = 1, ResultPage = 2 };

// Returns the column-0 text of each top-level item, in list order. The accessors and the exported
// text files both use it.
QStringList listLines(const QTreeWidget *list)
{
    QStringList lines;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        lines << list->topLevelItem(i)->text(0);
    return lines;
}

}  // namespace

TFrm_Clt_InputData1::TFrm_Clt_InputData1(QWidget *owner, int importKind)
    : EditDialog(owner), ImportKind(importKind), ui(std::make_unique<Ui::Clt_InputData1>())
{
    ui->setupUi(this);
    PageControl1 = ui->PageControl1;
    Box_InputFlag = ui->Box_InputFlag;
    Edit1 = ui->Edit1;
    Box_Sheet = ui->Box_Sheet;
    ValueListEditor1 = ui->ValueListEditor1;
    ListView3 = ui->ListView3;
    ListView2 = ui->ListView2;
    ListView4 = ui->ListView4;
    // Called once ListView4 is assigned, because it reads that pointer. The list is empty here, so
    // it hides the unknown list and its label.
    ShowUnknownList();
    ProgressBar1 = ui->ProgressBar1;
    BitBtn1 = ui->BitBtn1;
    BitBtn2 = ui->BitBtn2;
    BitBtn4 = ui->BitBtn4;
    ValueListEditor1->setColumnWidth(0, 160);
    // The filter on the table lets Backspace or Delete clear the combo box of the current row even
    // when the table, not the box, has focus.
    ValueListEditor1->installEventFilter(this);
    ui->LB_OfficialURL->setText(MakerWebUrl);
    // The label works as a link: eventFilter opens MakerWebUrl on mouse release.
    ui->LB_OfficialURL->installEventFilter(this);
    connect(ui->SpeedButton1, &QPushButton::clicked, this, &TFrm_Clt_InputData1::SpeedButton1Click);
    connect(ui->Label5, &QLabel::linkActivated, this, &TFrm_Clt_InputData1::Label5Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TFrm_Clt_InputData1::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFrm_Clt_InputData1::BitBtn2Click);
    connect(BitBtn4, &QPushButton::clicked, this, [this] { CloseUnasked(); });
    // The success and failure lists share one context menu; the unknown list has none.
    for (QTreeWidget *list : {ListView3, ListView2})
        connect(list, &QWidget::customContextMenuRequested, this,
                [this, list](const QPoint &at) { ShowListMenu(list, at); });

    // The customer kind offers a single choice; any other kind offers the two sample kinds.
    if (ImportKind == ImportKinds::Customers)
        Box_InputFlag->addItem(QStringLiteral("客户资料"), ImportKinds::Customers);
    else {
        Box_InputFlag->addItem(QStringLiteral("样品资料1"), ImportKinds::Samples);
        Box_InputFlag->addItem(QStringLiteral("样品资料2"), ImportKinds::SamplesUpdate);
    }
    // findData gives -1 when the kind is not in the box, and max turns that into the first item.
    Box_InputFlag->setCurrentIndex(std::max(0, Box_InputFlag->findData(ImportKind)));
    // The signal is connected only after the first selection, so that selection does not run
    // Box_InputFlagPropertiesChange.
    connect(Box_InputFlag, &QComboBox::currentIndexChanged, this, &TFrm_Clt_InputData1::Box_InputFlagPropertiesChange);
    setWindowTitle(ImportKind == ImportKinds::Customers ? QStringLiteral("导入客户资料") : QStringLiteral("导入样品资料"));
    ShowPage(FilePage);
}

TFrm_Clt_InputData1::~TFrm_Clt_InputData1() = default;

void TFrm_Clt_InputData1::showEvent(QShowEvent *event)
{
    EditDialog::showEvent(event);
    // Only a show asked for by the application, not one sent by the window system, fits the form
    // to the main window.
    if (!event->spontaneous())
        FitFormToMainWindow(this);
}

void TFrm_Clt_InputData1::resizeEvent(QResizeEvent *event)
{
    EditDialog::resizeEvent(event);
    EnsureMinFormSize(this);
}

bool TFrm_Clt_InputData1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->LB_OfficialURL && event->type() == QEvent::MouseButtonRelease) {
        OpenWithDesktop(QUrl(MakerWebUrl), this);
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // When the watched object is not a combo box (the table), the combo in column 1 of the
        // current row is used. Item 0 is the empty entry of the pick list, so the key unmaps the
        // field, and returning true swallows it.
        auto *box = qobject_cast<QComboBox *>(watched);
        if (!box && ValueListEditor1->currentRow() >= 0)
            box = qobject_cast<QComboBox *>(ValueListEditor1->cellWidget(ValueListEditor1->currentRow(), 1));
        if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && box) {
            box->setCurrentIndex(0);
            return true;
        }
    }
    return EditDialog::eventFilter(watched, event);
}

void TFrm_Clt_InputData1::Box_InputFlagPropertiesChange(int index)
{
    // The new kind counts for the template link and for the next BuildFieldMapping; a mapping
    // already built stays as it is.
    ImportKind = Box_InputFlag->itemData(index).toInt();
}

void TFrm_Clt_InputData1::ShowPage(int page)
{
    // Every other tab is hidden, so pages change only through the buttons.
    for (int i = 0; i < PageControl1->count(); ++i)
        PageControl1->setTabVisible(i, i == page);
    PageControl1->setCurrentIndex(page);
}

void TFrm_Clt_InputData1::Label5Click()
{
    // The template path depends on the current ImportKind, so changing the kind first opens a
    // different template.
    const QString path = ImportTemplatePath(ExeDir, ImportKind);
    if (!QFileInfo::exists(path)) {
        ShowTip(QStringLiteral("导入模板不存在！"), this);
        return;
    }
    OpenWithDesktop(QUrl::fromLocalFile(path), this);
}

void TFrm_Clt_InputData1::SpeedButton1Click()
{
    const QString path = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                      QStringLiteral("Excel文件(*.xls *.xlsx)"));
    if (!path.isEmpty())
        ListSheetNames(path);
}

void TFrm_Clt_InputData1::ListSheetNames(const QString &path)
{
    if (!QFileInfo::exists(path)) {
        ShowTip(QStringLiteral("您要导入的文件不存在，请重新选择！"), this);
        Edit1->setFocus();
        return;
    }
    Edit1->setText(path);
    // The workbook and the sheet list are dropped before opening, so a failed open leaves neither;
    // BuildFieldMapping then refuses to go on.
    Conn_Excel.reset();
    Box_Sheet->clear();
    try {
        Conn_Excel = Workbook::open(path);
        for (const QString &name : Conn_Excel->sheetNames())
            Box_Sheet->addItem(QString(name).remove(u'`'));
        Box_Sheet->setCurrentIndex(0);
        Box_Sheet->setFocus();
    } catch (const WorkbookError &e) {
        Conn_Excel.reset();
        ShowTip(QStringLiteral("您要导入的文件错误，请重新选择！详细信息：") + e.reason(), this);
    }
}

void TFrm_Clt_InputData1::BuildFieldMapping()
{
    if (Edit1->text().isEmpty()) {
        ShowTip(QStringLiteral("请选择您要导入的文件！"), this);
        Edit1->setFocus();
        return;
    }
    if (!QFileInfo::exists(Edit1->text())) {
        ShowTip(QStringLiteral("您要导入的文件不存在，请重新选择！"), this);
        Edit1->setFocus();
        return;
    }
    if (Box_Sheet->count() == 0 || !Conn_Excel) {
        ShowTip(QStringLiteral("请选择您要导入的工作表！"), this);
        Box_Sheet->setFocus();
        return;
    }
    try {
        // Query_Excel holds the chosen sheet; both the mapping and the import read from it.
        Query_Excel = SheetAsTable(Conn_Excel->sheet(Box_Sheet->currentIndex()));
    } catch (const WorkbookError &e) {
        QMessageBox::critical(this, QStringLiteral("错误"), e.reason());
        return;
    }
    const QList<FieldMapping> mapping = AutoMapping(ImportFieldKeys(ImportKind), Query_Excel.columns);
    // The leading empty string means "no column". For example, columns {"编号","名称"} give the pick
    // list {"", "编号","名称"}, and a mapped "名称" selects index 2. A column that is not in the list
    // gives index -1, which shows no selection and an empty currentText.
    const QStringList pickList = QStringList{QString()} + Query_Excel.columns;
    ValueListEditor1->clearContents();
    ValueListEditor1->setRowCount(int(mapping.size()));
    for (int r = 0; r < mapping.size(); ++r) {
        auto *key = new QTableWidgetItem(mapping[r].key);
        key->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        ValueListEditor1->setItem(r, 0, key);
        auto *box = new QComboBox;
        box->addItems(pickList);
        box->setMaxVisibleItems(20);
        box->setCurrentIndex(int(pickList.indexOf(mapping[r].column)));
        box->installEventFilter(this);
        // Choosing an entry makes the row current, so the eventFilter fallback finds this box when
        // a key is pressed.
        connect(box, &QComboBox::activated, this, [this, r] { ValueListEditor1->setCurrentCell(r, 1); });
        ValueListEditor1->setCellWidget(r, 1, box);
    }
    ShowPage(MappingPage);
    BitBtn1->setEnabled(true);
    BitBtn2->setEnabled(true);
}

QList<FieldMapping> TFrm_Clt_InputData1::CurrentMapping() const
{
    QList<FieldMapping> mapping;
    for (int r = 0; r < ValueListEditor1->rowCount(); ++r) {
        const auto *box = qobject_cast<QComboBox *>(ValueListEditor1->cellWidget(r, 1));
        // A row without a box counts as mapped to no column.
        mapping << FieldMapping{ValueListEditor1->item(r, 0)->text(), box ? box->currentText() : QString()};
    }
    return mapping;
}

QStringList TFrm_Clt_InputData1::SuccessLines() const
{
    return listLines(ListView3);
}

QStringList TFrm_Clt_InputData1::FailureLines() const
{
    return listLines(ListView2);
}

QStringList TFrm_Clt_InputData1::UnknownLines() const
{
    return listLines(ListView4);
}

void TFrm_Clt_InputData1::BitBtn1Click()
{
    // Back: from results to the mapping (both buttons enabled); from the mapping to the file page
    // (Back disabled). On the file page it does nothing.
    if (PageControl1->currentIndex() == ResultPage) {
        ShowPage(MappingPage);
        BitBtn1->setEnabled(true);
        BitBtn2->setEnabled(true);
    } else if (PageControl1->currentIndex() == MappingPage) {
        ShowPage(FilePage);
        BitBtn1->setEnabled(false);
        BitBtn2->setEnabled(true);
    }
}

void TFrm_Clt_InputData1::BitBtn2Click()
{
    if (PageControl1->currentIndex() == FilePage) {
        BuildFieldMapping();
        return;
    }
    if (PageControl1->currentIndex() != MappingPage)
        return;
    // The import starts only when every required key has a column.
    if (!RequiredFieldsMapped(CurrentMapping())) {
        ShowTip(QStringLiteral("带*号的为必选字段，请重新选择！"), this);
        return;
    }
    // The lists are cleared before the result page shows, so a repeated import lists only its own
    // rows.
    ListView3->clear();
    ListView2->clear();
    ListView4->clear();
    ShowUnknownList();
    ShowPage(ResultPage);
    BitBtn1->setEnabled(true);
    BitBtn2->setEnabled(false);
    ImportSheetRows();
}

// The rows go one request each, each row its own work for the write step, pipelined in their
// order on one connection; the worker takes the mapping and the rows as they are now. A row
// without an answer is listed apart and repeated under its request id until the server
// answers, the rows after it wait for that; each is listed with its outcome once it has one.
// Only a definite failure is a failure, in its list and in the error log.
void TFrm_Clt_InputData1::ImportSheetRows()
{
    running_ = true;
    ProgressBar1->setRange(0, Query_Excel.recordCount());
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    // The kind, mapping, sheet and ids are copied now, so the worker never reads the window, and
    // later edits do not affect this pass.
    const int kind = ImportKind;
    const QList<FieldMapping> mapping = CurrentMapping();
    const SheetTable sheet = Query_Excel;
    const int actId = AccountId, opId = OpId;
    RowWriteStep step{WaitSaveText, ImportTable(kind), {}, {}, false};
    // Each row is keyed by its sheet row number, i + 2; record 0 becomes "2". Outcomes and log
    // lines use the same number.
    for (int i = 0; i < sheet.recordCount(); ++i)
        step.rows.append({QString::number(i + 2), 0, {}});
    // The outcome callback holds a guarded pointer, not this.
    const QPointer<TFrm_Clt_InputData1> wizard(this);
    StartPipelinedRowWriteStep(
        this, std::move(step), QStringLiteral("AA_InputData/"),
        [kind, mapping, sheet](int i) { return ImportRowBody(kind, i + 2, mapping, sheet.columns, sheet.record(i)); },
        [](int i, const HttpResult &result) { return ImportRowOutcome(i + 2, result); },
        [wizard, actId, opId](HttpClient &, int i, const std::optional<ImportOutcome> &answer, RowNews news) {
            // Only an answer that says "not imported" goes to the error log, with detail appended
            // when it has one. Unknown outcomes are not logged.
            if (answer && !answer->imported)
                WriteErrorLog(0, actId, opId, QStringLiteral("C_10000"),
                              answer->detail.isEmpty() ? answer->line : answer->line + u' ' + answer->detail);
            // The row's line reaches the window without the next row waiting for it.
            Post(wizard, [i, answer, news](TFrm_Clt_InputData1 *w) { w->ListRowOutcome(i + 2, answer, news); });
        },
        [this](const QString &error) {
            ProgressBar1->hide();
            ProgressBar1->reset();
            running_ = false;
            if (!error.isEmpty()) {
                // The rows after the failure were not sent: closing still asks.
                ShowTip(StoppedPassText(QStringLiteral("导入"), error), this);
                return;
            }
            // KeepContent runs only after a pass with no error.
            KeepContent();   // imported: the lists tell what became of every row
        });
}

void TFrm_Clt_InputData1::ListRowOutcome(int rowNumber, const std::optional<ImportOutcome> &outcome, RowNews news)
{
    // An earlier unknown entry for this row is removed, found by the row number in UserRole. The
    // loop runs backwards, so taking an item does not shift the items still to visit.
    for (int i = ListView4->topLevelItemCount() - 1; i >= 0; --i)
        if (ListView4->topLevelItem(i)->data(0, Qt::UserRole).toInt() == rowNumber)
            delete ListView4->takeTopLevelItem(i);
    if (outcome) {
        (outcome->imported ? ListView3 : ListView2)->addTopLevelItem(new QTreeWidgetItem({outcome->line}));
    } else {
        const QString row = QStringLiteral("行(") + QString::number(rowNumber) + u')';
        // A held-back row gets HeldBackRowText appended, to tell it apart from a row waiting for
        // its own answer.
        auto *item = new QTreeWidgetItem({news == RowNews::HeldBack ? row + HeldBackRowText : row});
        item->setData(0, Qt::UserRole, rowNumber);
        ListView4->addTopLevelItem(item);
    }
    ShowUnknownList();
    // The bar advances only on RowNews::Pass, not on reports of unknown or held-back rows.
    if (news == RowNews::Pass)
        ProgressBar1->setValue(ProgressBar1->value() + 1);
}

// The list of rows without an outcome shows while it has some.
void TFrm_Clt_InputData1::ShowUnknownList()
{
    ui->Label11->setVisible(ListView4->topLevelItemCount() > 0);
    ListView4->setVisible(ListView4->topLevelItemCount() > 0);
}

void TFrm_Clt_InputData1::ShowListMenu(QTreeWidget *list, const QPoint &at)
{
    QMenu menu(this);
    connect(menu.addAction(QStringLiteral("导出成功信息(Txt)")), &QAction::triggered, this, &TFrm_Clt_InputData1::N1Click);
    menu.addSeparator();
    connect(menu.addAction(QStringLiteral("导出错误信息(Txt)")), &QAction::triggered, this, &TFrm_Clt_InputData1::N2Click);
    // Both actions export fixed lists, whichever list was right-clicked.
    menu.exec(list->viewport()->mapToGlobal(at));
}

void TFrm_Clt_InputData1::N1Click()
{
    ExportList(ListView3, QStringLiteral("InSuccessInfo.txt"));
}

void TFrm_Clt_InputData1::N2Click()
{
    ExportList(ListView2, QStringLiteral("InErrorInfo.txt"));
}

void TFrm_Clt_InputData1::ExportList(QTreeWidget *list, const QString &fileName)
{
    // An empty list exports nothing and gives no message.
    if (list->topLevelItemCount() == 0)
        return;
    const QString path = QDir(ExeDir).filePath(fileName);
    QFile file(path);
    // The file sits in ExeDir under a fixed name and is overwritten each time. An open or write
    // failure shows the reason and skips opening the file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(ResultListFileText(listLines(list))) < 0) {
        ShowTip(LoggedFailureText(QStringLiteral("无法写入文件：") + path, file.errorString()), this);
        return;
    }
    file.close();
    OpenWithDesktop(QUrl::fromLocalFile(path), this);
}
