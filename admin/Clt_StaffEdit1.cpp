#include "Clt_StaffEdit1.h"

#include "Clt_CompanyEdit1.h"
#include "EditorFields.h"
#include "EnterChain.h"
#include "HttpClient.h"
#include "LoginState.h"
#include "MemTable.h"
#include "PopupEdit.h"
#include "Requests.h"
#include "Rights.h"
#include "Services.h"
#include "StaffRightsGrid.h"
#include "StaffSave.h"
#include "TextHelpers.h"
#include "Worker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

const RecordTable StaffTable{QStringLiteral("aa_staff"), QStringLiteral("v_aa_stafflist a"), QStringLiteral("staffid"),
                             QStringLiteral("01003")};
const QString RightsCode = QStringLiteral("0102603");

QString dateBoxText(const QVariant &value)
{
    const QDate date = value.metaType().id() == QMetaType::QString
                           ? QDate::fromString(value.toString().left(10), QStringLiteral("yyyy-MM-dd"))
                           : value.toDate();
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QComboBox *listBox(const char *name, const QStringList &items)
{
    auto *box = new QComboBox;
    box->setObjectName(QString::fromLatin1(name));
    box->addItems(items);
    box->setCurrentIndex(-1);
    return box;
}

void setBoxText(QComboBox *box, const QString &text)
{
    box->setCurrentIndex(box->findText(text));
}

// Calls run when watched loses the focus.
class FocusOutHook : public QObject {
public:
    FocusOutHook(QWidget *watched, std::function<void()> run) : QObject(watched), run_(std::move(run))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusOut)
            run_();
        return false;
    }

private:
    std::function<void()> run_;
};

} // namespace

QDate DateOfBox(const QString &text)
{
    return QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
}

TFrm_AA_StaffEdit1::TFrm_AA_StaffEdit1(int editMode, RecordSink *sink, QWidget *owner)
    : RecordEditor(StaffTable, editMode, sink, owner)
{
    setObjectName(QStringLiteral("Frm_AA_StaffEdit1"));
    setWindowTitle(QStringLiteral("员工资料"));
    resize(844, 521);
    auto *layout = new QVBoxLayout(Body());
    auto *top = new QGridLayout;
    top->setObjectName(QStringLiteral("GridPanel1"));
    Edit1 = AddLineEdit(top, 0, 0, QStringLiteral("员工姓名："), QStringLiteral("Edit1"), 200);
    Edit2 = AddLineEdit(top, 0, 1, QStringLiteral("助记码："), QStringLiteral("Edit2"), 200);
    Edit3 = AddLineEdit(top, 1, 0, QStringLiteral("员工编号："), QStringLiteral("Edit3"), 50);
    Edit3->setPlaceholderText(QStringLiteral("员工编号为空，保存新增时系统自动编号"));
    Edit4 = AddLineEdit(top, 1, 1, QStringLiteral("联系电话："), QStringLiteral("Edit4"), 100);
    CB_PDL = AddCheckBox(top, 0, 2, QStringLiteral("电脑登陆标志"), QStringLiteral("CB_PDL"));
    CB_MDL = AddCheckBox(top, 1, 2, QStringLiteral("手机登陆标志"), QStringLiteral("CB_MDL"));
    layout->addLayout(top);

    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    grid->setObjectName(QStringLiteral("GridPanel2"));
    Edit_D1 = AddLineEdit(grid, 0, 0, QStringLiteral("出生日期："), QStringLiteral("Edit_D1"), 10);
    Box_Sex = listBox("Box_Sex", {QStringLiteral("男"), QStringLiteral("女"), QStringLiteral("未知")});
    AddField(grid, 0, 1, QStringLiteral("性别："), Box_Sex);
    Edit5 = AddLineEdit(grid, 0, 2, QStringLiteral("籍贯："), QStringLiteral("Edit5"), 50);
    Box_EDU = listBox("Box_EDU", {"小学", "中学", "高中", "技校", "中专", "大专", "本科", "硕士", "博士", "其它"});
    AddField(grid, 1, 0, QStringLiteral("学历："), Box_EDU);
    Edit6 = AddLineEdit(grid, 1, 1, QStringLiteral("专业："), QStringLiteral("Edit6"), 50);
    Edit7 = AddLineEdit(grid, 1, 2, QStringLiteral("毕业院校："), QStringLiteral("Edit7"), 50);
    Edit8 = AddLineEdit(grid, 2, 0, QStringLiteral("职务："), QStringLiteral("Edit8"), 50);
    Box_Department = new PopupEdit;
    Box_Department->setObjectName(QStringLiteral("Box_Department"));
    Box_Department->setReadOnly(true);
    Box_Department->setPlaceholderText(QStringLiteral("下拉选择"));
    AddField(grid, 2, 1, QStringLiteral("部门："), Box_Department);
    Edit_D2 = AddLineEdit(grid, 2, 2, QStringLiteral("入职日期："), QStringLiteral("Edit_D2"), 10);
    Edit_D3 = AddLineEdit(grid, 3, 0, QStringLiteral("离职日期："), QStringLiteral("Edit_D3"), 10);
    Edit9 = new QLineEdit;
    Edit9->setObjectName(QStringLiteral("Edit9"));
    Edit9->setMaxLength(50);
    AddField(grid, 3, 1, QStringLiteral("身份证号："), Edit9, 2);
    Edit10 = AddLineEdit(grid, 4, 0, QStringLiteral("邮编："), QStringLiteral("Edit10"), 50);
    Edit11 = new QLineEdit;
    Edit11->setObjectName(QStringLiteral("Edit11"));
    Edit11->setMaxLength(50);
    AddField(grid, 4, 1, QStringLiteral("地址："), Edit11, 2);
    Edit12 = AddLineEdit(grid, 5, 0, QStringLiteral("微信："), QStringLiteral("Edit12"), 50);
    Edit13 = AddLineEdit(grid, 5, 1, QStringLiteral("邮箱："), QStringLiteral("Edit13"), 50);
    Edit14 = AddLineEdit(grid, 5, 2, QStringLiteral("QQ："), QStringLiteral("Edit14"), 50);
    Memo1 = new QTextEdit;
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAcceptRichText(false);
    AddField(grid, 6, 0, QStringLiteral("备注："), Memo1, 3);
    CB_GLY = AddCheckBox(grid, 7, 0, QStringLiteral("管理员标志"), QStringLiteral("CB_GLY"));
    CB_YWY = AddCheckBox(grid, 7, 1, QStringLiteral("业务员标志"), QStringLiteral("CB_YWY"));
    CB_LZ = AddCheckBox(grid, 7, 2, QStringLiteral("离职标志"), QStringLiteral("CB_LZ"));
    LB_UpdateLog = new QLabel;
    LB_UpdateLog->setObjectName(QStringLiteral("LB_UpdateLog"));
    grid->addWidget(LB_UpdateLog, 8, 0, 1, 6);
    PageControl1->addTab(page, QStringLiteral("基本信息"));
    StringGrid1 = new StaffRightsGrid;
    PageControl1->addTab(StringGrid1, QStringLiteral("权限设置"));
    layout->addWidget(PageControl1);

    for (QLineEdit *date : {Edit_D1, Edit_D2, Edit_D3})
        date->setPlaceholderText(QStringLiteral("yyyy-mm-dd"));
    BindMnemonicCode(Edit1, Edit2);
    new FocusOutHook(Edit9, [this] {
        const QString birthday = BirthDateFromIdCard(Edit9->text().trimmed());
        if (!birthday.isEmpty())
            Edit_D1->setText(birthday);
    });
    new EnterChain({Edit1, Edit2, Edit3, Edit4, Edit_D1, Box_Sex, Edit5, Box_EDU, Edit6, Edit7, Edit8, Box_Department,
                    Edit_D2, Edit_D3, Edit9, Edit10, Edit11, Edit12, Edit13, Edit14, Memo1});
    if (Services().lookups.PlaceOneColumnLookup) {
        OneColumnLookup departments;
        departments.editor = Box_Department;
        departments.table = QStringLiteral("aa_department");
        departments.keyField = QStringLiteral("departmentid");
        Services().lookups.PlaceOneColumnLookup(departments);
    }
}

