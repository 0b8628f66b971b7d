/*
 * Edits the account settings (xt_accountset rows with typeflag 0) and the bill numbering rules
 * (xt_billconfig) in two grids, and saves both in one AA_EditBill/ request. The first show starts
 * two reads: the settings through StartReadStep and the rules through a worker. Each posted rule
 * row goes through RulePostWatcher to ApplyNumberingRule, which normalises its code type and start
 * number and refreshes its example. BitBtn4Click commits both grids, checks the settings with
 * AccountSettingProblem, builds the body and runs it through StartWriteStep, accepting the dialog
 * on an empty reply.
 */
#include "Clt_SysCfg.h"

#include "ui_Clt_SysCfg.h"

#include "AccountSettingRules.h"
#include "ActivityIndicator.h"
#include "BillNumberRule.h"
#include "DataSetHelpers.h"
#include "DetailDelta.h"
#include "GridView.h"
#include "HttpClient.h"
#include "JsonWriter.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Messages.h"
#include "Requests.h"
#include "Services.h"
#include "WaitStep.h"
#include "WindowHelpers.h"
#include "Worker.h"
#include "WriteOnce.h"
#include "WriteStep.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>

namespace {

const QString SaveFailedText = QStringLiteral("保存失败！");

// Reads the cell of the given row and field as text.
QString text(const MemTable &t, int row, const char *field)
{
    return t.value(row, QString::fromLatin1(field)).toString();
}

// A cell editor offering items while accepting any typed text.
class TypedComboDelegate : public QStyledItemDelegate {
public:
    // The editor is editable, so a value that is not among the items can still be typed.
    TypedComboDelegate(QStringList items, QObject *parent) : QStyledItemDelegate(parent), items_(std::move(items)) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *combo = new QComboBox(parent);
        combo->setEditable(true);
        combo->addItems(items_);
        return combo;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        static_cast<QComboBox *>(editor)->setCurrentText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        // Writes the edit text rather than an index, so typed text reaches the model.
        model->setData(index, static_cast<QComboBox *>(editor)->currentText(), Qt::EditRole);
    }

private:
    QStringList items_;
};

// The "值" of a setting with choices reads as its choice and is picked from a drop-down; the
// setting's key is the grid's hidden column keyColumn.
class SettingValueDelegate : public QStyledItemDelegate {
public:
    SettingValueDelegate(int keyColumn, QObject *parent) : QStyledItemDelegate(parent), keyColumn_(keyColumn) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // A key with no choices gets the default editor, so its value is typed freely.
        const QList<SettingChoice> choices = AccountSettingChoices(keyOf(index));
        if (choices.isEmpty())
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto *combo = new QComboBox(parent);
        for (const SettingChoice &choice : choices)
            combo->addItem(choice.text, choice.value);
        return combo;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *combo = qobject_cast<QComboBox *>(editor);
        if (!combo) {
            QStyledItemDelegate::setEditorData(editor, index);
            return;
        }
        // The stored value is turned into its choice text to find the item; a value with no
        // matching choice selects nothing.
        combo->setCurrentIndex(combo->findText(AccountSettingText(keyOf(index), index.data(Qt::EditRole).toString())));
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        // With nothing selected the model is left unchanged. Otherwise the choice's value is
        // stored, not its text.
        if (auto *combo = qobject_cast<QComboBox *>(editor); combo && combo->currentIndex() >= 0)
            model->setData(index, combo->currentData(), Qt::EditRole);
        else if (!combo)
            QStyledItemDelegate::setModelData(editor, model, index);
    }

protected:
    // Only the displayed text is replaced; the model keeps the raw value.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->text = AccountSettingText(keyOf(index), option->text);
    }

private:
    // Reads the key from the hidden column of the same row.
    QString keyOf(const QModelIndex &index) const { return index.sibling(index.row(), keyColumn_).data().toString(); }

    int keyColumn_;
};

