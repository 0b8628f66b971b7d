/*
 * Edits one staff record and, on a second tab, that member's rights. The constructor binds the
 * designer form's widgets to the public members and wires the name code, the birthday filled from
 * the id card, the Enter order and the department lookup. The first show decides whether the
 * rights may be edited and starts loading them in a worker. ShowRecord and Record move data
 * between FDM_Edit1 and the widgets. OwnSaveRequest replaces the generic builders with one request
 * that carries the record texts and a rights delta, then rereads the saved row.
 */
#include "Clt_StaffEdit1.h"

#include "ui_Clt_StaffEdit1.h"

#include "Clt_CompanyEdit1.h"
#include "DateBox.h"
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
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTextEdit>

namespace {

// The view carries the alias a; the saved row is reread through the same aliased view.
const RecordTable StaffTable{QStringLiteral("aa_staff"), QStringLiteral("v_aa_stafflist a"), QStringLiteral("staffid"),
                             QStringLiteral("01003")};
// The right needed to change another member's rights.
const QString RightsCode = QStringLiteral("0102603");

// Dates arrive either as text or as date values. Text is cut to its first 10 characters and read
// as yyyy-MM-dd, so a time after the date is ignored, and unreadable text gives an invalid date.
QDate dateOfValue(const QVariant &value)
{
    return value.metaType().id() == QMetaType::QString
               ? QDate::fromString(value.toString().left(10), QStringLiteral("yyyy-MM-dd"))
               : value.toDate();
}

// A text that no item matches gives -1 and so no selection, which is how a cleared form shows sex
// and education.
void setBoxText(QComboBox *box, const QString &text)
{
    box->setCurrentIndex(box->findText(text));
}

// Calls run when watched loses the focus.
class FocusOutHook : public QObject {
public:
    // Parented to the watched widget, so it is deleted together with it.
    FocusOutHook(QWidget *watched, std::function<void()> run) : QObject(watched), run_(std::move(run))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusOut)
            run_();
        // Returns false so the focus-out still reaches the widget.
        return false;
    }

private:
    std::function<void()> run_;
};

} // namespace

TFrm_AA_StaffEdit1::TFrm_AA_StaffEdit1(int editMode, RecordSink *sink, QWidget *owner)
    : RecordEditor(StaffTable, editMode, sink, owner), ui(std::make_unique<Ui::Clt_StaffEdit1>())
{
    setObjectName(QStringLiteral("Frm_AA_StaffEdit1"));
    setWindowTitle(QStringLiteral("员工资料"));
    resize(844, 521);
    ui->setupUi(Body());
    Edit1 = ui->Edit1;
    Edit2 = ui->Edit2;
    Edit3 = ui->Edit3;
    Edit4 = ui->Edit4;
    CB_PDL = ui->CB_PDL;
    CB_MDL = ui->CB_MDL;
    PageControl1 = ui->PageControl1;
    Edit_D1 = ui->Edit_D1;
    Edit_D2 = ui->Edit_D2;
    Edit_D3 = ui->Edit_D3;
    Box_Sex = ui->Box_Sex;
    Box_EDU = ui->Box_EDU;
    Box_Department = ui->Box_Department;
    Edit5 = ui->Edit5;
    Edit6 = ui->Edit6;
    Edit7 = ui->Edit7;
    Edit8 = ui->Edit8;
    Edit9 = ui->Edit9;
    Edit10 = ui->Edit10;
    Edit11 = ui->Edit11;
    Edit12 = ui->Edit12;
    Edit13 = ui->Edit13;
    Edit14 = ui->Edit14;
    Memo1 = ui->Memo1;
    CB_GLY = ui->CB_GLY;
    CB_YWY = ui->CB_YWY;
    CB_LZ = ui->CB_LZ;
    LB_UpdateLog = ui->LB_UpdateLog;
    StringGrid1 = ui->StringGrid1;
    // Both boxes start with nothing chosen rather than with their first item.
    for (QComboBox *box : {Box_Sex, Box_EDU})
        box->setCurrentIndex(-1);
    // The labels follow the captions of the staff list's configuration.
    SetLabelCaptions(QStringLiteral("员工目录主项"), {ui->GridPanel1, ui->GridPanel2});

    BindMnemonicCode(Edit1, Edit2);
    // Leaving the id-card field overwrites the birthday only when BirthDateFromIdCard reads one;
    // otherwise a typed birthday stays as it is.
    new FocusOutHook(Edit9, [this] {
        const QString birthday = BirthDateFromIdCard(Edit9->text().trimmed());
        if (!birthday.isEmpty())
            Edit_D1->setText(birthday);
    });
    new EnterChain({Edit1, Edit2, Edit3, Edit4, Edit_D1, Box_Sex, Edit5, Box_EDU, Edit6, Edit7, Edit8, Box_Department,
                    Edit_D2, Edit_D3, Edit9, Edit10, Edit11, Edit12, Edit13, Edit14, Memo1});
    // The lookup service is optional; without it no lookup is placed on the department box.
    if (Services().lookups.PlaceOneColumnLookup) {
        OneColumnLookup departments;
        departments.editor = Box_Department;
        departments.table = QStringLiteral("aa_department");
        departments.keyField = QStringLiteral("departmentid");
        Services().lookups.PlaceOneColumnLookup(departments);
    }
}

