/*
 * Tests the JSON readers declared in JsonReply.h. readReplyObject takes element 0 of the first
 * member's array in a reply, and readJsonObject reads a plain object. readRequestObject must give
 * each member the same text readJsonObject gives, and ReplyDecimal turns a member's text into an
 * int. Further checks cover strings from LongJsonText bytes up, which stay as views into the
 * body's bytes; Base64 decoding of string members only; and the per-thread parser room that a
 * large reply hands back. describe flattens a read into one string so each table row can compare
 * it in a single QCOMPARE.
 */
#include "JsonReply.h"

#include <QTest>

namespace {

// "key=value|key=value" in document order; "<none>" when nothing was read.
QString describe(const std::optional<JsonFields> &fields)
{
    if (!fields)
        return QStringLiteral("<none>");
    QStringList parts;
    // members() yields only what the reader kept, in document order; null members are absent, as
    // the "booleans, null left out" row shows.
    for (const auto &[key, value] : fields->members())
        parts << key + '=' + value;
    return parts.join('|');
}

} // namespace

// Each slot ending in _data fills a table that QTest runs its same-named slot over, once per row,
// through QFETCH.
class TestNetJsonReply : public QObject {
    Q_OBJECT
private slots:
    void readsElementZeroOfFirstMember_data();
    void readsElementZeroOfFirstMember();
    void textFindsFirstOfKey();
    void readsPlainObjects_data();
    void readsPlainObjects();
    void decimalValues_data();
    void decimalValues();
    void requestsReadAsDocuments_data();
    void requestsReadAsDocuments();
    void longStringsStayInTheBody();
    void replyBase64ReadWhereItStands_data();
    void replyBase64ReadWhereItStands();
    void replyStringsKeepTheirJsonText();
    void base64ReadsStringsOnly();
    void aLargeReplyGivesItsRoomBack();
};

void TestNetJsonReply::readsElementZeroOfFirstMember_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("fields");
    QTest::newRow("result keys") << QByteArray(R"({"result":[{"msg":"","mytbid":"12"}]})") << "msg=|mytbid=12";
    QTest::newRow("order kept") << QByteArray(R"({"r":[{"z":"1","a":"2","m":"3"}]})") << "z=1|a=2|m=3";
    // Only the first member is read, and only its element 0: the second element and the member "y"
    // leave no trace.
    QTest::newRow("any first name, later members ignored")
        << QByteArray(R"({"x":[{"a":"1"},{"a":"2"}],"y":[{"a":"3"}]})") << "a=1";
    QTest::newRow("escapes decoded")
        << QByteArray(R"({"r":[{"msg":"\u4fdd\u5b58\u5931\u8d25\uff01\/\n"}]})") << "msg=保存失败！/\n";
    // Numbers keep their literal text, including one past the signed 64-bit range, so no
    // conversion can round or overflow them.
    QTest::newRow("numbers as text") << QByteArray(R"({"r":[{"i":12,"n":-3,"d":1.5,"big":18446744073709551615}]})")
                                     << "i=12|n=-3|d=1.5|big=18446744073709551615";
    QTest::newRow("booleans, null left out") << QByteArray(R"({"r":[{"t":true,"f":false,"x":null}]})") << "t=true|f=false";
    // Nested arrays and objects come back as compact JSON text, with the blanks inside them
    // dropped.
    QTest::newRow("nested values as JSON text")
        << QByteArray(R"({"r":[{"a":[ "1", 2 ],"o":{ "k" : "v" }}]})") << R"(a=["1",2]|o={"k":"v"})";
    QTest::newRow("blanks around tokens") << QByteArray(" {\r\n \"r\" : [ { \"msg\" : \"ok\" } ] }\n") << "msg=ok";
    QTest::newRow("empty element") << QByteArray(R"({"r":[{}]})") << "";

    // Every row from here must give no fields: the text is empty, is not JSON, has the wrong
    // shape, or holds invalid UTF-8.
    QTest::newRow("empty text") << QByteArray() << "<none>";
    QTest::newRow("html page") << QByteArray("<html><body>500 Internal Server Error</body></html>") << "<none>";
    QTest::newRow("truncated") << QByteArray(R"({"r":[{"msg":""}])") << "<none>";
    // Element 0 is complete here, yet a syntax error later refuses the whole reply, so the reader
    // checks the full text before answering.
    QTest::newRow("broken after element 0") << QByteArray(R"({"r":[{"msg":""},{"a":]})") << "<none>";
    QTest::newRow("trailing garbage") << QByteArray(R"({"r":[{"msg":""}]} x)") << "<none>";
    QTest::newRow("top-level array") << QByteArray(R"([{"msg":""}])") << "<none>";
    QTest::newRow("empty object") << QByteArray("{}") << "<none>";
    QTest::newRow("first member not an array") << QByteArray(R"({"r":{"msg":""},"s":[{"msg":""}]})") << "<none>";
    QTest::newRow("empty array") << QByteArray(R"({"r":[]})") << "<none>";
    QTest::newRow("element 0 not an object") << QByteArray(R"({"r":["msg",{"msg":""}]})") << "<none>";
    QTest::newRow("invalid UTF-8") << QByteArray("{\"r\":[{\"msg\":\"\xC3\x28\"}]}") << "<none>";
}

