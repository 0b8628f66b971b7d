// The sample editor against a real "appserver --demo": a record that cannot be read for editing
// is never shown as a new one, a record another operator saved meanwhile is not saved over
// without a question, a save whose stamp read gets no answer is not sent, and its custom dates
// are taken as typed or refused with a word.
#include "AA_GoodsEdit1.h"
#include "CloseGuard.h"
#include "DateBox.h"
#include "LoggedInClient.h"
#include "LoginState.h"
#include "LookupsRegistration.h"
#include "MemTable.h"
#include "ModalDriver.h"
#include "PopupEdit.h"
#include "RecordSink.h"
#include "Requests.h"
#include "Services.h"
#include "WaitLoading1.h"

#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTextEdit>
#include <QtTest>

namespace {

// The opener's rows: one sample, its current row the record an editor in edit mode edits.
class OneSample : public RecordSink {
public:
    explicit OneSample(qint64 goodsId)
    {
        rows_.addField({QStringLiteral("goodsid"), FieldType::Int32});
        rows_.open();
        rows_.appendLoadedRow({goodsId});
        rows_.first();
    }
    MemTable *records() const override { return &rows_; }
    void showWrittenRow(int, bool, bool) override {}

private:
    mutable MemTable rows_;
};

// The sample of code as the server holds it now.
void ReadSample(MemTable &sample, const QString &code)
{
    HttpClient client;
    PostGetPackData(sample, client, 0, "v_aa_goodslist a", "*", "goodsid asc", 1, "tablecode='" + code + "'");
}

qint64 SampleId(const QString &code)
{
    MemTable sample;
    ReadSample(sample, code);
    return sample.recNo() >= 0 ? sample.fieldValue(u"goodsid").toLongLong() : 0;
}

bool Open(TFrm_AA_GoodsEdit1 &editor)
{
    QSignalSpy loaded(&editor, &RecordEditor::RecordLoaded);
    QSignalSpy lines(&editor, &TFrm_AA_GoodsEdit1::MaterialsLoaded);
    editor.show();
    return loaded.wait(20000) && (lines.count() > 0 || lines.wait(20000));
}

QPushButton *Button(QWidget *editor, const char *name)
{
    return editor->findChild<QPushButton *>(QLatin1String(name));
}

} // namespace

class TestSamplesEditorGuard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void unreadRecordStaysEmptyAndUnsaved_data();
    void unreadRecordStaysEmptyAndUnsaved();
    void saveOverAnotherOperatorsChangeAsks_data();
    void saveOverAnotherOperatorsChangeAsks();
    void unansweredStampReadSendsNoSave();
    void customDatesAreTypedOrRefused();
    void remarkTakesAtMost3000Characters();

private:
    LoggedInClient client_;
    QString baseUrl_;
    std::unique_ptr<ModalDriver> driver_;
    QStringList seen_;
};

void TestSamplesEditorGuard::initTestCase()
{
    InitStartValues();
    InitGlobalTexts();
    QVERIFY2(client_.start(DemoAdministrator), qPrintable(client_.error()));
    RegisterLookups();
    baseUrl_ = BaseUrl;
    // The presets a new sample starts with, which a record that was not read must not show.
    DefTextureId = 1;
    DefTextureName = QStringLiteral("纯棉");
    DefPareaId = 1;
    DefPareaName = QStringLiteral("广州");
    DefUnitId = 1;
    DefUnitName = QStringLiteral("件");
}

void TestSamplesEditorGuard::init()
{
    BaseUrl = baseUrl_;
    seen_.clear();
    driver_ = std::make_unique<ModalDriver>();
    QVERIFY(client_.logIn(DemoAdministrator));
}

void TestSamplesEditorGuard::cleanup()
{
    BaseUrl = baseUrl_;
    QVERIFY2(driver_->unexpected.isEmpty(), qPrintable(driver_->unexpected.join(u'|')));
    driver_.reset();
}

void TestSamplesEditorGuard::unreadRecordStaysEmptyAndUnsaved_data()
{
    QTest::addColumn<bool>("serverDown");
    QTest::addColumn<QString>("reason");
    QTest::newRow("deleted elsewhere") << false << QStringLiteral("该记录不存在或已被删除！");
    QTest::newRow("server down") << true << QStringLiteral("服务器拒绝连接（服务器未启动或端口不对）");
}

