// The import wizard against "appserver --demo": a sheet of samples and one of customers, each
// with a good row, a row the server refuses and a code that exists; a second run creates nothing;
// a failure outside the requests stops the import and says so.

#include "Clt_InputData1.h"
#include "HttpClient.h"
#include "LoggedInClient.h"
#include "LoginState.h"
#include "MemTable.h"
#include "ModalDriver.h"
#include "Requests.h"
#include "WriteOnce.h"
#include "WriteStep.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QStringDecoder>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <xlsxwriter.h>

#include <algorithm>

namespace {

using Cells = QList<QStringList>;

bool writeSheet(const QString &path, const Cells &rows)
{
    lxw_workbook *book = workbook_new(path.toUtf8().constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, "导入");
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), rows[r][c].toUtf8().constData(), nullptr);
    return workbook_close(book) == LXW_NO_ERROR;
}

// The rows of a table or view that condition selects, read as the administrator.
std::unique_ptr<MemTable> readRows(const QString &table, const QString &condition)
{
    auto rows = std::make_unique<MemTable>();
    HttpClient client;
    PostGetPackData(*rows, client, 0, table, QStringLiteral("*"), QStringLiteral("tablecode asc"), 1, condition);
    return rows;
}

// The same in the order the rows were stored.
QStringList storedCodes(const QString &condition)
{
    MemTable rows;
    HttpClient client;
    PostGetPackData(rows, client, 0, QStringLiteral("aa_goods"), QStringLiteral("*"), QStringLiteral("goodsid asc"), 1,
                    condition);
    QStringList codes;
    for (int r = 0; r < rows.rowCount(); ++r)
        codes << rows.value(r, u"tablecode").toString();
    return codes;
}

// A header and, for each code, a row; the codes count down so that the order stored is not theirs.
Cells sampleRows(const QStringList &codes, const QString &name)
{
    Cells cells{{"样品编号", "样品名称"}};
    for (const QString &code : codes)
        cells << QStringList{code, name};
    return cells;
}

QStringList countdown(const QString &prefix, int count)
{
    QStringList codes;
    for (int i = count; i > 0; --i)
        codes << prefix + QString::number(i).rightJustified(3, u'0');
    return codes;
}

QStringList codesOf(const MemTable &rows)
{
    QStringList codes;
    for (int r = 0; r < rows.rowCount(); ++r)
        codes << rows.value(r, u"tablecode").toString();
    return codes;
}

QString todaysErrorLog()
{
    QFile file(QDir(ExeDir).filePath(QStringLiteral("ErrorLog/") + QDate::currentDate().toString(Qt::ISODate)
                                     + QStringLiteral(".txt")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringDecoder utf16(QStringDecoder::Utf16LE);
    return utf16(file.readAll());
}

}  // namespace

class TestAttachmentsSheetImport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void importsSamplesOnceOnly();
    void updatesSamplesByTheirCodes();
    void importsCustomers();
    void rowsKeepTheirOrderAndIdsAcrossTheWindow();
    void unansweredRowsRepeatUnderTheirIds();
    void aFailureOutsideTheRequestsStopsTheImport();
    void pagesCheckWhatTheyNeed();

private:
    // The wizard from its file to its result page; false when it stopped on the way.
    bool runImport(TFrm_Clt_InputData1 &wizard, const QString &path);
    bool runAgain(TFrm_Clt_InputData1 &wizard);

    LoggedInClient client_;
    QTemporaryDir dir_;
};

void TestAttachmentsSheetImport::initTestCase()
{
    QVERIFY(dir_.isValid());
    QVERIFY2(client_.start(), qPrintable(client_.error()));
}

bool TestAttachmentsSheetImport::runImport(TFrm_Clt_InputData1 &wizard, const QString &path)
{
    wizard.ListSheetNames(path);
    if (wizard.Box_Sheet->currentText() != u"导入")
        return false;
    wizard.BitBtn2Click();
    if (wizard.PageControl1->currentIndex() != 1)
        return false;
    return runAgain(wizard);
}

