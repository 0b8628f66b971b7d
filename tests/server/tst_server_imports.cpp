// The import actions on a real appserver: rows of sheets and picture files, their refusals, the
// rights they need, and a match condition that can only name one column and one literal.

#include "AttachmentRules.h"
#include "Database.h"
#include "LoginState.h"
#include "PictureImport.h"
#include "Requests.h"
#include "RunningServer.h"
#include "ServerLogin.h"
#include "TextHelpers.h"
#include "TestImages.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include <cstdlib>
#include <utility>

namespace {

// Operator that init() logs in as before every test.
constexpr int AdminId = 1;
constexpr int SalesId = 2;   // no import rights

// The exact refusal text, including its CR LF, that the server sends when the operator lacks the
// right. It is compared whole.
const QString NoRight = QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！");

// Each call makes a fresh GUID-based stored name, so two rows clash only when a test copies one
// fileName into another row.
AttachmentFields pictureRow(const QString &userName)
{
    AttachmentFields row;
    row.userName = userName;
    row.fileName = NewGuidText() + QStringLiteral(".png");
    row.fileType = QStringLiteral(".png");
    row.fileSize = QStringLiteral("1K");
    row.filePath = QStringLiteral("/tmp/") + userName;
    row.showFlag = 1;
    row.defaultFlag = true;
    return row;
}

// kind goes in inflag. In the data below, 0 adds samples, 1 updates samples by code and 2 adds
// customers. fldcnt is taken from fields only, so arrays of unequal length can be sent on purpose.
JsonObject rowBody(const QString &kind, const QStringList &fields, const QStringList &texts)
{
    JsonObject body = CommonBody();
    body.add("inflag", kind).add("fldcnt", int(fields.size())).add("rowindex", 2).addArray("inputfld", fields).addArray(
        "inputdata", texts);
    return body;
}

}  // namespace

class TestServerImports : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void rowRefusals_data();
    void rowRefusals();
    void rowTextsAreStoredAsSent();
    void fileRefusals_data();
    void fileRefusals();
    void aRefusedFileLeavesNoSampleBehind();
    void anEmptyKeyNamesNoSample_data();
    void anEmptyKeyNamesNoSample();
    void importedPicturesAreInTheirSamplesBrowser();
    void thumbnailsKeepTheirColours_data();
    void thumbnailsKeepTheirColours();
    void importsNeedTheirRights();

private:
    // Returns "<no msg>" or "<no reply>" when there is nothing to compare. A failed request then
    // never looks like the empty message of a success.
    QString send(const QString &action, const JsonObject &body);
    // addflag "1" lets the import make a sample when none matches. The default content is an 8 by
    // 8 PNG.
    QString sendFile(const AttachmentFields &row, const QString &checkcontent, const QString &key, const QString &addflag = "1",
                     const QByteArray &bytes = FilledPngBytes(8, 8));
    // Reads one value as a 64-bit integer. It also fetches a single goodsid, not only counts.
    qint64 count(const QString &sql, const QVariantList &params = {});

    std::unique_ptr<RunningServer> server_;
    HttpClient client_;
};

void TestServerImports::initTestCase()
{
    server_ = std::make_unique<RunningServer>(20);
    QVERIFY(server_->isListening());
    BaseUrl = server_->baseUrl();
}

void TestServerImports::init()
{
    // Every test starts as the admin. importsNeedTheirRights logs in as another operator itself.
    QVERIFY(LoginDemoOperator(client_, AdminId));
}

QString TestServerImports::send(const QString &action, const JsonObject &body)
{
    const std::optional<JsonFields> reply = PostJson(client_, action, body);
    return reply ? reply->text(u"msg").value_or(QStringLiteral("<no msg>")) : QStringLiteral("<no reply>");
}

QString TestServerImports::sendFile(const AttachmentFields &row, const QString &checkcontent, const QString &key,
                                    const QString &addflag, const QByteArray &bytes)
{
    const PictureMatch match{checkcontent, key, addflag};
    return send("AA_InputFile/", PictureImportBody(row, 0, WrapBase64Lines(bytes), match, QDateTime::currentDateTime()));
}

