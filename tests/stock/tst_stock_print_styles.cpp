// The print styles in a temporary program folder: new styles and their files, names within and
// across kinds, restoring and exporting templates, the import dialog, and the upload.

#include "CaptureServer.h"
#include "JsonReply.h"
#include "LoggedInClient.h"
#include "MemTable.h"
#include "ModalDriver.h"
#include "PR_PrintCfgList.h"
#include "PrintEngine.h"
#include "PrintFixtures.h"
#include "PrintStyleSync.h"
#include "PrintStyles.h"
#include "Requests.h"
#include "HttpClient.h"
#include "Services.h"
#include "WriteOnce.h"
#include "TestWrites.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Every helper below opens its queries on this database, so the test reads and writes the same
// printcfg rows as the code under test.
QSqlDatabase PrintDb()
{
    return LocalStore::database(LocalFile::PrintCfg);
}

// A failing statement only logs a warning and does not fail the test, so a broken setup shows up
// later as a mismatched comparison.
void Exec(const QString &sql)
{
    QSqlQuery q(PrintDb());
    if (!q.exec(sql))
        qWarning("%s", qPrintable(q.lastError().text()));
}

// Returns the first column of the first row. A failed statement or an empty result gives an
// invalid QVariant, which reads as 0 through toInt and as an empty string through toString.
QVariant Scalar(const QString &sql)
{
    QSqlQuery q(PrintDb());
    return q.exec(sql) && q.next() ? q.value(0) : QVariant();
}

// An unreadable file gives a fixed marker instead of an empty array, so a missing template cannot
// match an empty file.
QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Succeeds only when the file opens and every byte is written; a short write counts as a failure.
bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Builds the path of a factory template under Print_bak in ExeDir. The tests use these files as
// import and upload sources that no test changes.
QString Factory(const char *name)
{
    return QDir(ExeDir).filePath(QStringLiteral("Print_bak/") + QLatin1String(name));
}

// Waits for the list's read of its styles (after step, when given), under the wait box as every
// list reads.
bool ListRead(TFrm_PR_PrintCfgList &dialog, const std::function<void()> &step = {})
{
    // The spy exists before step runs, so the read that step starts is counted. wait gives true
    // only for an emission within ten seconds of its start, so it depends on the list reading
    // asynchronously.
    QSignalSpy loaded(&dialog, &TFrm_PR_PrintCfgList::ListLoaded);
    if (step)
        step();
    return loaded.wait(10000);
}

}  // namespace

// Tests of the print style store. Each test function starts from the factory rows and templates
// that init restores. The helpers above reach the same local database and template folder as the
// code under test.
class TestStockPrintStyles : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before every test function, and logs the client in.
    void initTestCase();
    void init();

    void newStyleNumbersItsFile_data();
    void newStyleNumbersItsFile();
    void namesAreUniqueWithinAKind_data();
    void namesAreUniqueWithinAKind();
    void renameIsTestedOnlyWhenTheNameChanged();
    void defaultStylesListFirst();
    void restore_data();
    void restore();
    void deleteRemovesFileAndRow();
    void importPresetsTheNameAndNumbersTheCopy();
    void commandsNeedTheirRights_data();
    void commandsNeedTheirRights();
    void uploadBody_data();
    void uploadBody();
    void uploadToTheServer();
    void uploadFailures_data();
    void uploadFailures();
    void unansweredUploadIsRepeatedUnderItsId();

private:
    // Started once in initTestCase. Its demo server is paused and resumed by the last test.
    LoggedInClient client_;
};

void TestStockPrintStyles::initTestCase()
{
    // On failure, the client's own error text becomes the test's message.
    QVERIFY2(client_.start(), qPrintable(client_.error()));
}