bool TestAttachmentsSheetImport::runAgain(TFrm_Clt_InputData1 &wizard)
{
    wizard.BitBtn2Click();
    if (wizard.PageControl1->currentIndex() != 2 || wizard.BitBtn2->isEnabled())
        return false;
    return QTest::qWaitFor([&] { return !wizard.ImportRunning(); }, 20000);
}

void TestAttachmentsSheetImport::importsSamplesOnceOnly()
{
    const QString path = dir_.filePath(QStringLiteral("samples.xlsx"));
    QVERIFY(writeSheet(path, {{"样品编号", "样品名称", "单位", "规格型号", "尺码"},
                              {"IMP001", " 导入样品一 ", "件", "M-1", "XL"},
                              {"IMP002", "导入样品二", "箱子", "M-2", ""},
                              {"YP00001", "重复的编号", "件", "", ""}}));
    TFrm_Clt_InputData1 wizard(nullptr, 0);
    wizard.show();
    QVERIFY(runImport(wizard, path));
    const QList<FieldMapping> mapping = wizard.CurrentMapping();
    QCOMPARE(mapping.size(), 47);
    QCOMPARE(mapping[0].column, QStringLiteral("样品编号"));
    QCOMPARE(mapping[7].key, QStringLiteral("单位"));
    QCOMPARE(mapping[7].column, QStringLiteral("单位"));
    QCOMPARE(wizard.FailureLines(), (QStringList{"导入失败！行(3)单位【箱子】不存在！", "导入失败！行(4)样品编号【YP00001】已存在！"}));
    QCOMPARE(wizard.SuccessLines(), QStringList{"导入成功！行(2)"});

    const std::unique_ptr<MemTable> stored = readRows(QStringLiteral("v_aa_goodslist"), QStringLiteral("tablecode like 'IMP%'"));
    QCOMPARE(codesOf(*stored), QStringList{"IMP001"});
    QCOMPARE(stored->value(0, u"name").toString(), QStringLiteral("导入样品一"));
    QCOMPARE(stored->value(0, u"goodsmodal").toString(), QStringLiteral("M-1"));
    QCOMPARE(stored->value(0, u"by_goodsunit").toString(), QStringLiteral("件"));
    QCOMPARE(readRows(QStringLiteral("aa_goods"), QStringLiteral("tablecode='YP00001'"))->value(0, u"name").toString()
                 == QStringLiteral("重复的编号"),
             false);

    // Back to the mapping and again: the server refuses every code it has now.
    wizard.BitBtn1Click();
    QCOMPARE(wizard.PageControl1->currentIndex(), 1);
    QVERIFY(runAgain(wizard));
    QVERIFY(wizard.SuccessLines().isEmpty());
    QCOMPARE(wizard.FailureLines().first(), QStringLiteral("导入失败！行(2)样品编号【IMP001】已存在！"));
    QCOMPARE(codesOf(*readRows(QStringLiteral("aa_goods"), QStringLiteral("tablecode like 'IMP%'"))), QStringList{"IMP001"});
    const QString log = todaysErrorLog();
    QCOMPARE(log.count(QStringLiteral("C_10000")), 5);
    QVERIFY(log.contains(QStringLiteral("导入失败！行(3)单位【箱子】不存在！")));
}