qint64 TestServerImports::count(const QString &sql, const QVariantList &params)
{
    Database db(server_->app().settings().databasePath);
    return db.scalar(sql, params).toLongLong();
}

// Each row gives an import kind, captions, texts and the exact message expected. Numeric columns
// refuse inf, -inf and nan. Text limits are checked one past the limit: 101 characters for a
// 100-character column, 51 for 50.
void TestServerImports::rowRefusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("msg");
    QTest::newRow("unknown caption") << "0" << QStringList{"*样品编号", "密码"} << QStringList{"R1", "x"} << "未知的导入字段：密码";
    QTest::newRow("a caption twice") << "2" << QStringList{"*客户名称", "*客户名称"} << QStringList{"a", "b"} << "导入字段重复：*客户名称";
    QTest::newRow("arrays of two lengths") << "0" << QStringList{"*样品编号", "*样品名称"} << QStringList{"R1"}
                                           << "导入数据格式不正确！";
    QTest::newRow("unknown kind") << "7" << QStringList{"*样品编号"} << QStringList{"R1"} << "导入类别不正确：7";
    QTest::newRow("empty name") << "0" << QStringList{"*样品编号", "*样品名称"} << QStringList{"R1", " "} << "样品名称不能为空！";
    QTest::newRow("bad date") << "0" << QStringList{"*样品编号", "*样品名称", "日期型2"} << QStringList{"R1", "n", "2024-13-40"}
                              << "日期型2【2024-13-40】不是有效的日期！";
    QTest::newRow("unknown colour") << "0" << QStringList{"*样品编号", "*样品名称", "颜色"} << QStringList{"R1", "n", "紫"}
                                    << "颜色【紫】不存在！";
    QTest::newRow("update of a missing code") << "1" << QStringList{"*样品编号", "*样品名称"} << QStringList{"R404", "n"}
                                              << "样品编号【R404】不存在！";
    const QStringList amounts{"*样品编号", "*样品名称", "最大库存", "出库价"};
    QTest::newRow("infinity") << "0" << amounts << QStringList{"R1", "n", "inf", "1"} << "【maxstock】的值类型不正确：inf";
    QTest::newRow("minus infinity") << "0" << amounts << QStringList{"R1", "n", "1", "-inf"}
                                    << "【outprice】的值类型不正确：-inf";
    QTest::newRow("not a number") << "0" << amounts << QStringList{"R1", "n", "nan", "1"} << "【maxstock】的值类型不正确：nan";
    QTest::newRow("a text longer than its column") << "0" << QStringList{"*样品编号", "*样品名称", "规格型号"}
                                                   << QStringList{"R1", "n", QString(101, u'x')}
                                                   << "【goodsmodal】的内容过长，最多100个字符！";
    QTest::newRow("a code longer than its column") << "2" << QStringList{"*客户编号", "*客户名称"}
                                                   << QStringList{QString(51, u'K'), "k"}
                                                   << "【tablecode】的内容过长，最多50个字符！";
}

void TestServerImports::rowRefusals()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, texts);
    QFETCH(QString, msg);
    // Samples and customers are counted together, so a refused row of either kind that still wrote
    // something shows as a change.
    const qint64 before = count("SELECT count(*) FROM aa_goods") + count("SELECT count(*) FROM aa_company");
    QCOMPARE(send("AA_InputData/", rowBody(kind, fields, texts)), msg);
    QCOMPARE(count("SELECT count(*) FROM aa_goods") + count("SELECT count(*) FROM aa_company"), before);
}