void TestNetJsonReply::readsElementZeroOfFirstMember()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, fields);
    QCOMPARE(describe(readReplyObject(reply)), fields);
}

void TestNetJsonReply::textFindsFirstOfKey()
{
    const auto fields = readReplyObject(R"({"r":[{"msg":"first","n":null,"msg":"second"}]})");
    QVERIFY(fields);
    // A repeated key answers with its first occurrence; a null member answers like an absent key,
    // and key matching is case-sensitive.
    QCOMPARE(fields->text(u"msg"), std::optional<QString>(QStringLiteral("first")));
    QCOMPARE(fields->text(u"n"), std::nullopt);
    QCOMPARE(fields->text(u"absent"), std::nullopt);
    QCOMPARE(fields->text(u"MSG"), std::nullopt);
}

void TestNetJsonReply::readsPlainObjects_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("fields");
    QTest::newRow("manifest in UTF-8")
        << QByteArray(R"({"version":"5.2","title":"正式版发布！","content":"升级内容：\n1"})")
        << "version=5.2|title=正式版发布！|content=升级内容：\n1";
    // The UTF-8 byte-order mark in front of the object is skipped rather than refused.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{\"version\":\"5.2\"}") << "version=5.2";
    QTest::newRow("not an object") << QByteArray(R"(["5.2"])") << "<none>";
    QTest::newRow("plain text") << QByteArray("ip:1.2.3.4") << "<none>";
}

void TestNetJsonReply::readsPlainObjects()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, fields);
    QCOMPARE(describe(readJsonObject(json)), fields);
}

void TestNetJsonReply::decimalValues_data()
{
    QTest::addColumn<std::optional<QString>>("text");
    QTest::addColumn<std::optional<int>>("value");
    // Only whole decimals that fit an int convert; 2147483648 is one past the int maximum and
    // gives nullopt, like a fraction or a word.
    QTest::newRow("number") << std::optional<QString>("12") << std::optional<int>(12);
    QTest::newRow("negative") << std::optional<QString>("-3") << std::optional<int>(-3);
    QTest::newRow("missing") << std::optional<QString>() << std::optional<int>();
    QTest::newRow("empty") << std::optional<QString>("") << std::optional<int>();
    QTest::newRow("word") << std::optional<QString>("x") << std::optional<int>();
    QTest::newRow("fraction") << std::optional<QString>("1.5") << std::optional<int>();
    QTest::newRow("above 32 bits") << std::optional<QString>("2147483648") << std::optional<int>();
}

void TestNetJsonReply::decimalValues()
{
    QFETCH(std::optional<QString>, text);
    QFETCH(std::optional<int>, value);
    QCOMPARE(ReplyDecimal(text), value);
}