void TestAttachmentsSheetImport::updatesSamplesByTheirCodes()
{
    const QString path = dir_.filePath(QStringLiteral("update.xlsx"));
    QVERIFY(writeSheet(path, {{"样品编号", "样品名称", "规格型号", "数字型1"},
                              {"YP00002", "改过的样品", "NEW-2", "2.5"},
                              {"NOSUCH", "没有的样品", "", ""},
                              {"YP00003", "数字不对", "", "abc"}}));
    TFrm_Clt_InputData1 wizard(nullptr, 0);
    wizard.Box_InputFlag->setCurrentIndex(1);
    QCOMPARE(wizard.ImportKind, 1);
    QVERIFY(runImport(wizard, path));
    QCOMPARE(wizard.SuccessLines(), QStringList{"导入成功！行(2)"});
    QCOMPARE(wizard.FailureLines(), (QStringList{"导入失败！行(3)样品编号【NOSUCH】不存在！",
                                                 "导入失败！行(4)数字型1【abc】不是有效的数字！"}));
    const std::unique_ptr<MemTable> changed = readRows(QStringLiteral("aa_goods"), QStringLiteral("tablecode='YP00002'"));
    QCOMPARE(changed->value(0, u"name").toString(), QStringLiteral("改过的样品"));
    QCOMPARE(changed->value(0, u"goodsmodal").toString(), QStringLiteral("NEW-2"));
    QCOMPARE(changed->value(0, u"fuserdef1").toDouble(), 2.5);
    QVERIFY(readRows(QStringLiteral("aa_goods"), QStringLiteral("tablecode='NOSUCH'"))->rowCount() == 0);
    QVERIFY(readRows(QStringLiteral("aa_goods"), QStringLiteral("tablecode='YP00003'"))->value(0, u"name").toString()
            != QStringLiteral("数字不对"));
}

void TestAttachmentsSheetImport::importsCustomers()
{
    const QString path = dir_.filePath(QStringLiteral("customers.xlsx"));
    QVERIFY(writeSheet(path, {{"客户编号", "客户名称", "类别", "QQ"},
                              {"KH9001", "导入的客户", "华东客户", "12345"},
                              {"KH9002", "类别不存在的客户", "海外客户", ""},
                              {"KH0001", "编号重复的客户", "", ""}}));
    TFrm_Clt_InputData1 wizard(nullptr, 2);
    QCOMPARE(wizard.Box_InputFlag->count(), 1);
    QCOMPARE(wizard.windowTitle(), QStringLiteral("导入客户资料"));
    QVERIFY(runImport(wizard, path));
    QCOMPARE(wizard.SuccessLines(), QStringList{"导入成功！行(2)"});
    QCOMPARE(wizard.FailureLines(), (QStringList{"导入失败！行(3)类别【海外客户】不存在！",
                                                 "导入失败！行(4)客户编号【KH0001】已存在！"}));
    const std::unique_ptr<MemTable> stored = readRows(QStringLiteral("aa_company"), QStringLiteral("tablecode like 'KH9%'"));
    QCOMPARE(codesOf(*stored), QStringList{"KH9001"});
    QCOMPARE(stored->value(0, u"qq").toString(), QStringLiteral("12345"));
    QCOMPARE(stored->value(0, u"namecode").toString(), QStringLiteral("DRDKH"));

    wizard.BitBtn1Click();
    QVERIFY(runAgain(wizard));
    QVERIFY(wizard.SuccessLines().isEmpty());
    QCOMPARE(codesOf(*readRows(QStringLiteral("aa_company"), QStringLiteral("tablecode like 'KH9%'"))), QStringList{"KH9001"});
}

// Rows go ahead of their replies, many of them at once: each pair of rows with one code gives
// the first row imported and the second refused, which holds only when the server takes the rows
// in their order, each under its own request id.
void TestAttachmentsSheetImport::rowsKeepTheirOrderAndIdsAcrossTheWindow()
{
    const QStringList codes = countdown(QStringLiteral("ORD"), 30);
    QStringList twice;
    for (const QString &code : codes)
        twice << code << code;
    const QString path = dir_.filePath(QStringLiteral("order.xlsx"));
    QVERIFY(writeSheet(path, sampleRows(twice, QStringLiteral("按序导入"))));
    const int keptBefore = client_.server().keptReplies(QStringLiteral("AA_InputData"));
    TFrm_Clt_InputData1 wizard(nullptr, 0);
    QVERIFY(runImport(wizard, path));
    QStringList imported, refused;
    for (int i = 0; i < codes.size(); ++i) {
        imported << QStringLiteral("导入成功！行(%1)").arg(2 * i + 2);
        refused << QStringLiteral("导入失败！行(%1)样品编号【%2】已存在！").arg(2 * i + 3).arg(codes[i]);
    }
    QCOMPARE(wizard.SuccessLines(), imported);
    QCOMPARE(wizard.FailureLines(), refused);
    QCOMPARE(storedCodes(QStringLiteral("tablecode like 'ORD%'")), codes);
    // The server keeps the reply of each imported row under that row's id.
    QCOMPARE(client_.server().keptReplies(QStringLiteral("AA_InputData")), keptBefore + int(codes.size()));
}

