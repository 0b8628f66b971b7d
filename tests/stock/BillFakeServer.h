#pragma once

#include "CaptureServer.h"
#include "DataSetStream.h"
#include "JsonReply.h"
#include "LoginState.h"
#include "MemTable.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <memory>

// A stand-in application server for the bill windows: reads answer with the rows set for their
// table or view (none set: no data set), "XT_CreateBill/" with the next number, "AA_EditBill/"
// with the message and new id set. Every request is recorded as the capturing server keeps it.
class BillFakeServer {
public:
    BillFakeServer()
    {
        server_.setResponder([this](const CapturedRequest &request) { return answer(request); });
        BaseUrl = server_.url() + QStringLiteral("/");
    }

    // The rows a read of table (as sent, e.g. "v_st_inout a") returns; a copy is kept.
    void setRows(const QString &table, const MemTable &rows)
    {
        QMutexLocker lock(&mutex_);
        payloads_[table] = dataSetToBase64(rows);
    }
    // Reads of table get a reply that is no JSON.
    void breakReads(const QString &table)
    {
        QMutexLocker lock(&mutex_);
        broken_ << table;
    }
    // The next count saves get no answer at all.
    void leaveSavesUnanswered(int count)
    {
        QMutexLocker lock(&mutex_);
        unansweredSaves_ = count;
    }
    void setSaveReply(const QString &msg, int newId)
    {
        QMutexLocker lock(&mutex_);
        saveMsg_ = msg;
        saveId_ = newId;
    }

    // The bodies of the requests to action ("AA_EditBill"), in order.
    QList<QByteArray> bodiesOf(const char *action) const
    {
        QList<QByteArray> bodies;
        const QByteArray target = QByteArray("/") + action + "/";
        for (const CapturedRequest &r : server_.requests())
            if (r.target == target)
                bodies << r.body;
        return bodies;
    }
    int countOf(const char *action) const { return int(bodiesOf(action).size()); }
    // The values of header name of the requests to action, in order.
    QList<QByteArray> headersOf(const char *action, const QByteArray &name) const
    {
        QList<QByteArray> values;
        const QByteArray target = QByteArray("/") + action + "/";
        for (const CapturedRequest &r : server_.requests())
            if (r.target == target)
                values << r.header(name);
        return values;
    }
    CaptureServer &capture() { return server_; }

private:
    static QByteArray reply(const QString &members)
    {
        return CaptureServer::httpResponse(200, QByteArray("{\"result\":[{") + members.toLatin1() + "}]}");
    }

    std::optional<QByteArray> answer(const CapturedRequest &request)
    {
        QMutexLocker lock(&mutex_);
        const std::optional<JsonFields> body = readJsonObject(request.body);
        if (request.target == "/XT_CreateBill/")
            return reply(QStringLiteral("\"msg\":\"\",\"billcode\":\"NO-%1\"").arg(++numbers_));
        if (request.target == "/AA_EditBill/" && unansweredSaves_ > 0) {
            --unansweredSaves_;
            return std::nullopt;
        }
        if (request.target == "/AA_EditBill/")
            return reply(QStringLiteral("\"msg\":\"%1\",\"tbid\":\"%2\"").arg(saveMsg_).arg(saveId_));
        const QString table = body ? body->text(u"tablename").value_or(QString()) : QString();
        if (broken_.contains(table))
            return CaptureServer::httpResponse(200, "{\"result\":[");
        const QString content = payloads_.value(table);
        return reply(QStringLiteral("\"msg\":\"\",\"datacontent\":\"%1\",\"datapage\":\"1\",\"datacount\":\"1\"").arg(content));
    }

    CaptureServer server_;
    mutable QMutex mutex_;
    QHash<QString, QString> payloads_;
    QStringList broken_;
    QString saveMsg_;
    int saveId_ = 0;
    int numbers_ = 0;
    int unansweredSaves_ = 0;
};
