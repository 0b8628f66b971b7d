// The organisation's save texts and conditions, without a server: staff, customer and
// department inserts and updates, the staff save body with its rights block, the rights
// diff, the ID card birthday, the lists' search conditions and the password check.
#include "Clt_UserChangePWD.h"
#include "DetailDelta.h"
#include "LoginState.h"
#include "MemTable.h"
#include "OrgListConditions.h"
#include "OrgRecordTexts.h"
#include "StaffRights.h"
#include "StaffSave.h"
#include "TextHelpers.h"

#include <QtTest>

namespace {

// Fixed clock and operator so the stamp texts can be compared literally: Stamps is what an update
// text ends with for Now and Op, InsertStamps the startdate, updatetime and updateopid values an
// insert carries, the first as a date only.
const QDateTime Now(QDate(2024, 5, 6), QTime(7, 8, 9));
constexpr int Op = 7;
const QString Stamps = QStringLiteral("updatetime='2024-05-06 07:08:09',updateopid=7");
const QString InsertStamps = QStringLiteral("'2024-05-06','2024-05-06 07:08:09',7");

// One loaded row of a read view: every field given, as the server types them.
struct LoadedField {
    const char *name;
    FieldType type;
    // An invalid QVariant stands for a database null, as the controller field in departmentTexts
    // uses.
    QVariant value;
};

// Rebuilds the table's columns from scratch and writes exactly one posted row; value i goes to
// column i, so the list order is the column order, and every column gets size 200.
void fillLoaded(MemTable &t, const QList<LoadedField> &fields)
{
    t.clearFields();
    for (const LoadedField &f : fields)
        t.addField({QString::fromLatin1(f.name), f.type, 200});
    t.open();
    t.append();
    for (int i = 0; i < fields.size(); ++i)
        t.setFieldValue(i, fields[i].value);
    t.post();
}

// Staff member 5 as the editor loaded it.
void loadedStaff(MemTable &t)
{
    // Staff 5 with the same values shownStaff gives the form, so an unedited record differs from
    // it in nothing and only the stamps are sent.
    fillLoaded(t, {{"staffid", FieldType::Int32, 5},
                   {"name", FieldType::WideString, QStringLiteral("王五")},
                   {"namecode", FieldType::WideString, QStringLiteral("ww")},
                   {"tablecode", FieldType::WideString, QStringLiteral("Y001")},
                   {"birthday", FieldType::Date, QDate(1990, 1, 2)},
                   {"departmentid", FieldType::Int32, 3},
                   {"useflag", FieldType::Boolean, false},
                   {"gly_flag", FieldType::Boolean, false},
                   {"ywy_flag", FieldType::Boolean, true}});
}

// The form's side of loadedStaff, field for field; the id is not part of the record and is passed
// to the update separately as 5.
StaffRecord shownStaff()
{
    StaffRecord s;
    s.name = QStringLiteral("王五");
    s.namecode = QStringLiteral("ww");
    s.tablecode = QStringLiteral("Y001");
    s.birthday = QDate(1990, 1, 2);
    s.departmentid = 3;
    s.ywy_flag = true;
    return s;
}

// The member's rights rows: two of the grid, one of another prefix, one beyond the modules.
void loadedRights(MemTable &t)
{
    // Id, owner and a seven-character code per row, the layout StaffRights::Load reads here.
    t.clearFields();
    t.addField({QStringLiteral("authoritydetailid"), FieldType::Int32});
    t.addField({QStringLiteral("staffid"), FieldType::Int32});
    t.addField({QStringLiteral("tablecode"), FieldType::WideString, 7});
    t.open();
    // Codes are "01", a three-digit module and a two-digit action: ids 11 and 12 are grid cells
    // (3,2) and (3,3), 13 has another prefix and 14 names module 27, so Load must keep the last
    // two out of the grid.
    const std::pair<int, const char *> rows[] = {{11, "0100302"}, {12, "0100303"}, {13, "0200302"}, {14, "0102702"}};
    for (const auto &[id, code] : rows) {
        t.append();
        t.setFieldValue(0, id);
        t.setFieldValue(1, 5);
        t.setFieldValue(2, QString::fromLatin1(code));
        t.post();
    }
}

// The delta as "+code" for inserted rows and "-id" for deleted ones.
QStringList deltaOf(const StaffRights &rights, bool insert)
{
    // A fresh table receives the delta; as the expected strings show, column 1 of an inserted row
    // holds the code and column 0 of a deleted row the detail id. Rows in any other state are left
    // out of the result.
    MemTable delta;
    if (insert)
        rights.FillInsertDelta(delta);
    else
        rights.FillUpdateDelta(delta);
    QStringList out;
    for (const RowChange &c : delta.changes()) {
        if (c.state == RowState::Inserted)
            out << u'+' + c.values[1].toString();
        else if (c.state == RowState::Deleted)
            out << u'-' + c.values[0].toString();
    }
    return out;
}

// Flattens a body member so lists compare as one string: text as it is, a list as "[a|b|c]", which
// keeps empty items visible between two bars.
QString textOf(const JsonObject::Value &value)
{
    if (const QString *text = std::get_if<QString>(&value))
        return *text;
    return u'[' + std::get<QStringList>(value).join(u'|') + u']';
}

} // namespace

