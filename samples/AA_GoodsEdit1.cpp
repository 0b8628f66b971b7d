/*
 * Edits one sample record and its material lines. ShowRecord fills the numbered controls from
 * FDM_Edit1, or with defaults for a new record, and CurrentForm reads them back into a GoodsForm.
 * OwnSaveRequest sends the form and the line changes of FDM_Detail1 in one request, then reads the
 * saved row back. FDM_Detail1 is shown and edited in cxGrid2. StartMaterialsLoad fills it on a
 * worker thread: on the first show, after a successful save of kind 0, and after a new grid layout
 * is saved. Every lookup by column goes through Box(), so BindControls has to run before the other
 * binding steps.
 */
#include "AA_GoodsEdit1.h"

#include "ui_AA_GoodsEdit1.h"

#include "CategoryTree.h"
#include "DataSetHelpers.h"
#include "DateBox.h"
#include "DetailDelta.h"
#include "EnterChain.h"
#include "GoodsNumbers.h"
#include "GridView.h"
#include "HttpClient.h"
#include "JsonReply.h"
#include "ListLayoutSteps.h"
#include "LoginState.h"
#include "MaterialLines.h"
#include "MemTable.h"
#include "Messages.h"
#include "PopupEdit.h"
#include "Requests.h"
#include "Services.h"
#include "Worker.h"

#include <QCheckBox>
#include <QTextEdit>
#include <QTreeWidget>

namespace {

// The alias "a" belongs to the view text; the same text serves the list query and the read-back of
// a saved row in OwnSaveRequest.
const QString GoodsView = QStringLiteral("v_aa_goodslist a");
// One name for two jobs: loading the line grid's layout and opening its configuration dialog.
const QString MaterialsGrid = QStringLiteral("样品目录明细1");
const QString SaveFailedText = QStringLiteral("保存失败！");

const RecordTable GoodsTable{QStringLiteral("aa_goods"), GoodsView, QStringLiteral("goodsid"), QStringLiteral("01009")};

// The drop-downs: id column, name column, lookup table (empty: the category tree).
struct DropDownField {
    const char *idColumn;
    const char *nameColumn;
    const char *table;
};
// BindControls pairs these entries with its PopupEdit array by position, so both lists must keep
// the same order.
const DropDownField Boxes[] = {
    {"goodstypeid", "by_goodstype", ""},       {"textureid", "by_texture", "aa_texture"},
    {"pareaid", "by_parea", "aa_parea"},         {"unitid", "by_goodsunit", "aa_unit"},
    {"brandid", "by_goodsbrand", "aa_brand"},    {"colorid", "by_goodscolor", "aa_color"},
    {"companyid", "by_company", "aa_company"}, {"storeid", "by_store", "aa_store"},
};

// The columns of Edit1 … Edit12.
const char *const EditColumns[] = {"name",       "namecode", "tablecode", "goodsmodal", "providerno", "pdays",
                                   "barcode",    "maxstock", "minstock",  "inprice",    "outprice",   "costprice"};
// This is a zero-based index into the edits array, so 7 is Edit8. From Edit8 on, ShowRecord puts
// "0" in a new record and CurrentForm cleans the text before saving.
constexpr size_t FirstNumberEdit = 7;   // Edit8 … Edit12: stock limits and prices

// The line grid's columns from "样品目录明细1": currency formats from the configuration, and
// every field read.
ColumnBuildVariant MaterialColumns()
{
    ColumnBuildVariant v;
    v.currencySettings = true;
    v.readAllFields = true;
    return v;
}

// A key that does not read as a number gives 0, the same key the clear button and a new company
// box set.
int idOf(const PopupEdit &box) { return box.key().toInt(); }

}  // namespace

// The array sizes fix the numbering: 12 plain edits, 18 text and 6 number custom fields, and 3
// dates. shown keeps the first-show loading in showEvent to a single run.
struct TFrm_AA_GoodsEdit1::Private {
    std::array<QLineEdit *, 12> edits{};
    std::array<QLineEdit *, 18> editS{};
    std::array<QLineEdit *, 6> editF{};
    std::array<DateBox *, 3> editD{};
    QHash<QString, PopupEdit *> boxes;
    MemTable FDM_Detail1;
    std::unique_ptr<MaterialLineStamp> stamp;
    bool shown = false;
};