// The server stopped past the client's time-out with a window of rows sent: each row sent is
// listed apart as of unknown outcome, never as failed, and the rows after the window as not sent;
// once the server goes on, each repeat under its own id is answered, the rows held back follow,
// and every row moves to the imported ones; no row is stored twice, none is in two lists, and
// neither the failure list nor the error log names a row that was stored.
void TestAttachmentsSheetImport::unansweredRowsRepeatUnderTheirIds()
{
    const QStringList codes = countdown(QStringLiteral("STP"), PipelinedRowWindow + 4);
    const QString path = dir_.filePath(QStringLiteral("stopped.xlsx"));
    QVERIFY(writeSheet(path, sampleRows(codes, QStringLiteral("停顿的导入"))));
    const QString logBefore = todaysErrorLog();
    TFrm_Clt_InputData1 wizard(nullptr, 0);
    wizard.ListSheetNames(path);
    wizard.BitBtn2Click();
    QCOMPARE(wizard.PageControl1->currentIndex(), 1);
    HttpClient::setStandardResponseTimeout(800);
    client_.server().pause();
    wizard.BitBtn2Click();
    const bool unknown = QTest::qWaitFor([&] { return !wizard.ImportRunning(); }, 20000);
    client_.server().resume();
    HttpClient::setStandardResponseTimeout(HttpClient::DefaultResponseTimeoutMs);
    QVERIFY(unknown);
    QStringList rows;
    for (int i = 0; i < codes.size(); ++i)
        rows << QStringLiteral("行(%1)").arg(i + 2);
    // The rows sent, then those held back behind them.
    const QStringList unknownLines = wizard.UnknownLines();
    QCOMPARE(unknownLines.size(), rows.size());
    const qsizetype sent = std::count_if(unknownLines.begin(), unknownLines.end(),
                                         [](const QString &line) { return !line.endsWith(HeldBackRowText); });
    QVERIFY2(sent >= 1 && sent <= PipelinedRowWindow, qPrintable(unknownLines.join(u' ')));
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(unknownLines[i], i < sent ? rows[i] : rows[i] + HeldBackRowText);
    QCOMPARE(wizard.FailureLines(), QStringList());
    QStringList imported;
    for (const QString &row : rows)
        imported << QStringLiteral("导入成功！") + row;
    QTRY_COMPARE_WITH_TIMEOUT(wizard.SuccessLines(), imported, 20000);
    QCOMPARE(wizard.UnknownLines(), QStringList());
    QCOMPARE(wizard.FailureLines(), QStringList());
    QCOMPARE(todaysErrorLog(), logBefore);
    // What the stopped server finds of the first sends and the repeats may meet: the order stored
    // is not asked here, only that each row is stored once.
    QStringList stored = storedCodes(QStringLiteral("tablecode like 'STP%'"));
    stored.sort();
    QStringList expected = codes;
    expected.sort();
    QCOMPARE(stored, expected);
}

