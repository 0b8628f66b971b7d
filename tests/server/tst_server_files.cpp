// Attachments on a real appserver: uploads with their files and thumbnails, edits, deletes with
// their files, the ranged download, and confidential attachments, through the client's requests.

#include "AttachmentRequests.h"
#include "DataSetStream.h"
#include "Database.h"
#include "FileContent.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Requests.h"
#include "RunningServer.h"
#include "ServerLogin.h"
#include "TextHelpers.h"
#include "TestImages.h"

#include <QBuffer>
#include <QImage>
#include <QtTest>

namespace {

// Operator ids passed to LoginDemoOperator; the upload test also expects AdminId back in the row's
// opid column.
constexpr int AdminId = 1;
constexpr int SalesId = 2;   // 样品图文 without 删除, no 查看保密图文
constexpr int StoreId = 3;   // no 样品图文 rights

// Builds a fresh attachment row for each upload. The user name and remark carry a single quote, so
// the later column checks show that the text is stored exactly as sent.
AttachmentFields pictureRow(const QString &userName = QStringLiteral("样品'正面.png"))
{
    AttachmentFields row;
    row.defaultFlag = true;
    row.userName = userName;
    // A new GUID name on every call keeps uploads from different tests apart on the one shared
    // server. Names of other shapes are refused, as uploadRefusals shows.
    row.fileName = NewGuidText() + QStringLiteral(".png");
    row.remark = QStringLiteral("客户's 确认");
    row.fileType = QStringLiteral(".png");
    row.fileSize = QStringLiteral("1K");
    row.filePath = QStringLiteral("/home/u/样品.png");
    row.showFlag = 1;
    return row;
}

// Owner as {kind, master id, detail id}. The confidential test shows the same three values in its
// referbilltype, refermasterid and referdetailid condition.
const AttachmentOwner SampleOne{0, 1, 1};

}  // namespace

class TestServerFiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void uploadStoresRowFileAndThumbnails();
    void uploadRefusals_data();
    void uploadRefusals();
    void contentThatIsNoBase64TextIsRefused_data();
    void contentThatIsNoBase64TextIsRefused();
    void rangesJoinToTheWholeText_data();
    void rangesJoinToTheWholeText();
    void editChangesFlagsNameAndRemarkOnly();
    void deleteRemovesRowAndFilesOrIsRefused();
    void confidentialAttachmentsOnlyWithTheirRight();
    void genericWritesOfAttachmentRowsAreRefused();

private:
    qint64 upload(const AttachmentFields &row, const QByteArray &bytes, QString *msg = nullptr,
                  const AttachmentOwner &owner = SampleOne);
    QString fileOf(const QString &uid);
    QVariant scalar(const QString &sql, const QVariantList &params = {});
    // Path of a stored file under the server's filesDir, so tests can check the disk directly
    // instead of going through a request.
    QString stored(const QString &name) const { return QDir(server_->app().settings().filesDir).filePath(name); }

    // One server for all the test functions, so rows and files from earlier tests remain. Tests
    // therefore compare counts and listings taken just before their own request.
    std::unique_ptr<RunningServer> server_;
    HttpClient client_;
};

void TestServerFiles::initTestCase()
{
    // BaseUrl is global, and the request helpers build their URLs from it.
    server_ = std::make_unique<RunningServer>(20);
    QVERIFY(server_->isListening());
    BaseUrl = server_->baseUrl();
}

void TestServerFiles::init()
{
    // Several tests switch to other operators and end logged in as them, so each test starts again
    // as the administrator.
    QVERIFY(LoginDemoOperator(client_, AdminId));
}

qint64 TestServerFiles::upload(const AttachmentFields &row, const QByteArray &bytes, QString *msg,
                               const AttachmentOwner &owner)
{
    JsonObject body = AddFileBody(row, owner, WrapBase64Lines(bytes), QDateTime::currentDateTime());
    const std::optional<JsonFields> reply = PostJson(client_, "AA_PostFile/", body);
    // -1 when no JSON reply arrives. A missing or non-numeric tbid gives 0 through toLongLong.
    // Either way the callers' id > 0 check fails.
    if (!reply)
        return -1;
    if (msg)
        *msg = reply->text(u"msg").value_or(QStringLiteral("?"));
    return reply->text(u"tbid").value_or(QString()).toLongLong();
}

