// The record editor base against a real "appserver --demo", through a unit editor of this
// test's own, opened from a list window over aa_unit or from a lookup panel's grid.
#include "CaptureServer.h"
#include "GridView.h"
#include "ListWindow.h"
#include "LoggedInClient.h"
#include "LoginState.h"
#include "MemTable.h"
#include "MemTableModel.h"
#include "ModalDriver.h"
#include "Services.h"
#include "PinyinInitials.h"
#include "PopupEdit.h"
#include "RecordEditor.h"
#include "RecordSink.h"
#include "Requests.h"
#include "TestWrites.h"
#include "TextHelpers.h"
#include "WriteOnce.h"
#include "WriteStep.h"

#include <QFormLayout>
#include <QScopeGuard>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const RecordTable UnitTable{QStringLiteral("aa_unit"), QStringLiteral("aa_unit"), QStringLiteral("unitid"),
                            QStringLiteral("01001")};

QString quoted(const QString &text)
{
    return QStringLiteral("'") + QuoteSqlText(text) + QStringLiteral("'");
}

// Shows editor and waits until it shows its record, or the empty form of a new one.
bool showAndLoad(RecordEditor &editor)
{
    QSignalSpy loaded(&editor, &RecordEditor::RecordLoaded);
    editor.show();
    return loaded.wait(10000);
}

// A dictionary entry editor: name (unique, required) and 助记码.
class UnitEditor : public RecordEditor {
public:
    UnitEditor(int editMode, RecordSink *sink, QWidget *owner) : RecordEditor(UnitTable, editMode, sink, owner)
    {
        auto *layout = new QFormLayout(Body());
        name = new QLineEdit;
        code = new QLineEdit;
        layout->addRow(QStringLiteral("单位名称"), name);
        layout->addRow(QStringLiteral("助记码"), code);
        BindMnemonicCode(name, code);
    }

    QLineEdit *name;
    QLineEdit *code;
    using RecordEditor::BitBtn1;
    using RecordEditor::BitBtn2;

protected:
    void ShowRecord(bool fill) override
    {
        name->setText(fill ? FDM_Edit1().fieldText(u"name") : QString());
        code->setText(fill ? FDM_Edit1().fieldText(u"namecode") : QString());
    }
    std::optional<MissingField> FirstMissingField() const override
    {
        if (name->text().trimmed().isEmpty())
            return MissingField{QStringLiteral("单位名称不能为空！"), name};
        return std::nullopt;
    }
    RecordInsert BuildInsert() const override
    {
        return {QStringLiteral("name,namecode"), quoted(name->text()) + QStringLiteral(",") + quoted(code->text()),
                QStringLiteral("name=") + quoted(name->text()), QStringLiteral("单位名称")};
    }
    std::optional<RecordUpdate> BuildUpdate() const override
    {
        QStringList assignments;
        const bool nameChanged = name->text() != FDM_Edit1().fieldText(u"name");
        if (nameChanged)
            assignments << QStringLiteral("name=") + quoted(name->text());
        if (code->text() != FDM_Edit1().fieldText(u"namecode"))
            assignments << QStringLiteral("namecode=") + quoted(code->text());
        if (assignments.isEmpty())
            return std::nullopt;
        return RecordUpdate{assignments.join(u','),
                            nameChanged ? QStringLiteral("name=") + quoted(name->text()) : QStringLiteral("unitid<0")};
    }
    QLineEdit *NameField() const override { return name; }
};

class UnitList : public ListWindow {
public:
    UnitList() : ListWindow(QStringLiteral("单位目录"), QStringLiteral("单位目录")) {}

protected:
    RowsQuery ListRowsQuery() const override
    {
        return {QStringLiteral("aa_unit"), QStringLiteral("unitid asc"), SearchCondition()};
    }
};

// The server's name of unit id; empty when there is none.
QString serverName(qint64 id)
{
    MemTable units;
    HttpClient client;
    PostGetPackData(units, client, 0, "aa_unit", "*", "unitid asc", 1, "unitid=" + QString::number(id));
    return units.recNo() >= 0 ? units.fieldText(u"name") : QString();
}