void TestServerImports::rowTextsAreStoredAsSent()
{
    // A quote and an SQL statement inside a value must be stored as text and never run.
    const QString hostile = QStringLiteral("x'); DELETE FROM aa_goods; --");
    QCOMPARE(send("AA_InputData/", rowBody("0", {"*样品编号", "*样品名称", "备注", "日期型1", "最大库存"},
                                           {"R'1", hostile, "a,b", "2024-02-29", "12.5"})),
             QString());
    // The check binds the same texts as parameters. The comma in "a,b" and the leap day 2024-02-29
    // must survive unchanged.
    QCOMPARE(count("SELECT count(*) FROM aa_goods WHERE tablecode=? AND name=? AND remark='a,b' AND "
                   "duserdef1='2024-02-29' AND maxstock=12.5",
                   {"R'1", hostile}),
             1);
    // More than one sample remaining shows the DELETE inside the name did not run.
    QVERIFY(count("SELECT count(*) FROM aa_goods") > 1);
    // Without a code the row takes the next sample number.
    QCOMPARE(send("AA_InputData/", rowBody("0", {"*样品编号", "*样品名称"}, {"", "无编号"})), QString());
    QCOMPARE(count("SELECT count(*) FROM aa_goods WHERE name='无编号' AND ifnull(tablecode,'')<>''"), 1);
}

void TestServerImports::fileRefusals_data()
{
    QTest::addColumn<QString>("checkcontent");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("msg");
    // Computed once, so every row shares one stored name. That is harmless, since each of these
    // imports is refused before storing.
    const QString stored = NewGuidText() + QStringLiteral(".png");
    // A match condition must be one column, an equals sign and one quoted literal. Extra clauses,
    // unquoted values, two literals, an empty text and the remark column are all refused alike.
    QTest::newRow("or appended") << "tablecode='A' or 1=1" << stored << "匹配条件不正确！";
    QTest::newRow("another column") << "remark='A'" << stored << "匹配条件不正确！";
    QTest::newRow("no quotes") << "tablecode=A001" << stored << "匹配条件不正确！";
    QTest::newRow("a second literal") << "name='a' 'b'" << stored << "匹配条件不正确！";
    QTest::newRow("empty") << "" << stored << "匹配条件不正确！";
    // A stored name with path parts is refused before anything is written.
    QTest::newRow("a path as the file name") << "tablecode='A'" << "../../x.png" << "文件名称不正确！";
}

void TestServerImports::fileRefusals()
{
    QFETCH(QString, checkcontent);
    QFETCH(QString, fileName);
    QFETCH(QString, msg);
    AttachmentFields row = pictureRow("A.png");
    row.fileName = fileName;
    // A refusal must add no aa_picfile row.
    const qint64 before = count("SELECT count(*) FROM aa_picfile");
    QCOMPARE(sendFile(row, checkcontent, "A"), msg);
    QCOMPARE(count("SELECT count(*) FROM aa_picfile"), before);
}

void TestServerImports::aRefusedFileLeavesNoSampleBehind()
{
    const AttachmentFields first = pictureRow("新图一.png");
    // No sample has this name yet, so the import with the default addflag makes one and attaches
    // the picture to it.
    QCOMPARE(sendFile(first, "name='新图一'", "新图一"), QString());
    QCOMPARE(count("SELECT count(*) FROM aa_goods WHERE name='新图一'"), 1);
    // The same stored name again: the file store refuses it, and the sample made for it goes too.
    AttachmentFields again = pictureRow("新图二.png");
    again.fileName = first.fileName;
    QVERIFY(!sendFile(again, "name='新图二'", "新图二").isEmpty());
    QCOMPARE(count("SELECT count(*) FROM aa_goods WHERE name='新图二'"), 0);
    // A literal with an apostrophe is bound: it matches the sample of that very name only.
    QCOMPARE(send("AA_InputData/", rowBody("0", {"*样品编号", "*样品名称"}, {"OQ1", "O'Neil"})), QString());
    // Inside the condition the apostrophe is doubled as in an SQL literal. The picture must land
    // on the sample with code OQ1 that the row import just made.
    QCOMPARE(sendFile(pictureRow("O'Neil.png"), "name='O''Neil'", "O'Neil"), QString());
    QCOMPARE(count("SELECT count(*) FROM aa_picfile p JOIN aa_goods g ON g.goodsid=p.refermasterid "
                   "WHERE g.tablecode='OQ1' AND p.username='O''Neil.png'"),
             1);
}