// Reads a stored file by its name through AA_GetFile/. Yields empty text when there is no reply or
// no filecontent, which the confidential test relies on.
QString TestServerFiles::fileOf(const QString &uid)
{
    JsonObject body = CommonBody();
    body.add("fileflag", "1").add("fileuid", uid);
    auto reply = PostJson(client_, "AA_GetFile/", body);
    return reply ? reply->text(u"filecontent").value_or(QString()) : QString();
}

QVariant TestServerFiles::scalar(const QString &sql, const QVariantList &params)
{
    // Opens its own connection for each query, so it sees only what the server has committed.
    Database db(server_->app().settings().databasePath);
    return db.scalar(sql, params);
}

void TestServerFiles::uploadStoresRowFileAndThumbnails()
{
    // 800x600 is 4:3, so the 256-wide tile must be 192 high: 600 * 256 / 800 = 192.
    const QByteArray bytes = FilledPngBytes(800, 600);
    const AttachmentFields row = pictureRow();
    QString msg;
    const qint64 id = upload(row, bytes, &msg);
    QCOMPARE(msg, QString());
    QVERIFY(id > 0);
    // The original comes back byte for byte; the thumbnails are only checked as images.
    QCOMPARE(DecodeFileContent(fileOf(row.fileName)), bytes);
    const QImage tile = QImage::fromData(DecodeFileContent(fileOf("l_" + row.fileName)));
    const QImage small = QImage::fromData(DecodeFileContent(fileOf("s_" + row.fileName)));
    QCOMPARE(tile.size(), QSize(256, 192));
    // Only the width of the small thumbnail is bounded, not an exact size.
    QVERIFY(!small.isNull() && small.width() <= 64);

    Database db(server_->app().settings().databasePath);
    Statement s = db.query("SELECT defaultflag, bm, username, remark, upstatus, showflag, opid, filepath FROM aa_picfile "
                           "WHERE picfileid=?",
                           {id});
    QVERIFY(s.step());
    // bm stays 0 for a row that is not confidential; the edit test sets confidential and then
    // expects 1.
    QCOMPARE(s.integer(0), 1);   // sent as -1
    QCOMPARE(s.integer(1), 0);
    QCOMPARE(s.text(2), row.userName);
    QCOMPARE(s.text(3), row.remark);
    QCOMPARE(s.integer(4), 0);   // as sent
    QCOMPARE(s.integer(5), 1);
    // opid is the logged-in operator, not a value taken from the row.
    QCOMPARE(s.integer(6), AdminId);
    QCOMPARE(s.text(7), row.filePath);
}

void TestServerFiles::uploadRefusals_data()
{
    QTest::addColumn<int>("opId");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("bodyName");   // "filename" of the body; "=" the row's
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("ownerKind");
    QTest::addColumn<qint64>("ownerId");
    const QString guid = QStringLiteral("{0F0E0D0C-0B0A-0908-0706-050403020100}.png");
    const QByteArray png = FilledPngBytes(20, 20);
    // Each row changes one thing from an otherwise valid upload, with a well-formed GUID name, so
    // that one change alone must cause the refusal.
    QTest::newRow("without the add right") << StoreId << guid << "=" << png << 0 << qint64(1);
    QTest::newRow("a path") << AdminId << "../server.db" << "=" << png << 0 << qint64(1);
    QTest::newRow("a plain name") << AdminId << "picture.png" << "=" << png << 0 << qint64(1);
    // This name has the same shape as the large thumbnail of the GUID name.
    QTest::newRow("a thumbnail's name") << AdminId << "l_" + guid << "=" << png << 0 << qint64(1);
    QTest::newRow("a name ending in a line feed") << AdminId << guid + "\n" << "=" << png << 0 << qint64(1);
    QTest::newRow("another name in the body") << AdminId << guid << "{00000000-0000-0000-0000-000000000000}.png" << png
                                              << 0 << qint64(1);
    QTest::newRow("an empty file") << AdminId << guid << "=" << QByteArray() << 0 << qint64(1);
    QTest::newRow("no such sample") << AdminId << guid << "=" << png << 0 << qint64(999999);
    QTest::newRow("no such kind") << AdminId << guid << "=" << png << 7 << qint64(1);
}

