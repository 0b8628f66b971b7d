// The organisation's editors and dialogs against a real "appserver --demo": the record
// editor pattern for departments, customers and staff (保存新增 then 保存退出 in edit mode, a
// refused save copying nothing, the copy into a list grid and into a lookup's rows), and a
// staff member made with rights who logs in with the empty password, changes it and logs in
// again with exactly those rights.
#include "CategoryTree.h"
#include "Clt_CompanyEdit1.h"
#include "DateBox.h"
#include "Clt_CallboardEdit1.h"
#include "Clt_DepartmentEdit1.h"
#include "Clt_LoginUser.h"
#include "Clt_StaffEdit1.h"
#include "Clt_UserChangePWD.h"
#include "GridCfgRequests.h"
#include "GridColumnConfig.h"
#include "GridView.h"
#include "ListLayoutSteps.h"
#include "LoggedInClient.h"
#include "LoginState.h"
#include "LookupsRegistration.h"
#include "MemTable.h"
#include "ModalDriver.h"
#include "PopupEdit.h"
#include "OrgRegistration.h"
#include "RecordSink.h"
#include "Requests.h"
#include "Rights.h"
#include "Services.h"
#include "StaffRightsGrid.h"
#include "TextHelpers.h"
#include "TestWrites.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

// One editor of the pattern: what it reads and how it is made.
struct EditorKind {
    // Table or view the rows are read from; its text may carry an alias, as in "v_aa_companylist
    // a".
    QString view;        // read view
    // Key column used for the ascending order and for conditions such as key<0 or key=id.
    QString keyField;
    // Builds an editor in the given mode (0 new, 1 edit in these tests) that copies saved records
    // into sink.
    std::function<RecordEditor *(int editMode, RecordSink *sink)> make;
    std::function<QLineEdit *(RecordEditor *)> name;
    std::function<QLineEdit *(RecordEditor *)> number;   // null for a record without a number
};

EditorKind kind(const QString &which)
{
    // Any text other than "department" or "customer" falls through to the staff kind.
    if (which == QLatin1String("department"))
        return {QStringLiteral("aa_department"), QStringLiteral("departmentid"),
                [](int mode, RecordSink *sink) { return new TFrm_Clt_DepartmentEdit1(mode, sink); },
                [](RecordEditor *e) { return static_cast<TFrm_Clt_DepartmentEdit1 *>(e)->Edit1; },
                [](RecordEditor *) { return static_cast<QLineEdit *>(nullptr); }};
    if (which == QLatin1String("customer"))
        return {QStringLiteral("v_aa_companylist a"), QStringLiteral("companyid"),
                [](int mode, RecordSink *sink) { return new TFrm_Clt_CompanyEdit1(mode, sink); },
                [](RecordEditor *e) { return static_cast<TFrm_Clt_CompanyEdit1 *>(e)->Edit1; },
                [](RecordEditor *e) { return static_cast<TFrm_Clt_CompanyEdit1 *>(e)->Edit3; }};
    return {QStringLiteral("v_aa_stafflist a"), QStringLiteral("staffid"),
            [](int mode, RecordSink *sink) { return new TFrm_AA_StaffEdit1(mode, sink); },
            [](RecordEditor *e) { return static_cast<TFrm_AA_StaffEdit1 *>(e)->Edit1; },
            [](RecordEditor *e) { return static_cast<TFrm_AA_StaffEdit1 *>(e)->Edit3; }};
}

QPushButton *button(QWidget *editor, const char *name)
{
    return child<QPushButton>(editor, name);
}

// The spy is made before the click so an emit during the click is still caught. The result is
// false on a timeout after 10 s, and otherwise is the first argument of SaveFinished.
bool save(RecordEditor &editor, const char *buttonName)
{
    QSignalSpy finished(&editor, &RecordEditor::SaveFinished);
    button(&editor, buttonName)->click();
    return finished.wait(10000) && finished.first().at(0).toBool();
}

// Returns false when RecordLoaded does not arrive within 10 s; the spy is attached before show()
// so an early emit is not missed.
bool showAndLoad(RecordEditor &editor)
{
    QSignalSpy loaded(&editor, &RecordEditor::RecordLoaded);
    editor.show();
    return loaded.wait(10000);
}

// Reads every column of the kind's view, ordered by its key ascending and limited by condition; an
// empty condition adds no filter.
void readRows(MemTable &rows, const EditorKind &k, const QString &condition = QString())
{
    HttpClient client;
    PostGetPackData(rows, client, 0, k.view, QStringLiteral("*"), k.keyField + QStringLiteral(" asc"), 1, condition);
}

