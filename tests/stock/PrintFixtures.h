#pragma once

#include "CaptureServer.h"
#include "HttpClient.h"
#include "LocalStore.h"
#include "LoginState.h"
#include "MemTable.h"
#include "PrintEngine.h"
#include "Report.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <functional>
#include <memory>
#include <mutex>

// The factory templates in the program folder: "Print_bak" for restoring, "Print" for the styles.
inline bool CopyFactoryTemplates(const QString &programFolder)
{
    const QDir factory(QStringLiteral(TEST_SOURCE_DIR "/resources/Print_bak"));
    for (const char *folder : {"Print_bak", "Print"}) {
        const QDir target(QDir(programFolder).filePath(QLatin1String(folder)));
        if (!QDir().mkpath(target.path()))
            return false;
        for (const QString &name : factory.entryList({QStringLiteral("*.fr3")}, QDir::Files)) {
            QFile::remove(target.filePath(name));
            if (!QFile::copy(factory.filePath(name), target.filePath(name)))
                return false;
        }
    }
    return true;
}

struct StyleRow {
    StyleRow(QString printFile, int flag1 = 0, int flag2 = 0, int qty = 1, QString title = QStringLiteral("样式"),
             int curno = 1, bool defaultStyle = false, QString name = QString())
        : printFile(std::move(printFile)), flag1(flag1), flag2(flag2), qty(qty), title(std::move(title)), curno(curno),
          defaultStyle(defaultStyle), name(std::move(name))
    {
    }
    QString printFile;
    int flag1, flag2, qty;
    QString title;
    int curno;
    bool defaultStyle;
    QString name;   // empty: printFile
};

// Adds a row to the folder's printcfg; its RecID, or 0 (with a warning) when it failed.
inline int InsertStyle(const StyleRow &s)
{
    QSqlQuery q(LocalStore::database(LocalFile::PrintCfg));
    q.prepare(QStringLiteral("insert into printcfg (PrintFile, stylename, DefaultName, MydefineName, curno, flag1, "
                             "flag2, qty, defaultstyle) values (?,?,?,?,?,?,?,?,?)"));
    for (const QVariant &v : QVariantList{s.printFile, s.name.isEmpty() ? s.printFile : s.name, QStringLiteral("样式"),
                                          s.title, s.curno, s.flag1, s.flag2, s.qty, s.defaultStyle ? -1 : 0})
        q.addBindValue(v);
    if (!q.exec()) {
        qWarning("%s", qPrintable(q.lastError().text()));
        return 0;
    }
    return q.lastInsertId().toInt();
}

// Passes every request on to the real server on serverPort and records it on the way, so a test
// sees the exact bodies the client sent and the client the server's real answers.
class RecordingProxy {
public:
    explicit RecordingProxy(quint16 serverPort)
    {
        const QString server = QStringLiteral("http://127.0.0.1:%1").arg(serverPort);
        capture_.setResponder([server, refusal = refusal_, cut = cut_](const CapturedRequest &request) -> std::optional<QByteArray> {
            if (std::optional<QByteArray> refused = refusal->take(request.body))
                return *refused;
            const bool cutOff = cut->take(request.body);
            HttpHeaders headers;
            for (const auto &[name, value] : request.headers) {
                const QByteArray lower = name.toLower();
                if (lower != "host" && lower != "content-length" && lower != "connection" && lower != "expect")
                    headers.push_back({name, value});
            }
            HttpClient client;
            const HttpResult result = client.post(server + QString::fromLatin1(request.target), request.body, headers);
            if (!result.ok)
                return CaptureServer::httpResponse(502, result.error.toUtf8());
            const QByteArray reply = CaptureServer::httpResponse(result.status, result.body);
            return cutOff ? reply.left(reply.size() - result.body.size() / 2 - 1) : reply;
        });
    }
    bool isListening() const { return capture_.isListening(); }
    QString baseUrl() const { return capture_.url() + QStringLiteral("/ROVAro/5.1/TServerMethods1/"); }
    void clear() { capture_.clearRequests(); }
    // Requests whose body holds part get a server error instead of their answer; none when empty.
    void refuse(const QByteArray &part) { refusal_->set(part); }
    // The next request whose body holds part gets reply (a whole HTTP response) instead of its
    // answer, and only that one: the server never sees it.
    void refuseOnce(const QByteArray &part, const QByteArray &reply) { refusal_->set(part, reply, true); }
    // The next request whose body holds part is carried out by the server, but its answer is cut
    // off half-way: the client cannot tell whether it was.
    void cutOnce(const QByteArray &part) { cut_->set(part); }
    // The RequestGuid header of each request of one action; empty for a request without one.
    QList<QByteArray> requestGuids(const QString &action) const
    {
        QList<QByteArray> guids;
        for (const CapturedRequest &r : capture_.requests())
            if (r.target.endsWith("/" + action.toLatin1() + "/"))
                guids << r.header("RequestGuid");
        return guids;
    }

