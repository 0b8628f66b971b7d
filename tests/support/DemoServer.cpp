#include "DemoServer.h"

#include "DemoDatabase.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <csignal>

DemoServer::~DemoServer()
{
    stop();
}

void DemoServer::stop()
{
    if (process_.state() != QProcess::NotRunning) {
        resume();   // a stopped process would not end on terminate
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(2000);
    }
}

bool DemoServer::start(const QStringList &arguments)
{
    error_ = CopyDemoDatabase(databasePath());
    return error_.isEmpty() && launch(arguments);
}

void DemoServer::kill()
{
    process_.kill();
    process_.waitForFinished(5000);
}

void DemoServer::pause()
{
    if (process_.state() != QProcess::NotRunning)
        ::kill(pid_t(process_.processId()), SIGSTOP);
}

void DemoServer::resume()
{
    if (process_.state() != QProcess::NotRunning)
        ::kill(pid_t(process_.processId()), SIGCONT);
}

int DemoServer::keptReplies(const QString &action) const
{
    const QString name = QStringLiteral("demo_server_kept_replies");
    const QString plain = action.endsWith(u'/') ? action.chopped(1) : action;
    int count = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(databasePath());
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("select count(*) from sys_requestreply where action=? or action=?"));
            query.addBindValue(plain);
            query.addBindValue(plain + u'/');
            if (query.exec() && query.next())
                count = query.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return count;
}

bool DemoServer::restart(const QStringList &arguments)
{
    stop();
    return launch(arguments);
}

bool DemoServer::launch(const QStringList &arguments)
{
    const QString program = QStringLiteral(TEST_BINARY_DIR "/bin/appserver");
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(program, QStringList{"--port", "0", "--bind", "127.0.0.1", "--demo", "--db", databasePath(),
                                        "--test-pwhash-min"}
                                << arguments);
    if (!process_.waitForStarted(5000)) {
        error_ = "appserver did not start: " + process_.errorString();
        return false;
    }
    const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    QByteArray output;
    while (process_.waitForReadyRead(30000)) {
        output += process_.readAllStandardOutput();
        const QRegularExpressionMatch match = listening.match(QString::fromUtf8(output));
        if (match.hasMatch()) {
            port_ = quint16(match.captured(1).toUInt());
            return true;
        }
    }
    error_ = "appserver did not listen: " + QString::fromUtf8(output + process_.readAllStandardError());
    return false;
}

ProgramFolder::ProgramFolder(const QStringList &names)
{
    valid_ = dir_.isValid();
    for (const QString &name : names)
        valid_ = valid_ && QFile::copy(QStringLiteral(TEST_BINARY_DIR "/factory/") + name, dir_.filePath(name));
}