// "修改" of a record that could not be read says why, shows none of a new record's presets and
// offers no save, which would add them as a sample.
void TestSamplesEditorGuard::unreadRecordStaysEmptyAndUnsaved()
{
    QFETCH(bool, serverDown);
    QFETCH(QString, reason);
    OneSample sink(serverDown ? SampleId(QStringLiteral("YP00001")) : 999999);
    if (serverDown)
        BaseUrl = QStringLiteral("http://127.0.0.1:1/ROVAro/5.1/TServerMethods1/");
    TFrm_AA_GoodsEdit1 editor(1, &sink);
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    QSignalSpy loaded(&editor, &RecordEditor::RecordLoaded);
    editor.show();
    QVERIFY(loaded.wait(20000));
    QCOMPARE(seen_, QStringList{reason});
    for (int n = 1; n <= 12; ++n)
        QVERIFY2(editor.Edit(n)->text().isEmpty(), qPrintable(QString::number(n)));
    for (const char *box : {"textureid", "pareaid", "unitid"})
        QVERIFY2(editor.Box(QLatin1String(box))->text().isEmpty(), box);
    QVERIFY(!Button(&editor, "BitBtn1")->isEnabled());
    QVERIFY(!Button(&editor, "BitBtn2")->isEnabled());
    QVERIFY(Button(&editor, "BitBtn3")->isEnabled());
    QTest::keyClick(editor.Edit(1), Qt::Key_Escape);   // nothing typed: closes without a question
    QVERIFY(!editor.isVisible());
    QCOMPARE(seen_.size(), 1);
}

void TestSamplesEditorGuard::saveOverAnotherOperatorsChangeAsks_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("answer");
    QTest::newRow("kept") << QStringLiteral("YP00002") << QStringLiteral("否");
    QTest::newRow("saved over it") << QStringLiteral("YP00003") << QStringLiteral("是");
}

// 管理员 opens the sample; 张业务 changes its remark and its 出库价 meanwhile. 管理员's save then
// asks, naming who changed it and when: "否" keeps 张业务's remark and 管理员's editor with what
// was typed; "是" saves as before, the changed fields only, so 张业务's 出库价 stays.
void TestSamplesEditorGuard::saveOverAnotherOperatorsChangeAsks()
{
    QFETCH(QString, code);
    QFETCH(QString, answer);
    OneSample sink(SampleId(code));
    TFrm_AA_GoodsEdit1 first(1, &sink);
    QVERIFY(Open(first));

    QVERIFY(client_.logIn(DemoSalesman));
    {
        TFrm_AA_GoodsEdit1 second(1, &sink);
        QVERIFY(Open(second));
        second.Memo1()->setPlainText(QStringLiteral("B写的备注"));
        second.Edit(11)->setText(QStringLiteral("33"));
        QSignalSpy saved(&second, &RecordEditor::SaveFinished);
        Button(&second, "BitBtn2")->click();
        QVERIFY(saved.wait(20000));
        QVERIFY(saved.first().at(0).toBool());
    }
    MemTable changed;
    ReadSample(changed, code);
    QCOMPARE(changed.fieldText(u"by_updateop"), QStringLiteral("张业务"));

    QVERIFY(client_.logIn(DemoAdministrator));
    first.Memo1()->setPlainText(QStringLiteral("A写的备注"));
    first.Edit(10)->setText(QStringLiteral("99"));
    driver_->answerMessage(answer, &seen_);
    QSignalSpy finished(&first, &RecordEditor::SaveFinished);
    Button(&first, "BitBtn2")->click();
    QVERIFY(finished.wait(20000));
    QCOMPARE(seen_, QStringList{QStringLiteral("该记录已被张业务于") + changed.fieldText(u"updatetime")
                                + QStringLiteral("修改，是否仍要保存？")});
    MemTable stored;
    ReadSample(stored, code);
    QCOMPARE(stored.fieldValue(u"outprice").toDouble(), 33.0);
    if (answer == QStringLiteral("否")) {
        QVERIFY(!finished.first().at(0).toBool());
        QVERIFY(first.isVisible());
        QCOMPARE(first.Memo1()->toPlainText(), QStringLiteral("A写的备注"));
        QCOMPARE(stored.fieldText(u"remark"), QStringLiteral("B写的备注"));
        QCOMPARE(stored.fieldText(u"updatetime"), changed.fieldText(u"updatetime"));
    } else {
        QVERIFY(finished.first().at(0).toBool());
        QVERIFY(!first.isVisible());
        QCOMPARE(stored.fieldText(u"remark"), QStringLiteral("A写的备注"));
        QCOMPARE(stored.fieldValue(u"inprice").toDouble(), 99.0);
    }
}