void TestServerFiles::uploadRefusals()
{
    QFETCH(int, opId);
    QFETCH(QString, fileName);
    QFETCH(QString, bodyName);
    QFETCH(QByteArray, bytes);
    QFETCH(int, ownerKind);
    QFETCH(qint64, ownerId);
    QVERIFY(LoginDemoOperator(client_, opId));
    AttachmentFields row = pictureRow();
    row.fileName = fileName;
    JsonObject body = AddFileBody(row, {ownerKind, ownerId, ownerId}, WrapBase64Lines(bytes), QDateTime::currentDateTime());
    // Rebuilds the body with the same keys in the same order, replacing only the value of
    // "filename".
    if (bodyName != QLatin1String("="))
        body = [&] {
            JsonObject renamed;
            for (int i = 0; i < body.size(); ++i)
                renamed.add(body.keyAt(i), body.keyAt(i) == QLatin1String("filename") ? bodyName
                                                                                      : std::get<QString>(body.valueAt(i)));
            return renamed;
        }();
    // Row count and file listing taken before the request; a refusal must leave both exactly as
    // they were.
    const int rows = scalar("SELECT count(*) FROM aa_picfile").toInt();
    const QStringList files = QDir(server_->app().settings().filesDir).entryList(QDir::Files);
    const std::optional<QString> msg = PostAttachmentFile(client_, body);
    // A reply must come, and it must carry a non-empty message.
    QVERIFY(msg);
    QVERIFY(!msg->isEmpty());
    QCOMPARE(scalar("SELECT count(*) FROM aa_picfile").toInt(), rows);
    QCOMPARE(QDir(server_->app().settings().filesDir).entryList(QDir::Files), files);
}

void TestServerFiles::contentThatIsNoBase64TextIsRefused_data()
{
    QTest::addColumn<QByteArray>("filedata");   // the member's JSON value
    // Valid Base64 of a PNG, in JSON quotes. Offset 9 lies past the opening quote, so the
    // insertions below land inside the encoded text.
    const QByteArray text = '"' + FilledPngBytes(20, 20).toBase64() + '"';
    const QByteArray longText = '"' + QByteArray(96 * 1024, 'A') + '"';
    QTest::newRow("true") << QByteArray("true");
    QTest::newRow("a number") << QByteArray("88");
    QTest::newRow("an array") << QByteArray("[\"iVBORw0KGgo=\"]");
    QTest::newRow("a bad character") << QByteArray(text).insert(9, '!');
    QTest::newRow("a blank") << QByteArray(text).insert(9, ' ');
    QTest::newRow("padding in the middle") << QByteArray(text).insert(9, "==");
    // Read where it stands in the body, as uploads are.
    QTest::newRow("a bad character in a long text") << QByteArray(longText).insert(70 * 1024, '*');
}

// Refused with what is wrong, and nothing stored: "filedata":true once stored a file of three bytes.
void TestServerFiles::contentThatIsNoBase64TextIsRefused()
{
    QFETCH(QByteArray, filedata);
    const AttachmentFields row = pictureRow();
    // The body is built with "@" as filedata, so that raw JSON of any kind, not just a string, can
    // be put in its place.
    const QByteArray placeholder = "\"filedata\":\"@\"";
    QByteArray body = AddFileBody(row, SampleOne, QStringLiteral("@"), QDateTime::currentDateTime()).toJson();
    // Without this check a differently spaced member would make the replace change nothing, and
    // the test would post "@" instead.
    QVERIFY(body.contains(placeholder));
    body.replace(placeholder, "\"filedata\":" + filedata);
    const int rows = scalar("SELECT count(*) FROM aa_picfile").toInt();
    // Posted as raw bytes with the login header, since the edited body is no longer a JsonObject.
    const HttpResult result = client_.post(BaseUrl + "AA_PostFile/", body, {{"LoginGuid", LoginGuid.toUtf8()}});
    const std::optional<JsonFields> reply = readReplyObject(result.body);
    QVERIFY(reply);
    QCOMPARE(reply->text(u"msg"), QStringLiteral("图文文件内容不是有效的Base64编码！"));
    // A refused upload reports tbid "0".
    QCOMPARE(reply->text(u"tbid"), QStringLiteral("0"));
    QCOMPARE(scalar("SELECT count(*) FROM aa_picfile").toInt(), rows);
    QVERIFY(!QFile::exists(stored(row.fileName)));
}

void TestServerFiles::rangesJoinToTheWholeText_data()
{
    QTest::addColumn<int>("bytes");
    // The small sizes cover each remainder of a length divided by three, where Base64 padding
    // changes.
    for (int n : {1, 2, 3, 4, 5, 7, 450, 1000, 4096})
        QTest::addRow("%d bytes", n) << n;
}