// Runs the rule on every row the operator posts.
class RulePostWatcher : public MemTableObserver {
public:
    explicit RulePostWatcher(std::function<void(int row)> posted) : posted_(std::move(posted)) {}
    void tableChanged(const TableChange &change) override
    {
        // busy_ stops a post made inside the callback from starting it again, since
        // ApplyNumberingRule posts into the same table.
        if (change.kind == TableChange::RowChanged && !busy_) {
            busy_ = true;
            posted_(change.row);
            busy_ = false;
        }
    }
    void tableDestroyed() override {}

private:
    std::function<void(int row)> posted_;
    bool busy_ = false;
};

}  // namespace

// Rebuilds the rule from the row, normalises its code type and start number, and computes the
// example for today. When all three already match the row, nothing is written, so a repeated call
// makes no further post. Otherwise the row is made current, edited and posted with the three new
// values.
void ApplyNumberingRule(MemTable &rules, int row, const QDate &today)
{
    BillNumberRule rule;
    rule.billmark = text(rules, row, "billmark");
    rule.codetype = NormalisedCodeType(text(rules, row, "codetype"));
    rule.separator = text(rules, row, "separator");
    rule.startno = NormalisedStartNumber(text(rules, row, "startno"));
    rule.dateseparator = rules.value(row, u"dateseparator").toBool();
    const QString example = BillNumberExample(rule, today);
    if (rule.codetype == text(rules, row, "codetype") && rule.startno == text(rules, row, "startno")
        && example == text(rules, row, "example"))
        return;
    rules.setRecNo(row);
    rules.edit();
    rules.setFieldValue(u"codetype", rule.codetype);
    rules.setFieldValue(u"startno", rule.startno);
    rules.setFieldValue(u"example", example);
    rules.post();
}

// Rows are checked in order and the first problem found is returned; an empty problem text means
// the row passes. BitBtn4Click treats a row below 0 as no problem.
SettingProblem FirstSettingProblem(const MemTable &settings)
{
    for (int row = 0; row < settings.rowCount(); ++row) {
        const QString problem = AccountSettingProblem(text(settings, row, "cfgkey"), text(settings, row, "name"),
                                                      text(settings, row, "cfgvalues"));
        if (!problem.isEmpty())
            return {row, problem};
    }
    return {};
}

// The delta is reset before the two details are added. The settings go in as detail 0 and the
// rules as detail 1, matching tbcnt 2.
JsonObject SysCfgSaveBody(const MemTable &settings, const MemTable &rules)
{
    ResetDetailDelta();
    JsonObject body = CommonBody();
    body.add("modalflag", "100").add("billflag", "0").add("updateflag", "0").add("tbid", "0").add("masterpk", "")
        .add("masterfldname", "").add("masterfldcontent", "").add("passflag", "0").add("tbcnt", "2")
        .add("picfilecnt", "0").add("billid", "");
    AddDetailDelta(settings, body, 0, QStringLiteral("xt_accountset"), QStringLiteral("accountsetid"));
    AddDetailDelta(rules, body, 1, QStringLiteral("xt_billconfig"), QStringLiteral("billconfigid"));
    return body;
}

// settings and rules are shared pointers, so the read lambdas can hold them while the reads run.
struct TFrm_Clt_SysCfg::Private {
    Ui::Frm_Clt_SysCfg ui;
    GridView *cxGrid1 = nullptr;
    GridView *cxGrid2 = nullptr;
    ActivityIndicator *AID_Tree = nullptr;
    std::shared_ptr<MemTable> settings = std::make_shared<MemTable>();   // FDM_Master1
    std::shared_ptr<MemTable> rules = std::make_shared<MemTable>();      // FDM_Master2
    // Observes rules; the destructor removes it from the table.
    std::unique_ptr<RulePostWatcher> watcher;
    HttpClient client1, client2;
    bool shown = false;
};

