// The picture import against "appserver --demo": three pictures matched by sample name, one of
// which names no sample and so makes one; a second save sends nothing again. A picture whose key
// is empty is refused before anything is sent.

#include "CaptureServer.h"
#include "Clt_InputFile1.h"
#include "GridView.h"
#include "HttpClient.h"
#include "LoginState.h"
#include "LoggedInClient.h"
#include "MemTable.h"
#include "ModalDriver.h"
#include "Requests.h"
#include "ToolbarImages.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

std::unique_ptr<MemTable> readRows(const QString &table, const QString &condition, const QString &sort)
{
    auto rows = std::make_unique<MemTable>();
    HttpClient client;
    PostGetPackData(*rows, client, 0, table, QStringLiteral("*"), sort, 1, condition);
    return rows;
}

int countOf(const QString &table, const QString &condition, const QString &sort)
{
    return readRows(table, condition, sort)->rowCount();
}

QString writePicture(const QTemporaryDir &dir, const QString &name, Qt::GlobalColor colour)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(colour);
    const QString path = dir.filePath(name);
    return picture.save(path) ? path : QString();
}

}  // namespace

class TestAttachmentsPictureImportE2e : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void picturesFindTheirSamplesByName();
    void anUnreadablePictureStopsTheImport();
    void aPictureWithAnEmptyKeyIsNotSent();

private:
    LoggedInClient client_;
    QTemporaryDir dir_;
};

void TestAttachmentsPictureImportE2e::initTestCase()
{
    QVERIFY(dir_.isValid());
    QVERIFY2(client_.start(), qPrintable(client_.error()));
}

void TestAttachmentsPictureImportE2e::picturesFindTheirSamplesByName()
{
    const int samplesBefore = countOf("aa_goods", "1=1", "goodsid asc");
    const int picturesBefore = countOf("aa_picfile", "1=1", "picfileid asc");
    const qint64 lastPicture = readRows("aa_picfile", "1=1", "picfileid desc")->value(0, u"picfileid").toLongLong();
    const QStringList paths{writePicture(dir_, "商务衬衫1.png", Qt::red), writePicture(dir_, "休闲外套2.jpg", Qt::blue),
                            writePicture(dir_, "全新的样品.png", Qt::green)};
    for (const QString &path : paths)
        QVERIFY(!path.isEmpty());

    TFrm_Clt_InputFile1 dialog(nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitFor([&] { return !dialog.Busy(); }, 10000));
    QVERIFY(dialog.FDM_Master1.isOpen());
    QCOMPARE(dialog.BoxPrintStyle2->currentIndex(), 1);
    // The files are added on a worker, the indicator and the bar showing meanwhile.
    QSignalSpy added(&dialog, &TFrm_Clt_InputFile1::AddingFinished);
    dialog.AddImportFiles(paths);
    QVERIFY(dialog.Busy());
    QVERIFY(dialog.findChild<QProgressBar *>(QStringLiteral("ProgressBar1"))->isVisible());
    QVERIFY(added.wait(10000));
    QVERIFY(!dialog.Busy());
    QVERIFY(!dialog.findChild<QProgressBar *>(QStringLiteral("ProgressBar1"))->isVisible());
    QCOMPARE(dialog.FDM_Master1.rowCount(), 3);
    // A pending row shows the editor's pending picture, not the one of success.
    const QList<GridColumn> columns = dialog.cxGDBTV_M->columns();
    QCOMPARE(columns.first().field, QStringLiteral("upstatus"));
    for (int status = 0; status < 3; ++status)
        QCOMPARE(columns.first().images.value(status).toImage(), ToolbarImage(9 + status).pixmap(16).toImage());
    dialog.BoxPrintStyle1->setCurrentText(QStringLiteral("样品名称"));
    dialog.BitBtn4Click();
    QVERIFY(QTest::qWaitFor([&] { return !dialog.Busy(); }, 20000));
    for (int row = 0; row < 3; ++row)
        QCOMPARE(dialog.FDM_Master1.value(row, u"upstatus").toInt(), 1);

    const std::unique_ptr<MemTable> made = readRows("aa_goods", "name='全新的样品'", "goodsid asc");
    QCOMPARE(made->rowCount(), 1);
    QVERIFY(!made->value(0, u"tablecode").toString().isEmpty());
    QCOMPARE(countOf("aa_goods", "1=1", "goodsid asc"), samplesBefore + 1);
    QCOMPARE(countOf("aa_picfile", "1=1", "picfileid asc"), picturesBefore + 3);
    const QStringList owners{"商务衬衫1", "休闲外套2", "全新的样品"};
    for (int i = 0; i < owners.size(); ++i) {
        const qint64 goodsId = readRows("aa_goods", "name='" + owners[i] + "'", "goodsid asc")->value(0, u"goodsid").toLongLong();
        const std::unique_ptr<MemTable> files =
            readRows("aa_picfile", QStringLiteral("picfileid>%1 and referbilltype=0 and refermasterid=%2 and username='%3'")
                                       .arg(lastPicture).arg(goodsId).arg(QFileInfo(paths[i]).fileName()), "picfileid asc");
        QCOMPARE(files->rowCount(), 1);
        QCOMPARE(files->value(0, u"showflag").toInt(), 1);
        QCOMPARE(files->value(0, u"upstatus").toInt(), 1);
    }

    // Imported rows are never sent again.
    dialog.BitBtn4Click();
    QVERIFY(QTest::qWaitFor([&] { return !dialog.Busy(); }, 20000));
    QCOMPARE(countOf("aa_picfile", "1=1", "picfileid asc"), picturesBefore + 3);
    QCOMPARE(countOf("aa_goods", "1=1", "goodsid asc"), samplesBefore + 1);
}

