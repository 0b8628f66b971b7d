#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real "appserver --demo" on a free loopback port, started from a copy of the prepared demo
// database in a temporary folder, for the lifetime of the object.
class DemoServer {
public:
    DemoServer() = default;
    ~DemoServer();
    DemoServer(const DemoServer &) = delete;
    DemoServer &operator=(const DemoServer &) = delete;

    // Starts the server and waits until it listens; false with error() when it does not.
    // arguments: further options of the server ("--page-size", "2").
    bool start(const QStringList &arguments = {});
    // Kills the server at once (SIGKILL), as a power cut would stop it.
    void kill();
    // Stops the server where it is (SIGSTOP): connections are still taken into the listen queue
    // and requests into the sockets, but nothing is answered until resume (SIGCONT).
    void pause();
    void resume();
    // Starts it again on the same database and folders, after a kill or not.
    bool restart(const QStringList &arguments = {});
    quint16 port() const { return port_; }
    QString databasePath() const { return folder_.filePath(QStringLiteral("demo.db")); }
    QString filesFolder() const { return folder_.filePath(QStringLiteral("files")); }
    qint64 pid() const { return process_.processId(); }
    // The replies the server keeps of the request ids of action ("AA_Insert1", with or without
    // its '/'): one a write it has run. -1 when its database cannot be read.
    int keptReplies(const QString &action) const;
    QString error() const { return error_; }

private:
    bool launch(const QStringList &arguments);
    void stop();

    QTemporaryDir folder_;
    QProcess process_;
    quint16 port_ = 0;
    QString error_;
};

// A program folder in a temporary directory holding copies of the three local database files
// as the build makes them (its "factory" folder, which running the client leaves as it is).
class ProgramFolder {
public:
    // names: the local files to copy (all three by default).
    explicit ProgramFolder(const QStringList &names = {"cltconcfg.mdb", "cltgridcfg.mdb", "cltprintcfg.mdb"});
    bool isValid() const { return valid_; }
    QString path() const { return dir_.path(); }
    QString filePath(const QString &name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    bool valid_ = false;
};