// The settings grid has the hidden cfgkey as column 3, the key column its value delegate reads.
// The rules grid offers typed drop-downs for its code type, separator and start number.
TFrm_Clt_SysCfg::TFrm_Clt_SysCfg(QWidget *owner) : EditDialog(owner), d(std::make_unique<Private>())
{
    d->ui.setupUi(this);
    d->cxGrid1 = d->ui.cxGrid1;
    d->cxGrid2 = d->ui.cxGrid2;
    d->AID_Tree = d->ui.AID_Tree;
    d->cxGrid1->setTable(d->settings.get());
    GridColumn key = MakeGridColumn("cfgkey", "cfgkey", 0, true);
    key.visible = false;
    d->cxGrid1->setColumns({MakeGridColumn("name", "功能名称", 200, true), MakeGridColumn("cfgvalues", "值", 160),
                            MakeGridColumn("remark", "说明", 360, true), key});
    d->cxGrid1->setEditable(true);
    // Column 1 is 值.
    d->cxGrid1->view()->setItemDelegateForColumn(1, new SettingValueDelegate(3, this));
    d->cxGrid2->setTable(d->rules.get());
    d->cxGrid2->setColumns({MakeGridColumn("billtype", "单据类型", 90, true),
                            MakeGridColumn("billmark", "单据单号", 80),
                            MakeGridColumn("codetype", "编号方式", 90),
                            MakeGridColumn("separator", "分隔符", 60),
                            MakeGridColumn("startno", "起始编号", 100),
                            MakeGridColumn("dateseparator", "日期包含分隔符", 110),
                            MakeGridColumn("notype", "当日日期连续流水", 120),
                            MakeGridColumn("departmentlimit", "按部门生成编号", 110),
                            MakeGridColumn("example", "示例", 200, true)});
    d->cxGrid2->setEditable(true);
    QTableView *rulesView = d->cxGrid2->view();
    // Columns 2, 3 and 4 are the code type, the separator and the start number; the separator
    // offers an empty text, "-" and ".".
    rulesView->setItemDelegateForColumn(2, new TypedComboDelegate(BillCodeTypes(), this));
    rulesView->setItemDelegateForColumn(3, new TypedComboDelegate({QString(), QStringLiteral("-"), QStringLiteral(".")}, this));
    rulesView->setItemDelegateForColumn(4, new TypedComboDelegate(BillStartNumbers(), this));
    // Every posted rule row is handed to RulesPosted.
    d->watcher = std::make_unique<RulePostWatcher>([this](int row) { RulesPosted(row); });
    d->rules->addObserver(d->watcher.get());
    d->AID_Tree->setActive(false);
    connect(d->ui.BitBtn4, &QPushButton::clicked, this, &TFrm_Clt_SysCfg::BitBtn4Click);
    // BitBtn1 closes the dialog without asking.
    connect(d->ui.BitBtn1, &QPushButton::clicked, this, [this] { CloseUnasked(); });
}

// Detaches the watcher before Private is destroyed, so rules never keeps a pointer to a destroyed
// watcher.
TFrm_Clt_SysCfg::~TFrm_Clt_SysCfg()
{
    d->rules->removeObserver(d->watcher.get());
}

GridView *TFrm_Clt_SysCfg::Grid1() const { return d->cxGrid1; }
GridView *TFrm_Clt_SysCfg::Grid2() const { return d->cxGrid2; }
MemTable &TFrm_Clt_SysCfg::FDM_Master1() const { return *d->settings; }
MemTable &TFrm_Clt_SysCfg::FDM_Master2() const { return *d->rules; }

// Only the first show fits the form and starts the load; the fit to the main window is made only
// when both of its sizes are known.
void TFrm_Clt_SysCfg::showEvent(QShowEvent *event)
{
    EditDialog::showEvent(event);
    if (d->shown)
        return;
    d->shown = true;
    if (MainClientWidth > 0 && MainClientHeight > 0)
        FitFormToMainWindow(this);
    EnsureMinFormSize(this);
    StartLoad();
}

