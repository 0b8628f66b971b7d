#pragma once

#include "TableVersions.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An insert into a table whose AUTOINCREMENT key has handed out its last id (2^63 - 1).
class KeysExhausted : public DbError {
public:
    explicit KeysExhausted(const QString &table)
        : DbError(("the keys of " + table + " are used up").toStdString()), table_(table)
    {
    }
    const QString &table() const { return table_; }

private:
    QString table_;
};

class Database;
struct WriterQueue;

// A prepared statement of one connection, lent from its cache and given back when destroyed.
class Statement {
public:
    Statement(Database &db, const QString &sql, const QVariantList &params);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    Statement(Statement &&other) noexcept;

    bool step();                         // true while a row is ready
    int columnCount() const;
    QString columnName(int i) const;
    // The table and column a result column is taken from unchanged; empty for computed ones.
    QString originTable(int i) const;
    QString originColumn(int i) const;
    enum class Stored { Null, Integer, Real, Text, Blob };
    Stored stored(int i) const;          // the kind of value the column holds in this row
    bool isNull(int i) const;
    qint64 integer(int i) const;
    double real(int i) const;
    QString text(int i) const;
    std::string_view utf8(int i) const;  // the value as UTF-8 text, valid until the next step
    QByteArray blob(int i) const;
    qint64 bytes(int i) const;           // the length of a text (as UTF-8) or blob
    QVariant value(int i) const;         // by the stored value's own kind

private:
    Database *db_ = nullptr;
    QString sql_;
    sqlite3_stmt *stmt_ = nullptr;
};

// One SQLite connection with the server's SQL functions registered.
class Database {
public:
    explicit Database(const QString &path);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    void exec(const QString &sql);      // one or more statements without parameters
    Statement query(const QString &sql, const QVariantList &params = {});
    void run(const QString &sql, const QVariantList &params = {});
    QVariant scalar(const QString &sql, const QVariantList &params = {});
    qint64 lastInsertId() const;
    int changes() const;
    const QString &path() const { return path_; }
    sqlite3 *handle() const { return db_; }

    // Rows inserted, updated or deleted by the commits this thread made, on any connection: the
    // same before and after a piece of work when it changed nothing.
    static qint64 rowsCommittedOnThisThread();
    // Rows changed by the open transaction so far.
    qint64 uncommittedRows() const { return uncommittedRows_; }

    // Runs work in one transaction (BEGIN IMMEDIATE): committed when work
    // returns, rolled back when it throws (the exception is passed on). A step set for this
    // thread with BeforeCommitOnThisThread runs just before the commit.
    void transaction(const std::function<void()> &work);

    // Runs work in a savepoint of a transaction that the writers waiting for their turn at this
    // file share: one commit for all of them, which this call waits for. work throwing rolls back
    // its savepoint alone (the exception is passed on); the others commit. work must use the
    // connection it is given, which may be another writer's, and may run on another writer's
    // thread, with this thread's step set with BeforeCommitOnThisThread (run at the end of the
    // savepoint) and reply. Throws DbError when the shared transaction failed, its own work
    // having been committed by none.
    void write(const std::function<void(Database &)> &work);

    // The writers of this process waiting for their turn at this connection's file.
    int writersWaiting() const;

    // The writers that share one transaction at most: each waits for the commit of them all.
    static constexpr int GroupedWritersAtMost = 32;

    // A consistent copy of the whole database into a new file, of the database file's mode;
    // throws when the file exists.
    void backupTo(const QString &targetPath);

    // The statements kept prepared: the lists, lookups, counts and writes of a working day's
    // windows. bench_server counts about 200 for the lists and lookups alone (some 10 KiB each),
    // which 128 would prepare again three times in four.
    static constexpr size_t PreparedCacheSize = 256;

private:
    friend class Statement;
    friend struct ConnectionHooks;
    friend struct WriterQueue;

    // What a statement touches, told by SQLite's authorizer while it is prepared (through
    // views and triggers); a change it cannot name a table for marks it unknown.
    struct Touches {
        TableSet reads;
        TableSet writes;
        bool unknownWrite = false;
    };