TFrm_AA_StaffEdit1::~TFrm_AA_StaffEdit1() = default;

bool TFrm_AA_StaffEdit1::RightsTabShown() const
{
    return PageControl1->isTabVisible(1);
}

// Only the first show decides the rights tab and starts the load; later shows return early.
void TFrm_AA_StaffEdit1::showEvent(QShowEvent *event)
{
    RecordEditor::showEvent(event);
    if (rightsStarted_)
        return;
    rightsStarted_ = true;
    // Access is changed only with the rights right, and never one's own.
    rightsEditable_ = HasRight(RightsCode) && RecordId() != OpId;
    CB_GLY->setEnabled(rightsEditable_);
    PageControl1->setTabVisible(1, rightsEditable_);
    LoadStaffRights();
}

// Clears the grid so it shows no earlier rows while the load runs. rows is shared, so it outlives
// this call while the worker uses it. For a record id of 0 the condition is staffid=0.
void TFrm_AA_StaffEdit1::LoadStaffRights()
{
    StringGrid1->Rights().Clear();
    auto rows = std::make_shared<MemTable>();
    QPointer<TFrm_AA_StaffEdit1> self(this);
    const QString condition = QStringLiteral("staffid=") + QString::number(RecordId());
    // Fetches this member's xt_authoritydetail rows ordered by tablecode. Synchronize then reaches
    // the dialog only through the QPointer, fills the grid and emits RightsLoaded after the fill.
    StartWorker([self, rows, condition] {
        HttpClient client;
        PostGetPackData(*rows, client, 0, QStringLiteral("xt_authoritydetail"), QStringLiteral("*"),
                        QStringLiteral("tablecode asc"), 1, condition);
        Synchronize(self, [&](TFrm_AA_StaffEdit1 *w) {
            w->ShowReadContent([&] { w->StringGrid1->Rights().Load(*rows); });
            emit w->RightsLoaded();
        });
    });
}

// Each pair ties a widget to its field name. With fill false every text is empty, every date null,
// the department set to DefaultDepartmentId and DefaultDepartmentName, and all five flags cleared.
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
    Edit_D1->setDate(fill ? dateOfValue(r.fieldValue(u"birthday")) : QDate());
    Edit_D2->setDate(fill ? dateOfValue(r.fieldValue(u"entrydate")) : QDate());
    Edit_D3->setDate(fill ? dateOfValue(r.fieldValue(u"leavedate")) : QDate());
    if (fill)
        Box_Department->setValue(r.fieldValue(u"departmentid").toLongLong(), r.fieldText(u"by_department"));
    else
        Box_Department->setValue(DefaultDepartmentId, DefaultDepartmentName);
    // CB_LZ shows useflag; each box is checked only when fill is set and its field reads as true.
    const std::pair<QCheckBox *, const char *> flags[] = {
        {CB_LZ, "useflag"}, {CB_PDL, "loginflag_p"}, {CB_MDL, "loginflag_m"}, {CB_GLY, "gly_flag"}, {CB_YWY, "ywy_flag"}};
    for (const auto &[box, field] : flags)
        box->setChecked(fill && r.fieldValue(QString::fromLatin1(field)).toBool());
    ShowUpdateStamp(*LB_UpdateLog, fill ? &r : nullptr);
}