// The second of three pictures turns into a folder after it was added: the first is imported, the
// import stops there with a message, and the two left keep their rows, not imported, so that a
// save once the picture is back imports them.
void TestAttachmentsPictureImportE2e::anUnreadablePictureStopsTheImport()
{
    const QStringList paths{writePicture(dir_, "停止前的图.png", Qt::red), writePicture(dir_, "变成目录的图.png", Qt::blue),
                            writePicture(dir_, "停止后的图.png", Qt::green)};
    for (const QString &path : paths)
        QVERIFY(!path.isEmpty());
    const int picturesBefore = countOf("aa_picfile", "1=1", "picfileid asc");
    ModalDriver driver;
    QStringList tips;
    TFrm_Clt_InputFile1 dialog(nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitFor([&] { return !dialog.Busy(); }, 10000));
    QSignalSpy added(&dialog, &TFrm_Clt_InputFile1::AddingFinished);
    dialog.AddImportFiles(paths);
    QVERIFY(added.wait(10000));
    QCOMPARE(dialog.FDM_Master1.rowCount(), 3);
    QVERIFY(QFile::remove(paths[1]) && QDir().mkdir(paths[1]));

    driver.answerMessage(QStringLiteral("确定"), &tips);
    dialog.BitBtn4Click();
    QTRY_COMPARE_WITH_TIMEOUT(tips.size(), 1, 20000);
    QVERIFY2(tips[0].startsWith(QStringLiteral("导入已中止，其余的行没有发送：")), qPrintable(tips[0]));
    QVERIFY(!dialog.Busy());
    QVERIFY(!dialog.findChild<QProgressBar *>(QStringLiteral("ProgressBar1"))->isVisible());
    QCOMPARE(dialog.FDM_Master1.rowCount(), 3);
    const QList<int> statuses{dialog.FDM_Master1.value(0, u"upstatus").toInt(), dialog.FDM_Master1.value(1, u"upstatus").toInt(),
                              dialog.FDM_Master1.value(2, u"upstatus").toInt()};
    QCOMPARE(statuses, (QList<int>{1, 0, 0}));
    QCOMPARE(countOf("aa_picfile", "1=1", "picfileid asc"), picturesBefore + 1);
    QVERIFY(dialog.HasUnsavedChanges());

    QVERIFY(QDir().rmdir(paths[1]) && !writePicture(dir_, "变成目录的图.png", Qt::blue).isEmpty());
    dialog.BitBtn4Click();
    QVERIFY(QTest::qWaitFor([&] { return !dialog.Busy(); }, 20000));
    for (int row = 0; row < 3; ++row)
        QCOMPARE(dialog.FDM_Master1.value(row, u"upstatus").toInt(), 1);
    QCOMPARE(countOf("aa_picfile", "1=1", "picfileid asc"), picturesBefore + 3);
    QVERIFY(!dialog.HasUnsavedChanges());
    QCOMPARE(driver.unexpected, QStringList());
}