void TestStockPrintStyles::init()
{
    // Runs before each test. Factory templates are copied back first, because restore deletes them
    // or replaces them with a folder.
    QVERIFY(CopyFactoryTemplates(ExeDir));
    // The factory rows alone, as a new program folder holds them.
    Exec("delete from printcfg");
    // One row per kind: the kind's factory file, flags and new-style quantity, curno 1, the
    // default flag set, and the stylename equal to the default name.
    for (const PrintKind &kind : PrintKinds())
        QVERIFY(InsertStyle({QString::fromUtf8(kind.factoryFile), kind.flag1, kind.flag2, kind.newQty,
                             QString::fromUtf8(kind.defaultName), 1, true, QString::fromUtf8(kind.defaultName)}));
}

void TestStockPrintStyles::newStyleNumbersItsFile_data()
{
    // Each list in numbers must be in ascending order, because the expected curno is built from
    // numbers.last() and not from the maximum.
    QTest::addColumn<int>("kind");              // index of PrintKinds()
    QTest::addColumn<QList<int>>("numbers");    // curno of the kind's styles before; none: no style
    QTest::addColumn<QString>("printFile");
    QTest::addColumn<int>("qty");
    QTest::newRow("first label") << 0 << QList<int>{} << "aa_barcode1.fr3" << 1;
    // Worked case: curno values 1, 2 and 5 give 5 + 1 = 6, so the file is named st_otherin6.fr3.
    // Labels use quantity 1; the other kinds use 2.
    QTest::newRow("stock-in after 1, 2 and 5") << 1 << QList<int>{1, 2, 5} << "st_otherin6.fr3" << 2;
    QTest::newRow("stock-out after the factory style") << 2 << QList<int>{1} << "st_otherout2.fr3" << 2;
    QTest::newRow("first quotation") << 3 << QList<int>{} << "st_quotation1.fr3" << 2;
}

void TestStockPrintStyles::newStyleNumbersItsFile()
{
    QFETCH(int, kind);
    QFETCH(QList<int>, numbers);
    QFETCH(QString, printFile);
    QFETCH(int, qty);
    const PrintKind &k = PrintKinds()[size_t(kind)];
    // Only this kind's rows are deleted; the other kinds keep their factory rows from init.
    Exec(QStringLiteral("delete from printcfg where flag1=%1 and flag2=%2").arg(k.flag1).arg(k.flag2));
    for (int n : numbers)
        QVERIFY(InsertStyle({QStringLiteral("old%1.fr3").arg(n), k.flag1, k.flag2, 2, "t", n, false,
                             QStringLiteral("旧样式%1").arg(n)}));

    // The last field is the default flag. It is stored as -1, as the check below shows.
    const NewStyle added = AddPrintStyle(PrintDb(), k, {QStringLiteral("新样式"), QStringLiteral("抬头"), QStringLiteral("说明"), true});
    QCOMPARE(added.message, QString());
    QSqlQuery row(PrintDb());
    QVERIFY(row.exec(QStringLiteral("select PrintFile, curno, qty, DefaultName, defaultstyle, flag1, flag2, MydefineName, "
                                    "remark, postop, postdatetime from printcfg where RecID=%1").arg(added.recId)));
    QVERIFY(row.next());
    QCOMPARE(row.value(0).toString(), printFile);
    // No earlier style gives curno 0 + 1 = 1.
    QCOMPARE(row.value(1).toInt(), (numbers.isEmpty() ? 0 : numbers.last()) + 1);
    QCOMPARE(row.value(2).toInt(), qty);
    QCOMPARE(row.value(3).toString(), QString::fromUtf8(k.defaultName));
    QCOMPARE(row.value(4).toInt(), -1);
    QCOMPARE(row.value(5).toInt(), k.flag1);
    QCOMPARE(row.value(6).toInt(), k.flag2);
    QCOMPARE(row.value(7).toString(), QStringLiteral("抬头"));
    QCOMPARE(row.value(8).toString(), QStringLiteral("说明"));
    // postop stays empty and postdatetime stays null until the style is uploaded and stamped.
    QCOMPARE(row.value(9).toString(), QString());
    QVERIFY(row.value(10).isNull());
    // The new style's file is a byte-for-byte copy of its kind's factory template.
    QCOMPARE(FileBytes(PrintTemplatePath(printFile)), FileBytes(FactoryTemplatePath(k)));
    // Right after the copy the file counts as installed, so a synchronisation may still replace
    // it.
    QVERIFY(!ChangedHere(FindLocalStyle(PrintDb(), printFile), PrintTemplatePath(printFile)));   // as installed
}

