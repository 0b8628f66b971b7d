#pragma once

#include "HttpClient.h"
#include "JsonReply.h"
#include "JsonWriter.h"
#include "MemTable.h"
#include "Requests.h"

#include <memory>

// Inserts one row through "AA_Insert1/" and returns its new key (0 when none came); msg, when
// given, receives the reply's "msg" ("no reply" without one).
inline qint64 InsertRow(HttpClient &client, const QString &table, const QString &key, const QString &fields,
                        const QString &values, QString *msg = nullptr, int billflag = 0, int billid = 0)
{
    JsonObject body = CommonBody();
    body.add("tbname", table).add("fldname", fields).add("fldcontent", values).add("condition", "").add("repeat", "x")
        .add("tbid", key).add("billflag", billflag).add("billid", billid).add("referbillid", "0");
    const std::optional<JsonFields> reply = PostJson(client, "AA_Insert1/", body);
    if (msg)
        *msg = reply ? reply->text(u"msg").value_or(QStringLiteral("?")) : QStringLiteral("no reply");
    return reply ? reply->text(u"mytbid").value_or(QString()).toLongLong() : 0;
}

// Every row of the relation that condition picks; closed when the read failed.
inline std::unique_ptr<MemTable> ReadRows(HttpClient &client, const QString &relation, const QString &condition)
{
    auto t = std::make_unique<MemTable>();
    PostGetPackData(*t, client, 0, relation, "*", QString(), 1, condition);
    return t;
}