using Edit = std::function<void(StaffRecord &)>;
// The data columns hold std::function values, and QTest can only store types known to the
// meta-type system.
Q_DECLARE_METATYPE(Edit)
using CompanyEdit = std::function<void(CompanyRecord &)>;
Q_DECLARE_METATYPE(CompanyEdit)
using RightsEdit = std::function<void(StaffRights &)>;
Q_DECLARE_METATYPE(RightsEdit)

class TestAdminTexts : public QObject {
    Q_OBJECT

private slots:
    void staffInsert_data();
    void staffInsert();
    void staffUpdate_data();
    void staffUpdate();
    void staffSaveBodyHoldsTheRightsBlockLast();
    void companyTexts_data();
    void companyTexts();
    void departmentTexts();
    void rightsDiff_data();
    void rightsDiff();
    void rightsCodesOutsideTheGridAreNoCells_data();
    void rightsCodesOutsideTheGridAreNoCells();
    void allRightsInsertOnlyTheMissingCells();
    void birthDateFromIdCard_data();
    void birthDateFromIdCard();
    void searchConditions_data();
    void searchConditions();
    void passwordCheck_data();
    void passwordCheck();
    void listFilters();
};

void TestAdminTexts::staffInsert_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("fldname");
    QTest::addColumn<QString>("fldcontent");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<int>("billflag");
    // Boolean flags and stamps are always named, whatever the record holds; only filled text and
    // date fields come before them.
    const QString flags = QStringLiteral("useflag,loginflag_p,loginflag_m,gly_flag,ywy_flag,startdate,updatetime,updateopid");
    // With an empty number tablecode is named last but given no value, the condition matches the
    // empty number and billflag is 1.
    QTest::newRow("empty number: tablecode last without a value")
        << Edit([](StaffRecord &s) { s.name = QStringLiteral("张三"); })
        << QStringLiteral("name,") + flags + QStringLiteral(",tablecode")
        << QStringLiteral("'张三',0,0,0,0,0,") + InsertStamps << QStringLiteral("tablecode=''") << 1;
    // Both the name and the number have their apostrophe doubled; the number's value follows the
    // stamps, and since a number is given billflag is 0. loginflag_p is the second flag, hence
    // "0,1,0,0,0".
    QTest::newRow("apostrophes doubled, number, department and birthday")
        << Edit([](StaffRecord &s) {
               s.name = QStringLiteral("O'Brien");
               s.tablecode = QStringLiteral("O'1");
               s.departmentid = 3;
               s.birthday = QDate(1990, 1, 2);
               s.loginflag_p = true;
           })
        << QStringLiteral("name,birthday,departmentid,") + flags + QStringLiteral(",tablecode")
        << QStringLiteral("'O''Brien','1990-01-02',3,0,1,0,0,0,") + InsertStamps + QStringLiteral(",'O''1'")
        << QStringLiteral("tablecode='O''1'") << 0;
    // Fields appear in the table's order, not the order they were set in; gly_flag is the fourth
    // flag.
    QTest::newRow("every text in the table's order")
        << Edit([](StaffRecord &s) {
               s.name = QStringLiteral("n");
               s.namecode = QStringLiteral("nc");
               s.phone = QStringLiteral("p");
               s.sex = QStringLiteral("男");
               s.education = QStringLiteral("本科");
               s.entrydate = QDate(2020, 3, 4);
               s.remark = QStringLiteral("r");
               s.gly_flag = true;
           })
        << QStringLiteral("name,namecode,phone,sex,education,entrydate,remark,") + flags + QStringLiteral(",tablecode")
        << QStringLiteral("'n','nc','p','男','本科','2020-03-04','r',0,0,0,1,0,") + InsertStamps
        << QStringLiteral("tablecode=''") << 1;
}