// "-x.png" by model before "-": its key is empty, which would match a sample of an empty model.
// The row turns red and says why once the save has ended; nothing reaches the server (a capturing
// one stands in while the save runs) and nothing is attached. The other file goes as usual.
void TestAttachmentsPictureImportE2e::aPictureWithAnEmptyKeyIsNotSent()
{
    const QStringList paths{writePicture(dir_, "-x.png", Qt::red), writePicture(dir_, "M-7.png", Qt::blue)};
    for (const QString &path : paths)
        QVERIFY(!path.isEmpty());
    const int picturesBefore = countOf("aa_picfile", "1=1", "picfileid asc");
    const int samplesBefore = countOf("aa_goods", "1=1", "goodsid asc");
    ModalDriver driver;
    QStringList tips;
    TFrm_Clt_InputFile1 dialog(nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitFor([&] { return !dialog.Busy(); }, 10000));
    QSignalSpy added(&dialog, &TFrm_Clt_InputFile1::AddingFinished);
    dialog.AddImportFiles({paths[0]});
    QVERIFY(added.wait(10000));
    dialog.BoxPrintStyle1->setCurrentText(QStringLiteral("规格型号+分隔符"));
    dialog.Edit1->setText(QStringLiteral("-"));

    CaptureServer capture;
    capture.answerAll("{\"result\":[{\"msg\":\"\"}]}");
    const QString realServer = BaseUrl;
    BaseUrl = capture.url() + QStringLiteral("/ROVAro/5.1/TServerMethods1/");
    driver.answerMessage(QStringLiteral("确定"), &tips);
    dialog.BitBtn4Click();
    QTRY_COMPARE_WITH_TIMEOUT(tips.size(), 1, 20000);
    QVERIFY(QTest::qWaitFor([&] { return !dialog.Busy(); }, 20000));
    BaseUrl = realServer;
    QCOMPARE(tips[0], QStringLiteral("导入失败！\r\n-x.png：图片名称为空，不能新增样品！"));
    QCOMPARE(capture.requests().size(), size_t(0));
    QCOMPARE(dialog.FDM_Master1.value(0, u"upstatus").toInt(), 2);
    QCOMPARE(countOf("aa_picfile", "1=1", "picfileid asc"), picturesBefore);
    QCOMPARE(countOf("aa_goods", "1=1", "goodsid asc"), samplesBefore);

    // The next file of the same save goes: the refused one does not stop the pass.
    dialog.AddImportFiles({paths[1]});
    QVERIFY(added.wait(10000));
    driver.answerMessage(QStringLiteral("确定"), &tips);
    dialog.BitBtn4Click();
    QTRY_COMPARE_WITH_TIMEOUT(tips.size(), 2, 20000);
    QVERIFY(QTest::qWaitFor([&] { return !dialog.Busy(); }, 20000));
    QCOMPARE(tips[1], tips[0]);
    QCOMPARE(dialog.FDM_Master1.value(0, u"upstatus").toInt(), 2);
    QCOMPARE(dialog.FDM_Master1.value(1, u"upstatus").toInt(), 1);
    QCOMPARE(countOf("aa_picfile", "1=1", "picfileid asc"), picturesBefore + 1);
    QCOMPARE(driver.unexpected, QStringList());
}

QTEST_MAIN(TestAttachmentsPictureImportE2e)
#include "tst_attachments_picture_import_e2e.moc"
