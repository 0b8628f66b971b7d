/*
 * Edits one customer record for RecordEditor. The constructor copies the generated form's widgets
 * into the public pointers and wires the category drop-down, whose tree is filled once, on first
 * show. ShowRecord moves a row of FDM_Edit1 into the widgets, or blanks them and sets the default
 * category. FirstMissingField checks the name, and also the number for save kind 2. Record gathers
 * the widgets into a CompanyRecord, which BuildInsert and BuildUpdate turn into save texts.
 */
#include "Clt_CompanyEdit1.h"

#include "ui_Clt_CompanyEdit1.h"

#include "EnterChain.h"
#include "CategoryTree.h"
#include "HttpClient.h"
#include "LoginState.h"
#include "MemTable.h"
#include "PopupEdit.h"
#include "Requests.h"
#include "Worker.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The table written, the view read, the key field and the same "01006" that the customer list
// passes to its tab.
const RecordTable CompanyTable{QStringLiteral("aa_company"), QStringLiteral("v_aa_companylist a"),
                               QStringLiteral("companyid"), QStringLiteral("01006")};

// ShowRecord reads DetailFields[i] into Edits5to15[i], and Record writes Edits5to15[i] into the
// i-th entry of its details array, so all three orders must match. The count of 11 must equal
// Edits5to15's size, or the index runs past this array.
const char *const DetailFields[] = {"linkman", "wxcode", "zip", "adr", "url", "e_mail", "qq",
                                    "fax", "taxno", "bankno", "bank"};

} // namespace

TFrm_Clt_CompanyEdit1::TFrm_Clt_CompanyEdit1(int editMode, RecordSink *sink, QWidget *owner)
    : RecordEditor(CompanyTable, editMode, sink, owner), ui(std::make_unique<Ui::Clt_CompanyEdit1>())
{
    setObjectName(QStringLiteral("Frm_Clt_CompanyEdit1"));
    setWindowTitle(QStringLiteral("客户资料"));
    resize(760, 420);
    // The form is built inside Body(), not the dialog itself, and the pointers below can only be
    // copied after setupUi has created the widgets.
    ui->setupUi(Body());
    Edit1 = ui->Edit1;
    Edit2 = ui->Edit2;
    Edit3 = ui->Edit3;
    Edit4 = ui->Edit4;
    Box_Goodstype = ui->Box_Goodstype;
    Edits5to15 = {ui->Edit5, ui->Edit6,  ui->Edit7,  ui->Edit8,  ui->Edit9, ui->Edit10,
                  ui->Edit11, ui->Edit12, ui->Edit13, ui->Edit14, ui->Edit15};
    Memo1 = ui->Memo1;
    CheckBox1 = ui->CheckBox1;
    LB_UpdateLog = ui->LB_UpdateLog;
    TreeView1 = ui->TreeView1;
    // The labels follow the captions of the customer list's configuration.
    SetLabelCaptions(QStringLiteral("客户目录主项"), {ui->GridPanel1, ui->GridPanel2});

    // The category drop-down: the tree with 清空数据 and 退出.
    BindCategoryDropDown(*Box_Goodstype, *ui->PL_TreeView, {260, 300});
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, &TFrm_Clt_CompanyEdit1::PickTreeNode);
    // Enter in the tree picks the current node, just as a double click does.
    new EnterChain({TreeView1}, [this] { PickTreeNode(); });
    // 清空数据 leaves the record with no category (key 0) and closes the drop-down.
    connect(ui->SpBtClear, &QToolButton::clicked, this, [this] {
        Box_Goodstype->setValue(0, QString());
        Box_Goodstype->hidePopup();
    });
    connect(ui->SpBtClose, &QToolButton::clicked, Box_Goodstype, &PopupEdit::hidePopup);

    BindMnemonicCode(Edit1, Edit2);
    new EnterChain({Edit1, Edit2, Edit3, Edit4, Box_Goodstype});
    // Box_Goodstype ends the first chain and starts the second, which runs through the eleven
    // detail edits to the memo.
    QList<QWidget *> rest{Box_Goodstype};
    for (QLineEdit *e : Edits5to15)
        rest << e;
    rest << Memo1;
    new EnterChain(rest);
}

TFrm_Clt_CompanyEdit1::~TFrm_Clt_CompanyEdit1() = default;

void TFrm_Clt_CompanyEdit1::showEvent(QShowEvent *event)
{
    RecordEditor::showEvent(event);
    // typesStarted_ makes the category tree load on the first show only, however often the dialog
    // is shown again.
    if (!typesStarted_) {
        typesStarted_ = true;
        LoadCompanyTypes();
    }
}