// Starts from an empty record, so only what the row sets appears; an insert never fills the check
// field.
void TestAdminTexts::staffInsert()
{
    QFETCH(Edit, edit);
    StaffRecord s;
    edit(s);
    const SaveTexts t = NumberedInsertTexts(s.fields(), Now, Op);
    QTEST(t.fldname, "fldname");
    QTEST(t.fldcontent, "fldcontent");
    QTEST(t.condition, "condition");
    QTEST(t.billflag, "billflag");
    QVERIFY(t.checkfld.isEmpty());
}

// Each row edits the record that equals loadedStaff, so fldcontent holds only the changed fields,
// followed by the stamps. checkfld is "staffid<0" unless the number changed, and then it checks
// the new number.
void TestAdminTexts::staffUpdate_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("fldcontent");
    QTest::addColumn<QString>("checkfld");
    QTest::newRow("nothing changed (only a right): the stamps alone") << Edit([](StaffRecord &) {}) << Stamps
                                                                       << QStringLiteral("staffid<0");
    // A department id of 0 counts as none and is written as NULL, while a cleared birthday is
    // written as null.
    QTest::newRow("cleared department") << Edit([](StaffRecord &s) { s.departmentid = 0; })
                                        << QStringLiteral("departmentid=NULL,") + Stamps << QStringLiteral("staffid<0");
    QTest::newRow("cleared birthday") << Edit([](StaffRecord &s) { s.birthday = QDate(); })
                                      << QStringLiteral("birthday=null,") + Stamps << QStringLiteral("staffid<0");
    QTest::newRow("number changed") << Edit([](StaffRecord &s) { s.tablecode = QStringLiteral("Y'2"); })
                                    << QStringLiteral("tablecode='Y''2',") + Stamps << QStringLiteral("tablecode='Y''2'");
    // The output follows field order (name, qq, ywy_flag), not assignment order, and a false flag
    // is written as 0.
    QTest::newRow("name with an apostrophe, flag cleared, in field order")
        << Edit([](StaffRecord &s) {
               s.ywy_flag = false;
               s.name = QStringLiteral("O'Neil");
               s.qq = QStringLiteral("1");
           })
        << QStringLiteral("name='O''Neil',qq='1',ywy_flag=0,") + Stamps << QStringLiteral("staffid<0");
    QTest::newRow("a date set and another changed")
        << Edit([](StaffRecord &s) {
               s.birthday = QDate(1991, 1, 2);
               s.leavedate = QDate(2024, 1, 31);
           })
        << QStringLiteral("birthday='1991-01-02',leavedate='2024-01-31',") + Stamps << QStringLiteral("staffid<0");
}

// Update texts always carry the id condition and never a field-name list.
void TestAdminTexts::staffUpdate()
{
    QFETCH(Edit, edit);
    MemTable loaded;
    loadedStaff(loaded);
    StaffRecord s = shownStaff();
    edit(s);
    const SaveTexts t = NumberedUpdateTexts(s.fields(), loaded, QStringLiteral("staffid"), 5, Now, Op);
    QTEST(t.fldcontent, "fldcontent");
    QTEST(t.checkfld, "checkfld");
    QCOMPARE(t.condition, QStringLiteral("staffid=5"));
    QVERIFY(t.fldname.isEmpty());
}