// The opener of an editor: rows read from an editor's view, shown in a list grid.
struct Opener {
    // The rows are read before the grid is given them. Declaration order builds rows, then grid,
    // then sink and destroys them in reverse, so the grid never outlives its table.
    explicit Opener(const EditorKind &k, const QString &condition = QString())
    {
        readRows(rows, k, condition);
        grid.setTable(&rows);
        grid.setColumns(ColumnsOfTable(rows));
    }
    MemTable rows;
    GridView grid;
    // The editors' sink: a saved record is copied through the grid into rows.
    GridRecordSink sink{&grid};
};

// The staff save needs the master-and-detail save of the server.
// Logs staffId in with password as the login dialog does; the login state is then theirs.
QString logIn(int staffId, const QString &name, const QString &password)
{
    // Returns an empty string on success; on refusal it returns the server's message, or "refused"
    // when that message is empty.
    HttpClient client;
    const LoginOutcome outcome =
        ReadLoginReply(PostJson(client, QStringLiteral("XT_LoginUser/"), LoginUserBody(1, 1, staffId, password)), false);
    // A reply that claims success but has no operator values counts as a refusal, and then the
    // login state is left untouched.
    if (!outcome.loggedIn || !outcome.values)
        return outcome.message.isEmpty() ? QStringLiteral("refused") : outcome.message;
    ApplyOperatorValues(*outcome.values);
    // The operator id and name are set only after the operator values are applied, so a refused
    // login changes none of the three.
    OpId = staffId;
    OpName = name;
    return QString();
}

} // namespace

class TestAdminEditors : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void saveNewThenSaveExitInEditMode_data();
    void saveNewThenSaveExitInEditMode();
    void refusedSaveCopiesNothing_data();
    void refusedSaveCopiesNothing();
    void lookupRowsReceiveTheSavedRecord_data();
    void lookupRowsReceiveTheSavedRecord();
    void newStaffMemberLogsInChangesPasswordAndHasTheRights();
    void labelsFollowTheListConfiguration_data();
    void labelsFollowTheListConfiguration();
    void customerCategoryIsPickedFromItsDropDown();
    void updateStampShownOnlyWhenThereIsOne();
    void mistypedDateIsRefusedAndNothingSent();
    void noticeTimesAreTypedAndChecked();
    void remarkTakesAtMost500Characters_data();
    void remarkTakesAtMost500Characters();
    void enterChainShowsThePageItEnters();
    void rightsStayOutOfASaveWithoutTheRightsRight();

private:
    // Logged in as the demo administrator before each test, because some tests log in as other
    // staff.
    LoggedInClient client_;
    // Made fresh for each test. It answers or drives the modal windows a test expects and collects
    // any it did not.
    std::unique_ptr<ModalDriver> driver_;
    // Texts of the messages the driver answered, in order; cleared for each test.
    QStringList seen_;
};

void TestAdminEditors::initTestCase()
{
    InitStartValues();
    InitGlobalTexts();
    QVERIFY2(client_.start(), qPrintable(client_.error()));
    // Registers the Services().admin entry points used by lookupRowsReceiveTheSavedRecord.
    RegisterOrganisation();
    RegisterLookups();   // the label captions come from the grid configuration
}

void TestAdminEditors::init()
{
    // Restores the administrator's login state, which logIn() in an earlier test may have replaced
    // with another member's.
    QVERIFY(client_.logIn(DemoAdministrator));
    seen_.clear();
    driver_ = std::make_unique<ModalDriver>();
}

void TestAdminEditors::cleanup()
{
    // A modal window the test did not expect fails the test, and the texts of all such windows are
    // joined with '|'.
    QVERIFY2(driver_->unexpected.isEmpty(), qPrintable(driver_->unexpected.join(u'|')));
    driver_.reset();
}

void TestAdminEditors::saveNewThenSaveExitInEditMode_data()
{
    QTest::addColumn<QString>("which");
    for (const char *which : {"department", "customer", "staff"})
        QTest::newRow(which) << QString::fromLatin1(which);
}