// The name is trimmed before the test. The number is required only when SaveKind() is 2, the value
// OwnSaveRequest treats as an update. The dates are checked last.
std::optional<MissingField> TFrm_AA_StaffEdit1::FirstMissingField() const
{
    if (Edit1->text().trimmed().isEmpty())
        return MissingField{QStringLiteral("员工姓名不能为空！"), Edit1};
    if (SaveKind() == 2 && Edit3->text().trimmed().isEmpty())
        return MissingField{QStringLiteral("员工编号不能为空！"), Edit3};
    return FirstUnreadableDate({Edit_D1, Edit_D2, Edit_D3});
}

// The department is taken from the lookup's key, not from its text.
StaffRecord TFrm_AA_StaffEdit1::Record() const
{
    StaffRecord s;
    s.name = Edit1->text();
    s.namecode = Edit2->text();
    s.tablecode = Edit3->text();
    s.phone = Edit4->text();
    s.birthday = Edit_D1->date();
    s.sex = Box_Sex->currentText();
    s.place = Edit5->text();
    s.education = Box_EDU->currentText();
    s.professional = Edit6->text();
    s.school = Edit7->text();
    s.job = Edit8->text();
    s.departmentid = Box_Department->key().toLongLong();
    s.entrydate = Edit_D2->date();
    s.leavedate = Edit_D3->date();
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

// A saveKind of 2 is an update; any other value is an insert. Update texts are built against the
// loaded FDM_Edit1 row and RecordId().
RecordSaveRequest TFrm_AA_StaffEdit1::OwnSaveRequest(int saveKind)
{
    const bool insert = saveKind != 2;
    const QDateTime now = QDateTime::currentDateTime();
    const SaveTexts texts = insert ? NumberedInsertTexts(Record().fields(), now, OpId)
                                   : NumberedUpdateTexts(Record().fields(), FDM_Edit1(), QStringLiteral("staffid"),
                                                         RecordId(), now, OpId);
    // Rights the operator may not change stay out of the save: the server would refuse it whole.
    MemTable delta;
    if (!rightsEditable_)
        StaffRights::OpenDelta(delta);
    else if (insert)
        StringGrid1->Rights().FillInsertDelta(delta);
    else
        StringGrid1->Rights().FillUpdateDelta(delta);
    // An insert sends id 0 and an update sends the edited id.
    const JsonObject body = StaffSaveBody(texts, insert, insert ? 0 : RecordId(), delta);
    // The lambda captures only the body, the kind and the id, so it does not reach the dialog
    // while it runs.
    const qint64 editedId = RecordId();
    return [body, insert, editedId](MemTable &saved, HttpClient &client) -> QString {
        const std::optional<JsonFields> reply = PostJson(client, QStringLiteral("AA_EditMulit/"), body);
        if (!reply)
            return QStringLiteral("保存失败！");
        const QString msg = reply->text(QStringLiteral("msg")).value_or(QString());
        // On insert the new id is read from tbid, where a missing or non-numeric text gives 0.
        // With no id above 0, no row is reread and only msg is returned.
        const qint64 id = insert ? reply->text(QStringLiteral("tbid")).value_or(QString()).toLongLong() : editedId;
        if (id > 0)
            PostGetPackData(saved, client, 0, QStringLiteral("v_aa_stafflist a"), QStringLiteral("*"),
                            QStringLiteral("staffid asc"), 1, QStringLiteral("staffid=") + QString::number(id));
        // An absent msg gives an empty text.
        return msg;
    };
}