void TestAdminTexts::staffSaveBodyHoldsTheRightsBlockLast()
{
    // The body takes the account and operator from these globals, so they must be set before
    // StaffSaveBody runs.
    AccountId = 2;
    OpId = Op;
    MemTable rows;
    loadedRights(rows);
    StaffRights rights;
    rights.Load(rows);
    // Unticking loaded cell (3,2) deletes row 11 and ticking (1,2) inserts 0100102, giving one
    // insert and one delete in the update delta.
    rights.Set(3, 2, false);
    rights.Set(1, 2, true);
    MemTable delta;
    rights.FillUpdateDelta(delta);
    MemTable loaded;
    loadedStaff(loaded);
    const SaveTexts texts = NumberedUpdateTexts(shownStaff().fields(), loaded, QStringLiteral("staffid"), 5, Now, Op);
    const JsonObject body = StaffSaveBody(texts, false, 5, delta);
    QStringList members;
    for (int i = 0; i < body.size(); ++i)
        members << body.keyAt(i) + u'=' + textOf(body.valueAt(i));
    // Member order matters: the record texts come first, then the detail table's block with its
    // counts and data, so the rights block is last. updateflag 2 marks an update, and m_tbid is
    // the member's id.
    const QStringList expected = {
        "loginflag=0", "accountid=2", "opid=7", "updateflag=2", "tbcnt=1", "tbname=aa_staff", "fldname=",
        "fldcontent=" + Stamps, "condition=staffid=5", "repeat=员工编号", "tbid=staffid", "checkid=staffid=5",
        "checkfld=staffid<0", "m_tbid=5", "billflag=0", "billid=3", "referbillid=0",
        "detailtbname0=xt_authoritydetail", "insertcnt0=1",
        "insertdata0=[tablecode|'0100102'|authoritydetailid=0||authoritydetailid]", "editcnt0=0", "delcnt0=1",
        "deldata0=[authoritydetailid=11]"};
    QCOMPARE(members, expected);

    // A new member: numbered in series 3 when the number is empty, its rights as inserts only.
    StaffRecord fresh;
    fresh.name = QStringLiteral("新人");
    MemTable inserts;
    rights.FillInsertDelta(inserts);
    const JsonObject insert = StaffSaveBody(NumberedInsertTexts(fresh.fields(), Now, Op), true, 0, inserts);
    QCOMPARE(insert.text("updateflag"), QStringLiteral("1"));
    QCOMPARE(insert.text("billflag"), QStringLiteral("1"));
    QCOMPARE(insert.text("m_tbid"), QStringLiteral("0"));
    QCOMPARE(insert.text("insertcnt0"), QStringLiteral("2"));
    QCOMPARE(insert.text("delcnt0"), QStringLiteral("0"));
}

void TestAdminTexts::companyTexts_data()
{
    QTest::addColumn<CompanyEdit>("edit");
    QTest::addColumn<bool>("insert");
    QTest::addColumn<QString>("fldname");
    QTest::addColumn<QString>("fldcontent");
    QTest::addColumn<QString>("check");   // the condition of an insert, the check field of an update
    // Shared starting values; the linkman's apostrophe must come out doubled.
    const auto named = [](CompanyRecord &c) {
        c.name = QStringLiteral("星禾");
        c.companytypeid = 4;
        c.linkman = QStringLiteral("李'四");
    };
    // Like staff, the fields come before useflag and the stamps, and an empty number is named last
    // with no value.
    QTest::newRow("insert, empty number, category")
        << CompanyEdit(named) << true
        << QStringLiteral("name,linkman,companytypeid,useflag,startdate,updatetime,updateopid,tablecode")
        << QStringLiteral("'星禾','李''四',4,0,") + InsertStamps << QStringLiteral("tablecode=''");
    QTest::newRow("insert with a number")
        << CompanyEdit([&](CompanyRecord &c) {
               named(c);
               c.tablecode = QStringLiteral("K01");
               c.useflag = true;
           })
        << true << QStringLiteral("name,linkman,companytypeid,useflag,startdate,updatetime,updateopid,tablecode")
        << QStringLiteral("'星禾','李''四',4,1,") + InsertStamps + QStringLiteral(",'K01'") << QStringLiteral("tablecode='K01'");
    // Compared against the loaded company 9: name and number are unchanged, and companytypeid 0
    // against the loaded 4 becomes NULL.
    QTest::newRow("update, category cleared")
        << CompanyEdit([](CompanyRecord &c) {
               c.name = QStringLiteral("星禾");
               c.tablecode = QStringLiteral("K01");
           })
        << false << QString() << QStringLiteral("companytypeid=NULL,") + Stamps << QStringLiteral("companyid<0");
    // Even with no difference the stamps still form the update text.
    QTest::newRow("update, unchanged: the stamps are still sent")
        << CompanyEdit([](CompanyRecord &c) {
               c.name = QStringLiteral("星禾");
               c.tablecode = QStringLiteral("K01");
               c.companytypeid = 4;
           })
        << false << QString() << Stamps << QStringLiteral("companyid<0");
}