void TestNetJsonReply::requestsReadAsDocuments_data()
{
    QTest::addColumn<QByteArray>("json");
    const QByteArray longText(LongJsonText, 'x');
    // The string in "a" has LongJsonText bytes and then the tail, so the tail's escapes or faults
    // fall past the long-string threshold; "b" after it checks that reading goes on correctly.
    const auto longMember = [&](const QByteArray &tail) {
        return "{\"a\":\"" + longText + tail + "\",\"b\":\"1\"}";
    };
    QTest::newRow("members of every kind")
        << QByteArray(R"({"s":"a\/b\u4fdd","i":-3,"u":18446744073709551615,"d":1.5e3,"t":true,"f":false,"n":null,)"
                      R"("a":[ 1, "x" ],"o":{ "k" : [] }})");
    QTest::newRow("escaped keys") << QByteArray(R"({"k\u00e9y":"v","a\"b":"2"})");
    QTest::newRow("a key twice") << QByteArray(R"({"k":"1","k":"2"})");
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{\"a\":\"1\"}");
    QTest::newRow("blanks") << QByteArray(" {\r\n \"a\" : \"1\" , \"b\":2 }\n");
    QTest::newRow("long string") << longMember("");
    QTest::newRow("long string with escapes") << longMember(R"(\/\r\n\u4fdd\ud83d\ude00\"\\)");
    // The surrogate rows state no outcome of their own: both readers only have to agree on
    // accepting or refusing.
    QTest::newRow("long string, lone low surrogate") << longMember(R"(\udc00)");
    QTest::newRow("short string, lone low surrogate") << QByteArray(R"({"a":"\udc00"})");
    QTest::newRow("long string, lone high surrogate") << longMember(R"(\ud800x)");
    QTest::newRow("long string, unknown escape") << longMember(R"(\x)");
    QTest::newRow("long string, cut escape") << longMember(R"(\u12)");
    QTest::newRow("long string, invalid UTF-8") << longMember("\xC3\x28");
    QTest::newRow("long string, a control character") << longMember("\x01");
    QTest::newRow("trailing garbage") << QByteArray(R"({"a":"1"} x)");
    QTest::newRow("trailing garbage after a long string") << longMember("") + " x";
    QTest::newRow("missing comma") << QByteArray(R"({"a":"1" "b":"2"})");
    QTest::newRow("broken nested value") << QByteArray(R"({"a":[1,}],"b":"2"})");
    QTest::newRow("broken literal") << QByteArray(R"({"a":nul,"b":"2"})");
    QTest::newRow("number beyond 64 bits") << QByteArray(R"({"a":123456789012345678901234567890})");
    QTest::newRow("not an object") << QByteArray(R"(["a"])");
    QTest::newRow("empty") << QByteArray();
}

// The request reader gives every member the text the document reader gives, and refuses what
// it refuses.
void TestNetJsonReply::requestsReadAsDocuments()
{
    QFETCH(QByteArray, json);
    const std::optional<JsonFields> document = readJsonObject(json);
    const std::optional<JsonFields> request = readRequestObject(json);
    // Both readers must accept or refuse the same input before their members are compared.
    QCOMPARE(bool(request), bool(document));
    if (!document)
        return;
    // The loops run in both directions, so neither reader may report a member the other lacks.
    for (const auto &[key, value] : document->members())
        QCOMPARE(request->text(key), document->text(key));
    for (const auto &[key, value] : request->members())
        QVERIFY2(document->text(key), qPrintable(key));
}

// A string from LongJsonText bytes on is kept as its JSON text where the body holds it; a shorter
// one is read as a text.
void TestNetJsonReply::longStringsStayInTheBody()
{
    // shorter is one byte below LongJsonText; with the two bytes of "\/" added, "long" reaches the
    // threshold while "short" stays below it.
    const QByteArray shorter(LongJsonText - 1, 'x');
    const QByteArray json = "{\"long\":\"" + shorter + "\\/\",\"short\":\"" + shorter + "\"}";
    QByteArray body;
    // Reserving leaves JsonPadding bytes of room behind the JSON in the body's own buffer.
    body.reserve(json.size() + JsonPadding);
    body.append(json);
    const std::optional<JsonFields> fields = readRequestObject(body);
    QVERIFY(fields);
    // jsonText gives the escaped JSON text itself; its pointer lying inside body shows it was
    // taken from the body without a copy.
    const std::optional<QByteArrayView> kept = fields->jsonText(u"long");
    QVERIFY(kept);
    QCOMPARE(kept->toByteArray(), shorter + "\\/");
    QVERIFY(kept->data() > body.constData() && kept->data() < body.constData() + body.size());
    // text() decodes the kept JSON text, turning the "\/" escape into "/".
    QCOMPARE(fields->text(u"long"), std::optional<QString>(QString::fromLatin1(shorter + "/")));
    // A string below the threshold is decoded at once, and the request reader keeps no JSON text
    // for it.
    QCOMPARE(fields->jsonText(u"short"), std::nullopt);
    QCOMPARE(fields->text(u"short"), std::optional<QString>(QString::fromLatin1(shorter)));

    // Without room behind it the long text still stays where the body holds it: only the rest of
    // the body is read by the parser.
    const std::optional<JsonFields> unpadded = readRequestObject(QByteArray::fromRawData(json.constData(), json.size()));
    QVERIFY(unpadded && unpadded->jsonText(u"long"));
    const char *at = unpadded->jsonText(u"long")->data();
    QVERIFY(at > json.constData() && at < json.constData() + json.size());
    QCOMPARE(unpadded->text(u"long"), fields->text(u"long"));
    QCOMPARE(unpadded->text(u"short"), fields->text(u"short"));
}