void TestStockPrintStyles::namesAreUniqueWithinAKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("imported");
    QTest::addColumn<QString>("message");
    // Kind 1 already holds the factory style named 入库单 from init, so that name is refused for kind
    // 1, whether typed or imported, and accepted for kind 2.
    QTest::newRow("same name, same kind") << 1 << "入库单" << false << "样式名称重复！";
    QTest::newRow("same name, imported") << 1 << "入库单" << true << "样式名称重复！";
    QTest::newRow("same name, another kind") << 2 << "入库单" << false << "";
    QTest::newRow("another name") << 1 << "入库单B" << false << "";
    QTest::newRow("no name") << 1 << "" << false << "样式名称不能为空！";
}

void TestStockPrintStyles::namesAreUniqueWithinAKind()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(bool, imported);
    QFETCH(QString, message);
    const int before = Scalar("select count(*) from printcfg").toInt();
    const NewStyle added = AddPrintStyle(PrintDb(), PrintKinds()[size_t(kind)], {name, {}, {}, false},
                                         imported ? Factory("Sample_otherout.fr3") : QString());
    QCOMPARE(added.message, message);
    // The row count grows by exactly one only when no message is returned; a refusal inserts
    // nothing.
    QCOMPARE(Scalar("select count(*) from printcfg").toInt(), before + (message.isEmpty() ? 1 : 0));
}

void TestStockPrintStyles::renameIsTestedOnlyWhenTheNameChanged()
{
    // A second style of kind (1, 0) owns the name 样式二, which the own style later tries to take.
    const int other = InsertStyle({"st_otherin2.fr3", 1, 0, 2, "t", 2, false, QStringLiteral("样式二")});
    const int own = Scalar("select RecID from printcfg where PrintFile='Sample_otherin.fr3'").toInt();
    // Keeping its own name passes, so an unchanged name is not compared with the style's own row.
    QCOMPARE(EditPrintStyle(PrintDb(), own, {QStringLiteral("入库单"), QStringLiteral("新抬头"), {}, false}), QString());
    QCOMPARE(Scalar(QStringLiteral("select MydefineName from printcfg where RecID=%1").arg(own)).toString(),
             QStringLiteral("新抬头"));
    QCOMPARE(EditPrintStyle(PrintDb(), own, {QStringLiteral("样式二"), {}, {}, false}), QStringLiteral("样式名称重复！"));
    QCOMPARE(EditPrintStyle(PrintDb(), other, {QStringLiteral("样式三"), {}, {}, true}), QString());
    // The concatenation checks three fields at once: the new name, defaultstyle stored as -1, and
    // the PrintFile left unchanged.
    QCOMPARE(Scalar(QStringLiteral("select stylename || defaultstyle || PrintFile from printcfg where RecID=%1").arg(other))
                 .toString(),
             QStringLiteral("样式三-1st_otherin2.fr3"));
}

void TestStockPrintStyles::defaultStylesListFirst()
{
    // Clears the factory default of kind (1, 1), so the style named 三 is the only default.
    Exec("update printcfg set defaultstyle=0 where flag1=1 and flag2=1");
    InsertStyle({"st_otherout2.fr3", 1, 1, 2, "t", 2, false, "二"});
    InsertStyle({"st_otherout3.fr3", 1, 1, 2, "t", 3, true, "三"});
    MemTable styles;
    LoadPrintStyles(PrintDb(), 1, 1, styles);
    QStringList order;
    for (int r = 0; r < styles.rowCount(); ++r)
        order << styles.value(r, u"stylename").toString();
    // The default comes first. The other two follow in curno order, 1 (出库单) then 2 (二).
    QCOMPARE(order, (QStringList{"三", "出库单", "二"}));
    QCOMPARE(styles.value(0, u"defaultstyle").toBool(), true);
}