void TestAdminTexts::companyTexts()
{
    QFETCH(CompanyEdit, edit);
    QFETCH(bool, insert);
    CompanyRecord c;
    edit(c);
    MemTable loaded;
    fillLoaded(loaded, {{"companyid", FieldType::Int32, 9},
                        {"name", FieldType::WideString, QStringLiteral("星禾")},
                        {"tablecode", FieldType::WideString, QStringLiteral("K01")},
                        {"companytypeid", FieldType::Int32, 4},
                        {"useflag", FieldType::Boolean, false}});
    // The check column holds the condition for an insert and the check field for an update.
    const SaveTexts t = insert ? NumberedInsertTexts(c.fields(), Now, Op)
                               : NumberedUpdateTexts(c.fields(), loaded, QStringLiteral("companyid"), 9, Now, Op);
    QTEST(t.fldname, "fldname");
    QTEST(t.fldcontent, "fldcontent");
    QTEST(insert ? t.condition : t.checkfld, "check");
    // billflag is 1 only for an insert without a number.
    QCOMPARE(t.billflag, insert && c.tablecode.isEmpty() ? 1 : 0);
}

void TestAdminTexts::departmentTexts()
{
    DepartmentRecord d;
    d.name = QStringLiteral("研'发");
    // A department insert names all six fields even when empty, carries no stamps and uses its
    // name as the duplicate condition.
    const SaveTexts insert = DepartmentInsertTexts(d);
    QCOMPARE(insert.fldname, QStringLiteral("name,namecode,controller,billmark,remark,useflag"));
    QCOMPARE(insert.fldcontent, QStringLiteral("'研''发','','','','',0"));
    QCOMPARE(insert.condition, QStringLiteral("name='研''发'"));

    MemTable loaded;
    fillLoaded(loaded, {{"departmentid", FieldType::Int32, 2},
                        {"name", FieldType::WideString, QStringLiteral("研'发")},
                        {"namecode", FieldType::WideString, QString()},
                        {"controller", FieldType::WideString, QVariant()},
                        {"billmark", FieldType::WideString, QString()},
                        {"remark", FieldType::WideString, QString()},
                        {"useflag", FieldType::Boolean, false}});
    // Nothing differs from the loaded row, so no texts are returned at all; a null controller and
    // an empty one compare as equal.
    QVERIFY(!DepartmentUpdateTexts(d, loaded, 2));   // a null and an empty text are the same

    d.remark = QStringLiteral("新");
    std::optional<SaveTexts> update = DepartmentUpdateTexts(d, loaded, 2);
    QVERIFY(update);
    QCOMPARE(update->fldcontent, QStringLiteral("remark='新'"));
    // With the name unchanged the check field cannot match any row; the condition targets
    // department 2.
    QCOMPARE(update->checkfld, QStringLiteral("departmentid<0"));
    QCOMPARE(update->condition, QStringLiteral("departmentid=2"));

    // Whitespace is not trimmed: "  " is a changed name, quoted as is, and the check field now
    // tests it.
    d.name = QStringLiteral("  ");
    d.useflag = true;
    update = DepartmentUpdateTexts(d, loaded, 2);
    QCOMPARE(update->fldcontent, QStringLiteral("name='  ',remark='新',useflag=1"));
    QCOMPARE(update->checkfld, QStringLiteral("name='  '"));
}