// 保存新增 in a dialog opened for editing adds a record and goes on as a new one, so the
// following 保存退出 adds another; the edited record stays as it was, in the grid and on the
// server. The new records carry the numbers the server gave them.
void TestAdminEditors::saveNewThenSaveExitInEditMode()
{
    QFETCH(QString, which);
    const EditorKind k = kind(which);
    Opener opener(k);
    QVERIFY(opener.rows.rowCount() > 0);
    // The edit-mode editor opens the grid's current record, so row 0 is made current both in the
    // table and in the grid.
    opener.rows.first();
    opener.grid.setCurrentRow(0);
    const qint64 original = opener.rows.value(0, k.keyField).toLongLong();
    const QString originalName = opener.rows.value(0, u"name").toString();
    const int before = opener.rows.rowCount();

    // Mode 1 opens the current record (original) for editing.
    std::unique_ptr<RecordEditor> editor(k.make(1, &opener.sink));
    QVERIFY(showAndLoad(*editor));
    QCOMPARE(editor->RecordId(), original);
    QCOMPARE(k.name(editor.get())->text(), originalName);
    k.name(editor.get())->setText(which + QStringLiteral("甲"));
    if (QLineEdit *number = k.number(editor.get()))
        number->clear();   // numbered by the server
    QVERIFY(save(*editor, "BitBtn1"));
    // 保存新增 (BitBtn1) stores a new record and leaves the editor in mode 0 with the name box
    // emptied.
    QCOMPARE(editor->EditMode(), 0);
    QVERIFY(k.name(editor.get())->text().isEmpty());
    k.name(editor.get())->setText(which + QStringLiteral("乙"));
    QVERIFY(save(*editor, "BitBtn2"));
    // 保存退出 (BitBtn2) closes the dialog as accepted.
    QCOMPARE(editor->result(), int(QDialog::Accepted));

    // The two new records are appended after the existing ones: with five rows before, they sit at
    // rows 5 and 6.
    QCOMPARE(opener.rows.rowCount(), before + 2);
    QCOMPARE(opener.rows.value(before, u"name").toString(), which + QStringLiteral("甲"));
    QCOMPARE(opener.rows.value(before + 1, u"name").toString(), which + QStringLiteral("乙"));
    QVERIFY(opener.rows.locate(k.keyField, original));
    QCOMPARE(opener.rows.fieldText(u"name"), originalName);
    MemTable stored;
    // Reads the original back from the server to confirm that no save wrote over it.
    readRows(stored, k, k.keyField + QStringLiteral("=") + QString::number(original));
    QCOMPARE(stored.fieldText(u"name"), originalName);
    // Departments have no tablecode. Customers and staff must get a non-empty number, and a
    // different one for each record.
    if (which != QLatin1String("department")) {
        const QString first = opener.rows.value(before, u"tablecode").toString();
        const QString second = opener.rows.value(before + 1, u"tablecode").toString();
        QVERIFY2(!first.isEmpty() && first != second, qPrintable(first + u'|' + second));
    }
}

void TestAdminEditors::refusedSaveCopiesNothing_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("message");
    QTest::newRow("department name in use") << "department" << "【名称】已存在，请重新输入！";
    QTest::newRow("customer number in use") << "customer" << "【客户编号】已存在，请重新输入！";
    QTest::newRow("staff number in use") << "staff" << "【员工编号】已存在，请重新输入！";
}

// A new record whose unique value another has: the server's message, the dialog stays open
// with what was typed, nothing reaches the grid.
void TestAdminEditors::refusedSaveCopiesNothing()
{
    QFETCH(QString, which);
    QFETCH(QString, message);
    const EditorKind k = kind(which);
    Opener opener(k);
    QVERIFY(opener.rows.rowCount() > 0);
    // Departments are unique by name, the others by tablecode, matching the three messages in the
    // data rows.
    const QString inUse = opener.rows.value(0, which == QLatin1String("department") ? u"name" : u"tablecode").toString();
    QVERIFY(!inUse.isEmpty());
    const int before = opener.rows.rowCount();
    std::unique_ptr<RecordEditor> editor(k.make(0, &opener.sink));
    QVERIFY(showAndLoad(*editor));
    k.name(editor.get())->setText(inUse);
    // For a department, unique is the name box itself, so the same text is set twice in one box.
    QLineEdit *unique = k.number(editor.get()) ? k.number(editor.get()) : k.name(editor.get());
    unique->setText(inUse);
    // The driver presses 确定 on the refusal message and stores its text in seen_.
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    QVERIFY(!save(*editor, "BitBtn2"));
    // Exactly one message is shown, with the server's text.
    QCOMPARE(seen_, QStringList{message});
    QVERIFY(editor->isVisible());
    QCOMPARE(unique->text(), inUse);
    // The refused save appends nothing to the grid's rows.
    QCOMPARE(opener.rows.rowCount(), before);
}

void TestAdminEditors::lookupRowsReceiveTheSavedRecord_data()
{
    QTest::addColumn<QString>("which");
    for (const char *which : {"department", "customer", "staff"})
        QTest::newRow(which) << QString::fromLatin1(which);
}