// setupUi must come before BindControls, which reads ui. BindControls must come before
// BindEnterChains and PlaceLookups, which find the drop-downs through Box().
TFrm_AA_GoodsEdit1::TFrm_AA_GoodsEdit1(int editMode, RecordSink *sink, QWidget *owner)
    : RecordEditor(GoodsTable, editMode, sink, owner), ui(std::make_unique<Ui::AA_GoodsEdit1>()),
      d(std::make_unique<Private>())
{
    setWindowTitle(QStringLiteral("样品资料"));
    setObjectName(QStringLiteral("Frm_AA_GoodsEdit1"));
    resize(844, 521);
    ui->setupUi(Body());
    // The list keeps its thumbnail and picture name over a saved row.
    KeepOpenerFields({QStringLiteral("picfile"), QStringLiteral("by_filename")});
    BindControls();
    BindTreePopup();
    BindEnterChains();
    d->stamp = std::make_unique<MaterialLineStamp>(d->FDM_Detail1, [] { return QDateTime::currentDateTime(); });
    PlaceLookups();
    // The labels follow the captions of the sample list's configuration.
    SetLabelCaptions(QStringLiteral("样品目录主项"), {ui->GridPanel1, ui->GridPanel2, ui->GridPanel3});
    // Kind 0 has already closed the old lines, so the reload passes false and keeps the columns
    // that are built.
    connect(this, &RecordEditor::SaveFinished, this, [this](bool saved) {
        if (!saved)
            return;
        GoodsSaved = 1;
        // Going on with a new sample: its lines are those of sample 0, none, with an empty change log.
        if (SaveKind() == 0) {
            d->FDM_Detail1.close();
            StartMaterialsLoad(false);
        }
    });
}

TFrm_AA_GoodsEdit1::~TFrm_AA_GoodsEdit1()
{
    // The grid is detached first, so it holds no pointer to the table inside d while the members
    // are destroyed.
    ui->cxGrid2->setTable(nullptr);
}

// n counts from 1, so Edit(1) is edits[0]. n must lie in 1..12; the other accessors have the same
// rule for their own sizes.
QLineEdit *TFrm_AA_GoodsEdit1::Edit(int n) const { return d->edits[size_t(n - 1)]; }
QLineEdit *TFrm_AA_GoodsEdit1::EditS(int n) const { return d->editS[size_t(n - 1)]; }
QLineEdit *TFrm_AA_GoodsEdit1::EditF(int n) const { return d->editF[size_t(n - 1)]; }
DateBox *TFrm_AA_GoodsEdit1::EditD(int n) const { return d->editD[size_t(n - 1)]; }
// A column that is not in Boxes gives nullptr.
PopupEdit *TFrm_AA_GoodsEdit1::Box(const QString &column) const { return d->boxes.value(column); }
QCheckBox *TFrm_AA_GoodsEdit1::CheckBox1() const { return ui->CheckBox1; }
QTextEdit *TFrm_AA_GoodsEdit1::Memo1() const { return ui->Memo1; }
MemTable &TFrm_AA_GoodsEdit1::FDM_Detail1() const { return d->FDM_Detail1; }
GridView *TFrm_AA_GoodsEdit1::cxGrid2() const { return ui->cxGrid2; }
QLineEdit *TFrm_AA_GoodsEdit1::NameField() const { return ui->Edit1; }