qint64 serverId(const QString &name)
{
    MemTable units;
    HttpClient client;
    PostGetPackData(units, client, 0, "aa_unit", "*", "unitid asc", 1, "name=" + quoted(name));
    return units.recNo() >= 0 ? units.fieldValue(u"unitid").toLongLong() : 0;
}

// An address where nothing listens: a port the system handed out and took back.
QString deadBaseUrl()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::getsockname(s, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(s);
    return QStringLiteral("http://127.0.0.1:%1/ROVAro/5.1/TServerMethods1/").arg(ntohs(address.sin_port));
}

QStringList listNames(const UnitList &list)
{
    QStringList names;
    const MemTableModel *model = list.Grid()->model();
    const int nameColumn = [&] {
        for (int c = 0; c < model->columns().size(); ++c)
            if (model->columns()[c].field == QLatin1String("name"))
                return c;
        return -1;
    }();
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->displayText(row, nameColumn);   // what the grid shows
    return names;
}

} // namespace

class TestKitEditor : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void saveNewThenSaveExitInEditModeKeepsTheRecord();
    void saveExitInEditModeWritesTheRowBack();
    void emptyMnemonicCodeFilledBeforeEverySave_data();
    void emptyMnemonicCodeFilledBeforeEverySave();
    void refusedSaveShowsTheServerMessage_data();
    void refusedSaveShowsTheServerMessage();
    void transportFailureSaysSaveFailed();
    void recordDeletedElsewhereLeavesTheList();
    void unansweredSaveIsRepeatedUntilAnswered_data();
    void unansweredSaveIsRepeatedUntilAnswered();
    void saveAnsweredAfterTheFormChangedIsUpdatedNext();
    void refusedRepeatIsShownWithTheFormKept();
    void lookupSinkGetsEveryMatchingColumn();
    void escAsksBeforeDroppingTypedChanges_data();
    void escAsksBeforeDroppingTypedChanges();
    void enterPressesOnlyTheFocusedButton();

private:
    // Selects the unit called name in the list; returns its id.
    qint64 select(const QString &name);
    bool save(UnitEditor &editor, QPushButton *button);

    DemoServer server_;
    LoggedInClient client_;
    QString baseUrl_;
    std::unique_ptr<UnitList> list_;
    std::unique_ptr<ModalDriver> driver_;
    QStringList seen_;
};

void TestKitEditor::initTestCase()
{
    InitStartValues();
    InitGlobalTexts();
    QVERIFY2(server_.start(), qPrintable(server_.error()));
    QVERIFY2(client_.startWith(server_.port()), qPrintable(client_.error()));
    baseUrl_ = BaseUrl;
}

void TestKitEditor::init()
{
    BaseUrl = baseUrl_;
    seen_.clear();
    driver_ = std::make_unique<ModalDriver>();
    list_ = std::make_unique<UnitList>();
    QSignalSpy loaded(list_.get(), &ListWindow::RowsLoadFinished);
    list_->show();
    QVERIFY(loaded.wait(10000));
    QVERIFY(list_->Rows().rowCount() >= 4);
    QCOMPARE(list_->StatusText(0), QStringLiteral("总记录：") + QString::number(list_->Rows().rowCount()));
}

void TestKitEditor::cleanup()
{
    QVERIFY(driver_->unexpected.isEmpty());
    list_.reset();
    driver_.reset();
}

qint64 TestKitEditor::select(const QString &name)
{
    MemTable &rows = list_->Rows();
    if (!rows.locate(u"name", name))
        return 0;
    list_->Grid()->setCurrentRow(rows.recNo());
    return rows.fieldValue(u"unitid").toLongLong();
}

bool TestKitEditor::save(UnitEditor &editor, QPushButton *button)
{
    QSignalSpy finished(&editor, &RecordEditor::SaveFinished);
    button->click();
    return finished.wait(10000) && finished.first().at(0).toBool();
}

