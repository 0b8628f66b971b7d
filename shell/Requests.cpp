/*
 * Builds and posts the client's JSON requests. PreparePost adds the LoginGuid header and, for
 * write actions, a RequestGuid. That id comes from the current WriteAttempt, or is fresh and
 * reported as stray when there is none. PostBody sends the request and passes a write's result
 * back to its attempt. post and PostJson turn the result into a parsed reply. The Post* helpers
 * build a body on CommonBody, send one action and return the reply's "msg" or a failure preset.
 * PostInsert1 and PostUpdate1 can read the stored row back into target through PostGetPackData.
 */
#include "Requests.h"

#include "DataSetStream.h"
#include "LoginState.h"
#include "MemTable.h"
#include "WriteOnce.h"

namespace {

// A reply, or none with whether the request went out and got no answer.
struct Posted {
    // Set only when the transfer succeeded and its body parsed as an object.
    std::optional<JsonFields> reply;
    bool unanswered = false;
};

Posted post(HttpClient &client, const QString &action, const JsonObject &body, const HttpProgress &progress = {})
{
    Posted posted;
    try {
        const HttpResult result = PostBody(client, action, body, progress);
        // Recorded before ok is checked, so a failed transfer still says whether it went out
        // without an answer.
        posted.unanswered = result.unanswered();
        if (result.ok)
            posted.reply = readReplyObject(result.body);
    } catch (...) {
        // Any throw, from sending or from parsing, leaves no reply; unanswered keeps whatever was
        // set before it.
        posted.reply.reset();
    }
    return posted;
}

// "msg" of the reply; else the preset, or the unknown outcome when the request got no answer.
QString messageOr(const Posted &posted, const QString &preset)
{
    // A reply without "msg" falls through to the same choice as no reply.
    if (posted.reply)
        if (const std::optional<QString> message = posted.reply->text(u"msg"))
            return *message;
    return posted.unanswered ? UnknownOutcomeText : preset;
}

PackDataCounts loadPackData(MemTable &target, const JsonFields &reply)
{
    const std::optional<QByteArrayView> content = reply.jsonText(u"datacontent");
    const std::optional<int> page = ReplyDecimal(reply.text(u"datapage"));
    const std::optional<int> count = ReplyDecimal(reply.text(u"datacount"));
    // All three fields must be present, the content non-empty and page and count readable as
    // decimals; otherwise the counts are zero with empty texts.
    if (!content || content->isEmpty() || !page || !count)
        return {};
    if (!LoadDataContent(*content, target))
        return {};
    return {*page, *count, {}, {}};
}

} // namespace

PipelinedPost PreparePost(const QString &action, const JsonObject &body)
{
    // A read keeps the empty id and so gets no RequestGuid header.
    WriteRequest request{QString(), body.toJson()};
    HttpHeaders headers{{"LoginGuid", LoginGuid.toUtf8()}};
    if (IsWriteAction(action)) {
        if (WriteAttempt *attempt = WriteAttempt::current()) {
            // Inside an attempt both the id and the body come from the attempt.
            request = attempt->nextRequest(action, request.body);
        } else {
            ReportStrayWrite(action);
            // A write outside an attempt is reported and still carries a new id.
            request.id = NewRequestGuid();
        }
        headers.push_back({"RequestGuid", request.id.toUtf8()});
    }
    return {std::move(request.body), std::move(headers)};
}

HttpResult PostBody(HttpClient &client, const QString &action, const JsonObject &body, const HttpProgress &progress)
{
    const PipelinedPost post = PreparePost(action, body);
    WriteAttempt *attempt = WriteAttempt::current();
    // Inside an attempt its stopCheck replaces the caller's progress, so a reply cap given to
    // PostJson does not apply there.
    const HttpResult result = client.post(BaseUrl + action, post.body, post.headers, attempt ? attempt->stopCheck() : progress);
    // Only write results reach the attempt; reads inside it are not noted.
    if (attempt && IsWriteAction(action))
        attempt->noteResult(result);
    return result;
}

JsonObject CommonBody()
{
    JsonObject body;
    body.add("loginflag", "0").add("accountid", AccountId).add("opid", OpId);
    return body;
}

std::optional<JsonFields> PostJson(HttpClient &client, const QString &action, const JsonObject &body)
{
    return post(client, action, body).reply;
}

std::optional<JsonFields> PostJson(HttpClient &client, const QString &action, const JsonObject &body,
                                   qint64 maxReplyBytes)
{
    return post(client, action, body, [maxReplyBytes](qint64 received, qint64 total) {
               // The check fails once the bytes received or the announced total pass the cap; with
               // the template cap of 25231360, a 30000000-byte reply fails it.
               return received <= maxReplyBytes && total <= maxReplyBytes;
           }).reply;
}

QByteArray ReplyFileBytes(const JsonFields &reply)
{
    if (std::optional<QByteArray> bytes = reply.base64(u"filecontent"))
        return *std::move(bytes);
    // A missing field decodes to an empty array.
    return QByteArray::fromBase64(reply.text(u"filecontent").value_or(QString()).toLatin1());
}