// A mapped column that the sheet does not have ends the import before any row is sent: the
// operator is told, nothing is stored, and the wizard still counts its rows as not imported.
void TestAttachmentsSheetImport::aFailureOutsideTheRequestsStopsTheImport()
{
    const QStringList codes = countdown(QStringLiteral("MIS"), 3);
    const QString path = dir_.filePath(QStringLiteral("missing.xlsx"));
    QVERIFY(writeSheet(path, sampleRows(codes, QStringLiteral("缺列的导入"))));
    ModalDriver driver;
    QStringList tips;
    TFrm_Clt_InputData1 wizard(nullptr, 0);
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    wizard.ListSheetNames(path);
    wizard.BitBtn2Click();
    QCOMPARE(wizard.PageControl1->currentIndex(), 1);
    auto *column = qobject_cast<QComboBox *>(wizard.ValueListEditor1->cellWidget(2, 1));
    QVERIFY(column);
    const int mapped = column->currentIndex();
    column->addItem(QStringLiteral("没有的列"));
    column->setCurrentIndex(column->count() - 1);

    driver.answerMessage(QStringLiteral("确定"), &tips);
    wizard.BitBtn2Click();
    QTRY_COMPARE_WITH_TIMEOUT(tips.size(), 1, 20000);
    QVERIFY2(tips[0].startsWith(QStringLiteral("导入已中止，其余的行没有发送：")), qPrintable(tips[0]));
    QVERIFY(!wizard.ImportRunning());
    QVERIFY(!wizard.ProgressBar1->isVisible());
    QVERIFY(wizard.SuccessLines().isEmpty());
    QVERIFY(wizard.FailureLines().isEmpty());
    QCOMPARE(storedCodes(QStringLiteral("tablecode like 'MIS%'")), QStringList());
    QVERIFY(wizard.HasUnsavedChanges());

    // The same sheet with its own columns imports every row.
    column->setCurrentIndex(mapped);
    wizard.BitBtn1Click();
    QVERIFY(runAgain(wizard));
    QCOMPARE(wizard.SuccessLines().size(), codes.size());
    QVERIFY(!wizard.HasUnsavedChanges());
    QCOMPARE(driver.unexpected, QStringList());
}

void TestAttachmentsSheetImport::pagesCheckWhatTheyNeed()
{
    ModalDriver driver;
    QStringList tips;
    TFrm_Clt_InputData1 wizard(nullptr, 2);
    wizard.show();
    driver.answerMessage(QStringLiteral("确定"), &tips);
    wizard.BitBtn2Click();
    QCOMPARE(wizard.PageControl1->currentIndex(), 0);
    driver.answerMessage(QStringLiteral("确定"), &tips);
    wizard.ListSheetNames(dir_.filePath(QStringLiteral("none.xlsx")));
    const QString broken = dir_.filePath(QStringLiteral("broken.xlsx"));
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("PK\x03\x04 not really") > 0);
    file.close();
    driver.answerMessage(QStringLiteral("确定"), &tips);
    wizard.ListSheetNames(broken);
    QCOMPARE(wizard.Box_Sheet->count(), 0);
    QCOMPARE(tips.mid(0, 2), (QStringList{"请选择您要导入的文件！", "您要导入的文件不存在，请重新选择！"}));
    QVERIFY2(tips.value(2).startsWith(QStringLiteral("您要导入的文件错误，请重新选择！详细信息：")), qPrintable(tips.value(2)));

    const QString path = dir_.filePath(QStringLiteral("header.xlsx"));
    QVERIFY(writeSheet(path, {{"客户编号", "客户名称", "联系电话"}, {"K1", "k", "1"}}));
    wizard.ListSheetNames(path);
    wizard.BitBtn2Click();
    QCOMPARE(wizard.PageControl1->currentIndex(), 1);
    QCOMPARE(wizard.CurrentMapping()[2].column, QStringLiteral("联系电话"));
    // Delete clears the value of a row; a required field without a column stops the import.
    QTest::keyClick(wizard.ValueListEditor1->cellWidget(2, 1), Qt::Key_Delete);
    QCOMPARE(wizard.CurrentMapping()[2].column, QString());
    QTest::keyClick(wizard.ValueListEditor1->cellWidget(1, 1), Qt::Key_Backspace);
    driver.answerMessage(QStringLiteral("确定"), &tips);
    wizard.BitBtn2Click();
    QCOMPARE(tips.last(), QStringLiteral("带*号的为必选字段，请重新选择！"));
    QCOMPARE(wizard.PageControl1->currentIndex(), 1);
    wizard.BitBtn1Click();
    QCOMPARE(wizard.PageControl1->currentIndex(), 0);
    QVERIFY(!wizard.BitBtn1->isEnabled());
    QVERIFY(!wizard.PageControl1->isTabVisible(1));
}

QTEST_MAIN(TestAttachmentsSheetImport)
#include "tst_attachments_sheet_import.moc"