// After "保存新增" in a dialog opened for editing, the dialog goes on as a new record:
// "保存退出" then adds another record and the one it was opened for stays as it was.
void TestKitEditor::saveNewThenSaveExitInEditModeKeepsTheRecord()
{
    const qint64 original = select(QStringLiteral("件"));
    QVERIFY(original > 0);
    const int rowsBefore = list_->Rows().rowCount();
    UnitEditor editor(1, &list_->Sink(), list_.get());
    QVERIFY(showAndLoad(editor));
    QCOMPARE(editor.RecordId(), original);
    QCOMPARE(editor.name->text(), QStringLiteral("件"));

    editor.name->setText(QStringLiteral("件甲"));
    QVERIFY(save(editor, editor.BitBtn1()));
    QCOMPARE(editor.EditMode(), 0);
    QCOMPARE(editor.RecordId(), 0);
    QVERIFY(editor.name->text().isEmpty());
    QVERIFY(editor.isVisible());
    QCOMPARE(listNames(*list_).mid(rowsBefore), QStringList{QStringLiteral("件甲")});

    editor.name->setText(QStringLiteral("件乙"));
    QVERIFY(save(editor, editor.BitBtn2()));
    QCOMPARE(editor.result(), int(QDialog::Accepted));

    QCOMPARE(serverName(original), QStringLiteral("件"));
    const qint64 first = serverId(QStringLiteral("件甲")), second = serverId(QStringLiteral("件乙"));
    QVERIFY(first > 0 && second > 0 && first != original && second != original);
    QCOMPARE(listNames(*list_).mid(rowsBefore), (QStringList{QStringLiteral("件甲"), QStringLiteral("件乙")}));
    QVERIFY(list_->Rows().locate(u"unitid", original));
    QCOMPARE(list_->Rows().fieldText(u"name"), QStringLiteral("件"));
    QVERIFY(list_->Rows().locate(u"unitid", second));
    QCOMPARE(list_->Grid()->currentRow(), list_->Rows().recNo());
}

void TestKitEditor::saveExitInEditModeWritesTheRowBack()
{
    const qint64 id = select(QStringLiteral("米"));
    QVERIFY(id > 0);
    const int rowsBefore = list_->Rows().rowCount();
    const int row = list_->Rows().recNo();
    UnitEditor editor(1, &list_->Sink(), list_.get());
    QVERIFY(showAndLoad(editor));
    editor.name->setText(QStringLiteral("米尺"));
    editor.code->setText(QStringLiteral("mc"));
    QVERIFY(save(editor, editor.BitBtn2()));
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    QCOMPARE(serverName(id), QStringLiteral("米尺"));
    QCOMPARE(list_->Rows().rowCount(), rowsBefore);
    QCOMPARE(listNames(*list_).at(row), QStringLiteral("米尺"));
    QCOMPARE(list_->Rows().value(row, u"namecode").toString(), QStringLiteral("mc"));
}

void TestKitEditor::emptyMnemonicCodeFilledBeforeEverySave_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("key");   // 0: the button clicked, the name never focused
    QTest::addColumn<QString>("code");
    QTest::newRow("Alt+S from the name box") << QStringLiteral("毛巾条") << int(Qt::Key_S) << QStringLiteral("MJT");
    QTest::newRow("Alt+A from the name box") << QStringLiteral("纸箱") << int(Qt::Key_A) << QStringLiteral("ZX");
    QTest::newRow("name set, never left") << QStringLiteral("托盘") << 0 << QStringLiteral("TP");
}

void TestKitEditor::emptyMnemonicCodeFilledBeforeEverySave()
{
    QFETCH(QString, name);
    QFETCH(int, key);
    QFETCH(QString, code);
    QCOMPARE(PinyinInitials(name), code);
    UnitEditor editor(0, &list_->Sink(), list_.get());
    QSignalSpy finished(&editor, &RecordEditor::SaveFinished);
    QVERIFY(showAndLoad(editor));
    if (key) {
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        editor.name->setFocus();
        editor.name->setText(name);   // as an input method puts it in
        QTest::keyClick(editor.name, Qt::Key(key), Qt::AltModifier);
    } else {
        // The focus is outside the form: nothing leaves the name before the save.
        editor.findChild<QPushButton *>(QStringLiteral("BitBtn3"))->setFocus();
        editor.name->setText(name);
        editor.BitBtn2()->click();
    }
    QVERIFY(finished.wait(10000));
    QVERIFY(finished.first().at(0).toBool());
    MemTable units;
    HttpClient client;
    PostGetPackData(units, client, 0, "aa_unit", "*", "unitid asc", 1, "name=" + quoted(name));
    QVERIFY(units.recNo() >= 0);
    QCOMPARE(units.fieldText(u"namecode"), code);
}