void TestServerImports::anEmptyKeyNamesNoSample_data()
{
    QTest::addColumn<QString>("checkcontent");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("addflag");
    // Each row pairs a condition with an empty or blank key. With addflag 1 an empty key would
    // otherwise make a nameless sample, and with addflag 0 it would match on an empty code.
    QTest::newRow("an empty model") << "goodsmodal=''" << "" << "1";
    QTest::newRow("a blank model") << "goodsmodal=' '" << " " << "1";
    QTest::newRow("an empty code, the key as code") << "tablecode=''" << "" << "0";
    QTest::newRow("a model, but no key") << "goodsmodal='M-7'" << "" << "1";
}

// A sample whose model is empty is there, yet an empty key matches nothing: refused before any
// match, so no picture lands on that sample and no sample is made.
void TestServerImports::anEmptyKeyNamesNoSample()
{
    QFETCH(QString, checkcontent);
    QFETCH(QString, key);
    QFETCH(QString, addflag);
    {
        Database db(server_->app().settings().databasePath);
        // Gives the lowest sample an empty model, so an empty key that reached the match would
        // find a sample. The block closes the database before the request.
        db.run(QStringLiteral("UPDATE aa_goods SET goodsmodal='' WHERE goodsid=(SELECT min(goodsid) FROM aa_goods)"));
    }
    QVERIFY(count("SELECT count(*) FROM aa_goods WHERE goodsmodal=''") > 0);
    const qint64 pictures = count("SELECT count(*) FROM aa_picfile");
    const qint64 samples = count("SELECT count(*) FROM aa_goods");
    // Every row must get the same refusal and leave both the picture and sample counts unchanged.
    QCOMPARE(sendFile(pictureRow("-x.png"), checkcontent, key, addflag), QStringLiteral("图片名称为空，不能新增样品！"));
    QCOMPARE(count("SELECT count(*) FROM aa_picfile"), pictures);
    QCOMPARE(count("SELECT count(*) FROM aa_goods"), samples);
}

void TestServerImports::importedPicturesAreInTheirSamplesBrowser()
{
    const AttachmentFields row = pictureRow("图文管理.png");
    QCOMPARE(sendFile(row, "name='图文管理'", "图文管理"), QString());
    const qint64 sample = count("SELECT goodsid FROM aa_goods WHERE name='图文管理'");
    QVERIFY(sample > 0);
    MemTable tiles;
    // Reads the list the samples browser shows, in its default-first order. The new sample must
    // show exactly one tile, which is the stored file just sent.
    PostGetPackData(tiles, client_, 0, "v_aa_picfilelist a", "*", "defaultflag desc,picfileid asc", 1,
                    AttachmentListCondition({0, sample, sample}, true));
    QCOMPARE(tiles.rowCount(), 1);
    QCOMPARE(tiles.fieldText(u"filename"), row.fileName);
}

