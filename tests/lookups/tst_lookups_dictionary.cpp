// The system dictionary list and its entry editor against a real "appserver --demo": what the
// list shows, the delete batch with a refused row, and the two faults the editor must not have
// (a failed save copied back; "保存新增" of an edited entry followed by "保存退出" overwriting it).
#include "AA_BaseEdit1.h"
#include "AA_BaseList.h"
#include "Clt_ShowBillInfo.h"
#include "GridView.h"
#include "LoggedInClient.h"
#include "LoginState.h"
#include "MemTable.h"
#include "ModalDriver.h"
#include "Requests.h"
#include "TestWrites.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QStringList names(const MemTable &rows)
{
    QStringList list;
    for (int r = 0; r < rows.rowCount(); ++r)
        list << rows.value(r, u"name").toString();
    return list;
}

// The server's rows of a dictionary table under condition.
std::unique_ptr<MemTable> stored(const QString &table, const QString &condition)
{
    auto rows = std::make_unique<MemTable>();
    HttpClient client;
    PostGetPackData(*rows, client, 0, table, "*", "", 1, condition);
    return rows;
}

qint64 insertColor(const QString &name)
{
    MemTable row;
    HttpClient client;
    const TestWriteScope write;
    PostInsert1(0, row, client, "aa_color", "name,namecode,defaultflag,useflag", "'" + name + "','X',0,0",
                "name='" + name + "'", "颜色", "colorid", 0, 0, 0, QString());
    const auto rows = stored("aa_color", "name='" + name + "'");
    return rows->recNo() >= 0 ? rows->fieldValue(u"colorid").toLongLong() : 0;
}

// An address where nothing listens: a port the system handed out and took back.
QString deadBaseUrl()
{
    // Binding with sin_port left at zero makes the kernel pick a free loopback port, and
    // getsockname reads that port back into address.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::getsockname(s, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(s);
    // Closing the socket frees the port, so a request to this URL fails when it tries to connect;
    // the service path is kept so only the port differs.
    return QStringLiteral("http://127.0.0.1:%1/ROVAro/5.1/TServerMethods1/").arg(ntohs(address.sin_port));
}

} // namespace

class TestLookupsDictionary : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listsOneDictionaryAtATime();
    void deleteBatchListsTheRefusedRow();
    void saveNewInEditModeGoesOnAsANewEntry();
    void failedSaveKeepsTheDialogAndTheList_data();
    void failedSaveKeepsTheDialogAndTheList();

private:
    bool loadList();
    bool save(TFrm_AA_BaseEdit1 &editor, const char *button);
    bool showEditor(TFrm_AA_BaseEdit1 &editor);

    // Stays logged in for the whole run, because initTestCase starts it once.
    LoggedInClient client_;
    // The BaseUrl in force after login; tests that point BaseUrl elsewhere restore it from here.
    QString baseUrl_;
    std::unique_ptr<TFrm_AA_BaseList> list_;
    std::unique_ptr<ModalDriver> driver_;
    // The text of every message box the driver answered, in order; cleared before each test.
    QStringList seen_;
};

void TestLookupsDictionary::initTestCase()
{
    InitStartValues();
    InitGlobalTexts();
    QVERIFY2(client_.start(), qPrintable(client_.error()));
    baseUrl_ = BaseUrl;
}

void TestLookupsDictionary::init()
{
    // Restores the address here as well, because a failed QFETCH row can stop before its own
    // restore and would otherwise leave the dead URL for the next test.
    BaseUrl = baseUrl_;
    seen_.clear();
    // A new list window and dialog driver for each test, so no state carries over between tests.
    driver_ = std::make_unique<ModalDriver>();
    list_ = std::make_unique<TFrm_AA_BaseList>();
    QVERIFY(loadList());
}

void TestLookupsDictionary::cleanup()
{
    // Any dialog the driver met without a matching expectation fails the test.
    QVERIFY(driver_->unexpected.isEmpty());
    list_.reset();
    driver_.reset();
}

bool TestLookupsDictionary::loadList()
{
    // The spy exists before the load starts, so a quick RowsLoadFinished is not missed.
    QSignalSpy loaded(list_.get(), &ListWindow::RowsLoadFinished);
    // The first call shows the window, which starts its load; once it is visible, show() would do
    // nothing, so the rows are reloaded explicitly.
    if (list_->isVisible())
        list_->LoadListRows();
    else
        list_->show();
    // False if no RowsLoadFinished arrives within ten seconds.
    return loaded.wait(10000);
}

bool TestLookupsDictionary::showEditor(TFrm_AA_BaseEdit1 &editor)
{
    QSignalSpy loaded(&editor, &RecordEditor::RecordLoaded);
    editor.show();
    return loaded.wait(10000);
}