void TestKitEditor::refusedSaveShowsTheServerMessage_data()
{
    QTest::addColumn<int>("editMode");
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("new record with a name in use") << 0 << QString() << QStringLiteral("套")
                                                   << QStringLiteral("【单位名称】已存在，请重新输入！");
    QTest::newRow("renamed to a name in use") << 1 << QStringLiteral("双") << QStringLiteral("套")
                                              << QStringLiteral("数据已存在，请重新输入！");
}

void TestKitEditor::refusedSaveShowsTheServerMessage()
{
    QFETCH(int, editMode);
    QFETCH(QString, edited);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    if (editMode == 1)
        QVERIFY(select(edited) > 0);
    const QStringList namesBefore = listNames(*list_);
    UnitEditor editor(editMode, &list_->Sink(), list_.get());
    QVERIFY(showAndLoad(editor));
    editor.name->setText(typed);
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    QVERIFY(!save(editor, editor.BitBtn2()));
    QCOMPARE(seen_, QStringList{message});
    QVERIFY(editor.isVisible());
    QCOMPARE(editor.name->text(), typed);
    QCOMPARE(listNames(*list_), namesBefore);
}

// An update refused because another operator deleted the record takes its row out of the list
// and its count, without a read of the list.
void TestKitEditor::recordDeletedElsewhereLeavesTheList()
{
    HttpClient client;
    MemTable unused;
    {
        const TestWriteScope write;
        QCOMPARE(PostInsert1(0, unused, client, "aa_unit", "name,namecode", "'待删单位','dsdw'", "name='待删单位'", "单位名称",
                             "unitid", 0, 0, 0, "aa_unit"),
                 QString());
    }
    QSignalSpy reloaded(list_.get(), &ListWindow::RowsLoadFinished);
    list_->LoadListRows();
    QVERIFY(reloaded.wait(10000));
    const qint64 id = select(QStringLiteral("待删单位"));
    QVERIFY(id > 0);
    const int rowsBefore = list_->Rows().rowCount();
    UnitEditor editor(1, &list_->Sink(), list_.get());
    QVERIFY(showAndLoad(editor));
    {
        const TestWriteScope write;
        QCOMPARE(PostDelete1(client, "aa_unit", "unitid=" + QString::number(id)), QString());
    }

    editor.name->setText(QStringLiteral("待删单位改"));
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    QVERIFY(!save(editor, editor.BitBtn2()));
    QCOMPARE(seen_, QStringList{MissingRecordText});
    QVERIFY(editor.isVisible());
    QCOMPARE(list_->Rows().rowCount(), rowsBefore - 1);
    QVERIFY(!list_->Rows().locate(u"unitid", id));
    QVERIFY(!listNames(*list_).contains(QStringLiteral("待删单位")));
    QCOMPARE(list_->StatusText(0), QStringLiteral("总记录：") + QString::number(rowsBefore - 1));
}

void TestKitEditor::transportFailureSaysSaveFailed()
{
    const QStringList namesBefore = listNames(*list_);
    UnitEditor editor(0, &list_->Sink(), list_.get());
    QVERIFY(showAndLoad(editor));
    editor.name->setText(QStringLiteral("断线单位"));
    BaseUrl = deadBaseUrl();
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    QVERIFY(!save(editor, editor.BitBtn1()));
    QCOMPARE(seen_, QStringList{QStringLiteral("保存失败！")});
    QCOMPARE(editor.name->text(), QStringLiteral("断线单位"));
    QCOMPARE(listNames(*list_), namesBefore);
    BaseUrl = baseUrl_;
    QCOMPARE(serverId(QStringLiteral("断线单位")), 0);
}