    // "action: body" of every request since the last clear, in order.
    QStringList requests() const
    {
        QStringList lines;
        for (const CapturedRequest &r : capture_.requests()) {
            QByteArray action = r.target;
            action.chop(1);
            action = action.mid(action.lastIndexOf('/') + 1);
            lines << QString::fromLatin1(action) + QStringLiteral(": ") + QString::fromUtf8(r.body);
        }
        return lines;
    }
    // The requests of one action, each as its JSON object.
    QList<QJsonObject> bodies(const QString &action) const
    {
        QList<QJsonObject> found;
        for (const CapturedRequest &r : capture_.requests())
            if (r.target.endsWith("/" + action.toLatin1() + "/"))
                found << QJsonDocument::fromJson(r.body).object();
        return found;
    }

private:
    // The requests that holding part get reply, every one or the next one (once).
    class Refusal {
    public:
        void set(const QByteArray &part, const QByteArray &reply = CaptureServer::httpResponse(500, "refused"),
                 bool once = false)
        {
            std::lock_guard lock(mutex_);
            part_ = part;
            reply_ = reply;
            once_ = once;
        }
        // The reply for body, if it is refused; a refusal once is forgotten then.
        std::optional<QByteArray> take(const QByteArray &body)
        {
            std::lock_guard lock(mutex_);
            if (part_.isEmpty() || !body.contains(part_))
                return std::nullopt;
            if (once_)
                part_.clear();
            return reply_;
        }

    private:
        std::mutex mutex_;
        QByteArray part_;
        QByteArray reply_;
        bool once_ = false;
    };

    // Whether body is the next one holding the part set: forgotten once it came.
    class Cut {
    public:
        void set(const QByteArray &part) { refusal_.set(part, {}, true); }
        bool take(const QByteArray &body) { return refusal_.take(body).has_value(); }

    private:
        Refusal refusal_;
    };

    std::shared_ptr<Refusal> refusal_ = std::make_shared<Refusal>();
    std::shared_ptr<Cut> cut_ = std::make_shared<Cut>();
    CaptureServer capture_;
};

// Records what a job shows instead of showing it; output may export the report meanwhile.
class RecordingSurface : public PrintSurface {
public:
    void design(Report &, const ReportData &fields, const QString &templatePath) override
    {
        designs << templatePath;
        designedSets.clear();
        designedFields.clear();
        for (int i = 0; i < ReportData::kCount; ++i)
            if (const MemTable *set = fields.table(ReportData::standardName(i))) {
                designedSets << ReportData::standardName(i) + u':' + QString::number(set->fieldCount() > 0);
                QStringList names;
                for (int f = 0; f < set->fieldCount(); ++f)
                    names << set->field(f).name;
                designedFields << names;
            }
    }
    bool output(Report &report) override
    {
        ++outputs;
        const ReportObject *title = report.findObject(QStringLiteral("Title"));
        titles << (title ? title->text : QStringLiteral("<none>"));
        if (onOutput)
            onOutput(report);
        if (!outputFailure.isEmpty())
            tell(outputFailure);
        return outputFailure.isEmpty();
    }
    void tell(const QString &text) override { told << text; }

    QStringList designs;
    QStringList designedSets;   // "frxDBDataset1:1": the name, and whether it has fields
    QList<QStringList> designedFields;   // the field names of each of them
    int outputs = 0;
    QStringList titles;
    QStringList told;
    std::function<void(Report &)> onOutput;
    QString outputFailure;   // what a failing output tells; empty: outputs succeed
};
