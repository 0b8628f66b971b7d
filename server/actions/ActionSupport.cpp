/*
 * Shared helpers for actions: right tests, checks of names and values sent by clients, log rows,
 * replies of writes, and reading a file as Base64 under the request's memory budget. Several
 * helpers throw rather than return. writableTable throws SqlError and requestedSeries throws
 * ActionRefusal, so an action calling them stops at the first bad input. fileAsBase64 charges the
 * budget through base64ReplyRoom before it reads the file, so an oversized file is refused before
 * its bytes are loaded.
 */
#include "ActionSupport.h"

#include "ActionRegistry.h"
#include "Base64.h"
#include "BillNumbers.h"
#include "Database.h"
#include "ReadQuery.h"
#include "RequestReplies.h"
#include "SqlGrammar.h"

#include <QFile>

const QString NoRightText = QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！");
const QString NotBase64Text = QStringLiteral("图文文件内容不是有效的Base64编码！");
const QString NoAdministratorText = QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：增加管理员权限！");

bool hasRight(const Session &session, const QString &code)
{
    return session.administrator || (!code.isEmpty() && session.rights.contains(code));
}

const Relation &writableTable(const Schema &schema, const QString &name)
{
    // parseTableRef parses the client's table reference and namedRelation finds it in the schema.
    // A relation without a key column is refused the same way as a view.
    const Relation &r = namedRelation(schema, sqlg::parseTableRef(name));
    if (r.isView || r.keyColumn.isEmpty())
        throw sqlg::SqlError(QStringLiteral("不能写入视图：") + r.name);
    return r;
}

QString duplicateText(const QString &field)
{
    return QStringLiteral("【") + field + QStringLiteral("】已存在，请重新输入！");
}

qint64 requestedSeries(const ActionContext &ctx, const Relation &table)
{
    const qint64 series = recordSeries(table.name);
    // A table without a series (0) is refused whatever billid says. Otherwise billid must equal
    // the series: series 4 with billid 5 is refused.
    if (series == 0 || ctx.integer("billid") != series)
        throw ActionRefusal(QStringLiteral("编号类型与资料不符：") + ctx.text("billid"));
    return series;
}

void writeLog(Database &db, int logFlag, qint64 billId, qint64 opId, const QDateTime &now, const QString &billCode,
              const QString &content)
{
    // loginflag is always 0 here, and the time is bound as the text from dateTimeText.
    db.run(QStringLiteral("INSERT INTO xt_log (logflag, billid, loginflag, opid, opdate, billcode, opcontent) "
                          "VALUES (?,?,0,?,?,?,?)"),
           {logFlag, billId, opId, dateTimeText(now), billCode, content});
}

Reply replyWithTheWrites(Reply reply)
{
    // Registers the reply's JSON to be kept with the transaction's commit, then returns the reply
    // unchanged so the action can send it.
    replyOnCommit(reply.toJson());
    return reply;
}

QString fileNameOrEmpty(const QString &name)
{
    // Refuses both kinds of path separator, any "..", a leading dot and a colon, so the name
    // cannot climb out of the folder or carry a drive prefix.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.contains(QLatin1String(".."))
        || name.startsWith(u'.') || name.contains(u':'))
        return QString();
    // Control characters below 32 are refused as well; an empty name also gives an empty result.
    for (QChar c : name)
        if (c.unicode() < 32)
            return QString();
    return name;
}

// The room is twice the text, plus a 32nd of it, plus 4096 bytes. A 4000-character text takes 8000
// + 125 + 4096 = 12221.
qint64 base64ReplyRoom(qint64 base64Length) { return 2 * base64Length + base64Length / 32 + 4096; }

QByteArray fileAsBase64(BudgetHold &room, const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    // (size + 2) / 3 * 4 is the padded Base64 length: 10 bytes give 12 / 3 * 4 = 16 characters.
    // The charge is made before readAll, so a file that does not fit throws without being read.
    room.grow(base64ReplyRoom((f.size() + 2) / 3 * 4));
    return EncodeBase64(f.readAll());
}

Relation restricted(const Relation &r, const QStringList &columns)
{
    Relation out = r;
    // Starts from a full copy so the keys stay, then adds back only the named columns that exist;
    // unknown names are skipped without an error.
    out.clearColumns();
    for (const QString &c : columns)
        if (const FieldDef *f = r.column(c))
            out.addColumn(*f);
    return out;
}

FieldDef intField(const QString &name)
{
    FieldDef f;
    f.name = name;
    f.type = FieldType::Int32;
    return f;
}