// The units of the server called name.
int serverCount(const QString &name)
{
    MemTable units;
    HttpClient client;
    PostGetPackData(units, client, 0, "aa_unit", "*", "unitid asc", 1, "name=" + quoted(name));
    return units.rowCount();
}

void TestKitEditor::unansweredSaveIsRepeatedUntilAnswered_data()
{
    QTest::addColumn<int>("editMode");
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("closeEditor");
    QTest::newRow("new record") << 0 << QString() << QStringLiteral("停顿单位") << false;
    QTest::newRow("edited record") << 1 << QStringLiteral("双") << QStringLiteral("停顿双") << false;
    QTest::newRow("new record, the editor closed before the answer") << 0 << QString() << QStringLiteral("关后单位") << true;
    QTest::newRow("edited record, the editor closed before the answer")
        << 1 << QStringLiteral("停顿单位") << QStringLiteral("关后改名") << true;   // the first row's record
}

// The save goes out while the server is stopped: the dialog says the outcome is unknown and
// keeps what was typed. Once the server runs again the save is repeated under its id and its
// answer is taken as a save's: the dialog closes and the list shows the record once. An editor
// closed before that answer is not needed for it: the list still gets the row.
void TestKitEditor::unansweredSaveIsRepeatedUntilAnswered()
{
    QFETCH(int, editMode);
    QFETCH(QString, edited);
    QFETCH(QString, typed);
    QFETCH(bool, closeEditor);
    const qint64 editedId = editMode == 1 ? select(edited) : 0;
    QVERIFY(editMode == 0 || editedId > 0);
    const QString action = editMode == 0 ? QStringLiteral("AA_Insert1") : QStringLiteral("AA_Update1");
    const int keptBefore = server_.keptReplies(action);
    QVERIFY(keptBefore >= 0);
    const int rowsBefore = list_->Rows().rowCount();
    HttpClient::setStandardResponseTimeout(1000);   // the save's client is made with it
    const auto restore = qScopeGuard([] { HttpClient::setStandardResponseTimeout(HttpClient::DefaultResponseTimeoutMs); });
    auto editor = std::make_unique<UnitEditor>(editMode, &list_->Sink(), list_.get());
    QVERIFY(showAndLoad(*editor));
    editor->name->setText(typed);   // leaving it fills the 助记码: part of this save, not a later one

    QSignalSpy finished(editor.get(), &RecordEditor::SaveFinished);
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    server_.pause();
    editor->BitBtn2()->click();
    const bool told = finished.wait(10000);
    server_.resume();
    QVERIFY(told);
    QCOMPARE(finished.first().at(0).toBool(), false);
    QCOMPARE(seen_, QStringList{UnknownOutcomeText});
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->name->text(), typed);

    if (closeEditor) {
        editor.reset();
    } else {
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.last().at(0).toBool(), true);
        QCOMPARE(editor->result(), int(QDialog::Accepted));
    }
    QTRY_COMPARE_WITH_TIMEOUT(listNames(*list_).count(typed), 1, 10000);
    QCOMPARE(serverCount(typed), 1);
    QCOMPARE(list_->Rows().rowCount(), rowsBefore + (editMode == 0 ? 1 : 0));
    if (editMode == 1)
        QCOMPARE(serverName(editedId), typed);
    QCOMPARE(seen_, QStringList{UnknownOutcomeText});
    QTRY_COMPARE_WITH_TIMEOUT(Services().pendingWrites.count(), 0, 10000);
    QCOMPARE(server_.keptReplies(action), keptBefore + 1);   // the repeat went under the first id
}