void TestStockPrintStyles::restore_data()
{
    QTest::addColumn<QString>("printFile");
    // For "file" the factory template stays. For "none" it is deleted. For "dir" it is deleted and
    // a folder is made at its path.
    QTest::addColumn<QString>("factory");   // "dir": the factory path is a folder, so reading it fails
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("restored");
    QTest::newRow("restored") << "st_otherin4.fr3" << "file" << "恢复成功！" << true;
    QTest::newRow("copy fails: the old file stays") << "st_otherin4.fr3" << "dir" << "恢复失败！" << false;
    QTest::newRow("no factory template") << "st_otherin4.fr3" << "none" << "报表文件不存在或丢失！" << false;
    QTest::newRow("no file name") << "" << "file" << "请选择您要恢复的报表！" << false;
}

void TestStockPrintStyles::restore()
{
    QFETCH(QString, printFile);
    QFETCH(QString, factory);
    QFETCH(QString, message);
    QFETCH(bool, restored);
    const PrintKind &kind = PrintKinds()[1];
    // Content that differs from the factory template, so the test can tell whether a restore took
    // place.
    const QByteArray own = "<TfrxReport operator=\"own\"/>";
    if (!printFile.isEmpty()) {
        QVERIFY(InsertStyle({printFile, kind.flag1, kind.flag2, 2}));
        QVERIFY(WriteFile(PrintTemplatePath(printFile), own));   // changed here since its install
    }
    const QString factoryPath = FactoryTemplatePath(kind);
    const QByteArray factoryBytes = FileBytes(factoryPath);
    if (factory != QLatin1String("file"))
        QVERIFY(QFile::remove(factoryPath));
    if (factory == QLatin1String("dir"))
        QVERIFY(QDir().mkpath(factoryPath));

    // The message is compared even in the failure cases. The file and its changed state are then
    // checked only when a style row exists.
    QCOMPARE(RestoreFactoryTemplate(PrintDb(), printFile, kind), message);
    if (!printFile.isEmpty()) {
        QCOMPARE(FileBytes(PrintTemplatePath(printFile)), restored ? factoryBytes : own);
        // Restored, the factory file counts as installed, and a synchronisation may replace it.
        QCOMPARE(ChangedHere(FindLocalStyle(PrintDb(), printFile), PrintTemplatePath(printFile)), !restored);
    }
    // Removes the folder the "dir" case left. init copies the factory templates back before the
    // next test.
    QDir(factoryPath).removeRecursively();
}

void TestStockPrintStyles::deleteRemovesFileAndRow()
{
    const int style = InsertStyle({"st_otherin3.fr3", 1, 0, 2});
    QVERIFY(WriteFile(PrintTemplatePath("st_otherin3.fr3"), "<TfrxReport/>"));
    // One call must remove both the template file and its printcfg row.
    DeletePrintStyle(PrintDb(), style, "st_otherin3.fr3");
    QVERIFY(!QFile::exists(PrintTemplatePath("st_otherin3.fr3")));
    QCOMPARE(Scalar(QStringLiteral("select count(*) from printcfg where RecID=%1").arg(style)).toInt(), 0);
}