// The form's controls by their number and column, and the line grid on its lines.
void TFrm_AA_GoodsEdit1::BindControls()
{
    d->edits = {ui->Edit1, ui->Edit2, ui->Edit3, ui->Edit4,  ui->Edit5,  ui->Edit6,
                ui->Edit7, ui->Edit8, ui->Edit9, ui->Edit10, ui->Edit11, ui->Edit12};
    // The custom fields are found by object name, Edit_S1 … Edit_S18 and Edit_F1 … Edit_F6.
    for (size_t i = 0; i < d->editS.size(); ++i)
        d->editS[i] = findChild<QLineEdit *>(QStringLiteral("Edit_S%1").arg(i + 1));
    for (size_t i = 0; i < d->editF.size(); ++i)
        d->editF[i] = findChild<QLineEdit *>(QStringLiteral("Edit_F%1").arg(i + 1));
    d->editD = {ui->Edit_D1, ui->Edit_D2, ui->Edit_D3};
    PopupEdit *const boxes[] = {ui->Box_Goodstype, ui->Box_Texture, ui->Box_Parea,   ui->Box_Unit,
                                ui->Box_Brand,     ui->Box_Color,   ui->Box_Company, ui->Box_Store};
    for (size_t i = 0; i < std::size(Boxes); ++i)
        d->boxes.insert(QLatin1String(Boxes[i].idColumn), boxes[i]);

    ui->cxGrid2->setTable(&d->FDM_Detail1);
    ui->cxGrid2->setEditable(true);
    // Add and delete treat the current grid row as the table's row number, and that only holds
    // while the grid is unsorted.
    ui->cxGrid2->setSortable(false);   // the lines keep their order: no sorting
    ui->cxGrid2->setIndicatorVisible(true);
    ui->cxGrid2->setIndicatorWidth(35);
    connect(ui->SpeedButton1, &QPushButton::clicked, this, &TFrm_AA_GoodsEdit1::SpeedButton1Click);
    connect(ui->SpeedButton3, &QPushButton::clicked, this, &TFrm_AA_GoodsEdit1::SpeedButton3Click);
    connect(ui->Label49, &QPushButton::clicked, this, &TFrm_AA_GoodsEdit1::Label49Click);
}

// The category drop-down: the tree with "清空数据" and "退出".
void TFrm_AA_GoodsEdit1::BindTreePopup()
{
    PopupEdit *types = ui->Box_Goodstype;
    BindCategoryDropDown(*types, *ui->PL_TreeView, QSize(300, 260));
    connect(ui->TreeView1, &QTreeWidget::itemActivated, this, [this] { PickTreeNode(); });
    // Clearing sets key 0 with an empty name, the same value PickTreeNode sets for a node without
    // an id.
    connect(ui->SpBtClear, &QToolButton::clicked, this, [types] {
        types->setValue(0, QString());
        types->hidePopup();
    });
    connect(ui->SpBtClose, &QToolButton::clicked, types, &PopupEdit::hidePopup);
}

void TFrm_AA_GoodsEdit1::BindEnterChains()
{
    BindMnemonicCode(ui->Edit1, ui->Edit2);
    // Enter moves through Edit1–Edit5, then seven drop-downs (all but the store), then Edit6,
    // Edit7, the store box, Edit8–Edit12 and the memo.
    QList<QWidget *> chain = {ui->Edit1, ui->Edit2, ui->Edit3, ui->Edit4, ui->Edit5};
    for (const char *c : {"goodstypeid", "textureid", "pareaid", "unitid", "brandid", "colorid", "companyid"})
        chain << Box(QLatin1String(c));
    chain << ui->Edit6 << ui->Edit7 << ui->Box_Store;
    for (size_t i = FirstNumberEdit; i < d->edits.size(); ++i)
        chain << d->edits[i];
    chain << ui->Memo1;
    new EnterChain(chain);
    QList<QWidget *> customChain;
    for (QLineEdit *e : d->editS)
        customChain << e;
    for (QLineEdit *e : d->editF)
        customChain << e;
    for (DateBox *e : d->editD)
        customChain << e;
    // The chain of custom fields ends on the save button instead of wrapping back to its start.
    new EnterChain(customChain, [this] { FocusSaveButton(); });
    // Enter in Edit4 also switches to the first page.
    connect(ui->Edit4, &QLineEdit::returnPressed, this, [this] { ui->PageControl1->setCurrentIndex(0); });
}