PackDataCounts PostGetPackData(MemTable &target, HttpClient &client, int flag, const QString &tablename,
                               const QString &fldname, const QString &sort, int curpage,
                               const QString &condition)
{
    try {
        // Closed first, so every early return leaves target closed unless the load below opened
        // it.
        target.close();
        JsonObject body = CommonBody();
        body.add("flag", flag)
            .add("tablename", tablename)
            .add("fldname", fldname)
            .add("sort", sort)
            .add("curpage", curpage)
            .add("condition", condition);
        const HttpResult result = PostBody(client, "AA_GetPackData/", body);
        if (!result.ok)
            return {0, 0, TransportFaultText(result.fault), {}};
        if (const std::optional<JsonFields> reply = readReplyObject(result.body)) {
            // Success is judged by whether the load opened target, not by the counts.
            if (PackDataCounts counts = loadPackData(target, *reply); target.isOpen())
                return counts;
            if (const QString message = reply->text(u"msg").value_or(QString()); !message.isEmpty())
                return {0, 0, message, message};
            if (reply->jsonText(u"datacontent").value_or(QByteArrayView()).isEmpty())
                return {};   // nothing to read
        }
    } catch (...) {
        target.close();   // a broken payload may have left it partly filled
    }
    // Reached when the reply did not parse, when content was present but did not load, or on a
    // throw.
    return {0, 0, TransportFaultText(TransportFault::Other), {}};
}

bool IsMissingRecordAnswer(const QString &msg)
{
    // Computed once; it is matched as a prefix, so a message that continues after the lead still
    // counts.
    static const QString lead = MissingRecordText.chopped(1);   // without the closing "！"
    return msg.startsWith(lead);
}

QString PostInsert1(int reread, MemTable &target, HttpClient &client, const QString &tbname,
                    const QString &fldname, const QString &fldcontent, const QString &condition,
                    const QString &repeat, const QString &tbid, int billflag, int billid, int referbillid,
                    const QString &viewname)
{
    // The preset is returned if anything throws after this point.
    QString result = QStringLiteral("保存失败！");
    try {
        int newId = 0;
        JsonObject body = CommonBody();
        body.add("tbname", tbname)
            .add("fldname", fldname)
            .add("fldcontent", fldcontent)
            .add("condition", condition)
            .add("repeat", repeat)
            .add("tbid", tbid)
            .add("billflag", billflag)
            .add("billid", billid)
            .add("referbillid", referbillid);
        const Posted posted = post(client, "AA_Insert1/", body);
        const std::optional<QString> message = posted.reply ? posted.reply->text(u"msg") : std::nullopt;
        if (message) {   // without "msg" the call failed: no id is taken from it
            result = *message;
            // For example, with tbid "id" and mytbid "42", the row is read back sorted "id asc"
            // with condition "id=42". A missing or unreadable mytbid gives 0, and then no
            // read-back happens.
            newId = ReplyDecimal(posted.reply->text(u"mytbid")).value_or(0);
        } else {
            result = messageOr(posted, result);
        }
        // The stored row is read back also when the server sent a notice with the new id.
        if (newId > 0 && reread > 0)
            PostGetPackData(target, client, 0, viewname, "*", tbid + " asc", 1, tbid + "=" + QString::number(newId));
    } catch (...) {
    }
    return result;
}

QString PostUpdate1(int reread, MemTable &target, HttpClient &client, const QString &tbname,
                    const QString &fldcontent, const QString &checkid, const QString &checkfld,
                    const QString &condition, const QString &viewname, const QString &keyname)
{
    QString result = QStringLiteral("保存失败！");
    try {
        JsonObject body = CommonBody();
        body.add("tbname", tbname)
            .add("fldcontent", fldcontent)
            .add("checkid", checkid)
            .add("checkfld", checkfld)
            .add("condition", condition);
        result = messageOr(post(client, "AA_Update1/", body), result);
        // An empty message means the update succeeded. Only then is the row reread, with the
        // update's own condition.
        if (result.isEmpty() && reread > 0)
            PostGetPackData(target, client, 0, viewname, "*", keyname + " asc", 1, condition);
    } catch (...) {
    }
    return result;
}

QString PostDelete1(HttpClient &client, const QString &tbname, const QString &condition)
{
    const QString preset = QStringLiteral("删除失败！");
    try {
        JsonObject body = CommonBody();
        body.add("tbname", tbname).add("condition", condition);
        return messageOr(post(client, "AA_Delete1/", body), preset);
    } catch (...) {
        return preset;
    }
}

QString PostYesNoDelBill(HttpClient &client, int modalflag, int proflag, int billflag, int tbid)
{
    // A failed call must not read as success, so the preset is a failure text.
    const QString preset = QStringLiteral("操作失败！");
    try {
        JsonObject body = CommonBody();
        body.add("modalflag", modalflag).add("proflag", proflag).add("billflag", billflag).add("tbid", tbid);
        return messageOr(post(client, "AA_YesNoDelBill/", body), preset);
    } catch (...) {
        return preset;
    }
}

void PostLoginRecord(HttpClient &client)
{
    try {
        JsonObject body;
        body.add("loginflag", "0")
            .add("accountid", AccountId)
            .add("loginguid", LoginGuid)
            .add("loginstatus", "-1")
            .add("oldopid", OpId)
            .add("newopid", OpId)
            .add("pwd", QString())
            .add("loginclt", ClientIp)
            .add("loginmachine", ClientMachine);
        // The result is ignored and failures are swallowed; the reply is never parsed.
        PostBody(client, "XT_LoginUser/", body);
    } catch (...) {
    }
}

QString PostLoginPwd(HttpClient &client, int editflag, const QString &oldpwd, const QString &newpwd,
                     int newopid)
{
    // editflag 0 or 1 picks the reset failure text; any other value picks the change failure text.
    const QString preset = editflag == 0 || editflag == 1 ? QStringLiteral("重置密码失败！")
                                                          : QStringLiteral("修改密码失败！");
    try {
        JsonObject body;
        body.add("loginflag", "0")
            .add("accountid", AccountId)
            .add("editflag", editflag)
            .add("oldpwd", oldpwd)
            .add("newpwd", newpwd)
            .add("oldopid", OpId)
            .add("newopid", newopid)
            .add("op", OpName);
        return messageOr(post(client, "XT_LoginPWD/", body), preset);
    } catch (...) {
        return preset;
    }
}