void TestStockPrintStyles::importPresetsTheNameAndNumbersTheCopy()
{
    // The import source lies outside the program folder. An extra newline makes its bytes differ
    // from the factory file, so the later byte comparison proves the imported file itself was
    // copied.
    QTemporaryDir elsewhere;
    const QString imported = elsewhere.filePath(QStringLiteral("出库单A.fr3"));
    QVERIFY(QFile::copy(Factory("Sample_otherout.fr3"), imported));
    QVERIFY(WriteFile(imported, FileBytes(imported) + "\n"));   // not the factory file itself

    TFrm_PR_PrintCfgList dialog;
    QVERIFY(ListRead(dialog));
    // Replaces the file chooser, so the import opens no file dialog.
    dialog.ChooseImportFile = [&] { return imported; };
    auto *tree = child<QTreeWidget>(&dialog, "TreeView1");
    // Selecting the third top-level item, the stock-out kind, makes the list read again. The
    // import is then run from there.
    QVERIFY(ListRead(dialog, [tree] { tree->setCurrentItem(tree->topLevelItem(2)); }));   // 出库单
    QString preset;
    ModalDriver driver;
    driver.expect([&](QWidget *editor) {
        auto *name = child<QLineEdit>(editor, "Edit1");
        preset = name->text();
        // The caret at the end of the name, nothing selected: a key typed adds to it.
        QTRY_VERIFY_WITH_TIMEOUT(!name->hasSelectedText() && name->cursorPosition() == preset.size(), 5000);
        QTest::keyClick(name, Qt::Key_B);
        QCOMPARE(name->text(), preset + QLatin1Char('b'));
        QTest::keyClick(name, Qt::Key_Backspace);
        // Accepts the editor with the preset name.
        child<QPushButton>(editor, "BitBtn2")->click();
    });
    // Clicking BitBtn10 runs the whole import; the wait ends when the list has read its styles
    // again.
    QVERIFY(ListRead(dialog, [&] { child<QPushButton>(&dialog, "BitBtn10")->click(); }));

    QCOMPARE(preset, QStringLiteral("出库单A"));
    QCOMPARE(driver.unexpected, QStringList());
    MemTable &styles = dialog.Styles();
    QVERIFY(styles.locate(u"stylename", QStringLiteral("出库单A")));
    // The copy is numbered 2 because the factory stock-out style already holds curno 1.
    QCOMPARE(styles.fieldText(u"PrintFile"), QStringLiteral("st_otherout2.fr3"));
    QCOMPARE(styles.fieldText(u"DefaultName"), QStringLiteral("出库单"));
    QCOMPARE(FileBytes(PrintTemplatePath("st_otherout2.fr3")), FileBytes(imported));

    // The same file again within the kind is refused by its name.
    QStringList seen;
    driver.expect([](QWidget *editor) {
        // The click is queued, so it runs once the editor's own event loop is running.
        QTimer::singleShot(0, child<QPushButton>(editor, "BitBtn2"), &QPushButton::click);
    });
    // The duplicate-name message is answered with 确定, and its text is recorded in seen.
    driver.answerMessage(QStringLiteral("确定"), &seen);
    // The next editor the driver meets is closed, which ends the second import.
    driver.expect([](QWidget *editor) { editor->close(); });
    child<QPushButton>(&dialog, "BitBtn10")->click();
    QCOMPARE(seen, QStringList{"样式名称重复！"});
    QCOMPARE(driver.unexpected, QStringList());
}

void TestStockPrintStyles::commandsNeedTheirRights_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("emptyList");
    QTest::addColumn<QStringList>("seen");
    // %1 is filled with the name of the missing right.
    const QString refusal = QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->打印配置中添加【%1】权限！");
    QTest::newRow("编辑样式") << "BitBtn1" << false << QStringList{refusal.arg("修改")};
    QTest::newRow("新增样式") << "BitBtn2" << false << QStringList{refusal.arg("新增")};
    QTest::newRow("删除样式") << "BitBtn7" << false << QStringList{refusal.arg("删除")};
    QTest::newRow("恢复默认样式") << "BitBtn9" << false << QStringList{refusal.arg("修改")};
    QTest::newRow("导出样式") << "BitBtn4" << false << QStringList{refusal.arg("导出")};
    QTest::newRow("上传样式") << "BitBtn5" << false << QStringList{refusal.arg("审核")};
    // An empty list is tested before the right: nothing is asked or refused.
    QTest::newRow("上传样式, empty list") << "BitBtn5" << true << QStringList{};
    // The preview needs no right: only the missing file is reported here.
    QTest::newRow("预览样式") << "BitBtn6" << false << QStringList{"样式文件不存在或丢失！"};
}