void TestServerImports::thumbnailsKeepTheirColours_data()
{
    QTest::addColumn<QImage>("picture");
    // A gradient with two solid rectangles, drawn in true colour and then converted into each
    // format below.
    QImage painted(400, 300, QImage::Format_RGB32);
    QPainter painter(&painted);
    QLinearGradient sky(0, 0, 400, 300);
    sky.setColorAt(0, QColor(135, 206, 235));
    sky.setColorAt(1, QColor(200, 40, 90));
    painter.fillRect(painted.rect(), sky);
    painter.fillRect(40, 40, 160, 120, Qt::darkBlue);
    painter.fillRect(240, 120, 120, 140, QColor(250, 180, 40));
    painter.end();
    // What `convert -size 400x300 xc:skyblue` makes: one colour in a 1-bit palette.
    QImage skyblue(400, 300, QImage::Format_Mono);
    // Index 0 is sky blue and index 1 black. fill(0) paints every pixel sky blue.
    skyblue.setColorTable({qRgb(135, 206, 235), qRgb(0, 0, 0)});
    skyblue.fill(0);
    QImage twoColours = skyblue;
    // The copy changes index 1 to dark blue and paints one rectangle with it, so two colours are
    // in use.
    twoColours.setColorTable({qRgb(135, 206, 235), qRgb(0, 0, 139)});
    for (int y = 40; y < 160; ++y)
        for (int x = 40; x < 200; ++x)
            twoColours.setPixel(x, y, 1);
    QTest::newRow("1-bit palette of one colour") << skyblue;
    QTest::newRow("1-bit palette of two colours") << twoColours;
    // Six times larger on each side, so the server must shrink it much more to reach the same
    // thumbnail box.
    QTest::newRow("large 1-bit palette") << twoColours.scaled(2400, 1800, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QTest::newRow("8-bit palette") << painted.convertToFormat(QImage::Format_Indexed8);
    QTest::newRow("grey") << painted.convertToFormat(QImage::Format_Grayscale8);
    QTest::newRow("16-bit grey") << painted.convertToFormat(QImage::Format_Grayscale16);
    QTest::newRow("16-bit colour") << painted.convertToFormat(QImage::Format_RGBA64);
}

// Each thumbnail looks like the picture resized in true colour: the same size, every colour near.
void TestServerImports::thumbnailsKeepTheirColours()
{
    QFETCH(QImage, picture);
    // The picture is encoded as PNG in memory, and those bytes are sent.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(picture.save(&buffer, "PNG"));
    // The data tag is part of the name, so each row makes and matches its own sample.
    const QString name = QStringLiteral("色彩%1").arg(QTest::currentDataTag());
    const AttachmentFields row = pictureRow(name + QStringLiteral(".png"));
    QCOMPARE(sendFile(row, "name='" + name + "'", name, "1", png), QString());
    // The reference decodes the same bytes the server got and converts them to true colour before
    // scaling.
    const QImage decoded = QImage::fromData(png).convertToFormat(QImage::Format_RGB32);
    const QDir files(server_->app().settings().filesDir);
    // l_ fits a 256 box and s_ a 64 box, keeping the aspect ratio. A 400x300 or 2400x1800 picture
    // gives 256x192 and 64x48.
    for (const auto &[prefix, side] : {std::pair{"l_", 256}, std::pair{"s_", 64}}) {
        const QImage thumbnail = QImage(files.filePath(prefix + row.fileName)).convertToFormat(QImage::Format_RGB32);
        const QImage resized = decoded.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QCOMPARE(thumbnail.size(), resized.size());
        qint64 distance = 0;
        for (int y = 0; y < resized.height(); ++y)
            for (int x = 0; x < resized.width(); ++x) {
                const QRgb a = thumbnail.pixel(x, y), b = resized.pixel(x, y);
                // Adds the absolute differences of the three channels for each pixel.
                distance += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            }
        const double mean = double(distance) / (resized.width() * resized.height());
        // A mean under 4 per pixel across three channels allows, for example, about one level of
        // difference in each channel.
        QVERIFY2(mean < 4, qPrintable(QStringLiteral("%1 differs by %2 per pixel").arg(prefix).arg(mean)));
    }
}

void TestServerImports::importsNeedTheirRights()
{
    // This operator has no import rights. Every kind of row import and the picture import must get
    // the same refusal text.
    QVERIFY(LoginDemoOperator(client_, SalesId));
    QCOMPARE(send("AA_InputData/", rowBody("0", {"*样品编号", "*样品名称"}, {"S1", "s"})), NoRight);
    QCOMPARE(send("AA_InputData/", rowBody("1", {"*样品编号", "*样品名称"}, {"YP00001", "s"})), NoRight);
    QCOMPARE(send("AA_InputData/", rowBody("2", {"*客户编号", "*客户名称"}, {"K1", "k"})), NoRight);
    QCOMPARE(sendFile(pictureRow("S1.png"), "tablecode='S1'", "S1", "0"), NoRight);
    // No refused import may have made the S1 sample anyway.
    QCOMPARE(count("SELECT count(*) FROM aa_goods WHERE tablecode IN ('S1')"), 0);
}

QTEST_GUILESS_MAIN(TestServerImports)
#include "tst_server_imports.moc"