// After the settings read, the fields are made writable, the sort is cleared and the content is
// kept, and SettingsLoaded is emitted.
void TFrm_Clt_SysCfg::StartLoad()
{
    StartReadStep(
        this,
        [settings = d->settings, client = d->client1](const QPointer<QWidget> &) mutable {
            return ReadKeepingRows(*settings, [&](MemTable &rows) {
                return PostGetPackData(rows, client, 0, QStringLiteral("xt_accountset"), QStringLiteral("*"),
                                       QStringLiteral("remark asc,cfgkey asc"), 1, QStringLiteral("typeflag=0"));
            });
        },
        [this] {
            SetFieldsReadOnly(*d->settings, false);
            d->cxGrid1->clearSort();
            KeepContent();
            emit SettingsLoaded();
        },
        {d->cxGrid1, d->cxGrid2});

    // The indicator runs, and the rules grid stays in beginUpdate until the worker's callback ends
    // it.
    d->AID_Tree->setActive(true);
    d->cxGrid2->beginUpdate();
    QPointer<TFrm_Clt_SysCfg> self(this);
    StartWorker([self, client = d->client2]() mutable {
        auto loaded = std::make_shared<MemTable>();
        PostGetPackData(*loaded, client, 0, QStringLiteral("xt_billconfig"), QStringLiteral("*"),
                        QStringLiteral("billconfigid asc"), 1, QString());
        Synchronize(self, [&](TFrm_Clt_SysCfg *w) {
            w->ShowReadContent([&] {
                // The rows arrive unchanged: the examples stay as the server sent them until a post.
                if (loaded->isOpen()) {
                    w->d->rules->copyFrom(*loaded);
                    SetFieldsReadOnly(*w->d->rules, false);
                } else {
                    w->d->rules->close();
                }
                w->d->cxGrid2->clearSort();
                w->d->cxGrid2->endUpdate();
            });
            // The indicator is switched off and RulesLoaded emitted outside ShowReadContent.
            w->d->AID_Tree->setActive(false);
            emit w->RulesLoaded();
        });
    });
}

// A rule the table refuses is logged and the row is left as posted, so an exception never leaves
// the observer.
void TFrm_Clt_SysCfg::RulesPosted(int row)
{
    try {
        ApplyNumberingRule(*d->rules, row, Today());
    } catch (const MemTableError &e) {
        qWarning("The numbering rule of row %d was not applied: %s", row, e.what());
    }
}

// Both grids must accept their open edit before anything is checked or sent.
void TFrm_Clt_SysCfg::BitBtn4Click()
{
    if (!d->cxGrid1->commitEdit() || !d->cxGrid2->commitEdit())
        return;   // the refused cell keeps its editor and says why
    // A value the main window's start could not read is never sent.
    if (const SettingProblem problem = FirstSettingProblem(*d->settings); problem.row >= 0) {
        ShowTip(problem.text, this);
        d->ui.PageControl1->setCurrentIndex(0);
        d->cxGrid1->setCurrentRow(problem.row);
        d->cxGrid1->view()->setFocus();
        d->cxGrid1->editCurrentRow(1);   // its "值"
        emit SaveFinished(problem.text);
        return;
    }
    std::shared_ptr<JsonObject> body;
    try {
        body = std::make_shared<JsonObject>(SysCfgSaveBody(*d->settings, *d->rules));
    } catch (const std::exception &e) {
        qWarning("The settings save could not be built: %s", e.what());
        // The delta is reset both after a failed build and after a successful one.
        ResetDetailDelta();
        ShowTip(SaveFailedText, this);
        emit SaveFinished(SaveFailedText);
        return;
    }
    ResetDetailDelta();
    StartWriteStep(
        this,
        {WaitSaveText, {QStringLiteral("xt_syscfg"), {}}, {}, {d->cxGrid1, d->cxGrid2},
         [this] { emit SaveFinished(UnknownOutcomeText); }},
        [body](HttpClient &client) {
            const std::optional<JsonFields> reply = PostJson(client, QStringLiteral("AA_EditBill/"), *body);
            return reply ? reply->text(u"msg").value_or(SaveFailedText) : SaveFailedText;
        },
        [this](const QString &result) {
            emit SaveFinished(result);
            if (!result.isEmpty()) {
                ShowTip(result, this);
                return;
            }
            Saved = true;
            accept();
        },
        [](const QString &result) {
            if (!result.isEmpty())
                ShowTip(result);
            else if (Services().shell.ReloadSettings)
                Services().shell.ReloadSettings();
        });
}