void TestStockPrintStyles::commandsNeedTheirRights()
{
    QFETCH(QString, button);
    QFETCH(bool, emptyList);
    QFETCH(QStringList, seen);
    if (emptyList)
        Exec("delete from printcfg where flag1=0");
    // With the label template gone, the preview row sees the missing-file message.
    QFile::remove(PrintTemplatePath("Sample_barcode.fr3"));
    // Saves the right globals, which are restored below after the messages are checked.
    const QString rightName = RightName, rightDetail = RightDetail;
    RightName = QStringLiteral("业务员");
    RightDetail = QString();
    TFrm_PR_PrintCfgList dialog;   // shows the labels
    QVERIFY(ListRead(dialog));
    QStringList shown;
    ModalDriver driver;
    // One 确定 answer is queued for each expected message. An extra message shows up in
    // driver.unexpected.
    for (int i = 0; i < seen.size(); ++i)
        driver.answerMessage(QStringLiteral("确定"), &shown);
    dialog.findChild<QPushButton *>(button)->click();
    // The messages can appear after click returns, so the comparison retries until they match.
    QTRY_COMPARE(shown, seen);
    RightName = rightName;
    RightDetail = rightDetail;
    QCOMPARE(driver.unexpected, QStringList());
}

void TestStockPrintStyles::uploadBody_data()
{
    QTest::addColumn<bool>("defaultStyle");
    QTest::addColumn<QString>("flag");
    // A default style is sent as "-1", and any other style as "0".
    QTest::newRow("default style") << true << "-1";
    QTest::newRow("other style") << false << "0";
}

void TestStockPrintStyles::uploadBody()
{
    QFETCH(bool, defaultStyle);
    QFETCH(QString, flag);
    StyleUpload style;
    style.stylename = "入库单二";
    style.DefaultName = "入库单";
    style.MydefineName = "抬头";
    style.PrintFile = "st_otherin2.fr3";
    style.remark = "说明";
    style.flag1 = 1;
    style.flag2 = 0;
    style.qty = 2;
    style.curno = 2;
    style.defaultstyle = defaultStyle;
    // 33 header bytes repeated 9 times give 297 bytes, which encode to 396 base64 characters. That
    // is five full 76-character lines and one line of 16.
    const QByteArray bytes = QByteArray("<?xml version=\"1.0\"?><TfrxReport>").repeated(9);
    const JsonObject body = StyleUploadBody(style, bytes);
    QStringList keys, values;
    for (int i = 0; i < body.size(); ++i) {
        keys << body.keyAt(i);
        // Every value in the body must hold a QString; std::get throws if a value holds another
        // type.
        values << std::get<QString>(body.valueAt(i));
    }
    QCOMPARE(keys, (QStringList{"loginflag", "accountid", "opid", "stylename", "defaultname", "mydefinename", "printfile",
                                "flag1", "flag2", "qty", "curno", "defaultstyle", "remark", "filedata", "postop"}));
    // Skips the three common fields (loginflag, accountid, opid) and checks the nine style fields
    // in order.
    QCOMPARE(values.mid(3, 9), (QStringList{"入库单二", "入库单", "抬头", "st_otherin2.fr3", "1", "0", "2", "2", flag}));
    QCOMPARE(values[12], QStringLiteral("说明"));
    QCOMPARE(values[14], OpName);
    const QStringList lines = values[13].split(QStringLiteral("\r\n"));
    QVERIFY(lines.size() > 1);
    for (int i = 0; i + 1 < lines.size(); ++i)
        QCOMPARE(lines[i].size(), 76);
    // The joined lines must decode back to exactly the sent bytes.
    QCOMPARE(QByteArray::fromBase64(lines.join(QString()).toLatin1()), bytes);
}