// The lookups' "新增": the entry point opens the editor over the panel's rows; the saved
// record arrives there with every column the rows have, as the server stored it.
void TestAdminEditors::lookupRowsReceiveTheSavedRecord()
{
    QFETCH(QString, which);
    const EditorKind k = kind(which);
    MemTable rows;
    HttpClient client;
    PostGetPackData(rows, client, 0, k.view, k.keyField + QStringLiteral(",name,namecode"), k.keyField + QStringLiteral(" asc"),
                    1, k.keyField + QStringLiteral("<0"));
    QVERIFY(rows.isOpen());
    const QString name = which + QStringLiteral("新增丙");
    // The entry point opens the editor modally. The driver waits until the editor is enabled,
    // types the name and presses 保存退出.
    driver_->expect([&](RecordEditor *editor) {
        QTRY_VERIFY(editor->isEnabled());
        k.name(editor)->setText(name);
        button(editor, "BitBtn2")->click();
    });
    const auto &entry = which == QLatin1String("department") ? Services().admin.EditDepartment
                        : which == QLatin1String("customer") ? Services().admin.EditCompany
                                                             : Services().admin.EditStaff;
    GridView grid;
    grid.setTable(&rows);
    GridRecordSink sink(&grid);
    // Mode 0 opens a new record; no owner window is given.
    entry(nullptr, 0, sink);
    QCOMPARE(rows.rowCount(), 1);
    QCOMPARE(rows.value(0, u"name").toString(), name);
    const qint64 id = rows.value(0, k.keyField).toLongLong();
    // The copied row carries the key the server assigned, which is positive.
    QVERIFY(id > 0);
    MemTable stored;
    readRows(stored, k, k.keyField + QStringLiteral("=") + QString::number(id));
    // namecode is not typed in the editor, so matching the stored value shows that the row holds
    // the server's copy of the record.
    QCOMPARE(rows.value(0, u"namecode").toString(), stored.fieldText(u"namecode"));
}

// A member made with two rights logs in with the empty password, sets one in the password
// dialog and logs in with it; the login then holds exactly those rights.
void TestAdminEditors::newStaffMemberLogsInChangesPasswordAndHasTheRights()
{
    // staffid<0 leaves the rows empty, so the new member becomes row 0.
    Opener opener(kind(QStringLiteral("staff")), QStringLiteral("staffid<0"));
    TFrm_AA_StaffEdit1 editor(0, &opener.sink);
    QVERIFY(showAndLoad(editor));
    QVERIFY(editor.RightsTabShown());
    editor.Edit1->setText(QStringLiteral("赵新"));
    editor.CB_PDL->setChecked(true);
    editor.StringGrid1->Rights().Set(3, 2, true);
    editor.StringGrid1->Rights().Set(6, 2, true);
    // The save is expected to store both ticked rights together with the member.
    QVERIFY(save(editor, "BitBtn2"));
    QCOMPARE(opener.rows.rowCount(), 1);
    const int staffId = int(opener.rows.value(0, u"staffid").toLongLong());
    QVERIFY(staffId > 0);

    // A new member logs in with the empty password. A wrong password is then refused with the
    // server's message, and logging in again with the empty password leaves the login state on
    // this member for the password dialog.
    QCOMPARE(logIn(staffId, QStringLiteral("赵新"), QString()), QString());
    QCOMPARE(logIn(staffId, QStringLiteral("赵新"), QStringLiteral("demo")), QStringLiteral("操作员或密码错误，请重新输入！"));
    QCOMPARE(logIn(staffId, QStringLiteral("赵新"), QString()), QString());
    TFrm_Clt_UserChangePWD dialog;
    dialog.show();
    // The dialog shows the operator who is logged in, here the new member.
    QCOMPARE(dialog.ComboBox1->text(), QStringLiteral("赵新"));
    dialog.MaskEdit2->setText(QStringLiteral("新密码"));
    dialog.MaskEdit3->setText(QStringLiteral("新密码"));
    QSignalSpy saved(&dialog, &TFrm_Clt_UserChangePWD::PasswordSaved);
    // The Enter chain ends on "保存(&S)", and Enter there saves.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.MaskEdit3->setFocus();
    QTest::keyClick(dialog.MaskEdit3, Qt::Key_Return);
    QVERIFY(dialog.BitBtn1->hasFocus());
    QTest::keyClick(dialog.BitBtn1, Qt::Key_Return);
    QVERIFY(saved.wait(10000));
    // An empty text from PasswordSaved means the save reported no error.
    QCOMPARE(saved.first().at(0).toString(), QString());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    // Once changed, the empty password no longer works.
    QVERIFY(!logIn(staffId, QStringLiteral("赵新"), QString()).isEmpty());
    QCOMPARE(logIn(staffId, QStringLiteral("赵新"), QStringLiteral("新密码")), QString());
    // The login holds exactly the two ticked rights, in this order, and two others checked below
    // are absent.
    QCOMPARE(RightDetail, QStringLiteral("0100302,0100602"));
    QVERIFY(HasRight(QStringLiteral("0100302")) && HasRight(QStringLiteral("0100602")));
    QVERIFY(!HasRight(QStringLiteral("0100202")) && !HasRight(QStringLiteral("0102603")));
}

