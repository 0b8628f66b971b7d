#pragma once

#include "HttpClient.h"
#include "HttpPipeline.h"
#include "JsonReply.h"
#include "JsonWriter.h"

#include <QString>

#include <optional>

class MemTable;

// The generic requests to the application server. Every call may run on any
// thread, posts one JSON body to BaseUrl + action with the LoginGuid header (and a write
// with its RequestGuid, see WriteOnce.h) and catches every failure inside: it then returns its
// preset result, or UnknownOutcomeText when a write went out and got no answer.

// "loginflag" "0", "accountid" AccountId, "opid" OpId: the first members of most bodies.
JsonObject CommonBody();

// POSTs body to BaseUrl + action with the session's header, and a write action with the
// RequestGuid that the write attempt running on this thread gives (a new one without);
// the transfer's outcome as it is, for the callers that report a transport failure in its own words.
// progress may end the transfer (a write attempt's own check takes its place).
HttpResult PostBody(HttpClient &client, const QString &action, const JsonObject &body,
                    const HttpProgress &progress = {});

// The request PostBody sends for action and body, its RequestGuid taken as there: for a caller
// that sends it on a connection of its own (PostPipelined), and notes its outcome itself.
PipelinedPost PreparePost(const QString &action, const JsonObject &body);

// POSTs body and returns element 0 of the reply's first member; nothing after any failure.
std::optional<JsonFields> PostJson(HttpClient &client, const QString &action, const JsonObject &body);
// The same for a reply that may be large: nothing when more than maxReplyBytes come or are announced,
// and the transfer ends there.
std::optional<JsonFields> PostJson(HttpClient &client, const QString &action, const JsonObject &body,
                                   qint64 maxReplyBytes);

// The bytes of a reply's "filecontent", decoded where the reply holds it; a text that is no
// strict Base64 is read leniently, characters outside the alphabet skipped.
QByteArray ReplyFileBytes(const JsonFields &reply);

struct PackDataCounts {
    int PackDataPage = 0;
    int PackDataCount = 0;
    // Why nothing was read, as the user is told it: the transport fault's text, the server's
    // "msg", or the text of a reply that could not be read. Empty when the reply arrived.
    QString failure;
    // The server's "msg" when it refused the read (a right the operator lacks): the user is told it.
    QString refusal;
};

// Reads rows of a table or view into target (flag 1 one page, 0 all rows). target
// is closed first and stays closed, with counts 0, when nothing arrives or anything fails.
PackDataCounts PostGetPackData(MemTable &target, HttpClient &client, int flag, const QString &tablename,
                               const QString &fldname, const QString &sort, int curpage,
                               const QString &condition);

// Inserts one row; with reread > 0 and a new id, target receives the stored row from viewname.
// Returns the server's "msg" (empty = success) or "保存失败！" (UnknownOutcomeText when no answer came).
QString PostInsert1(int reread, MemTable &target, HttpClient &client, const QString &tbname,
                    const QString &fldname, const QString &fldcontent, const QString &condition,
                    const QString &repeat, const QString &tbid, int billflag, int billid, int referbillid,
                    const QString &viewname);

// Updates rows; on success with reread > 0, target receives the rows of condition from viewname.
// Returns "msg" or "保存失败！".
QString PostUpdate1(int reread, MemTable &target, HttpClient &client, const QString &tbname,
                    const QString &fldcontent, const QString &checkid, const QString &checkfld,
                    const QString &condition, const QString &viewname, const QString &keyname);

// The server's answer to a write, or a read for an editor, whose record is no longer there (deleted
// by another operator), in the generic form; the bill and master-detail saves add "保存失败".
inline const QString MissingRecordText = QStringLiteral("该记录不存在或已被删除！");
bool IsMissingRecordAnswer(const QString &msg);

// Returns "msg" or "删除失败！".
QString PostDelete1(HttpClient &client, const QString &tbname, const QString &condition);

// proflag 0 audits, 1 un-audits, 2 deletes bill tbid of kind billflag (0 in, 1 out, 2 quotation).
// Returns "msg" or "操作失败！".
QString PostYesNoDelBill(HttpClient &client, int modalflag, int proflag, int billflag, int tbid);

// The log-out record; the reply is not read and every failure is ignored.
void PostLoginRecord(HttpClient &client);

// editflag 2 changes the operator's own password, 0 and 1 reset one.
// Returns "msg", or "修改密码失败！" (editflag 2) / "重置密码失败！".
QString PostLoginPwd(HttpClient &client, int editflag, const QString &oldpwd, const QString &newpwd,
                     int newopid);