void TestStockPrintStyles::uploadToTheServer()
{
    const int style = InsertStyle({"st_otherin5.fr3", 1, 0, 2, "抬头", 5, true, QStringLiteral("上传样式")});
    // The template holds the factory bytes, so the later AA_GetFile read-back has known content to
    // compare.
    QVERIFY(WriteFile(PrintTemplatePath("st_otherin5.fr3"), FileBytes(Factory("Sample_otherin.fr3"))));
    MemTable styles;
    LoadPrintStyles(PrintDb(), 1, 0, styles);
    QVERIFY(styles.locate(u"RecID", style));
    HttpClient client;
    const TestWriteScope write;
    const StyleUploadResult result = UploadPrintStyle(client, StyleUploadOf(styles, styles.recNo()));
    QCOMPARE(result.message, QStringLiteral("上传成功！"));
    QVERIFY(result.uploaded);
    // A successful upload alone leaves the file counted as changed here. Only StoreUploadStamp
    // marks it as installed.
    QVERIFY(ChangedHere(FindLocalStyle(PrintDb(), "st_otherin5.fr3"), PrintTemplatePath("st_otherin5.fr3")));
    StoreUploadStamp(PrintDb(), style, OpName, result);
    QVERIFY(!ChangedHere(FindLocalStyle(PrintDb(), "st_otherin5.fr3"), PrintTemplatePath("st_otherin5.fr3")));
    QCOMPARE(Scalar(QStringLiteral("select postop from printcfg where RecID=%1").arg(style)).toString(), OpName);
    QCOMPARE(Scalar(QStringLiteral("select postdatetime from printcfg where RecID=%1").arg(style)).toString(),
             result.postdatetime);

    // The synchronisation finds the style on the server and this client's copy current.
    const PrintStyleCheck check = CheckPrintStyleUpdates(client, PrintDb());
    const auto uploaded = std::find_if(check.styles.begin(), check.styles.end(),
                                       [](const ServerPrintStyle &s) { return s.PrintFile == "st_otherin5.fr3"; });
    QVERIFY(uploaded != check.styles.end());
    QCOMPARE(uploaded->stylename, QStringLiteral("上传样式"));
    QCOMPARE(uploaded->defaultstyle, true);
    // The local stamp matches the server's postdatetime, so the synchronisation has nothing to do
    // for this style.
    QCOMPARE(PendingStyleAction(FindLocalStyle(PrintDb(), "st_otherin5.fr3"), uploaded->postdatetime), StyleAction::Current);

    // Read back as the synchronisation of another client reads it.
    JsonObject body = CommonBody();
    // Reads the file back by name with file flag 2, as another client's synchronisation does.
    body.add("fileflag", "2").add("fileuid", "st_otherin5.fr3");
    auto file = PostJson(client, "AA_GetFile/", body);
    QVERIFY(file);
    QCOMPARE(QByteArray::fromBase64(file->text(u"filecontent").value_or(QString()).toLatin1()),
             FileBytes(PrintTemplatePath("st_otherin5.fr3")));
}

void TestStockPrintStyles::uploadFailures_data()
{
    QTest::addColumn<QString>("server");   // "closed": nothing listens; "garbage": a reply that is no JSON
    QTest::addColumn<bool>("withFile");
    QTest::addColumn<QString>("message");
    // "demo" keeps the demo server's BaseUrl. With no template the upload fails before any request
    // is sent.
    QTest::newRow("template missing") << "demo" << false << "样式文件不存在或丢失！";
    QTest::newRow("no server") << "closed" << true << "上传失败：服务器没有应答或应答无法识别！";
    QTest::newRow("reply of another kind") << "garbage" << true << "上传失败：服务器没有应答或应答无法识别！";
    QTest::newRow("reply without msg") << "nomsg" << true << "上传失败：服务器的应答中没有结果！";
}