void TFrm_AA_GoodsEdit1::PlaceLookups()
{
    LookupServices &lookups = Services().lookups;
    for (const DropDownField &b : Boxes) {
        const QString table = QLatin1String(b.table);
        PopupEdit *box = Box(QLatin1String(b.idColumn));
        // The goods type has no lookup table; it uses the category tree from BindTreePopup.
        if (table.isEmpty())
            continue;
        if (table == QLatin1String("aa_company")) {
            // Each lookup service may be absent. A missing service leaves its boxes without a
            // lookup and does not raise an error.
            if (lookups.PlaceTwoColumnLookup) {
                TwoColumnLookup l;
                l.editor = box;
                l.table = table;
                l.keyField = QLatin1String(b.idColumn);
                l.fields = QStringLiteral("companyid,tablecode,name,linkman,phone,adr");
                lookups.PlaceTwoColumnLookup(l);
            }
        } else if (lookups.PlaceOneColumnLookup) {
            OneColumnLookup l;
            l.editor = box;
            l.table = table;
            l.keyField = QLatin1String(b.idColumn);
            lookups.PlaceOneColumnLookup(l);
        }
    }
    if (!lookups.PlaceOneColumnLookup)
        return;
    // These lookups go into grid columns. A pick writes the id and the name field into the current
    // row of FDM_Detail1.
    for (const auto &[name, table, key] : {std::tuple{"by_goodsunit", "aa_unit", "unitid"},
                                           std::tuple{"by_goodsbrand", "aa_brand", "brandid"},
                                           std::tuple{"by_goodscolor", "aa_color", "colorid"}}) {
        OneColumnLookup l;
        l.table = QLatin1String(table);
        l.keyField = QLatin1String(key);
        l.view = ui->cxGrid2;
        l.rows = &d->FDM_Detail1;
        l.nameField = QLatin1String(name);
        lookups.PlaceOneColumnLookup(l);
    }
}

void TFrm_AA_GoodsEdit1::showEvent(QShowEvent *event)
{
    RecordEditor::showEvent(event);
    // The category tree and the grid columns are built only on the first show; a later show does
    // nothing here.
    if (d->shown)
        return;
    d->shown = true;
    LoadCategoryTree(ui->TreeView1, QStringLiteral("aa_goodstype"), QStringLiteral("goodstypeid"));
    StartMaterialsLoad(true);
}

void TFrm_AA_GoodsEdit1::StartMaterialsLoad(bool rebuildColumns)
{
    // The worker holds only this guarded pointer, which becomes null once the form is destroyed,
    // and hands it to Synchronize.
    QPointer<TFrm_AA_GoodsEdit1> self(this);
    // The condition uses the record id at call time; a record that is not saved yet has id 0 and
    // loads no lines.
    const QString condition = QStringLiteral("goodsid=") + QString::number(RecordId());
    std::shared_ptr<ListLayoutSteps> steps;
    if (rebuildColumns)
        steps = DefaultLayoutSteps({MaterialsGrid, MaterialColumns()});
    // endUpdate is called only in the last synchronized step. That step runs whether or not the
    // fetch opened the lines.
    ui->cxGrid2->beginUpdate();
    StartWorker([self, condition, steps] {
        if (steps) {
            // The layout is loaded on the worker thread, but the columns are built on the GUI
            // thread inside Synchronize.
            steps->loadLayout(MaterialsGrid);
            Synchronize(self, [&](TFrm_AA_GoodsEdit1 *editor) {
                editor->ShowReadContent([&] { steps->buildColumns(*editor->ui->cxGrid2, MaterialsGrid); });
            });
        }
        HttpClient NHP_Detail1;
        MemTable lines;
        PostGetPackData(lines, NHP_Detail1, 0, QStringLiteral("v_aa_goodsmaterialslist a"), QStringLiteral("*"),
                        QStringLiteral("goodsmaterialsid asc"), 1, condition);
        Synchronize(self, [&lines, &steps](TFrm_AA_GoodsEdit1 *editor) {
            editor->ShowReadContent([&] {
                MemTable &target = editor->d->FDM_Detail1;
                // When the fetch fails, the lines stay unopened and the table is closed. The add
                // and delete buttons then return at once.
                if (lines.isOpen()) {
                    target.copyFrom(lines);
                    // The fields are made writable so the grid can edit the copied rows.
                    SetFieldsReadOnly(target, false);
                } else {
                    target.close();
                }
                editor->ui->cxGrid2->endUpdate();
                if (steps)
                    steps->rowsLoaded(*editor->ui->cxGrid2);
            });
            emit editor->MaterialsLoaded();
        });
    });
}