void TestAdminEditors::labelsFollowTheListConfiguration_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("number");
    QTest::newRow("staff") << "staff" << "员工目录主项" << "员工编号";
    QTest::newRow("customer") << "customer" << "客户目录主项" << "客户编号";
}

// The editor's labels take the captions of the list's configuration: with the demo's every
// label has one, a renamed column renames its label and a hidden one blanks it.
void TestAdminEditors::labelsFollowTheListConfiguration()
{
    QFETCH(QString, which);
    QFETCH(QString, grid);
    QFETCH(QString, number);
    const EditorKind k = kind(which);
    // key<0 gives an empty list; only the editor's labels matter here.
    Opener opener(k, k.keyField + QStringLiteral("<0"));
    // The returned editor is null when LabelsApplied does not arrive within 10 s, which the
    // QVERIFY after each call then fails.
    auto open = [&] {
        std::unique_ptr<RecordEditor> editor(k.make(0, &opener.sink));
        QSignalSpy labels(editor.get(), &RecordEditor::LabelsApplied);
        editor->show();
        if (!labels.wait(10000))
            editor.reset();
        return editor;
    };
    auto labelOf = [](const RecordEditor &editor, const QWidget *field) {
        for (const QLabel *label : editor.findChildren<QLabel *>())
            if (label->buddy() == field)
                return label->text();
        return QStringLiteral("<no label>");
    };

    std::unique_ptr<RecordEditor> editor = open();
    QVERIFY(editor);
    // Every label in both panels has a caption except LB_UpdateLog, which stays empty for a record
    // that has no update stamp.
    for (const char *panel : {"GridPanel1", "GridPanel2"})
        for (const QLabel *label : editor->findChild<QWidget *>(QLatin1String(panel))->findChildren<QLabel *>())
            QVERIFY2(label->objectName() == QLatin1String("LB_UpdateLog") || !label->text().isEmpty(),
                     qPrintable(label->objectName()));
    // A label's text is the column caption followed by a full-width colon.
    QCOMPARE(labelOf(*editor, k.number(editor.get())), number + QStringLiteral("："));

    HttpClient client;
    MemTable config;
    QCOMPARE(LoadGridCfgTable(config, client, grid, false), GridCfgSource::Server);
    QVERIFY(config.locate(u"d_colcaption", number));
    config.edit();
    // The new caption contains a single quote, which must reach the label unchanged.
    config.setFieldValue(u"m_colcaption", QStringLiteral("编号'甲"));
    config.post();
    QVERIFY(config.locate(u"d_colcaption", QStringLiteral("联系电话")));
    config.edit();
    // Hiding the phone column should blank that field's label.
    config.setFieldValue(u"m_showflag", false);
    config.post();
    const TestWriteScope write;
    QCOMPARE(SaveGridColumns(client, grid, GridColumnsSaveOf(config, OpId, grid)), QString());
    // The editor is opened again while the changed configuration is on the server; the assignment
    // destroys the first editor.
    editor = open();
    // The reset runs before any check of the new editor, so a failed QVERIFY or QCOMPARE cannot
    // leave the server's configuration changed for later tests.
    QCOMPARE(ResetGridColumns(client, grid), QString());
    QVERIFY(editor);
    const bool staff = which == QLatin1String("staff");
    QLineEdit *phone = staff ? static_cast<TFrm_AA_StaffEdit1 *>(editor.get())->Edit4
                             : static_cast<TFrm_Clt_CompanyEdit1 *>(editor.get())->Edit4;
    QCOMPARE(labelOf(*editor, k.number(editor.get())), QStringLiteral("编号'甲："));
    // The hidden column's label still exists but is empty, so the result is an empty string and
    // not "<no label>".
    QCOMPARE(labelOf(*editor, phone), QString());
    QCOMPARE(labelOf(*editor, k.name(editor.get())), staff ? QStringLiteral("员工姓名：") : QStringLiteral("客户名称："));
}