void TestNetJsonReply::replyBase64ReadWhereItStands_data()
{
    QTest::addColumn<QByteArray>("member");   // the JSON text of "filecontent"
    QTest::addColumn<bool>("validReply");
    QTest::addColumn<std::optional<QByteArray>>("bytes");
    const QByteArray shortBytes("\xFF\xFF\xFE?\?>", 6);   // Base64 "///+Pz8+"
    const QByteArray longBytes = QByteArray(LongJsonText, '\xFF');
    // JSON may escape "/" as "\/", and the Base64 alphabet contains "/", so this tests that
    // escapes are read before decoding.
    const auto escaped = [](const QByteArray &bytes) { return bytes.toBase64().replace("/", "\\/"); };
    QTest::newRow("short, escaped slashes") << escaped(shortBytes) << true << std::optional(shortBytes);
    QTest::newRow("long, escaped slashes") << escaped(longBytes) << true << std::optional(longBytes);
    QTest::newRow("plain slashes") << shortBytes.toBase64() << true << std::optional(shortBytes);
    // Once unescaped, this member is the same Base64 text with a line break inside it, and the
    // break is skipped in decoding.
    QTest::newRow("escaped line breaks") << QByteArray("\\/\\/\\r\\n\\/+Pz8+") << true << std::optional(shortBytes);
    QTest::newRow("empty") << QByteArray() << true << std::optional(QByteArray());
    // Escapes that decode to characters outside the Base64 alphabet leave the reply valid, but
    // base64() gives nothing.
    QTest::newRow("escaped letter outside Base64") << QByteArray("\\u00e9AAA") << true << std::optional<QByteArray>();
    QTest::newRow("escaped quote") << QByteArray("AA\\\"A") << true << std::optional<QByteArray>();
    // An escape or control character that JSON does not allow refuses the whole reply, whether the
    // string is short or long.
    QTest::newRow("short, unknown escape") << QByteArray("AA\\xA") << false << std::optional<QByteArray>();
    QTest::newRow("long, unknown escape") << escaped(longBytes) + "\\x" << false << std::optional<QByteArray>();
    QTest::newRow("long, cut escape") << escaped(longBytes) + "\\u00" << false << std::optional<QByteArray>();
    QTest::newRow("long, raw control character") << escaped(longBytes) + "\x01" << false << std::optional<QByteArray>();
}

// A Base64 member is decoded from the reply's own bytes, its escapes read on the way; a reply whose
// member is no valid JSON string is no reply at all.
void TestNetJsonReply::replyBase64ReadWhereItStands()
{
    QFETCH(QByteArray, member);
    QFETCH(bool, validReply);
    QFETCH(std::optional<QByteArray>, bytes);
    const std::optional<JsonFields> reply =
        readReplyObject(R"({"result":[{"msg":"","filecontent":")" + member + R"("}]})");
    QCOMPARE(bool(reply), validReply);
    if (!reply)
        return;
    QCOMPARE(reply->base64(u"filecontent"), bytes);
    QCOMPARE(reply->base64(u"absent"), std::nullopt);
}

// A member that is no string is no Base64 text, though its JSON text may spell one: true once
// read as three bytes. Both a request and a reply.
void TestNetJsonReply::base64ReadsStringsOnly()
{
    // Each member's JSON text could be read as Base64; only "s" is a string, and its decoded bytes
    // are "ABC".
    const QByteArray members = R"("t":true,"n":88,"a":["QUJD"],"s":"QUJD","x":null)";
    const std::optional<JsonFields> request = readRequestObject("{" + members + "}");
    const std::optional<JsonFields> reply = readReplyObject(R"({"result":[{)" + members + "}]}");
    // The request reader and the reply reader must give the same answers for the same members.
    for (const std::optional<JsonFields> &fields : {request, reply}) {
        QVERIFY(fields);
        for (const char16_t *key : {u"t", u"n", u"a"}) {
            QCOMPARE(fields->base64(key), std::nullopt);
            // contains() is true for members of any kind but false for null and absent ones, while
            // base64() answers only for strings.
            QVERIFY(fields->contains(key));
        }
        QCOMPARE(fields->base64(u"s"), QByteArray("ABC"));
        QVERIFY(fields->contains(u"s"));
        QVERIFY(!fields->contains(u"x"));
        QVERIFY(!fields->contains(u"absent"));
    }
}