void TFrm_AA_GoodsEdit1::PickTreeNode()
{
    PopupEdit *types = ui->Box_Goodstype;
    const std::optional<CategoryNode> node = CategoryNodeOf(*ui->TreeView1);
    // Only a node with a positive id is picked. Any other node clears the box. With no node at all
    // the value is kept, but the popup still closes.
    if (node && node->id > 0)
        types->setValue(node->id, node->name);
    else if (node)
        types->setValue(0, QString());
    types->hidePopup();
    ui->Box_Texture->setFocus();
}

void TFrm_AA_GoodsEdit1::ShowRecord(bool fill)
{
    const MemTable &row = FDM_Edit1();
    if (fill) {
        for (size_t i = 0; i < d->edits.size(); ++i)
            d->edits[i]->setText(row.fieldText(QString::fromLatin1(EditColumns[i])));
        for (const DropDownField &b : Boxes)
            Box(QLatin1String(b.idColumn))
                ->setValue(row.fieldValue(QString::fromLatin1(b.idColumn)).toInt(), row.fieldText(QString::fromLatin1(b.nameColumn)));
        ui->Memo1->setPlainText(row.fieldText(u"remark"));
        ui->CheckBox1->setChecked(row.fieldValue(u"useflag").toBool());
        for (size_t i = 0; i < d->editS.size(); ++i)
            d->editS[i]->setText(row.fieldText(QStringLiteral("suserdef%1").arg(i + 1)));
        for (size_t i = 0; i < d->editF.size(); ++i)
            d->editF[i]->setText(row.fieldText(QStringLiteral("fuserdef%1").arg(i + 1)));
        for (size_t i = 0; i < d->editD.size(); ++i)
            d->editD[i]->setDate(row.fieldValue(QStringLiteral("duserdef%1").arg(i + 1)).toDate());
        ShowUpdateStamp(*ui->LB_UpdateLog, &row);
        return;
    }
    // A new record puts "0" in the number edits and the F fields, and leaves the other fields
    // empty.
    for (size_t i = 0; i < d->edits.size(); ++i)
        d->edits[i]->setText(i >= FirstNumberEdit ? QStringLiteral("0") : QString());
    for (QLineEdit *e : d->editS)
        e->clear();
    for (QLineEdit *e : d->editF)
        e->setText(QStringLiteral("0"));
    for (DateBox *e : d->editD)
        e->clear();
    ui->Memo1->clear();
    ui->CheckBox1->setChecked(false);
    ui->Box_Texture->setValue(DefTextureId, DefTextureName);
    ui->Box_Parea->setValue(DefPareaId, DefPareaName);
    ui->Box_Unit->setValue(DefUnitId, DefUnitName);
    ui->Box_Brand->setValue(DefBrandId, DefBrandName);
    ui->Box_Color->setValue(DefColorId, DefColorName);
    ui->Box_Store->setValue(DefStoreId, DefStoreName);
    // The company is the only drop-down that starts with no value; the others take the Def
    // defaults.
    ui->Box_Company->setValue(0, QString());
    ui->Box_Goodstype->setValue(DefaultGoodsTypeId, DefaultGoodsTypeName);
    ui->LB_UpdateLog->hide();
}