// A customer never updated (the demo's) shows no bare "最后更新于"; once saved, the stamp shows.
void TestAdminEditors::updateStampShownOnlyWhenThereIsOne()
{
    const EditorKind k = kind(QStringLiteral("customer"));
    // Only customers never updated are read, so the editor has no stamp to show.
    Opener opener(k, QStringLiteral("updatetime is null"));
    QVERIFY(opener.rows.rowCount() > 0);
    opener.grid.setCurrentRow(0);
    auto stampOf = [](RecordEditor &editor) { return editor.findChild<QLabel *>(QStringLiteral("LB_UpdateLog")); };
    {
        std::unique_ptr<RecordEditor> editor(k.make(1, &opener.sink));
        QVERIFY(showAndLoad(*editor));
        QVERIFY(!stampOf(*editor)->isVisible());
        QVERIFY(stampOf(*editor)->text().isEmpty());
        // Appending 改 gives the save a change to store, which sets the update stamp.
        k.name(editor.get())->setText(k.name(editor.get())->text() + QStringLiteral("改"));
        QVERIFY(save(*editor, "BitBtn2"));
    }
    std::unique_ptr<RecordEditor> editor(k.make(1, &opener.sink));
    QVERIFY(showAndLoad(*editor));
    QVERIFY(stampOf(*editor)->isVisible());
    // After a save, the stamp starts with the operator's name and the words "最后更新于", followed by a
    // year that starts with "20".
    QVERIFY2(stampOf(*editor)->text().startsWith(QStringLiteral("管理员最后更新于20")), qPrintable(stampOf(*editor)->text()));
}

// Down opens the category tree; Enter on a category puts it into the box, and the save stores it.
void TestAdminEditors::customerCategoryIsPickedFromItsDropDown()
{
    // No sink is given, so the saved record is checked on the server only.
    TFrm_Clt_CompanyEdit1 editor(0, nullptr);
    QSignalSpy types(&editor, &TFrm_Clt_CompanyEdit1::TypesLoaded);
    QVERIFY(showAndLoad(editor));
    // The categories may already have arrived during showAndLoad, so the count is checked before
    // waiting.
    QVERIFY(types.count() > 0 || types.wait(10000));
    editor.Box_Goodstype->setFocus();
    QTest::keyClick(editor.Box_Goodstype, Qt::Key_Down);
    QVERIFY(editor.Box_Goodstype->isPopupVisible());
    // The first child of the first top-level node; the test needs the demo data to have at least
    // one such category.
    QTreeWidgetItem *category = editor.TreeView1->topLevelItem(0)->child(0);
    QVERIFY(category);
    editor.TreeView1->setCurrentItem(category);
    QTest::keyClick(editor.TreeView1, Qt::Key_Return);
    // Each tree item keeps its CategoryNode in Qt::UserRole, which supplies the id and name
    // expected in the box.
    const CategoryNode picked = category->data(0, Qt::UserRole).value<CategoryNode>();
    QCOMPARE(editor.Box_Goodstype->key().toInt(), picked.id);
    QCOMPARE(editor.Box_Goodstype->text(), picked.name);
    QVERIFY(!editor.Box_Goodstype->isPopupVisible());

    // The name is made unique per run from the clock, for example 类别客户12345, so the read below
    // finds exactly one row.
    const QString name = QStringLiteral("类别客户%1").arg(QDateTime::currentMSecsSinceEpoch() % 100000);
    editor.Edit1->setText(name);
    QVERIFY(save(editor, "BitBtn2"));
    MemTable rows;
    readRows(rows, kind(QStringLiteral("customer")), QStringLiteral("name='%1'").arg(name));
    QCOMPARE(rows.rowCount(), 1);
    QCOMPARE(rows.fieldValue(u"companytypeid").toInt(), picked.id);
}

// A date that cannot be read stops the save with a message and the focus on it; nothing is
// stored. Only digits and "-" can be typed.
void TestAdminEditors::mistypedDateIsRefusedAndNothingSent()
{
    Opener opener(kind(QStringLiteral("staff")), QStringLiteral("staffid<0"));
    TFrm_AA_StaffEdit1 editor(0, &opener.sink);
    QVERIFY(showAndLoad(editor));
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    editor.Edit1->setText(QStringLiteral("日期错"));
    editor.Edit_D2->setFocus();
    // The 'x' is not accepted. "2021-02-30" can be typed but is not a real date, so the save must
    // refuse it.
    QTest::keyClicks(editor.Edit_D2, QStringLiteral("2021-02-30x"));
    QCOMPARE(editor.Edit_D2->text(), QStringLiteral("2021-02-30"));
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    button(&editor, "BitBtn2")->click();
    QCOMPARE(seen_, QStringList{QStringLiteral("日期不正确，请按“年-月-日”输入，例如：2021-02-28")});
    QVERIFY(editor.isVisible());
    // The refused save puts the focus back on the date box.
    QCOMPARE(editor.focusWidget(), editor.Edit_D2);
    QCOMPARE(editor.Edit_D2->text(), QStringLiteral("2021-02-30"));
    // Nothing was copied to the grid and, as the read below shows, nothing was stored.
    QCOMPARE(opener.rows.rowCount(), 0);
    MemTable stored;
    readRows(stored, kind(QStringLiteral("staff")), QStringLiteral("name='日期错'"));
    QCOMPARE(stored.rowCount(), 0);

    // Once the date is valid, the same editor saves, and the stored entrydate is exactly that day.
    editor.Edit_D2->setDate(QDate(2021, 2, 28));
    QVERIFY(save(editor, "BitBtn2"));
    readRows(stored, kind(QStringLiteral("staff")), QStringLiteral("name='日期错'"));
    QCOMPARE(stored.rowCount(), 1);
    QCOMPARE(stored.fieldValue(u"entrydate").toDate(), QDate(2021, 2, 28));
}