void TestStockPrintStyles::uploadFailures()
{
    QFETCH(QString, server);
    QFETCH(bool, withFile);
    QFETCH(QString, message);
    StyleUpload style;
    style.PrintFile = "st_otherin9.fr3";
    QFile::remove(PrintTemplatePath(style.PrintFile));
    if (withFile)
        QVERIFY(WriteFile(PrintTemplatePath(style.PrintFile), "<TfrxReport/>"));
    CaptureServer capture;
    if (server == QLatin1String("garbage"))
        capture.answerAll("<html>busy</html>", "text/html");
    else if (server == QLatin1String("nomsg"))
        capture.answerAll("{\"result\":[{\"postdatetime\":\"2024-01-01 00:00:00\"}]}");
    // BaseUrl is restored before the comparisons, so a failing check cannot leave it pointing at
    // this test's server.
    const QString demo = BaseUrl;
    if (server == QLatin1String("closed"))
        BaseUrl = QStringLiteral("http://127.0.0.1:%1/ROVAro/5.1/TServerMethods1/").arg(CaptureServer::closedPort());
    else if (server != QLatin1String("demo"))
        BaseUrl = capture.url() + QStringLiteral("/ROVAro/5.1/TServerMethods1/");
    HttpClient client;
    const TestWriteScope write;
    const StyleUploadResult result = UploadPrintStyle(client, style);
    BaseUrl = demo;
    QCOMPARE(result.message, message);
    QVERIFY(!result.uploaded);
}

// "上传样式" while the server is stopped: the dialog says that the outcome is unknown; the upload
// is sent again under its id once the server runs, and its answer is told as a first one: the
// server ran it once, and the local row holds its stamp.
void TestStockPrintStyles::unansweredUploadIsRepeatedUnderItsId()
{
    DemoServer &server = client_.server();
    // Counts the PR_File replies the server keeps, so the test can show the repeated upload ran
    // only once.
    const int keptBefore = server.keptReplies(QStringLiteral("PR_File"));
    QVERIFY(keptBefore >= 0);
    // A one-second timeout makes the paused server time out quickly. The scope guard restores the
    // default however the test ends.
    HttpClient::setStandardResponseTimeout(1000);   // the upload's client is made with it
    const auto restore = qScopeGuard([] { HttpClient::setStandardResponseTimeout(HttpClient::DefaultResponseTimeoutMs); });
    TFrm_PR_PrintCfgList dialog;   // shows the labels
    QVERIFY(ListRead(dialog, [&] { dialog.show(); }));
    QVERIFY(dialog.Styles().rowCount() > 0);
    // Notes the current row's RecID, which should receive the stamp.
    const int style = dialog.Styles().value(dialog.Styles().recNo(), u"RecID").toInt();
    QStringList seen;
    ModalDriver driver;
    // Answers are used in order: confirming the upload, the unknown-outcome notice, and the later
    // success message.
    driver.answerMessage(QStringLiteral("是"), &seen);
    driver.answerMessage(QStringLiteral("确定"), &seen);
    driver.answerMessage(QStringLiteral("确定"), &seen);
    server.pause();
    child<QPushButton>(&dialog, "BitBtn5")->click();
    // The server is resumed before the verdict is checked, so it runs again even when the notice
    // never came.
    const bool told = QTest::qWaitFor([&] { return seen.contains(UnknownOutcomeText); }, 15000);
    server.resume();
    QVERIFY(told);
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 3, 15000);
    QCOMPARE(seen, (QStringList{QStringLiteral("是否确定上传样式？"), UnknownOutcomeText, QStringLiteral("上传成功！")}));
    // The repeated write must drain from the pending queue before the kept replies and the stamp
    // are checked.
    QTRY_COMPARE_WITH_TIMEOUT(Services().pendingWrites.count(), 0, 15000);
    // Exactly one more kept reply shows the server ran the upload once, even though the upload was
    // sent twice.
    QCOMPARE(server.keptReplies(QStringLiteral("PR_File")), keptBefore + 1);
    QCOMPARE(Scalar(QStringLiteral("select postop from printcfg where RecID=%1").arg(style)).toString(), OpName);
    QCOMPARE(driver.unexpected, QStringList());
}

QTEST_MAIN(TestStockPrintStyles)
#include "tst_stock_print_styles.moc"