// A new record's save gets no answer and its name is changed before the server answers the
// repeat: the editor becomes the stored record, with the later name as a change, and the next
// save updates that record rather than adding a second.
void TestKitEditor::saveAnsweredAfterTheFormChangedIsUpdatedNext()
{
    HttpClient::setStandardResponseTimeout(1000);   // the save's client is made with it
    const auto restore = qScopeGuard([] { HttpClient::setStandardResponseTimeout(HttpClient::DefaultResponseTimeoutMs); });
    UnitEditor editor(0, &list_->Sink(), list_.get());
    QVERIFY(showAndLoad(editor));
    editor.name->setText(QStringLiteral("改后单位"));
    QSignalSpy finished(&editor, &RecordEditor::SaveFinished);
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    server_.pause();
    editor.BitBtn1()->click();
    const bool told = finished.wait(10000);
    editor.name->setText(QStringLiteral("改后单位2"));
    server_.resume();
    QVERIFY(told);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 10000);
    QCOMPARE(seen_, (QStringList{UnknownOutcomeText, EarlierSaveDoneText}));
    const qint64 stored = serverId(QStringLiteral("改后单位"));
    QVERIFY(stored > 0);
    QCOMPARE(editor.EditMode(), 1);
    QCOMPARE(editor.RecordId(), stored);
    QCOMPARE(editor.name->text(), QStringLiteral("改后单位2"));

    QVERIFY(save(editor, editor.BitBtn2()));
    QCOMPARE(serverId(QStringLiteral("改后单位2")), stored);
    QCOMPARE(serverCount(QStringLiteral("改后单位")), 0);
}

// A new record's reply is cut off half-way: the outcome is unknown. The repeat, sent under the
// same id with the same bytes, is refused: the refusal is shown as a first answer's would be,
// and the form keeps what was typed.
void TestKitEditor::refusedRepeatIsShownWithTheFormKept()
{
    const QString refusal = QStringLiteral("操作被阻止！您没有此项权限！");
    CaptureServer standIn;
    auto inserts = std::make_shared<std::atomic<int>>(0);
    standIn.setResponder([inserts, refusal](const CapturedRequest &request) -> std::optional<QByteArray> {
        if (!request.target.endsWith("AA_Insert1/"))
            return CaptureServer::httpResponse(200, R"({"result":[{"msg":""}]})");
        if ((*inserts)++ > 0)
            return CaptureServer::httpResponse(200, R"({"result":[{"msg":")" + refusal.toUtf8() + R"("}]})");
        const QByteArray whole = CaptureServer::httpResponse(200, R"({"result":[{"msg":"","mytbid":"99"}]})");
        return whole.left(whole.size() - 12);
    });
    BaseUrl = standIn.url() + QStringLiteral("/ROVAro/5.1/TServerMethods1/");
    UnitEditor editor(0, nullptr, nullptr);
    QVERIFY(showAndLoad(editor));
    editor.name->setText(QStringLiteral("新客户"));
    QSignalSpy finished(&editor, &RecordEditor::SaveFinished);
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    editor.BitBtn2()->click();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 10000);
    QCOMPARE(seen_, (QStringList{UnknownOutcomeText, refusal}));
    QCOMPARE(finished.last().at(0).toBool(), false);
    QVERIFY(editor.isVisible());
    QCOMPARE(editor.name->text(), QStringLiteral("新客户"));
    std::vector<CapturedRequest> writes;
    for (const CapturedRequest &request : standIn.requests())
        if (request.target.endsWith("AA_Insert1/"))
            writes.push_back(request);
    QCOMPARE(writes.size(), size_t(2));
    QCOMPARE(writes[1].header("RequestGuid"), writes[0].header("RequestGuid"));
    QCOMPARE(writes[1].body, writes[0].body);
}

