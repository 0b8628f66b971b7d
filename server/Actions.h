#pragma once

#include "AppServer.h"
#include "JsonReply.h"
#include "Reply.h"
#include "Sessions.h"

#include <QDateTime>
#include <QString>

#include <optional>

struct ActionContext {
    AppServer &server;
    const JsonFields &body;
    const RequestHeaders &headers;
    std::optional<Session> session;   // present for every action that needs one
    QDateTime now;

    QString text(const char *key) const { return body.text(QString::fromLatin1(key)).value_or(QString()); }
    qint64 integer(const char *key) const { return text(key).trimmed().toLongLong(); }
};

using ActionFunction = Reply (*)(ActionContext &);

enum class SessionPolicy {
    None,       // the connection test and the login dialog's own requests
    Required,   // a known LoginGuid whose account set and operator match the body
};

struct ActionDef {
    ActionFunction run = nullptr;
    SessionPolicy policy = SessionPolicy::Required;
};

// nullptr for an unknown action name.
const ActionDef *findAction(const QString &name);