bool TestLookupsDictionary::save(TFrm_AA_BaseEdit1 &editor, const char *button)
{
    QSignalSpy finished(&editor, &RecordEditor::SaveFinished);
    child<QPushButton>(&editor, button)->click();
    // True only when SaveFinished arrives in time and its first argument, the success flag, is
    // true.
    return finished.wait(10000) && finished.first().at(0).toBool();
}

// The materials first, the default entry on top and the others by name; the two halves of
// the stock types apart.
void TestLookupsDictionary::listsOneDictionaryAtATime()
{
    // With nothing selected, the list opens on the texture dictionary, one of nine in the tree.
    QCOMPARE(list_->CurrentDictionary().table, QStringLiteral("aa_texture"));
    QCOMPARE(list_->TreeView1()->topLevelItemCount(), 9);
    const QStringList shown = names(list_->Rows());
    QCOMPARE(shown.size(), 5);
    QCOMPARE(shown.first(), QStringLiteral("纯棉"));
    // The first shown row is the one carrying defaultflag.
    QVERIFY(list_->Rows().value(0, u"defaultflag").toBool());
    // Sorting a copy of the remaining names and comparing it with the original proves they were
    // already in name order.
    QStringList rest = shown.mid(1);
    std::sort(rest.begin(), rest.end());
    QCOMPARE(shown.mid(1), rest);

    QSignalSpy loaded(list_.get(), &ListWindow::RowsLoadFinished);
    // Tree entry 7 is the stock-out types; only their two rows may appear, not the stock-in ones.
    list_->SelectDictionary(7);
    QVERIFY(loaded.wait(10000));
    QCOMPARE(list_->CurrentDictionary().listCaption, QStringLiteral("出库类型"));
    QCOMPARE(names(list_->Rows()), (QStringList{"借样出库", "赠送出库"}));
}

