/*
 * Tests for picture import matching. They check the eight match modes and the condition field each
 * one uses, and how a key is drawn from a file name for a mode and separator. They also check the
 * request body that uploads a picture and asks the server to match it. PictureMatchFor returns
 * either a refusal text or a PictureMatch. requestBody passes its match to PictureImportBody after
 * setting the OpId and AccountId globals the body reads.
 */
#include "LoginState.h"
#include "PictureImport.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class TestAttachmentsPictureImport : public QObject {
    Q_OBJECT
private slots:
    void modes();
    void keys_data();
    void keys();
    void requestBody();
};

void TestAttachmentsPictureImport::modes()
{
    const QStringList modes = PictureMatchModes();
    QCOMPARE(modes.size(), 8);
    // Mode i must give fields[i]; ModeUsesSeparator must hold exactly for the modes whose names
    // end in "+分隔符".
    const QStringList fields{"tablecode=", "name=", "tablecode=", "name=", "goodsmodal=", "barcode=", "goodsmodal=", "barcode="};
    for (int i = 0; i < modes.size(); ++i) {
        QCOMPARE(MatchConditionField(modes[i]), fields[i]);
        QCOMPARE(ModeUsesSeparator(modes[i]), modes[i].endsWith(u"+分隔符"));
    }
}

void TestAttachmentsPictureImport::keys_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("nameUse");
    QTest::addColumn<QString>("checkcontent");   // or the tip or the refusal
    QTest::addColumn<QString>("checkuser");
    QTest::newRow("code") << "样品编号" << "" << "A001.jpg" << 1 << "tablecode='A001'" << "A001";
    // The name without its extension is cut at its first separator. "A001-2" gives "A001",
    // "衬衫_蓝_2" gives "衬衫", and "6901.x" cut at "." gives "6901". nameUse is an input and is only
    // echoed in addflag.
    QTest::newRow("code, separator in the name") << "样品编号+分隔符" << "-" << "A001-2.jpg" << 1 << "tablecode='A001'" << "A001";
    QTest::newRow("code, separator not in the name") << "样品编号+分隔符" << "-" << "A001.jpg" << 0 << "tablecode='A001'" << "A001";
    QTest::newRow("first of two separators") << "样品名称+分隔符" << "_" << "衬衫_蓝_2.png" << 1 << "name='衬衫'" << "衬衫";
    QTest::newRow("separator in the extension only") << "条码+分隔符" << "." << "6901.x.jpg" << 1 << "barcode='6901'" << "6901";
    // The apostrophe is doubled only inside the SQL condition; checkuser keeps the name as it is.
    QTest::newRow("apostrophe doubled in the condition only") << "样品名称" << "" << "O'Neil.png" << 1 << "name='O''Neil'" << "O'Neil";
    QTest::newRow("a name that is only an extension") << "样品编号" << "" << ".jpg" << 1 << "tablecode='.jpg'" << ".jpg";
    QTest::newRow("a name without a dot") << "规格型号" << "" << "M-7" << 1 << "goodsmodal='M-7'" << "M-7";
    // Only the last extension is dropped, so "a.b.jpg" gives "a.b". A name with no dot, or one
    // that is only an extension, is kept whole.
    QTest::newRow("two dots") << "条码" << "" << "a.b.jpg" << 1 << "barcode='a.b'" << "a.b";
    // A refusal comes back as text in place of a match. This happens when a separator mode has an
    // empty separator, or when the key is empty: "-x" cut before "-" is empty, and "  .png" is
    // blank once trimmed.
    QTest::newRow("separator mode, empty separator") << "条码+分隔符" << "" << "A001.jpg" << 1 << "分隔符不能为空！" << "";
    // An empty key would match every sample whose field is empty: the file is refused.
    QTest::newRow("separator at the start") << "规格型号+分隔符" << "-" << "-x.png" << 1 << "图片名称为空，不能新增样品！" << "";
    QTest::newRow("a blank name") << "样品名称" << "" << "  .png" << 1 << "图片名称为空，不能新增样品！" << "";
}

void TestAttachmentsPictureImport::keys()
{
    QFETCH(QString, mode);
    QFETCH(QString, separator);
    QFETCH(QString, file);
    QFETCH(int, nameUse);
    QFETCH(QString, checkcontent);
    QFETCH(QString, checkuser);
    const auto result = PictureMatchFor(mode, separator, file, nameUse);
    if (const QString *tip = std::get_if<QString>(&result)) {
        QCOMPARE(*tip, checkcontent);
        return;
    }
    const PictureMatch &match = std::get<PictureMatch>(result);
    QCOMPARE(match.checkcontent, checkcontent);
    QCOMPARE(match.checkuser, checkuser);
    QCOMPARE(match.addflag, QString::number(nameUse));
}

void TestAttachmentsPictureImport::requestBody()
{
    OpId = 5;
    AccountId = 1;
    AttachmentFields row;
    row.fileType = QStringLiteral(".xls");
    row.fileSize = QStringLiteral("3K");
    row.filePath = QStringLiteral("/home/u/O'Neil.jpg");
    row.fileName = QStringLiteral("{00000000-0000-0000-0000-000000000001}.jpg");
    row.userName = QStringLiteral("O'Neil.jpg");
    row.showFlag = 1;
    row.defaultFlag = true;
    const PictureMatch match = std::get<PictureMatch>(PictureMatchFor("样品名称", "", row.userName, 1));
    const JsonObject body = PictureImportBody(row, 0, "QUJD\r\n", match, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    QStringList keys;
    for (int i = 0; i < body.size(); ++i)
        keys << body.keyAt(i);
    // The upload keys come first, in a fixed order, and the three match keys follow them.
    QCOMPARE(keys, (QStringList{"loginflag", "accountid", "opid", "editflag", "fileflag", "filedata", "filename", "fldname",
                                "fldcontent", "tbid", "checkcontent", "addflag", "checkuser"}));
    QCOMPARE(body.text("fileflag"), QStringLiteral("1"));
    // The values are opid 5, the quoted date, 0, defaultflag -1, bm 0, the two names, an empty
    // remark, and the row's own type ".xls" rather than the name's. Then come size, path, upstatus
    // 0 and showflag 1. There is no refermasterid or referdetailid, unlike AddFileBody. text
    // returns the plain value, so '/' is unescaped.
    QCOMPARE(body.text("fldcontent"),
             QStringLiteral("5,'2024-05-06 07:08:09',0,-1,0,'O''Neil.jpg','{00000000-0000-0000-0000-000000000001}.jpg','',"
                            "'.xls','3K','/home/u/O''Neil.jpg',0,1"));
    QCOMPARE(body.text("checkcontent"), QStringLiteral("name='O''Neil'"));
    QCOMPARE(body.text("checkuser"), QStringLiteral("O'Neil"));
    QCOMPARE(body.text("addflag"), QStringLiteral("1"));
}

QTEST_GUILESS_MAIN(TestAttachmentsPictureImport)
#include "tst_attachments_picture_import.moc"