// The notice's times take what is typed (the seconds may be left out), "现在" and "清除"; a time
// that cannot be read stops the save with a message and the focus on it.
void TestAdminEditors::noticeTimesAreTypedAndChecked()
{
    // Only the view and key are filled, since Opener and readRows use nothing else; the editor is
    // built directly below.
    const EditorKind notices{QStringLiteral("v_oa_callboard"), QStringLiteral("callboardid"), {}, {}, {}};
    Opener opener(notices, QStringLiteral("callboardid<0"));
    TFrm_Clt_CallboardEdit1 editor(0, &opener.sink);
    QVERIFY(showAndLoad(editor));
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    editor.Edit1->setText(QStringLiteral("时间测试"));
    editor.Memo1->setPlainText(QStringLiteral("内容"));
    editor.StartOrder->setFocus();
    // The seconds are left out; Tab leaving the box shows the text was accepted.
    QTest::keyClicks(editor.StartOrder, QStringLiteral("2024-05-06 8:30"));
    QTest::keyClick(editor.StartOrder, Qt::Key_Tab);
    QVERIFY(!editor.StartOrder->hasFocus());
    // "现在" fills the end time with a valid value, and "清除" then empties it again.
    child<QToolButton>(&editor, "EndOrderNow")->click();
    QVERIFY(editor.EndOrder->dateTime().isValid());
    child<QToolButton>(&editor, "EndOrderClear")->click();
    QVERIFY(editor.EndOrder->isEmpty());
    editor.EndOrder->setFocus();
    // Hour 25 cannot be read, so the save must stop on this box.
    QTest::keyClicks(editor.EndOrder, QStringLiteral("2024-05-06 25:00"));
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    button(&editor, "BitBtn2")->click();
    // The message is the box's own unreadableText().
    QCOMPARE(seen_, QStringList{editor.EndOrder->unreadableText()});
    QCOMPARE(editor.focusWidget(), editor.EndOrder);
    QCOMPARE(editor.EndOrder->text(), QStringLiteral("2024-05-06 25:00"));
    MemTable stored;
    readRows(stored, notices, QStringLiteral("title='时间测试'"));
    QCOMPARE(stored.rowCount(), 0);

    editor.EndOrder->setText(QStringLiteral("2024-06-30 18:00:00"));
    QVERIFY(save(editor, "BitBtn2"));
    readRows(stored, notices, QStringLiteral("title='时间测试'"));
    QCOMPARE(stored.rowCount(), 1);
    // The start time typed without seconds is stored as 08:30:00.
    QCOMPARE(stored.fieldValue(u"startdate").toDateTime(), QDateTime(QDate(2024, 5, 6), QTime(8, 30)));
    QCOMPARE(stored.fieldValue(u"enddate").toDateTime(), QDateTime(QDate(2024, 6, 30), QTime(18, 0)));
}

void TestAdminEditors::remarkTakesAtMost500Characters_data()
{
    QTest::addColumn<QString>("which");
    for (const char *which : {"customer", "staff"})
        QTest::newRow(which) << QString::fromLatin1(which);
}

// 520 characters pasted into 备注 leave 500 in the memo and on the server.
void TestAdminEditors::remarkTakesAtMost500Characters()
{
    QFETCH(QString, which);
    const EditorKind k = kind(which);
    Opener opener(k, k.keyField + QStringLiteral("<0"));
    std::unique_ptr<RecordEditor> editor(k.make(0, &opener.sink));
    QVERIFY(showAndLoad(*editor));
    const QString name = which + QStringLiteral("长备注");
    k.name(editor.get())->setText(name);
    auto *memo = child<QTextEdit>(editor.get(), "Memo1");
    // Inserting through the cursor works like a paste: 520 characters are offered, and the memo
    // keeps only the first 500.
    memo->textCursor().insertText(QString(520, u'备'));
    QCOMPARE(memo->toPlainText().size(), 500);
    QVERIFY(save(*editor, "BitBtn2"));
    MemTable stored;
    readRows(stored, k, QStringLiteral("name='") + name + u'\'');
    // The server stores the same 500 characters.
    QCOMPARE(stored.fieldText(u"remark"), QString(500, u'备'));
}