void TestNetJsonReply::replyStringsKeepTheirJsonText()
{
    const QByteArray json = R"({"result":[{"msg":"a\/b","n":12,"long":")" + QByteArray(LongJsonText, 'A') + R"("}]})";
    QByteArray bytes;
    bytes.reserve(json.size() + JsonPadding);
    bytes.append(json);
    const std::optional<JsonFields> reply = readReplyObject(bytes);
    QVERIFY(reply);
    QCOMPARE(reply->text(u"msg"), std::optional<QString>(QStringLiteral("a/b")));
    // Unlike the request reader, the reply reader keeps JSON text even for a short string
    // ("a\/b"), while a number has none.
    QCOMPARE(reply->jsonText(u"msg").value_or("?").toByteArray(), QByteArray("a\\/b"));
    QCOMPARE(reply->jsonText(u"n"), std::nullopt);
    const std::optional<QByteArrayView> kept = reply->jsonText(u"long");
    QVERIFY(kept && kept->size() == LongJsonText);
    // The long string's view must also lie inside the reply's own bytes.
    QVERIFY(kept->data() > bytes.constData() && kept->data() < bytes.constData() + bytes.size());
    // members() lists only msg and n: the long string, kept as JSON text, is not among them,
    // though jsonText still reaches it.
    QCOMPARE(describe(reply), QStringLiteral("msg=a/b|n=12"));
}

// A small reply keeps the thread's parsers for the next one; a large one has them give their room
// back. The large one is a long array, which both parsers read.
void TestNetJsonReply::aLargeReplyGivesItsRoomBack()
{
    const auto replyOf = [](qsizetype numbers) {
        // For 3 numbers the array is "1,1,1": 2*3-1 bytes, commas first and then a '1' written at
        // every even index.
        QByteArray array(numbers * 2 - 1, ',');
        for (qsizetype i = 0; i < array.size(); i += 2)
            array[i] = '1';
        return R"({"result":[{"msg":"","a":[)" + array + "]}]}";
    };
    QVERIFY(readReplyObject(replyOf(10)));
    // After a small reply the thread's parser keeps the room it grew, for the next reply.
    QVERIFY(JsonReaderRoomOfThread().parser > 0);
    const QByteArray large = replyOf(JsonReaderKeptRoom);
    const std::optional<JsonFields> reply = readReplyObject(large);
    QVERIFY(reply);
    // The text of "a" is the array's JSON text: 2*JsonReaderKeptRoom-1 bytes between the brackets,
    // plus the two brackets.
    QCOMPARE(reply->text(u"a").value_or(QString()).size(), 2 * JsonReaderKeptRoom + 1);
    const JsonReaderRoom room = JsonReaderRoomOfThread();
    // After the large reply, neither parser may keep more room than JsonReaderKeptRoom.
    QVERIFY2(room.parser <= JsonReaderKeptRoom, QByteArray::number(room.parser));
    QVERIFY2(room.domParser <= JsonReaderKeptRoom, QByteArray::number(room.domParser));

    // A long array of strings, as a bill's lines come, the same.
    const qsizetype count = 2 * JsonReaderKeptRoom / 3;
    QByteArray strings = QByteArray(R"("",)").repeated(count);
    strings.chop(1);
    // readJsonStrings takes a QString and gives one entry per array element, which lets the count
    // below be checked.
    const std::optional<std::vector<QString>> texts = readJsonStrings(QString::fromLatin1('[' + strings + ']'));
    QVERIFY(texts);
    QCOMPARE(qsizetype(texts->size()), count);
    QVERIFY2(JsonReaderRoomOfThread().domParser <= JsonReaderKeptRoom,
             QByteArray::number(JsonReaderRoomOfThread().domParser));
}

QTEST_APPLESS_MAIN(TestNetJsonReply)
#include "tst_JsonReply.moc"