void TFrm_Clt_CompanyEdit1::LoadCompanyTypes()
{
    // TypesLoaded is emitted from the callback that LoadCategoryTree is given.
    LoadCategoryTree(TreeView1, QStringLiteral("aa_companytype"), QStringLiteral("companytypeid"),
                     [this] { emit TypesLoaded(); });
}

void TFrm_Clt_CompanyEdit1::PickTreeNode()
{
    const std::optional<CategoryNode> node = CategoryNodeOf(*TreeView1);
    // With no current node nothing changes, and the drop-down stays open.
    if (!node)
        return;
    // A node whose id is 0 or below clears the category instead of setting it.
    if (node->id > 0)
        Box_Goodstype->setValue(node->id, node->name);
    else
        Box_Goodstype->setValue(0, QString());
    Box_Goodstype->hidePopup();
    // Focus skips past the drop-down to the first detail edit (linkman).
    Edits5to15.first()->setFocus();
}

void TFrm_Clt_CompanyEdit1::ShowRecord(bool fill)
{
    const MemTable &r = FDM_Edit1();
    // With fill false every field reads as empty, so one lambda serves both filling and clearing.
    const auto text = [&](const char *field) { return fill ? r.fieldText(QString::fromLatin1(field)) : QString(); };
    Edit1->setText(text("name"));
    Edit2->setText(text("namecode"));
    Edit3->setText(text("tablecode"));
    Edit4->setText(text("phone"));
    if (fill)
        Box_Goodstype->setValue(r.fieldValue(u"companytypeid").toLongLong(), r.fieldText(u"by_companytype"));
    else
        Box_Goodstype->setValue(DefaultTypeId, DefaultTypeName);
    for (int i = 0; i < Edits5to15.size(); ++i)
        Edits5to15[i]->setText(text(DetailFields[i]));
    Memo1->setPlainText(text("remark"));
    CheckBox1->setChecked(fill && r.fieldValue(u"useflag").toBool());
    // When clearing, no record is passed, so there is no stamp to show.
    ShowUpdateStamp(*LB_UpdateLog, fill ? &r : nullptr);
}

std::optional<MissingField> TFrm_Clt_CompanyEdit1::FirstMissingField() const
{
    if (Edit1->text().trimmed().isEmpty())
        return MissingField{QStringLiteral("客户名称不能为空！"), Edit1};
    // The number is required only when SaveKind() is 2; otherwise an empty number is accepted.
    if (SaveKind() == 2 && Edit3->text().trimmed().isEmpty())
        return MissingField{QStringLiteral("客户编号不能为空！"), Edit3};
    return std::nullopt;
}

CompanyRecord TFrm_Clt_CompanyEdit1::Record() const
{
    CompanyRecord c;
    c.name = Edit1->text();
    c.namecode = Edit2->text();
    c.tablecode = Edit3->text();
    c.phone = Edit4->text();
    // The drop-down's key, which is 0 after clearing.
    c.companytypeid = Box_Goodstype->key().toLongLong();
    QString *details[] = {&c.linkman, &c.wxcode, &c.zip, &c.adr, &c.url, &c.e_mail,
                          &c.qq,      &c.fax,    &c.taxno, &c.bankno, &c.bank};
    for (int i = 0; i < Edits5to15.size(); ++i)
        *details[i] = Edits5to15[i]->text();
    c.remark = Memo1->toPlainText();
    c.useflag = CheckBox1->isChecked();
    return c;
}

RecordInsert TFrm_Clt_CompanyEdit1::BuildInsert() const
{
    // The texts come from the record's fields, the current time and the operator OpId. 客户编号 and
    // the trailing 2 go into the RecordInsert with them.
    const SaveTexts t = NumberedInsertTexts(Record().fields(), QDateTime::currentDateTime(), OpId);
    return {t.fldname, t.fldcontent, t.condition, QStringLiteral("客户编号"), t.billflag, 2};
}

std::optional<RecordUpdate> TFrm_Clt_CompanyEdit1::BuildUpdate() const
{
    // The update is built against the loaded row, keyed by companyid = RecordId(). Unlike the
    // department editor, this always returns an update.
    const SaveTexts t = NumberedUpdateTexts(Record().fields(), FDM_Edit1(), QStringLiteral("companyid"), RecordId(),
                                            QDateTime::currentDateTime(), OpId);
    return RecordUpdate{t.fldcontent, t.checkfld};
}