// Enter in "联系电话" while "权限设置" shows goes on into "基本信息", which comes to the front.
void TestAdminEditors::enterChainShowsThePageItEnters()
{
    Opener opener(kind(QStringLiteral("staff")), QStringLiteral("staffid<0"));
    TFrm_AA_StaffEdit1 editor(0, &opener.sink);
    QVERIFY(showAndLoad(editor));
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    QVERIFY(editor.RightsTabShown());
    // Page 1 is the rights page, so Edit4 is shown before Enter is pressed.
    editor.PageControl1->setCurrentIndex(1);
    editor.Edit4->setFocus();
    // Enter moves on to Edit_D1 on page 0, and the page control changes to that page.
    QTest::keyClick(editor.Edit4, Qt::Key_Return);
    QCOMPARE(editor.PageControl1->currentIndex(), 0);
    QVERIFY(editor.Edit_D1->isVisible());
    QVERIFY(editor.Edit_D1->hasFocus());
}

// An operator who may add staff but not change rights sees no rights tab, and "保存新增" on his
// own record (whose rights he reads) stores the new member without any: they do not ride along.
void TestAdminEditors::rightsStayOutOfASaveWithoutTheRightsRight()
{
    Opener opener(kind(QStringLiteral("staff")), QStringLiteral("staffid<0"));
    qint64 clerkId = 0;
    {
        TFrm_AA_StaffEdit1 editor(0, &opener.sink);
        QVERIFY(showAndLoad(editor));
        editor.Edit1->setText(QStringLiteral("钱文员"));
        editor.CB_PDL->setChecked(true);
        for (int action : {2, 3, 4})
            editor.StringGrid1->Rights().Set(3, action, true);   // 员工目录: browse, add, change
        QVERIFY(save(editor, "BitBtn2"));
        // The rows started empty, so row 0 is the clerk just saved.
        clerkId = opener.rows.value(0, u"staffid").toLongLong();
    }
    QVERIFY(clerkId > 0);
    // From here on, the login state is the clerk's: he holds one right and lacks the other.
    QCOMPARE(logIn(int(clerkId), QStringLiteral("钱文员"), QString()), QString());
    QVERIFY(HasRight(QStringLiteral("0100303")) && !HasRight(QStringLiteral("0102603")));

    // The rows are read again to hold only the clerk, so the editor in mode 1 opens his record.
    readRows(opener.rows, kind(QStringLiteral("staff")), QStringLiteral("staffid=") + QString::number(clerkId));
    QCOMPARE(opener.rows.rowCount(), 1);
    TFrm_AA_StaffEdit1 editor(1, &opener.sink);
    QSignalSpy rightsLoaded(&editor, &TFrm_AA_StaffEdit1::RightsLoaded);
    QVERIFY(showAndLoad(editor));
    // The rights may have been loaded during showAndLoad, so the count is checked before waiting.
    QVERIFY(rightsLoaded.count() > 0 || rightsLoaded.wait(10000));
    QVERIFY(!editor.RightsTabShown());
    // His rights are still read into the grid even though the tab is hidden.
    QVERIFY(!editor.StringGrid1->Rights().TickedCodes().isEmpty());
    editor.Edit1->setText(QStringLiteral("钱文员二"));
    // The number box is emptied so the server numbers the copy.
    editor.Edit3->clear();
    // 保存新增 stores a copy of the clerk's record under the new name.
    QVERIFY(save(editor, "BitBtn1"));

    // The administrator logs in again to read the rights table, which the clerk may not do.
    QVERIFY(client_.logIn(DemoAdministrator));
    MemTable copy;
    readRows(copy, kind(QStringLiteral("staff")), QStringLiteral("name='钱文员二'"));
    QCOMPARE(copy.rowCount(), 1);
    MemTable copiedRights;
    HttpClient client;
    PostGetPackData(copiedRights, client, 0, QStringLiteral("xt_authoritydetail"), QStringLiteral("*"),
                    QStringLiteral("tablecode asc"), 1,
                    QStringLiteral("staffid=") + QString::number(copy.fieldValue(u"staffid").toLongLong()));
    // The copy has no rights rows: the clerk's rights read into the hidden grid were not saved
    // with it.
    QCOMPARE(copiedRights.rowCount(), 0);
}

QTEST_MAIN(TestAdminEditors)
#include "tst_admin_editors.moc"