// Six slices of the size query's length, whatever their boundaries, join to the text of "AA_GetFile/".
void TestServerFiles::rangesJoinToTheWholeText()
{
    QFETCH(int, bytes);
    QByteArray data(bytes, Qt::Uninitialized);
    // A varying byte pattern; for i = 1, 7919 >> 3 is 989, which truncates to char 221.
    for (int i = 0; i < bytes; ++i)
        data[i] = char((i * 7919) >> 3);
    AttachmentFields row = pictureRow(QStringLiteral("data.bin"));
    row.showFlag = 0;
    QVERIFY(upload(row, data) > 0);
    const QString whole = fileOf(row.fileName);
    // getflag 0 asks for the size, getflag 1 for the content between startpos and endpos. key
    // picks the reply member, and "?" stands for no reply.
    auto thread = [&](int getflag, qint64 start, qint64 end, const char *key) {
        JsonObject body = CommonBody();
        body.add("fileflag", "1").add("fileuid", row.fileName).add("getflag", getflag).add("startpos", start)
            .add("endpos", end);
        auto reply = PostJson(client_, "AA_GetFile_Thread/", body);
        return reply ? reply->text(QString::fromLatin1(key)).value_or(QStringLiteral("?")) : QStringLiteral("?");
    };
    const qint64 size = thread(0, 0, 0, "filesize").toLongLong();
    // The reported size counts characters of the text that AA_GetFile/ returns, and the ranges
    // address the same positions.
    QCOMPARE(size, qint64(whole.size()));
    // The last slice runs to size and takes the remainder. For a size of 20, part is 3, and the
    // slices are 0-3, 3-6, …, 12-15, then 15-20.
    const qint64 part = size / 6;
    QString joined;
    for (int k = 0; k < 6; ++k)
        joined += thread(1, k * part, k < 5 ? k * part + part : size, "filecontent");
    // The slices join without overlap or gap only if endpos is exclusive.
    QCOMPARE(joined, whole);
    QCOMPARE(DecodeFileContent(joined), data);
    // An end past the size is cut to the text's end, giving its last 3 characters.
    QCOMPARE(thread(1, size - 3, size + 100, "filecontent"), whole.right(3));
    // A start after the end gives empty text.
    QCOMPARE(thread(1, 5, 2, "filecontent"), QString());
}

void TestServerFiles::editChangesFlagsNameAndRemarkOnly()
{
    AttachmentFields row = pictureRow();
    // The returned id goes into the row, so EditFileBody targets this attachment.
    row.picFileId = upload(row, FilledPngBytes(10, 10));
    QVERIFY(row.picFileId > 0);
    row.defaultFlag = false;
    row.confidential = true;
    row.userName = QStringLiteral("背面's.png");
    row.remark = QString();
    // An empty message means the edit was accepted; the select then shows that only these fields
    // changed and that filename did not.
    QCOMPARE(PostAttachmentFile(client_, EditFileBody(row)), QString());
    Database db(server_->app().settings().databasePath);
    Statement s = db.query("SELECT defaultflag, bm, username, remark, filename FROM aa_picfile WHERE picfileid=?",
                           {row.picFileId});
    QVERIFY(s.step());
    QCOMPARE(s.integer(0), 0);
    QCOMPARE(s.integer(1), 1);
    QCOMPARE(s.text(2), row.userName);
    QCOMPARE(s.text(3), QString());
    QCOMPARE(s.text(4), row.fileName);

    // Any other column is refused, and so is an operator without the edit right.
    JsonObject renaming = CommonBody();
    renaming.add("editflag", "1").add("fileflag", "1").add("filedata", "").add("filename", row.fileName)
        .add("fldname", "").add("fldcontent", "filename='../x'").add("tbid", row.picFileId);
    const std::optional<QString> refused = PostAttachmentFile(client_, renaming);
    // Refusal may also show as no reply at all; either way the filename must stay as it was.
    QVERIFY(!refused || !refused->isEmpty());
    QCOMPARE(scalar("SELECT filename FROM aa_picfile WHERE picfileid=?", {row.picFileId}).toString(), row.fileName);
    // The test ends logged in as this operator; init logs in again for the next test.
    QVERIFY(LoginDemoOperator(client_, StoreId));
    const std::optional<QString> noRight = PostAttachmentFile(client_, EditFileBody(row));
    QVERIFY(noRight && !noRight->isEmpty());
}

