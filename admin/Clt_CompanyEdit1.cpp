#include "Clt_CompanyEdit1.h"

#include "EditorFields.h"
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
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const RecordTable CompanyTable{QStringLiteral("aa_company"), QStringLiteral("v_aa_companylist a"),
                               QStringLiteral("companyid"), QStringLiteral("01006")};

const char *const DetailFields[] = {"linkman", "wxcode", "zip", "adr", "url", "e_mail", "qq",
                                    "fax", "taxno", "bankno", "bank"};

} // namespace

QString UpdateLogText(const MemTable &record)
{
    return record.fieldText(u"by_updateop") + QStringLiteral("最后更新于") + record.fieldText(u"updatetime");
}

TFrm_Clt_CompanyEdit1::TFrm_Clt_CompanyEdit1(int editMode, RecordSink *sink, QWidget *owner)
    : RecordEditor(CompanyTable, editMode, sink, owner)
{
    setObjectName(QStringLiteral("Frm_Clt_CompanyEdit1"));
    setWindowTitle(QStringLiteral("客户资料"));
    auto *layout = new QVBoxLayout(Body());
    auto *top = new QGridLayout;
    top->setObjectName(QStringLiteral("GridPanel1"));
    Edit1 = AddLineEdit(top, 0, 0, QStringLiteral("客户名称："), QStringLiteral("Edit1"), 200);
    Edit2 = AddLineEdit(top, 0, 1, QStringLiteral("助记码："), QStringLiteral("Edit2"), 200);
    Edit3 = AddLineEdit(top, 1, 0, QStringLiteral("客户编号："), QStringLiteral("Edit3"), 50);
    Edit3->setPlaceholderText(QStringLiteral("编号为空，保存新增时系统自动编号"));
    Edit4 = AddLineEdit(top, 1, 1, QStringLiteral("联系电话："), QStringLiteral("Edit4"), 100);
    layout->addLayout(top);

    auto *pages = new QTabWidget;
    pages->setObjectName(QStringLiteral("PageControl1"));
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    grid->setObjectName(QStringLiteral("GridPanel2"));
    Box_Goodstype = new PopupEdit;
    Box_Goodstype->setObjectName(QStringLiteral("Box_Goodstype"));
    Box_Goodstype->setReadOnly(true);
    Box_Goodstype->setPlaceholderText(QStringLiteral("下拉选择或双击删除"));
    AddField(grid, 0, 0, QStringLiteral("类别："), Box_Goodstype);
    const char *labels[] = {"联系人：", "微信：", "邮编：", "地址：", "网址：", "邮箱：",
                            "QQ：",     "传真：", "税号：", "开户帐号：", "开户行："};
    const int lengths[] = {50, 50, 10, 100, 50, 50, 50, 50, 50, 50, 100};
    for (int i = 0; i < 11; ++i) {
        const int slot = i + 1;
        Edits5to15 << AddLineEdit(grid, slot / 3, slot % 3, QString::fromUtf8(labels[i]),
                                  QStringLiteral("Edit%1").arg(i + 5), lengths[i]);
    }
    Memo1 = new QTextEdit;
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAcceptRichText(false);
    AddField(grid, 4, 0, QStringLiteral("备注："), Memo1, 3);
    CheckBox1 = AddCheckBox(grid, 5, 0, QStringLiteral("停用标志："), QStringLiteral("CheckBox1"));
    LB_UpdateLog = new QLabel;
    LB_UpdateLog->setObjectName(QStringLiteral("LB_UpdateLog"));
    grid->addWidget(LB_UpdateLog, 5, 3, 1, 3);
    pages->addTab(page, QStringLiteral("基本信息"));
    layout->addWidget(pages);

    // The category drop-down: the tree with 清空数据 and 退出.
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("PL_TreeView"));
    auto *panelLayout = new QVBoxLayout(panel);
    TreeView1 = new QTreeWidget;
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setToolTip(QStringLiteral("双击或回车选择类别......"));
    panelLayout->addWidget(TreeView1);
    auto *buttons = new QHBoxLayout;
    auto *clear = new QToolButton;
    clear->setObjectName(QStringLiteral("SpBtClear"));
    clear->setText(QStringLiteral("清空数据"));
    clear->setToolTip(QStringLiteral("清空已选数据"));
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("SpBtClose"));
    close->setText(QStringLiteral("退出"));
    buttons->addWidget(clear);
    buttons->addWidget(close);
    panelLayout->addLayout(buttons);
    Box_Goodstype->setPopupWidget(panel);
    Box_Goodstype->setPopupSize({260, 300});
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, &TFrm_Clt_CompanyEdit1::PickTreeNode);
    new EnterChain({TreeView1}, [this] { PickTreeNode(); });
    connect(clear, &QToolButton::clicked, this, [this] {
        Box_Goodstype->setValue(0, QString());
        Box_Goodstype->hidePopup();
    });
    connect(close, &QToolButton::clicked, Box_Goodstype, &PopupEdit::hidePopup);

    BindMnemonicCode(Edit1, Edit2);
    new EnterChain({Edit1, Edit2, Edit3, Edit4, Box_Goodstype});
    QList<QWidget *> rest{Box_Goodstype};
    for (QLineEdit *e : Edits5to15)
        rest << e;
    rest << Memo1;
    new EnterChain(rest);
}

void TFrm_Clt_CompanyEdit1::showEvent(QShowEvent *event)
{
    RecordEditor::showEvent(event);
    if (!typesStarted_) {
        typesStarted_ = true;
        LoadCompanyTypes();
    }
}

void TFrm_Clt_CompanyEdit1::LoadCompanyTypes()
{
    LoadCategoryTree(TreeView1, QStringLiteral("aa_companytype"), QStringLiteral("companytypeid"),
                     [this] { emit TypesLoaded(); });
}

void TFrm_Clt_CompanyEdit1::PickTreeNode()
{
    const std::optional<CategoryNode> node = CategoryNodeOf(*TreeView1);
    if (!node)
        return;
    if (node->id > 0)
        Box_Goodstype->setValue(node->id, node->name);
    else
        Box_Goodstype->setValue(0, QString());
    Box_Goodstype->hidePopup();
    Edits5to15.first()->setFocus();
}

void TFrm_Clt_CompanyEdit1::ShowRecord(bool fill)
{
    const MemTable &r = FDM_Edit1();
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
    LB_UpdateLog->setVisible(fill);
    LB_UpdateLog->setText(fill ? UpdateLogText(r) : QString());
}

std::optional<MissingField> TFrm_Clt_CompanyEdit1::FirstMissingField() const
{
    if (Edit1->text().trimmed().isEmpty())
        return MissingField{QStringLiteral("客户名称不能为空！"), Edit1};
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
    const SaveTexts t = NumberedInsertTexts(Record().fields(), QDateTime::currentDateTime(), OpId);
    return {t.fldname, t.fldcontent, t.condition, QStringLiteral("客户编号"), t.billflag, 2};
}

std::optional<RecordUpdate> TFrm_Clt_CompanyEdit1::BuildUpdate() const
{
    const SaveTexts t = NumberedUpdateTexts(Record().fields(), FDM_Edit1(), QStringLiteral("companyid"), RecordId(),
                                            QDateTime::currentDateTime(), OpId);
    return RecordUpdate{t.fldcontent, t.checkfld};
}