// A lookup panel's rows have other columns than the view: the saved record fills every one
// they share, also after one the view lacks, and becomes the panel's current row.
void TestKitEditor::lookupSinkGetsEveryMatchingColumn()
{
    GridPicker panel;
    MemTable lookup;
    lookup.addField({QStringLiteral("unitid"), FieldType::Int32});
    lookup.addField({QStringLiteral("by_note"), FieldType::WideString, 50});
    lookup.addField({QStringLiteral("name"), FieldType::WideString, 100});
    lookup.open();
    lookup.appendLoadedRow({1, QStringLiteral("备注"), QStringLiteral("件")});
    panel.grid()->setTable(&lookup);
    GridColumn name;
    name.field = QStringLiteral("name");
    panel.grid()->setColumns({name});
    GridRecordSink sink(panel.grid());

    UnitEditor editor(0, &sink, nullptr);
    QVERIFY(showAndLoad(editor));
    editor.name->setText(QStringLiteral("卷"));
    QVERIFY(save(editor, editor.BitBtn2()));
    QCOMPARE(lookup.rowCount(), 2);
    QCOMPARE(lookup.value(1, u"unitid").toLongLong(), serverId(QStringLiteral("卷")));
    QCOMPARE(lookup.value(1, u"name").toString(), QStringLiteral("卷"));
    QVERIFY(lookup.isNull(1, 1));
    QCOMPARE(panel.grid()->rowCount(), 2);
    QCOMPARE(panel.grid()->model()->displayText(1, 0), QStringLiteral("卷"));
    QCOMPARE(panel.grid()->currentRow(), 1);
}

// Esc closes at once when the fields show the record as it was loaded, also after a change that
// was typed back; with a change it asks first, and "否" keeps the dialog with what was typed.
// The record is the list's first; %1 in a typed text is its name.
void TestKitEditor::escAsksBeforeDroppingTypedChanges_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("answer");   // empty: no question
    QTest::addColumn<bool>("closes");
    QTest::newRow("nothing typed") << QStringList() << QString() << true;
    QTest::newRow("typed back") << QStringList{QStringLiteral("%1层"), QStringLiteral("%1")} << QString() << true;
    QTest::newRow("changed, kept") << QStringList{QStringLiteral("%1层")} << QStringLiteral("否") << false;
    QTest::newRow("changed, dropped") << QStringList{QStringLiteral("%1层")} << QStringLiteral("是") << true;
}

void TestKitEditor::escAsksBeforeDroppingTypedChanges()
{
    QFETCH(QStringList, typed);
    QFETCH(QString, answer);
    QFETCH(bool, closes);
    MemTable &rows = list_->Rows();
    QVERIFY(rows.first());
    const QString original = rows.fieldValue(u"name").toString();
    QVERIFY(select(original) > 0);
    UnitEditor editor(1, &list_->Sink(), list_.get());
    QVERIFY(showAndLoad(editor));
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    for (const QString &text : typed)
        editor.name->setText(text.arg(original));
    if (!answer.isEmpty())
        driver_->answerMessage(answer, &seen_);
    QTest::keyClick(editor.name, Qt::Key_Escape);
    QCOMPARE(seen_, answer.isEmpty() ? QStringList() : QStringList{QStringLiteral("数据已修改，是否放弃修改？")});
    QCOMPARE(driver_->pending(), 0);
    QCOMPARE(editor.isVisible(), !closes);
    if (closes)
        QCOMPARE(editor.result(), int(QDialog::Rejected));
    else
        QCOMPARE(editor.name->text(), typed.last().arg(original));
    QCOMPARE(serverName(list_->Rows().fieldValue(u"unitid").toLongLong()), original);
}

// Enter in a field that no chain takes presses no button; Enter on the focused "保存退出" saves.
void TestKitEditor::enterPressesOnlyTheFocusedButton()
{
    UnitEditor editor(0, &list_->Sink(), list_.get());
    QVERIFY(showAndLoad(editor));
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    editor.name->setText(QStringLiteral("回车单位"));
    QTest::keyClick(editor.name, Qt::Key_Return);
    QVERIFY(editor.isEnabled());   // a save would have disabled the form at once
    QSignalSpy finished(&editor, &RecordEditor::SaveFinished);
    editor.BitBtn2()->setFocus();
    QTest::keyClick(editor.BitBtn2(), Qt::Key_Return);
    QVERIFY(finished.wait(10000));
    QVERIFY(finished.first().at(0).toBool());
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    QVERIFY(serverId(QStringLiteral("回车单位")) > 0);
}

QTEST_MAIN(TestKitEditor)
#include "tst_kit_editor.moc"