bool TFrm_AA_StaffEdit1::RightsTabShown() const
{
    return PageControl1->isTabVisible(1);
}

void TFrm_AA_StaffEdit1::showEvent(QShowEvent *event)
{
    RecordEditor::showEvent(event);
    if (rightsStarted_)
        return;
    rightsStarted_ = true;
    // Access is changed only with the rights right, and never one's own.
    const bool mayChangeAccess = HasRight(RightsCode) && RecordId() != OpId;
    CB_GLY->setEnabled(mayChangeAccess);
    PageControl1->setTabVisible(1, mayChangeAccess);
    LoadStaffRights();
}

void TFrm_AA_StaffEdit1::LoadStaffRights()
{
    StringGrid1->Rights().Clear();
    StringGrid1->ShowStaffRights();
    auto rows = std::make_shared<MemTable>();
    QPointer<TFrm_AA_StaffEdit1> self(this);
    const QString condition = QStringLiteral("staffid=") + QString::number(RecordId());
    StartWorker([self, rows, condition] {
        HttpClient client;
        PostGetPackData(*rows, client, 0, QStringLiteral("xt_authoritydetail"), QStringLiteral("*"),
                        QStringLiteral("tablecode asc"), 1, condition);
        Synchronize(self, [&](TFrm_AA_StaffEdit1 *w) {
            w->StringGrid1->Rights().Load(*rows);
            w->StringGrid1->ShowStaffRights();
            emit w->RightsLoaded();
        });
    });
}