GoodsForm TFrm_AA_GoodsEdit1::CurrentForm() const
{
    GoodsForm f;
    f.name = ui->Edit1->text();
    f.namecode = ui->Edit2->text();
    f.tablecode = ui->Edit3->text();
    f.goodsmodal = ui->Edit4->text();
    f.providerno = ui->Edit5->text();
    f.pdays = ui->Edit6->text();
    f.barcode = ui->Edit7->text();
    f.goodstypeid = idOf(*ui->Box_Goodstype);
    f.textureid = idOf(*ui->Box_Texture);
    f.pareaid = idOf(*ui->Box_Parea);
    f.unitid = idOf(*ui->Box_Unit);
    f.brandid = idOf(*ui->Box_Brand);
    f.colorid = idOf(*ui->Box_Color);
    f.companyid = idOf(*ui->Box_Company);
    f.storeid = idOf(*ui->Box_Store);
    for (size_t i = 0; i < f.stockAndPrices.size(); ++i)
        f.stockAndPrices[i] = ZeroIfNegativeOrInvalid(d->edits[FirstNumberEdit + i]->text());
    f.remark = ui->Memo1->toPlainText();
    for (size_t i = 0; i < f.suserdef.size(); ++i)
        f.suserdef[i] = d->editS[i]->text();
    for (size_t i = 0; i < f.fuserdef.size(); ++i)
        f.fuserdef[i] = ZeroIfInvalid(d->editF[i]->text());
    for (size_t i = 0; i < f.duserdef.size(); ++i)
        f.duserdef[i] = d->editD[i]->date();
    f.useflag = ui->CheckBox1->isChecked();
    return f;
}

std::optional<MissingField> TFrm_AA_GoodsEdit1::FirstMissingField() const
{
    // The name is required for every kind of save; the first empty field found is returned with
    // its message.
    if (ui->Edit1->text().trimmed().isEmpty())
        return MissingField{QStringLiteral("样品名称不能为空！"), ui->Edit1};
    // A new sample, also one saved from an edited one, may leave its code to the server.
    if (SaveKind() == 2 && ui->Edit3->text().trimmed().isEmpty())
        return MissingField{QStringLiteral("样品编号不能为空！"), ui->Edit3};
    // When name and code pass, the result is the first date box whose text cannot be read, or
    // none.
    return FirstUnreadableDate({ui->Edit_D1, ui->Edit_D2, ui->Edit_D3});
}

// The sample save goes through OwnSaveRequest; the generic builders are not used.
RecordInsert TFrm_AA_GoodsEdit1::BuildInsert() const { return {}; }
std::optional<RecordUpdate> TFrm_AA_GoodsEdit1::BuildUpdate() const { return std::nullopt; }

// The sample and its line changes in one "AA_EditMulit/"; the row is read back whenever the
// sample has an id, so that the form compares with what the server holds.
// A material line another operator deleted is named by its number and code, as the grid shows it.
QString TFrm_AA_GoodsEdit1::SaveRefusalText(const QString &message) const
{
    GridView *grid = ui->cxGrid2;
    // Lines are matched by goodsmaterialsid and named by tablecode. viewRowOf turns the table row
    // into the row number the grid shows.
    return SavedLineGoneText(message, d->FDM_Detail1, QStringLiteral("goodsmaterialsid"), QStringLiteral("tablecode"),
                             [grid](int row) { return grid->rowNumber(grid->viewRowOf(row)); });
}

