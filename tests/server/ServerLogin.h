#pragma once

#include "HttpClient.h"
#include "JsonWriter.h"
#include "LoginState.h"
#include "Requests.h"

#include <QUuid>

inline QString NewLoginGuid() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); }

// Logs a demo operator of account set 1 in through "XT_LoginUser/" as the client does. True when
// the server accepted; LoginGuid, AccountId and OpId then name the new session.
inline bool LoginDemoOperator(HttpClient &client, int opId, const QString &password = QStringLiteral("demo"))
{
    LoginGuid = NewLoginGuid();
    JsonObject body;
    body.add("loginflag", "0").add("accountid", 1).add("loginguid", LoginGuid).add("loginstatus", "1")
        .add("oldopid", opId).add("newopid", opId).add("pwd", password).add("loginclt", "127.0.0.1[x]:6051")
        .add("loginmachine", "PCtest");
    auto reply = PostJson(client, "XT_LoginUser/", body);
    if (!reply || reply->text(u"myresult") != QStringLiteral("0"))
        return false;
    AccountId = 1;
    OpId = opId;
    return true;
}
