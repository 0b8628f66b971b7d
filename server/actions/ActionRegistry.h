#pragma once

#include "AppServer.h"
#include "JsonReply.h"
#include "Reply.h"
#include "Sessions.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>
#include <stdexcept>

struct ActionContext {
    AppServer &server;
    const JsonFields &body;
    const RequestHeaders &headers;
    BudgetHold &room;                 // the request's part of the memory budget: room for what it builds
    std::optional<Session> session;   // present for every action that needs one
    QDateTime now;
    qint64 operatorId = 0;            // for the request log: the session's, or the one a login names
    bool repeat = false;              // a repeat of a write carried out before: it reads, and changes nothing

    QString text(const char *key) const { return body.text(QString::fromLatin1(key)).value_or(QString()); }
    qint64 integer(const char *key) const { return text(key).trimmed().toLongLong(); }
    // The bytes of the member's Base64 text, decoded from the body itself where it kept the text
    // (an upload); empty when the member is missing, and nothing when it is no string of valid
    // Base64, which NotBase64Text refuses.
    std::optional<QByteArray> base64(const char *key) const;
};

using ActionFunction = Reply (*)(ActionContext &);

enum class SessionPolicy {
    None,       // the connection test and the login dialog's own requests
    Required,   // a known LoginGuid whose account set and operator match the body
};

struct ActionDef {
    ActionFunction run = nullptr;
    SessionPolicy policy = SessionPolicy::Required;
    QString right;   // seven-digit code the session needs; empty: none, or checked by the action itself
    bool writes = false;   // changes data: sent with a RequestGuid, it runs once
    // Its reply is not kept: a repeat runs it again with ActionContext::repeat set (prints,
    // whose data are large and read as they are now).
    bool repeatRunsAgain = false;
};

// Thrown by an action to refuse with a message; a transaction it runs in is rolled back.
class ActionRefusal : public std::runtime_error {
public:
    explicit ActionRefusal(const QString &message) : std::runtime_error("refused"), text(message) {}
    QString text;
};

class ActionRegistry {
public:
    ActionDef &add(const QString &name, ActionFunction run, SessionPolicy policy, const QString &right = QString());
    const ActionDef *find(const QString &name) const;   // nullptr for an unknown name

private:
    QHash<QString, ActionDef> actions_;
};

// Every action of the server, each domain registering its own.
ActionRegistry allActions();
