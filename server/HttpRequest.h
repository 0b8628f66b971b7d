#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// The request line and header fields of one HTTP/1.x request.
struct HttpHead {
    QByteArray method;
    QByteArray path;            // the target without its query
    bool http10 = false;
    std::vector<std::pair<QByteArray, QByteArray>> fields;
    qint64 contentLength = 0;   // saturates at the largest qint64
    bool keepAlive = true;
    bool expectContinue = false;

    // The first field of that name (case-insensitive), trimmed; empty when absent.
    QByteArray field(QByteArrayView name) const;
};

// A parsed head, or the status that refuses it (400, 411, 431, 505).
struct HeadParse {
    HttpHead head;
    int errorStatus = 0;
};

constexpr int MaxHeaderFields = 100;

// text: the head up to, not including, the blank line that ends it.
HeadParse parseHttpHead(QByteArrayView text);

// The action of "/ROVAro/5.1/TServerMethods1/<action>/" (the last slash optional),
// the action matched by [A-Za-z0-9_]+; nullopt for any other path.
std::optional<QString> routeAction(QByteArrayView path);

// "HTTP/1.1 <status> <reason>"
QByteArray statusLine(int status);