    void noteStatementRun(sqlite3_stmt *stmt);
    // The table among those stmt writes whose sequence is at its end; empty when none is.
    QString tableWithoutKeys(sqlite3_stmt *stmt);
    void countChangesSince(qint64 totalChangesBefore);
    void publishCommitted();
    // Statements are kept prepared for reuse: the server sends the same few texts
    // (literals are bound), and preparing a read of a wide view costs more than running it.
    sqlite3_stmt *takePrepared(const QString &sql);
    void giveBackPrepared(const QString &sql, sqlite3_stmt *stmt);

    struct Prepared {
        size_t hash;   // of sql: compared first
        QString sql;
        sqlite3_stmt *stmt;
    };

    sqlite3 *db_ = nullptr;
    QString path_;
    // The writers of this process to this file queue here before BEGIN IMMEDIATE: SQLite's
    // busy handler sleeps a millisecond and longer before it tries again, far longer than a
    // transaction holds the lock, so that writers polling it leave the lock idle.
    WriterQueue *writers_ = nullptr;
    std::vector<Prepared> prepared_;           // idle; the most recently used last
    QHash<sqlite3_stmt *, Touches> touches_;   // of every statement prepared and not finalized
    Touches preparing_;                        // of the statement being prepared
    bool executing_ = false;                   // in exec(): what is prepared runs at once
    TableSet pending_;                         // written by the open transaction
    bool pendingUnknown_ = false;
    TableSet committing_;                      // committed, to be bumped once more when the commit is done
    bool committingUnknown_ = false;
    QByteArray lastUpdated_;                   // the update hook's last table, named once per run
    qint64 uncommittedRows_ = 0;
};

// While it lives, every transaction that its thread runs ends with step, inside it: what a
// request records of itself commits together with the request's own writes, or not at all.
// A write's work may leave its reply for the step; both go with a grouped write to the thread
// that runs it.
class BeforeCommitOnThisThread {
public:
    explicit BeforeCommitOnThisThread(std::function<void(Database &)> step);
    ~BeforeCommitOnThisThread();
    static void setReply(const QByteArray &reply);   // by the work, as it ends
    static std::optional<QByteArray> takeReply();     // by the step, or to forget it
    BeforeCommitOnThisThread(const BeforeCommitOnThisThread &) = delete;
    BeforeCommitOnThisThread &operator=(const BeforeCommitOnThisThread &) = delete;
};

// Moves the WAL's pages into the database on a thread of its own, when a commit of a connection
// handed to it leaves the WAL long: so that no request waits for a checkpoint.
class WalCheckpointer {
public:
    explicit WalCheckpointer(QString path);
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer &) = delete;
    WalCheckpointer &operator=(const WalCheckpointer &) = delete;

    // db checkpoints no more by itself; its long commits ask this thread to.
    void take(Database &db);

private:
    static int committed(void *self, sqlite3 *, const char *, int pages);
    void run();

    QString path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool wanted_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

// Connections shared by the server's worker threads, one thread per connection at a time.
class DatabasePool {
public:
    explicit DatabasePool(QString path) : path_(std::move(path)), checkpointer_(path_) {}

    class Lease {
    public:
        Lease(DatabasePool &pool, std::unique_ptr<Database> db) : pool_(pool), db_(std::move(db)) {}
        ~Lease() { pool_.giveBack(std::move(db_)); }
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        Database &operator*() const { return *db_; }
        Database *operator->() const { return db_.get(); }

    private:
        DatabasePool &pool_;
        std::unique_ptr<Database> db_;
    };

    Lease acquire();
    const QString &path() const { return path_; }

    // Database::write on the connection kept for the grouped writes: the same one for every
    // group, so that its cache of pages stays warm from one group to the next.
    void write(const std::function<void(Database &)> &work);

private:
    void giveBack(std::unique_ptr<Database> db);
    std::unique_ptr<Database> open();

    QString path_;
    WalCheckpointer checkpointer_;   // outlives the connections, which call it
    std::mutex mutex_;
    std::vector<std::unique_ptr<Database>> idle_;
    std::once_flag writerOpened_;
    std::unique_ptr<Database> writer_;
};

// SQL Server's datediff: the number of day, week (Sunday), month or year
// boundaries between two date texts; nullopt when either is no date.
std::optional<qint64> sqlServerDateDiff(QStringView unit, QStringView from, QStringView to);

QString dateTimeText(const QDateTime &moment);   // "yyyy-MM-dd HH:mm:ss"