void TFrm_AA_StaffEdit1::ShowRecord(bool fill)
{
    const MemTable &r = FDM_Edit1();
    const auto text = [&](const char *field) { return fill ? r.fieldText(QString::fromLatin1(field)) : QString(); };
    const std::pair<QLineEdit *, const char *> texts[] = {
        {Edit1, "name"},   {Edit2, "namecode"}, {Edit3, "tablecode"}, {Edit4, "phone"},  {Edit5, "place"},
        {Edit6, "professional"}, {Edit7, "school"}, {Edit8, "job"},  {Edit9, "idcard"}, {Edit10, "zip"},
        {Edit11, "adr"},   {Edit12, "wxcode"},  {Edit13, "e_mail"},   {Edit14, "qq"}};
    for (const auto &[edit, field] : texts)
        edit->setText(text(field));
    setBoxText(Box_Sex, text("sex"));
    setBoxText(Box_EDU, text("education"));
    Memo1->setPlainText(text("remark"));
    Edit_D1->setText(fill ? dateBoxText(r.fieldValue(u"birthday")) : QString());
    Edit_D2->setText(fill ? dateBoxText(r.fieldValue(u"entrydate")) : QString());
    Edit_D3->setText(fill ? dateBoxText(r.fieldValue(u"leavedate")) : QString());
    if (fill)
        Box_Department->setValue(r.fieldValue(u"departmentid").toLongLong(), r.fieldText(u"by_department"));
    else
        Box_Department->setValue(DefaultDepartmentId, DefaultDepartmentName);
    const std::pair<QCheckBox *, const char *> flags[] = {
        {CB_LZ, "useflag"}, {CB_PDL, "loginflag_p"}, {CB_MDL, "loginflag_m"}, {CB_GLY, "gly_flag"}, {CB_YWY, "ywy_flag"}};
    for (const auto &[box, field] : flags)
        box->setChecked(fill && r.fieldValue(QString::fromLatin1(field)).toBool());
    LB_UpdateLog->setVisible(fill);
    LB_UpdateLog->setText(fill ? UpdateLogText(r) : QString());
}

std::optional<MissingField> TFrm_AA_StaffEdit1::FirstMissingField() const
{
    if (Edit1->text().trimmed().isEmpty())
        return MissingField{QStringLiteral("员工姓名不能为空！"), Edit1};
    if (SaveKind() == 2 && Edit3->text().trimmed().isEmpty())
        return MissingField{QStringLiteral("员工编号不能为空！"), Edit3};
    return std::nullopt;
}

StaffRecord TFrm_AA_StaffEdit1::Record() const
{
    StaffRecord s;
    s.name = Edit1->text();
    s.namecode = Edit2->text();
    s.tablecode = Edit3->text();
    s.phone = Edit4->text();
    s.birthday = DateOfBox(Edit_D1->text());
    s.sex = Box_Sex->currentText();
    s.place = Edit5->text();
    s.education = Box_EDU->currentText();
    s.professional = Edit6->text();
    s.school = Edit7->text();
    s.job = Edit8->text();
    s.departmentid = Box_Department->key().toLongLong();
    s.entrydate = DateOfBox(Edit_D2->text());
    s.leavedate = DateOfBox(Edit_D3->text());
    s.idcard = Edit9->text();
    s.zip = Edit10->text();
    s.adr = Edit11->text();
    s.wxcode = Edit12->text();
    s.e_mail = Edit13->text();
    s.qq = Edit14->text();
    s.remark = Memo1->toPlainText();
    s.useflag = CB_LZ->isChecked();
    s.loginflag_p = CB_PDL->isChecked();
    s.loginflag_m = CB_MDL->isChecked();
    s.gly_flag = CB_GLY->isChecked();
    s.ywy_flag = CB_YWY->isChecked();
    return s;
}

// The staff save goes through OwnSaveRequest; the generic builders are not used.
RecordInsert TFrm_AA_StaffEdit1::BuildInsert() const { return {}; }
std::optional<RecordUpdate> TFrm_AA_StaffEdit1::BuildUpdate() const { return std::nullopt; }

RecordSaveRequest TFrm_AA_StaffEdit1::OwnSaveRequest(int saveKind)
{
    const bool insert = saveKind != 2;
    const QDateTime now = QDateTime::currentDateTime();
    const SaveTexts texts = insert ? NumberedInsertTexts(Record().fields(), now, OpId)
                                   : NumberedUpdateTexts(Record().fields(), FDM_Edit1(), QStringLiteral("staffid"),
                                                         RecordId(), now, OpId);
    MemTable delta;
    if (insert)
        StringGrid1->Rights().FillInsertDelta(delta);
    else
        StringGrid1->Rights().FillUpdateDelta(delta);
    const JsonObject body = StaffSaveBody(texts, insert, insert ? 0 : RecordId(), delta);
    const qint64 editedId = RecordId();
    return [body, insert, editedId](MemTable &saved, HttpClient &client) -> QString {
        const std::optional<JsonFields> reply = PostJson(client, QStringLiteral("AA_EditMulit/"), body);
        if (!reply)
            return QStringLiteral("保存失败！");
        const QString msg = reply->text(QStringLiteral("msg")).value_or(QString());
        const qint64 id = insert ? reply->text(QStringLiteral("tbid")).value_or(QString()).toLongLong() : editedId;
        if (id > 0)
            PostGetPackData(saved, client, 0, QStringLiteral("v_aa_stafflist a"), QStringLiteral("*"),
                            QStringLiteral("staffid asc"), 1, QStringLiteral("staffid=") + QString::number(id));
        return msg;
    };
}