// Three ticked rows, the middle one still used by a sample: the other two go, the refused one
// stays and is listed with its row number.
void TestLookupsDictionary::deleteBatchListsTheRefusedRow()
{
    QSignalSpy colors(list_.get(), &ListWindow::RowsLoadFinished);
    list_->SelectDictionary(4);   // 颜色列表
    QVERIFY(colors.wait(10000));
    // The colour that goods row 1 will use is inserted first, and its id is kept; a result of 0
    // means the read-back found no row.
    const qint64 used = insertColor("删乙");
    QVERIFY(insertColor("删甲") > 0 && used > 0 && insertColor("删丙") > 0);
    MemTable none;
    HttpClient client;
    const TestWriteScope write;
    // Points goods 1 at that colour, so the server refuses to delete it; PostUpdate1 returns an
    // empty string on success.
    QCOMPARE(PostUpdate1(0, none, client, "aa_goods", "colorid=" + QString::number(used), "goodsid=1", "", "goodsid=1",
                         QString(), "goodsid"),
             QString());
    // Reloads so the three new colours are in the list.
    QVERIFY(loadList());
    GridView *grid = list_->Grid();
    // Clears any selection first, so exactly the three test rows end up ticked.
    grid->selectAllRows(false);
    QList<int> rowNumbers;
    for (const char *name : {"删甲", "删乙", "删丙"}) {
        QVERIFY(list_->Rows().locate(u"name", QString::fromUtf8(name)));
        // The grid's row order can differ from the table's, so the view row is mapped from the
        // table record; the server numbers rows from 1, hence the +1.
        const int viewRow = grid->viewRowOf(list_->Rows().recNo());
        rowNumbers << viewRow + 1;
        grid->view()->selectionModel()->select(grid->view()->model()->index(viewRow, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QCOMPARE(grid->selectedRows().size(), 3);
    // Answers the delete confirmation with "是" and records its text.
    driver_->answerMessage(QStringLiteral("是"), &seen_);
    QString failures;
    // The failure report box is read and closed when it appears.
    driver_->expect([&](TFrm_Clt_ShowBillInfo *box) {
        failures = box->failureText();
        box->close();
    });
    QSignalSpy finished(list_.get(), &TFrm_AA_BaseList::DeleteFinished);
    list_->SpBtDeleteClick();
    QVERIFY(finished.wait(10000));
    QCOMPARE(seen_, QStringList{"是否确定删除？"});
    // Only the middle row, 删乙, is refused, and its message names its 1-based grid row.
    QCOMPARE(failures.trimmed(), QStringLiteral("序号%1：该数据已被样品使用，不能删除！").arg(rowNumbers[1]));
    const QStringList left = names(list_->Rows());
    QVERIFY(left.contains("删乙") && !left.contains("删甲") && !left.contains("删丙"));
    // On the server only one name starting with 删 remains, the refused one.
    QCOMPARE(stored("aa_color", "name like '删%'")->rowCount(), 1);
}

void TestLookupsDictionary::saveNewInEditModeGoesOnAsANewEntry()
{
    // Makes 涤纶 the current row, because edit mode 1 opens the list's current entry.
    QVERIFY(list_->Rows().locate(u"name", QStringLiteral("涤纶")));
    list_->Grid()->setCurrentRow(list_->Rows().recNo());
    const qint64 original = list_->Rows().fieldValue(u"textureid").toLongLong();
    const int rowsBefore = list_->Rows().rowCount();
    TFrm_AA_BaseEdit1 editor(list_->CurrentDictionary(), 1, &list_->Sink(), list_.get());
    QVERIFY(showEditor(editor));
    QCOMPARE(editor.windowTitle(), QStringLiteral("材质"));
    QCOMPARE(editor.Entry().name, QStringLiteral("涤纶"));

    child<QLineEdit>(&editor, "Edit1")->setText(QStringLiteral("涤纶甲"));
    // "保存新增" (BitBtn1) saves the edit and turns the editor into a blank new entry: mode 0, id 0,
    // empty name.
    QVERIFY(save(editor, "BitBtn1"));
    QCOMPARE(editor.EditMode(), 0);
    QCOMPARE(editor.RecordId(), 0);
    QVERIFY(editor.Entry().name.isEmpty());
    child<QLineEdit>(&editor, "Edit1")->setText(QStringLiteral("涤纶乙"));
    child<QCheckBox>(&editor, "CheckBox1")->setChecked(true);
    // "保存退出" (BitBtn2) must now insert a second entry rather than write over 涤纶, with useflag set
    // by CheckBox1.
    QVERIFY(save(editor, "BitBtn2"));

    // The original row keeps its name, so neither save updated it.
    QCOMPARE(stored("aa_texture", "textureid=" + QString::number(original))->fieldText(u"name"), QStringLiteral("涤纶"));
    // Both saves are appended after the existing rows, in the order they were saved.
    QCOMPARE(names(list_->Rows()).mid(rowsBefore), (QStringList{"涤纶甲", "涤纶乙"}));
    const auto second = stored("aa_texture", "name='涤纶乙'");
    QCOMPARE(second->rowCount(), 1);
    QVERIFY(second->fieldValue(u"useflag").toBool());
    QVERIFY(second->fieldValue(u"textureid").toLongLong() != original);
}

void TestLookupsDictionary::failedSaveKeepsTheDialogAndTheList_data()
{
    QTest::addColumn<int>("editMode");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("deadServer");
    QTest::addColumn<QString>("message");
    // Each row gives the edit mode, the text typed, whether the server is unreachable, and the
    // only message expected.
    QTest::newRow("new entry, a name in use") << 0 << "真丝" << false << "【材质】已存在，请重新输入！";
    // Mode 1 opens row 0 and renames it to 羊毛, which another entry already has.
    QTest::newRow("renamed onto another entry") << 1 << "羊毛" << false << "数据已存在，请重新输入！";
    QTest::newRow("transport failure") << 0 << "断线材质" << true << "保存失败！";
    QTest::newRow("empty name") << 0 << "" << false << "材质不能为空，请重新输入！";
}

void TestLookupsDictionary::failedSaveKeepsTheDialogAndTheList()
{
    QFETCH(int, editMode);
    QFETCH(QString, typed);
    QFETCH(bool, deadServer);
    QFETCH(QString, message);
    // Row 0 is the entry that mode 1 opens.
    list_->Grid()->setCurrentRow(0);
    const QStringList before = names(list_->Rows());
    TFrm_AA_BaseEdit1 editor(list_->CurrentDictionary(), editMode, &list_->Sink(), list_.get());
    QVERIFY(showEditor(editor));
    child<QLineEdit>(&editor, "Edit1")->setText(typed);
    // The address is switched only after the editor has loaded, so only the save meets the dead
    // port.
    if (deadServer)
        BaseUrl = deadBaseUrl();
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    QSignalSpy finished(&editor, &RecordEditor::SaveFinished);
    child<QPushButton>(&editor, "BitBtn2")->click();
    // Waits until the driver has answered a message box, then requires that it was exactly this
    // one.
    QTRY_COMPARE(seen_, QStringList{message});
    QVERIFY(editor.isVisible());
    QCOMPARE(editor.Entry().name, typed);
    QCOMPARE(names(list_->Rows()), before);
    // Restores the real server before reading back what was stored.
    BaseUrl = baseUrl_;
    if (!typed.isEmpty())
        QCOMPARE(stored("aa_texture", "name='" + typed + "'")->rowCount(), deadServer ? 0 : 1);   // never a second
}

QTEST_MAIN(TestLookupsDictionary)
#include "tst_lookups_dictionary.moc"