void TestServerFiles::deleteRemovesRowAndFilesOrIsRefused()
{
    const AttachmentFields row = pictureRow();
    const qint64 id = upload(row, FilledPngBytes(30, 30));
    QVERIFY(id > 0);
    // The thumbnail exists before the delete, so its absence afterwards shows the delete removed
    // it.
    QVERIFY(QFile::exists(stored("l_" + row.fileName)));

    QVERIFY(LoginDemoOperator(client_, SalesId));
    const std::optional<QString> refused = PostAttachmentFile(client_, DeleteFileBody(id, row.fileName));
    QVERIFY(refused && !refused->isEmpty());
    // After the refused delete, the original file is still on disk.
    QVERIFY(QFile::exists(stored(row.fileName)));

    QVERIFY(LoginDemoOperator(client_, AdminId));
    // The right id with another name is treated as a missing attachment, and the row stays, since
    // the next delete succeeds.
    const std::optional<QString> wrongName = PostAttachmentFile(client_, DeleteFileBody(id, NewGuidText() + ".png"));
    QCOMPARE(wrongName, QStringLiteral("图文不存在！"));
    QCOMPARE(PostAttachmentFile(client_, DeleteFileBody(id, row.fileName)), QString());
    QCOMPARE(scalar("SELECT count(*) FROM aa_picfile WHERE picfileid=?", {id}).toInt(), 0);
    for (const QString &name : {row.fileName, "l_" + row.fileName, "s_" + row.fileName})
        QVERIFY2(!QFile::exists(stored(name)), qPrintable(name));
    // A second delete of the same row gets the same message as any missing one.
    QCOMPARE(PostAttachmentFile(client_, DeleteFileBody(id, row.fileName)), QStringLiteral("图文不存在！"));
}

void TestServerFiles::confidentialAttachmentsOnlyWithTheirRight()
{
    AttachmentFields secret = pictureRow(QStringLiteral("合同.png"));
    secret.confidential = true;
    // An owner of its own, matched by the list condition below, so the listing shows only this
    // sample's attachments.
    const AttachmentOwner owner{0, 3, 3};
    const qint64 id = upload(secret, FilledPngBytes(40, 40), nullptr, owner);
    QVERIFY(id > 0);
    const QString condition = QStringLiteral("referbilltype=0 and refermasterid=3 and referdetailid=3");
    auto listed = [&] {
        MemTable rows;
        PostGetPackData(rows, client_, 0, "v_aa_picfilelist a", "*", "defaultflag desc,picfileid asc", 1, condition);
        QStringList names;
        for (int r = 0; r < rows.rowCount(); ++r)
            names << rows.value(r, u"filename").toString();
        return names;
    };
    QVERIFY(listed().contains(secret.fileName));

    QVERIFY(LoginDemoOperator(client_, SalesId));
    // For an operator without the confidential right, the row is dropped from the list while the
    // sample's other rows stay.
    QVERIFY(!listed().contains(secret.fileName));
    QVERIFY(!listed().isEmpty());   // the sample's other picture is still listed
    // Content reads of the file and of its thumbnail both come back empty, and the size query
    // reports "0".
    QCOMPARE(fileOf(secret.fileName), QString());
    QCOMPARE(fileOf("l_" + secret.fileName), QString());
    JsonObject size = CommonBody();
    size.add("fileflag", "1").add("fileuid", secret.fileName).add("getflag", "0").add("startpos", "0").add("endpos", "0");
    QCOMPARE(PostJson(client_, "AA_GetFile_Thread/", size)->text(u"filesize"), QStringLiteral("0"));
    // Editing the hidden row gets the same message as editing a missing one.
    QCOMPARE(PostAttachmentFile(client_, EditFileBody([&] {
                 AttachmentFields edit = secret;
                 edit.picFileId = id;
                 return edit;
             }())),
             QStringLiteral("图文不存在！"));
}

void TestServerFiles::genericWritesOfAttachmentRowsAreRefused()
{
    // 张业务 may edit attachments, but only through "AA_PostFile/", which keeps their files.
    QVERIFY(LoginDemoOperator(client_, SalesId));
    MemTable unused;
    // A generic update of the attachments table must return a non-empty message, and the stored
    // filename must not change.
    QVERIFY(!PostUpdate1(0, unused, client_, "aa_picfile", "filename='x.png'", "", "", "picfileid=1", "", "")
                 .isEmpty());
    QVERIFY(scalar("SELECT filename FROM aa_picfile WHERE picfileid=1").toString() != QLatin1String("x.png"));
}

QTEST_MAIN(TestServerFiles)
#include "tst_server_files.moc"