void TestAdminTexts::rightsDiff_data()
{
    // Cells are addressed as (module, action); Toggle(3,4) inserts 01 + 003 + 04.
    QTest::addColumn<RightsEdit>("edit");
    QTest::addColumn<bool>("insert");
    QTest::addColumn<QStringList>("delta");
    QTest::newRow("tick") << RightsEdit([](StaffRights &r) { r.Toggle(3, 4); }) << false << QStringList{"+0100304"};
    QTest::newRow("untick a loaded right") << RightsEdit([](StaffRights &r) { r.Toggle(3, 2); }) << false
                                           << QStringList{"-11"};
    // A cell ticked and unticked again, or a loaded one unticked and ticked back, leaves no delta,
    // not a delete paired with an insert.
    QTest::newRow("tick then untick") << RightsEdit([](StaffRights &r) {
        r.Toggle(5, 9);
        r.Toggle(5, 9);
    }) << false << QStringList{};
    QTest::newRow("untick then tick a loaded one") << RightsEdit([](StaffRights &r) {
        r.Toggle(3, 3);
        r.Toggle(3, 3);
    }) << false << QStringList{};
    QTest::newRow("clear a row") << RightsEdit([](StaffRights &r) { r.SetRow(3, false); }) << false
                                 << QStringList{"-11", "-12"};
    // SetAll(false) deletes only the loaded grid cells 11 and 12; rows 13 and 14 lie outside the
    // grid and stay.
    QTest::newRow("clear all: other codes stay") << RightsEdit([](StaffRights &r) { r.SetAll(false); }) << false
                                                 << QStringList{"-11", "-12"};
    // Action 2 for modules 1 to 26, leaving out module 3, which is already loaded: 25 inserts.
    QStringList column;
    for (int module = 1; module <= 26; ++module)
        if (module != 3)
            column << QStringLiteral("+01%1").arg(module, 3, 10, QChar(u'0')) + QStringLiteral("02");
    QTest::newRow("tick a column") << RightsEdit([](StaffRights &r) { r.SetColumn(2, true); }) << false << column;
    // In insert mode the loaded rows count as ticks too, so every ticked cell becomes an insert.
    QTest::newRow("a new member gets the ticks as inserts only")
        << RightsEdit([](StaffRights &r) { r.Toggle(1, 9); }) << true << QStringList{"+0100109", "+0100302", "+0100303"};
}

void TestAdminTexts::rightsDiff()
{
    QFETCH(RightsEdit, edit);
    QFETCH(QStringList, delta);
    MemTable rows;
    loadedRights(rows);
    StaffRights rights;
    rights.Load(rows);
    // Load ticks exactly the grid codes and leaves no pending change.
    QVERIFY(rights.Ticked(3, 2) && rights.Ticked(3, 3) && !rights.HasChanges());
    edit(rights);
    QFETCH(bool, insert);
    QTEST(deltaOf(rights, insert), "delta");
    // For an update, HasChanges must agree with whether the delta is empty.
    if (!insert)
        QCOMPARE(rights.HasChanges(), !delta.isEmpty());
}

// A cell code is "01", a module from 001 to 026 and an action from 02 to 09, seven characters in
// all: 0100102 is the first cell and 0102609 the last, giving 26 × 8 = 208 cells.
void TestAdminTexts::rightsCodesOutsideTheGridAreNoCells_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("cell");
    QTest::newRow("first") << "0100102" << true;
    QTest::newRow("last") << "0102609" << true;
    QTest::newRow("other prefix") << "0200302" << false;
    QTest::newRow("module 27") << "0102702" << false;
    QTest::newRow("module 0") << "0100002" << false;
    QTest::newRow("action 01") << "0100301" << false;
    QTest::newRow("action 10") << "0100310" << false;
    QTest::newRow("short") << "010030" << false;
    QTest::newRow("letters") << "01a0302" << false;
}

void TestAdminTexts::rightsCodesOutsideTheGridAreNoCells()
{
    QFETCH(QString, code);
    QTEST(StaffRights::CellOf(code).has_value(), "cell");
}

// All 208: every cell not loaded is inserted, nothing deleted.
void TestAdminTexts::allRightsInsertOnlyTheMissingCells()
{
    MemTable rows;
    loadedRights(rows);
    StaffRights rights;
    rights.Load(rows);
    rights.SetAll(true);
    const QStringList delta = deltaOf(rights, false);
    // 208 cells minus the two already loaded, 11 and 12, gives 206 inserts.
    QCOMPARE(delta.size(), 26 * 8 - 2);
    QVERIFY(!delta.contains(QStringLiteral("+0100302")));
    QVERIFY(delta.contains(QStringLiteral("+0102609")));
}

// A 15-digit number holds the birthday as yymmdd from the seventh digit with 19 placed in front
// (710923 gives 1971-09-23), an 18-digit one as yyyymmdd. Other lengths and impossible dates such
// as 02-30 give an empty text.
void TestAdminTexts::birthDateFromIdCard_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("birthday");
    QTest::newRow("15 digits") << "110105710923002" << "1971-09-23";
    QTest::newRow("18 digits") << "11010519491231002X" << "1949-12-31";
    QTest::newRow("17 digits") << "11010519491231002" << "";
    QTest::newRow("no such day") << "110105199002300012" << "";
    QTest::newRow("empty") << "" << "";
}

void TestAdminTexts::birthDateFromIdCard()
{
    QFETCH(QString, number);
    QTEST(BirthDateFromIdCard(number), "birthday");
}

