#pragma once

#include "Database.h"
#include "Passwords.h"
#include "Schema.h"
#include "Sessions.h"
#include "Settings.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

struct RequestHeaders {
    QString loginGuid;
    QString dsAuthUser;
    QString dsAuthPassword;
    QString clientAddress;
};

// The application server without its HTTP layer: one call per request.
class AppServer {
public:
    // Opens (and with settings.demo, creates and fills) the database; throws DbError.
    explicit AppServer(ServerSettings settings);

    // The reply body for one POST of body to the action (name without slashes).
    QByteArray handle(const QString &action, const QByteArray &body, const RequestHeaders &headers);

    const ServerSettings &settings() const { return settings_; }
    DatabasePool &pool() { return pool_; }
    const Schema &schema() const { return schema_; }
    Sessions &sessions() { return sessions_; }
    LoginThrottle &throttle() { return throttle_; }
    const PasswordHasher &hasher() const { return hasher_; }

    QDateTime now() const { return clock_(); }
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

private:
    ServerSettings settings_;
    DatabasePool pool_;
    Schema schema_;
    Sessions sessions_;
    LoginThrottle throttle_;
    PasswordHasher hasher_;
    std::function<QDateTime()> clock_;
};