// "2024-05-06" typed in a custom date is stored as that day, Tab leaves the box; a day that does
// not exist stops the save with the box's message and the focus on it, and nothing is stored.
// The server stops before "保存退出": the stamp's read waits one time-out, during which the editor
// does not close; then the editor says that the server did not answer and that the save was not
// sent, and keeps what was typed. Nothing was sent, so nothing is held to be sent again.
void TestSamplesEditorGuard::unansweredStampReadSendsNoSave()
{
    HttpClient::setStandardResponseTimeout(1500);   // the editor's client is made with it
    TFrm_WaitLoading1 wait;
    Frm_WaitLoading1 = &wait;
    const auto restore = qScopeGuard([] {
        HttpClient::setStandardResponseTimeout(HttpClient::DefaultResponseTimeoutMs);
        Frm_WaitLoading1 = nullptr;
    });
    const QString code = QStringLiteral("YP00005");
    MemTable stored;
    ReadSample(stored, code);
    OneSample sink(SampleId(code));
    TFrm_AA_GoodsEdit1 editor(1, &sink);
    QVERIFY(Open(editor));
    editor.Memo1()->setPlainText(QStringLiteral("没有发出的备注"));
    DemoServer &server = client_.server();
    const int keptBefore = server.keptReplies(QStringLiteral("AA_EditMulit"));
    QVERIFY(keptBefore >= 0);
    QSignalSpy finished(&editor, &RecordEditor::SaveFinished);
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    server.pause();
    Button(&editor, "BitBtn2")->click();
    const bool waiting = QTest::qWaitFor([&] { return wait.isVisible() && !editor.isEnabled(); }, 5000);
    editor.reject();
    const bool refused = editor.isVisible() && wait.message() == CloseAfterAnswerText;
    const bool told = QTest::qWaitFor([&] { return finished.size() > 0; }, 15000);
    server.resume();
    QVERIFY(waiting);
    QVERIFY(refused);
    QVERIFY(told);
    QCOMPARE(finished.first().at(0).toBool(), false);
    QCOMPARE(seen_, QStringList{StampNotReadText(TransportFaultText(TransportFault::TimedOut))});
    QVERIFY(editor.isVisible());
    QCOMPARE(editor.Memo1()->toPlainText(), QStringLiteral("没有发出的备注"));
    QCOMPARE(Services().pendingWrites.count(), 0);
    QCOMPARE(server.keptReplies(QStringLiteral("AA_EditMulit")), keptBefore);
    MemTable after;
    ReadSample(after, code);
    QCOMPARE(after.fieldText(u"remark"), stored.fieldText(u"remark"));
    QCOMPARE(after.fieldText(u"updatetime"), stored.fieldText(u"updatetime"));
}

void TestSamplesEditorGuard::customDatesAreTypedOrRefused()
{
    const QString code = QStringLiteral("YP00004");
    OneSample sink(SampleId(code));
    TFrm_AA_GoodsEdit1 editor(1, &sink);
    QVERIFY(Open(editor));
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    DateBox *first = editor.EditD(1), *second = editor.EditD(2);
    auto *pages = editor.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    for (int page = 0; page < pages->count(); ++page)
        if (pages->widget(page)->isAncestorOf(first))
            pages->setCurrentIndex(page);
    first->clear();
    first->setFocus();
    QTest::keyClicks(first, QStringLiteral("2024-05-06"));
    QTest::keyClick(first, Qt::Key_Tab);
    QVERIFY(!first->hasFocus());
    QCOMPARE(first->text(), QStringLiteral("2024-05-06"));
    second->clear();
    second->setFocus();
    QTest::keyClicks(second, QStringLiteral("2021-02-30"));
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    QSignalSpy finished(&editor, &RecordEditor::SaveFinished);
    Button(&editor, "BitBtn2")->click();
    QCOMPARE(seen_, QStringList{second->unreadableText()});
    QCOMPARE(editor.focusWidget(), second);
    QCOMPARE(finished.count(), 0);
    MemTable stored;
    ReadSample(stored, code);
    QVERIFY(stored.fieldValue(u"duserdef1").toDate() != QDate(2024, 5, 6));

    second->clear();
    Button(&editor, "BitBtn2")->click();
    QVERIFY(finished.wait(20000));
    QVERIFY(finished.first().at(0).toBool());
    ReadSample(stored, code);
    QCOMPARE(stored.fieldValue(u"duserdef1").toDate(), QDate(2024, 5, 6));
    QVERIFY(stored.fieldText(u"duserdef2").isEmpty());
}

// The remark takes at most 3000 characters: what is pasted past them is cut.
void TestSamplesEditorGuard::remarkTakesAtMost3000Characters()
{
    OneSample sink(0);
    TFrm_AA_GoodsEdit1 editor(0, &sink);
    QVERIFY(Open(editor));
    editor.Memo1()->textCursor().insertText(QString(3020, u'备'));
    QCOMPARE(editor.Memo1()->toPlainText(), QString(3000, u'备'));
}

QTEST_MAIN(TestSamplesEditorGuard)
#include "tst_samples_editor_guard.moc"