// Each condition starts with a space and holds {t}, which the test replaces with the term a'b with
// its apostrophe doubled; entries differ in whether they are bracketed.
void TestAdminTexts::searchConditions_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("condition");
    QTest::newRow("staff fuzzy") << "staff" << "模糊查询"
                                 << " ((a.name like '%a''b%' or a.namecode like '%a''b%') or a.tablecode like '%a''b%' or"
                                    " a.phone like '%a''b%' or a.adr like '%a''b%' or a.remark like '%a''b%')";
    QTest::newRow("staff number") << "staff" << "按员工编号查询" << " a.tablecode like '%a''b%'";
    QTest::newRow("staff name") << "staff" << "按员工姓名查询" << " (a.name like '%a''b%' or a.namecode like '%a''b%')";
    QTest::newRow("staff phone") << "staff" << "按联系电话查询" << " (a.phone like '%a''b%')";
    QTest::newRow("staff address") << "staff" << "按地址查询" << " (a.adr like '%a''b%')";
    QTest::newRow("staff remark") << "staff" << "按备注查询" << " a.remark like '%a''b%'";
    QTest::newRow("customer fuzzy")
        << "company" << "模糊查询"
        << " ((a.name like '%a''b%' or a.namecode like '%a''b%') or a.tablecode like '%a''b%' or"
           " a.linkman like '%a''b%' or a.phone like '%a''b%' or a.adr like '%a''b%')";
    QTest::newRow("customer linkman") << "company" << "按客户联系人查询" << " (a.linkman like '%a''b%')";
    QTest::newRow("customer address") << "company" << "按地址查询" << " a.adr like '%a''b%'";
    QTest::newRow("customer remark") << "company" << "按备注查询" << " a.remark like '%a''b%'";
}

void TestAdminTexts::searchConditions()
{
    QFETCH(QString, list);
    QFETCH(QString, entry);
    // Staff lists have 7 entries and customer lists 8, both starting with the fuzzy search and
    // ending with the show-all entry.
    const QList<PagedListTab::SearchEntry> entries = list == "staff" ? StaffSearchEntries() : CompanySearchEntries();
    QCOMPARE(entries.first().caption, QStringLiteral("模糊查询"));
    QCOMPARE(entries.last().caption, QStringLiteral("显示全部"));
    QCOMPARE(entries.size(), list == "staff" ? 7 : 8);
    for (const PagedListTab::SearchEntry &e : entries)
        if (e.caption == entry) {
            QString condition = e.condition;
            // The condition is copied first because replace changes the string in place.
            QTEST(condition.replace(QStringLiteral("{t}"), QuoteSqlText(QStringLiteral("a'b"))), "condition");
            return;
        }
    // Reached only when no entry has the caption asked for.
    QFAIL("no such entry");
}

// An empty problem text means the password is accepted: 50 characters pass and 51 do not, and an
// empty pair passes this check.
void TestAdminTexts::passwordCheck_data()
{
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("repetition");
    QTest::addColumn<QString>("problem");
    QTest::newRow("differ") << "abc" << "abd" << "两次新密码不一致，请重新输入！";
    QTest::newRow("51 characters") << QString(51, u'x') << QString(51, u'x') << "新密码内容太长，请重新输入！";
    QTest::newRow("50 characters") << QString(50, u'x') << QString(50, u'x') << "";
    QTest::newRow("empty") << "" << "" << "";
}

void TestAdminTexts::passwordCheck()
{
    QFETCH(QString, newPassword);
    QFETCH(QString, repetition);
    QTEST(PasswordChangeProblem(newPassword, repetition), "problem");
}

void TestAdminTexts::listFilters()
{
    // State 0 adds no filter; 1 and 2 append a useflag test starting with " and ", so it can
    // follow an existing condition.
    QCOMPARE(StateCondition(0), QString());
    QCOMPARE(StateCondition(1), QStringLiteral(" and a.useflag=0"));
    QCOMPARE(StateCondition(2), QStringLiteral(" and a.useflag=1"));
    // A level code matches as a prefix, with its apostrophe doubled before the wildcard.
    QCOMPARE(LevelCodeCondition(QStringLiteral("01'")), QStringLiteral("a.levelcode like '01''%'"));
}

// The class is declared in this .cpp with Q_OBJECT, so its moc output has to be included here.
QTEST_MAIN(TestAdminTexts)
#include "tst_admin_texts.moc"