RecordSaveRequest TFrm_AA_GoodsEdit1::OwnSaveRequest(int saveKind)
{
    // A cell edit that is still open is posted, so it is part of the change set sent below.
    if (d->FDM_Detail1.isEditing())
        d->FDM_Detail1.post();
    const GoodsForm form = CurrentForm();
    // The cleaned numbers are written back, so the form shows the values the request sends.
    for (size_t i = 0; i < form.stockAndPrices.size(); ++i)
        d->edits[FirstNumberEdit + i]->setText(form.stockAndPrices[i]);
    for (size_t i = 0; i < form.fuserdef.size(); ++i)
        d->editF[i]->setText(form.fuserdef[i]);
    const GoodsSaveKind kind{saveKind, RecordId(), QDateTime::currentDateTime(), OpId};
    const JsonObject body = BuildGoodsSaveBody(form, FDM_Edit1(), d->FDM_Detail1, kind);
    // The body is built now on the GUI thread. The returned function runs later with a client and
    // fills saved with the row read back. An empty result means success.
    return [body, inserting = saveKind != 2, recordId = RecordId()](MemTable &saved, HttpClient &client) {
        QString result = SaveFailedText;
        qint64 savedId = recordId;
        // When no reply or no msg comes back, the result stays SaveFailedText.
        if (const std::optional<JsonFields> reply = PostJson(client, QStringLiteral("AA_EditMulit/"), body)) {
            if (const std::optional<QString> msg = reply->text(u"msg")) {
                result = *msg;
                // A new id only from a save that succeeded.
                if (msg->isEmpty() && inserting)
                    savedId = ReplyDecimal(reply->text(u"tbid")).value_or(0);
            }
        }
        // An empty msg with no usable id is also a failure. For example, an insert whose tbid is
        // missing or reads as 0 leaves savedId at 0.
        if (result.isEmpty() && savedId <= 0)
            result = SaveFailedText;
        // An update keeps its own id here, so its row is read back even when msg reports a
        // refusal.
        if (savedId > 0)
            PostGetPackData(saved, client, 0, GoodsView, QStringLiteral("*"), QStringLiteral("goodsid asc"), 1,
                            QStringLiteral("goodsid=") + QString::number(savedId));
        return result;
    };
}

void TFrm_AA_GoodsEdit1::SpeedButton1Click()
{
    MemTable &lines = d->FDM_Detail1;
    if (!lines.isOpen())
        return;
    // If the open cell edit cannot be committed, no line is added.
    if (!ui->cxGrid2->commitEdit())
        return;
    if (lines.isEditing())
        lines.post();
    lines.append();
    // A new line starts with qty and price at 0 and is posted at once. Because the grid is
    // unsorted, it is the last row.
    lines.setFieldValue(u"qty", 0.0);
    lines.setFieldValue(u"price", 0.0);
    lines.post();
    ui->cxGrid2->setCurrentRow(lines.rowCount() - 1);
    ui->cxGrid2->setFocus();
    // The first cell that takes input: the configuration may make the leading columns read-only.
    const QList<GridColumn> &columns = ui->cxGrid2->columns();
    // Editing starts in the first visible column that is not read-only; if there is none, the row
    // is only selected.
    for (int c = 0; c < columns.size(); ++c)
        if (columns[c].visible && !columns[c].readOnly) {
            ui->cxGrid2->editCurrentRow(c);
            break;
        }
}

void TFrm_AA_GoodsEdit1::SpeedButton3Click()
{
    MemTable &lines = d->FDM_Detail1;
    if (!lines.isOpen() || lines.isEmpty())
        return;
    if (!AskQuestion(QStringLiteral("是否确定删除数据？"), this))
        return;
    // The grid row is used as the table's record number, which works because sorting is off.
    const int row = ui->cxGrid2->currentRow();
    if (row < 0)
        return;
    lines.setRecNo(row);
    lines.deleteRow();
}

bool TFrm_AA_GoodsEdit1::LinesHaveChanges() const
{
    // Both count as changes: posted changes in the table's log and an edit that is not posted yet.
    return d->FDM_Detail1.isOpen() && (d->FDM_Detail1.hasChanges() || d->FDM_Detail1.isEditing());
}

// A new configuration reloads the lines: unsaved line changes are not dropped without asking.
void TFrm_AA_GoodsEdit1::Label49Click()
{
    // Asked before the dialog saves a new layout: a No leaves layout and lines as they are.
    if (!Services().lookups.OpenGridCfgDialog
        || (LinesHaveChanges()
            && !AskQuestion(QStringLiteral("原料明细有未保存的修改，重新加载将放弃这些修改，是否继续？"), this)))
        return;
    // Lines and columns are reloaded only when the dialog reports that a layout was saved.
    if (Services().lookups.OpenGridCfgDialog(this, MaterialsGrid))
        StartMaterialsLoad(true);
}
