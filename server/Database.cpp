#include "Database.h"

#include "ColumnValues.h"
#include "FileModes.h"

#include <QDate>
#include <QScopeGuard>

#include <sqlite3.h>

#include <cstring>
#include <deque>
#include <map>

namespace {

[[noreturn]] void fail(sqlite3 *db, const QString &what)
{
    throw DbError((what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(db))).toStdString());
}

QDate leadingDate(QStringView text)
{
    return QDate::fromString(text.left(10).toString(), QStringLiteral("yyyy-MM-dd"));
}

QString argumentText(sqlite3_value *v)
{
    const unsigned char *t = sqlite3_value_text(v);
    return t ? QString::fromUtf8(reinterpret_cast<const char *>(t)) : QString();
}

void dateDiffFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL || sqlite3_value_type(argv[2]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    auto diff = sqlServerDateDiff(argumentText(argv[0]), argumentText(argv[1]), argumentText(argv[2]));
    if (diff)
        sqlite3_result_int64(ctx, *diff);
    else
        sqlite3_result_null(ctx);
}

QVariant argumentValue(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return qint64(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return sqlite3_value_double(v);
    case SQLITE_TEXT: return argumentText(v);
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_value_blob(v)), sqlite3_value_bytes(v));
    default: return QVariant();
    }
}

void setResult(sqlite3_context *ctx, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
        sqlite3_result_int64(ctx, value.toLongLong());
        break;
    case QMetaType::Double:
        sqlite3_result_double(ctx, value.toDouble());
        break;
    case QMetaType::QString: {
        const QByteArray utf8 = value.toString().toUtf8();
        sqlite3_result_text64(ctx, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        sqlite3_result_blob64(ctx, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    default:
        sqlite3_result_null(ctx);
    }
}

// mox_fit(type, length, column, value): the value as the column stores it, or an error naming the column.
void fitFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const std::optional<FieldType> type = fieldTypeFromName(argumentText(argv[0]));
    if (!type) {
        sqlite3_result_error(ctx, "unknown column type in mox_fit", -1);
        return;
    }
    FieldDef column;
    column.name = argumentText(argv[2]);
    column.type = *type;
    column.size = sqlite3_value_int(argv[1]);
    const sqlg::ColumnFit fit = sqlg::fitColumn(column, argumentValue(argv[3]));
    if (fit.value) {
        setResult(ctx, *fit.value);
        return;
    }
    const QByteArray error = sqlg::misfitError(fit.refusal).toUtf8();
    sqlite3_result_error(ctx, error.constData(), int(error.size()));
}

}  // namespace

std::optional<qint64> sqlServerDateDiff(QStringView unit, QStringView from, QStringView to)
{
    QDate a = leadingDate(from);
    QDate b = leadingDate(to);
    if (!a.isValid() || !b.isValid())
        return std::nullopt;
    if (unit == u"day")
        return a.daysTo(b);
    if (unit == u"week") {
        auto sundayOf = [](QDate d) { return d.addDays(-(d.dayOfWeek() % 7)); };
        return sundayOf(a).daysTo(sundayOf(b)) / 7;
    }
    if (unit == u"month")
        return qint64(b.year() * 12 + b.month()) - qint64(a.year() * 12 + a.month());
    if (unit == u"year")
        return qint64(b.year()) - a.year();
    return std::nullopt;
}

// Written digit by digit: the locale's formatting of a pattern costs more than the statement
// that stores the text, and a bill's save writes its time three times while it holds the
// writers' turn.
QString dateTimeText(const QDateTime &moment)
{
    if (!moment.isValid())
        return QString();
    const QDate date = moment.date();
    const QTime time = moment.time();
    if (date.year() < 0 || date.year() > 9999)
        return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QString text(19, u'0');
    QChar *out = text.data();
    const auto put = [&out](int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            out[i] = QChar(u'0' + value % 10);
        out += digits;
    };
    const auto sep = [&out](char16_t c) { *out++ = QChar(c); };
    put(date.year(), 4);
    sep(u'-');
    put(date.month(), 2);
    sep(u'-');
    put(date.day(), 2);
    sep(u' ');
    put(time.hour(), 2);
    sep(u':');
    put(time.minute(), 2);
    sep(u':');
    put(time.second(), 2);
    return text;
}

// --- What each connection reads and commits

namespace {
thread_local qint64 rowsCommitted = 0;
}

struct ConnectionHooks {
    static QString tableName(const char *name) { return QString::fromUtf8(name).toLower(); }

    static int authorize(void *self, int action, const char *a, const char *, const char *, const char *)
    {
        Database &db = *static_cast<Database *>(self);
        Database::Touches &t = db.preparing_;
        switch (action) {
        case SQLITE_READ:
            if (a)
                t.reads.insert(tableName(a));
            break;
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
            if (a)
                t.writes.insert(tableName(a));
            break;
        case SQLITE_SELECT:
        case SQLITE_FUNCTION:
        case SQLITE_RECURSIVE:
        case SQLITE_TRANSACTION:
        case SQLITE_SAVEPOINT:
        case SQLITE_PRAGMA:
            break;
        default:   // schema changes, attached files: nothing kept can be trusted after them
            t.unknownWrite = true;
        }
        if (db.executing_) {
            db.pending_.unite(t.writes);
            db.pendingUnknown_ = db.pendingUnknown_ || t.unknownWrite;
            t = {};
        }
        return SQLITE_OK;
    }

    // Rows changed by what the authorizer does not see (foreign-key actions).
    static void updated(void *self, int, const char *, const char *table, sqlite3_int64)
    {
        Database &db = *static_cast<Database *>(self);
        if (db.lastUpdated_ != table) {
            db.lastUpdated_ = table;
            db.pending_.insert(tableName(table));
        }
    }

    // Before the commit is seen by other connections; bumped once more when it is.
    static int committing(void *self)
    {
        Database &db = *static_cast<Database *>(self);
        rowsCommitted += std::exchange(db.uncommittedRows_, 0);
        db.committing_.unite(db.pending_);
        db.committingUnknown_ = db.committingUnknown_ || db.pendingUnknown_;
        clearPending(db);
        bumpCommitting(db);
        return 0;
    }

    static void rolledBack(void *self)
    {
        Database &db = *static_cast<Database *>(self);
        clearPending(db);
        db.uncommittedRows_ = 0;
    }

    static void clearPending(Database &db)
    {
        db.pending_.clear();
        db.pendingUnknown_ = false;
        db.lastUpdated_.clear();
    }

    static void bumpCommitting(Database &db)
    {
        if (db.committingUnknown_)
            TableVersions::bumpAll();
        TableVersions::bump(db.committing_);
    }
};

// --- Statement

Statement::Statement(Database &database, const QString &sql, const QVariantList &params)
    : db_(&database), sql_(sql), stmt_(database.takePrepared(sql))
{
    ReadRecorder::note(database.touches_.value(stmt_).reads);
    sqlite3 *db = database.handle();
    for (int i = 0; i < params.size(); ++i) {
        const QVariant &p = params[i];
        int rc;
        switch (p.metaType().id()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            rc = sqlite3_bind_null(stmt_, i + 1);
            break;
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(stmt_, i + 1, p.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(stmt_, i + 1, p.toDouble());
            break;
        case QMetaType::QByteArray: {
            QByteArray bytes = p.toByteArray();
            rc = sqlite3_bind_blob64(stmt_, i + 1, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            if (p.isNull()) {
                rc = sqlite3_bind_null(stmt_, i + 1);
                break;
            }
            QByteArray utf8 = p.toString().toUtf8();
            rc = sqlite3_bind_text64(stmt_, i + 1, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
        }
        }
        if (rc != SQLITE_OK) {
            database.touches_.remove(stmt_);
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
            fail(db, QStringLiteral("bind"));
        }
    }
}

Statement::~Statement()
{
    if (stmt_)
        db_->giveBackPrepared(sql_, stmt_);
}

Statement::Statement(Statement &&other) noexcept : db_(other.db_), sql_(std::move(other.sql_)), stmt_(other.stmt_)
{
    other.stmt_ = nullptr;
}

bool Statement::step()
{
    const bool writes = !sqlite3_stmt_readonly(stmt_);
    if (writes)
        db_->noteStatementRun(stmt_);
    const qint64 changedBefore = writes ? sqlite3_total_changes64(db_->handle()) : 0;
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (writes)
        db_->countChangesSince(changedBefore);
    db_->publishCommitted();
    if (rc == SQLITE_DONE)
        return false;
    const QString error = QString::fromUtf8(sqlite3_errmsg(db_->handle()));
    // SQLite reports a key past the last id as it reports a full disk.
    if ((rc & 0xff) == SQLITE_FULL)
        if (const QString table = db_->tableWithoutKeys(stmt_); !table.isEmpty())
            throw KeysExhausted(table);
    throw DbError(("step: " + error).toStdString());
}

int Statement::columnCount() const { return sqlite3_column_count(stmt_); }
QString Statement::columnName(int i) const { return QString::fromUtf8(sqlite3_column_name(stmt_, i)); }
QString Statement::originTable(int i) const { return QString::fromUtf8(sqlite3_column_table_name(stmt_, i)); }
QString Statement::originColumn(int i) const { return QString::fromUtf8(sqlite3_column_origin_name(stmt_, i)); }
bool Statement::isNull(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }
qint64 Statement::integer(int i) const { return sqlite3_column_int64(stmt_, i); }
double Statement::real(int i) const { return sqlite3_column_double(stmt_, i); }

QString Statement::text(int i) const
{
    const unsigned char *t = sqlite3_column_text(stmt_, i);
    return t ? QString::fromUtf8(reinterpret_cast<const char *>(t), sqlite3_column_bytes(stmt_, i)) : QString();
}

std::string_view Statement::utf8(int i) const
{
    const unsigned char *t = sqlite3_column_text(stmt_, i);
    return t ? std::string_view(reinterpret_cast<const char *>(t), size_t(sqlite3_column_bytes(stmt_, i)))
             : std::string_view();
}

qint64 Statement::bytes(int i) const { return sqlite3_column_bytes(stmt_, i); }

Statement::Stored Statement::stored(int i) const
{
    switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_INTEGER: return Stored::Integer;
    case SQLITE_FLOAT: return Stored::Real;
    case SQLITE_TEXT: return Stored::Text;
    case SQLITE_BLOB: return Stored::Blob;
    default: return Stored::Null;
    }
}

QByteArray Statement::blob(int i) const
{
    const void *b = sqlite3_column_blob(stmt_, i);
    return b ? QByteArray(static_cast<const char *>(b), sqlite3_column_bytes(stmt_, i)) : QByteArray();
}

QVariant Statement::value(int i) const
{
    switch (stored(i)) {
    case Stored::Integer: return integer(i);
    case Stored::Real: return real(i);
    case Stored::Text: return text(i);
    case Stored::Blob: return blob(i);
    case Stored::Null: break;
    }
    return QVariant();
}

// --- The writers' queue

namespace {
// What a write carries beside its work: the step before its commit and the reply its work
// leaves for that step. A grouped write takes them to the thread that runs it.
struct WriteLocals {
    std::function<void(Database &)> stepBeforeCommit;
    std::optional<QByteArray> reply;
};
thread_local WriteLocals writeLocals;
// The writers' turns this thread holds: a transaction begun inside one runs at once, as before
// the queue.
thread_local int turnsHeld = 0;
}

// The writers of one file. A transaction of its own waits until the file's connection is free.
// Grouped writes queue as members; when the file is free, the first of them runs the group: it
// opens a transaction on its own connection and runs each waiting member's work in a savepoint
// of its own, on its own thread (a hand-off to the member's thread would leave the file idle
// for as long as the thread takes to wake), until nobody waits or the group is full; then it
// commits, and the members learn their outcome.
struct WriterQueue {
    struct Member {
        const std::function<void(Database &)> *work = nullptr;
        WriteLocals locals;
        qint64 rows = 0;                  // changed by its work, this thread's once committed
        std::exception_ptr failure;       // of its own work, or of the transaction
        bool done = false;
    };

    std::mutex mutex;
    std::condition_variable changed;   // busy, or a member's outcome
    bool busy = false;                 // a writer runs: alone, or a group
    std::deque<Member *> waiting;      // members not yet taken into a group
    int waitingAlone = 0;

    void alone(Database &own, const std::function<void()> &work);
    void grouped(Database &own, const std::function<void(Database &)> &work);

private:
    void runGroup(std::unique_lock<std::mutex> &lock, Database &db);
    static void runMember(Database &db, Member &m, bool leads);
    void endTurn();   // with the lock held
};

namespace {

struct TurnHeld {
    TurnHeld() { ++turnsHeld; }
    ~TurnHeld() { --turnsHeld; }
};

bool inTransaction(Database &db) { return !sqlite3_get_autocommit(db.handle()); }

void runTransaction(Database &db, const std::function<void()> &work)
{
    const TurnHeld held;
    db.exec(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        work();
        if (writeLocals.stepBeforeCommit)
            writeLocals.stepBeforeCommit(db);
        db.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

}  // namespace

void WriterQueue::alone(Database &own, const std::function<void()> &work)
{
    {
        std::unique_lock lock(mutex);
        ++waitingAlone;
        changed.wait(lock, [this] { return !busy; });
        --waitingAlone;
        busy = true;
    }
    const auto giveTurnBack = qScopeGuard([this] {
        std::lock_guard lock(mutex);
        endTurn();
    });
    runTransaction(own, work);
}

void WriterQueue::grouped(Database &own, const std::function<void(Database &)> &work)
{
    Member me;
    me.work = &work;
    me.locals = writeLocals;
    std::unique_lock lock(mutex);
    waiting.push_back(&me);
    // A writer waiting alone gets its turn before a new group opens. A group that is full, or
    // that ends for a writer waiting alone, may leave this member for the next one.
    while (!me.done) {
        changed.wait(lock, [&] { return me.done || (!busy && waitingAlone == 0); });
        if (!me.done)
            runGroup(lock, own);
    }
    lock.unlock();
    // What the work left for this thread, as when it runs here.
    writeLocals.reply = std::move(me.locals.reply);
    if (me.failure)
        std::rethrow_exception(me.failure);
    rowsCommitted += me.rows;
}

// With the lock held, and given back with it held: the group's members are done.
void WriterQueue::runGroup(std::unique_lock<std::mutex> &lock, Database &db)
{
    std::vector<Member *> group;
    group.reserve(Database::GroupedWritersAtMost);
    busy = true;
    bool rolledBack = false;
    while (!waiting.empty() && waitingAlone == 0 && int(group.size()) < Database::GroupedWritersAtMost) {
        Member *m = waiting.front();
        waiting.pop_front();
        group.push_back(m);
        lock.unlock();
        runMember(db, *m, group.size() == 1);
        rolledBack = !inTransaction(db);   // ended by SQLite itself, the members' work with it
        lock.lock();
        if (rolledBack)
            break;
    }
    std::exception_ptr failure;
    if (rolledBack)
        failure = std::make_exception_ptr(DbError("the shared transaction was rolled back"));
    else {
        // The queue stays busy meanwhile: who comes now waits for the next group.
        lock.unlock();
        try {
            db.run(QStringLiteral("COMMIT"));
        } catch (...) {
            failure = std::current_exception();
            if (inTransaction(db))
                sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        }
        lock.lock();
    }
    for (Member *m : group) {
        if (failure && !m->failure)
            m->failure = failure;
        m->done = true;
    }
    endTurn();
}

// One member's savepoint, with the member's own step and reply on this thread while it runs.
// Its statements are kept prepared, as every member runs them.
void WriterQueue::runMember(Database &db, Member &m, bool leads)
{
    const TurnHeld held;
    WriteLocals &locals = writeLocals;
    std::swap(locals, m.locals);
    const auto giveLocalsBack = qScopeGuard([&] { std::swap(locals, m.locals); });
    try {
        if (leads)
            db.run(QStringLiteral("BEGIN IMMEDIATE"));
        db.run(QStringLiteral("SAVEPOINT grouped_write"));
        try {
            (*m.work)(db);
            if (locals.stepBeforeCommit)
                locals.stepBeforeCommit(db);
            db.run(QStringLiteral("RELEASE grouped_write"));
        } catch (...) {
            if (inTransaction(db)) {
                sqlite3_exec(db.handle(), "ROLLBACK TO grouped_write", nullptr, nullptr, nullptr);
                sqlite3_exec(db.handle(), "RELEASE grouped_write", nullptr, nullptr, nullptr);
            }
            throw;
        }
        m.rows = std::exchange(db.uncommittedRows_, 0);
    } catch (...) {
        db.uncommittedRows_ = 0;
        m.failure = std::current_exception();
    }
}

void WriterQueue::endTurn()
{
    busy = false;
    changed.notify_all();
}

// --- Database

namespace {

// One queue for each database file: its connections' writers take turns in it.
WriterQueue &writersOf(const QString &path)
{
    static std::mutex mutex;
    static std::map<QString, std::unique_ptr<WriterQueue>> queues;
    std::lock_guard lock(mutex);
    std::unique_ptr<WriterQueue> &queue = queues[path];
    if (!queue)
        queue = std::make_unique<WriterQueue>();
    return *queue;
}

}  // namespace

Database::Database(const QString &path) : path_(path), writers_(&writersOf(path))
{
    // Memory statistics take a global lock on every allocation; the server does not read them.
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return sqlite3_initialize() == SQLITE_OK;
    }();
    if (!configured)
        throw DbError("SQLite cannot start");
    QByteArray file = path.toUtf8();
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(file.constData(), &db_, flags, nullptr) != SQLITE_OK) {
        QString message = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("out of memory");
        sqlite3_close(db_);
        db_ = nullptr;
        throw DbError(("open " + path + ": " + message).toStdString());
    }
    sqlite3_busy_timeout(db_, 10000);
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_set_authorizer(db_, ConnectionHooks::authorize, this);
    sqlite3_update_hook(db_, ConnectionHooks::updated, this);
    sqlite3_commit_hook(db_, ConnectionHooks::committing, this);
    sqlite3_rollback_hook(db_, ConnectionHooks::rolledBack, this);
    exec(QStringLiteral("PRAGMA foreign_keys=ON; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"));
    // The file read through a memory map, as large as SQLite allows: the searches' reads of the
    // indexes of a large database come from the system's page cache that all connections share,
    // instead of a system call and a copy for each page missing from a connection's small cache.
    exec(QStringLiteral("PRAGMA mmap_size=1099511627776"));
    if (sqlite3_create_function_v2(db_, "mox_datediff", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   dateDiffFunction, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db_, QStringLiteral("register datediff"));
    if (sqlite3_create_function_v2(db_, "mox_fit", 4, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, fitFunction,
                                   nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db_, QStringLiteral("register fit"));
}

Database::~Database()
{
    for (const Prepared &p : prepared_)
        sqlite3_finalize(p.stmt);
    sqlite3_close_v2(db_);
}

sqlite3_stmt *Database::takePrepared(const QString &sql)
{
    const size_t hash = qHash(sql);
    for (auto it = prepared_.rbegin(); it != prepared_.rend(); ++it) {
        if (it->hash == hash && it->sql == sql) {
            sqlite3_stmt *stmt = it->stmt;
            prepared_.erase(std::next(it).base());
            return stmt;
        }
    }
    QByteArray text = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    preparing_ = {};
    // Kept for reuse: SQLite then keeps it out of the connection's small scratch memory.
    const int rc = sqlite3_prepare_v3(db_, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    Touches touches = std::exchange(preparing_, {});
    if (rc != SQLITE_OK)
        fail(db_, QStringLiteral("prepare"));
    touches_.insert(stmt, std::move(touches));
    return stmt;
}

// Reset (which ends its read) and unbound, ready for the next use.
void Database::giveBackPrepared(const QString &sql, sqlite3_stmt *stmt)
{
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    prepared_.push_back({qHash(sql), sql, stmt});
    if (prepared_.size() > PreparedCacheSize) {
        touches_.remove(prepared_.front().stmt);
        sqlite3_finalize(prepared_.front().stmt);
        prepared_.erase(prepared_.begin());
    }
}

void Database::exec(const QString &sql)
{
    char *error = nullptr;
    executing_ = true;
    const qint64 changedBefore = sqlite3_total_changes64(db_);
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error);
    executing_ = false;
    countChangesSince(changedBefore);
    publishCommitted();
    if (rc != SQLITE_OK) {
        QString message = QString::fromUtf8(error ? error : "error");
        sqlite3_free(error);
        throw DbError(message.toStdString());
    }
}

// Before it runs, so that a commit it makes by itself counts its tables.
void Database::noteStatementRun(sqlite3_stmt *stmt)
{
    const auto it = touches_.constFind(stmt);
    if (it == touches_.constEnd()) {
        pendingUnknown_ = true;
        return;
    }
    pending_.unite(it->writes);
    pendingUnknown_ = pendingUnknown_ || it->unknownWrite;
}

QString Database::tableWithoutKeys(sqlite3_stmt *stmt)
{
    const TableSet written = touches_.value(stmt).writes;
    if (written.isEmpty() || scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='sqlite_sequence'")).toInt() == 0)
        return QString();
    for (Statement s = query(QStringLiteral("SELECT name FROM sqlite_sequence WHERE seq=9223372036854775807")); s.step();)
        if (written.contains(s.text(0).toLower()))
            return s.text(0);
    return QString();
}

// SQLite counts a statement's rows when it ends, after the commit of a statement outside a
// transaction: those rows are committed already, the others when their transaction commits.
void Database::countChangesSince(qint64 totalChangesBefore)
{
    const qint64 changed = sqlite3_total_changes64(db_) - totalChangesBefore;
    if (changed == 0)
        return;
    if (sqlite3_get_autocommit(db_))
        rowsCommitted += changed;
    else
        uncommittedRows_ += changed;
}

qint64 Database::rowsCommittedOnThisThread()
{
    return rowsCommitted;
}

void Database::publishCommitted()
{
    if (committing_.isEmpty() && !committingUnknown_)
        return;
    ConnectionHooks::bumpCommitting(*this);
    committing_.clear();
    committingUnknown_ = false;
}

Statement Database::query(const QString &sql, const QVariantList &params)
{
    return Statement(*this, sql, params);
}

void Database::run(const QString &sql, const QVariantList &params)
{
    Statement s(*this, sql, params);
    while (s.step()) {
    }
}

QVariant Database::scalar(const QString &sql, const QVariantList &params)
{
    Statement s(*this, sql, params);
    return s.step() ? s.value(0) : QVariant();
}

qint64 Database::lastInsertId() const { return sqlite3_last_insert_rowid(db_); }
int Database::changes() const { return sqlite3_changes(db_); }

BeforeCommitOnThisThread::BeforeCommitOnThisThread(std::function<void(Database &)> step)
{
    writeLocals.stepBeforeCommit = std::move(step);
}

BeforeCommitOnThisThread::~BeforeCommitOnThisThread()
{
    writeLocals.stepBeforeCommit = nullptr;
}

void BeforeCommitOnThisThread::setReply(const QByteArray &reply)
{
    writeLocals.reply = reply;
}

std::optional<QByteArray> BeforeCommitOnThisThread::takeReply()
{
    return std::exchange(writeLocals.reply, std::nullopt);
}

void Database::transaction(const std::function<void()> &work)
{
    if (turnsHeld > 0)
        return runTransaction(*this, work);
    writers_->alone(*this, work);
}

int Database::writersWaiting() const
{
    std::lock_guard lock(writers_->mutex);
    return int(writers_->waiting.size()) + writers_->waitingAlone;
}

void Database::write(const std::function<void(Database &)> &work)
{
    if (turnsHeld > 0)
        return runTransaction(*this, [&] { work(*this); });
    writers_->grouped(*this, work);
}

void Database::backupTo(const QString &targetPath)
{
    // Made first with this file's mode: SQLite would make it readable by everyone.
    FileModes::ofDatabase(path_).createFile(targetPath);
    sqlite3 *target = nullptr;
    QByteArray file = targetPath.toUtf8();
    if (sqlite3_open_v2(file.constData(), &target, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(target);
        throw DbError(("cannot create backup " + targetPath).toStdString());
    }
    sqlite3_backup *backup = sqlite3_backup_init(target, "main", db_, "main");
    int rc = SQLITE_ERROR;
    if (backup) {
        // A writer elsewhere may hold a lock for a moment: the copy waits for it, as statements do.
        constexpr int PauseMs = 20;
        constexpr int MaxPauses = 500;
        for (int pauses = 0;; ++pauses) {
            rc = sqlite3_backup_step(backup, -1);
            if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || pauses == MaxPauses)
                break;
            sqlite3_sleep(PauseMs);
        }
        sqlite3_backup_finish(backup);
    }
    QString message = QString::fromUtf8(sqlite3_errmsg(target));
    sqlite3_close(target);
    if (rc != SQLITE_DONE)
        throw DbError(("backup failed: " + message).toStdString());
}

// --- DatabasePool

DatabasePool::Lease DatabasePool::acquire()
{
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            auto db = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(db));
        }
    }
    return Lease(*this, open());
}

std::unique_ptr<Database> DatabasePool::open()
{
    auto db = std::make_unique<Database>(path_);
    checkpointer_.take(*db);
    return db;
}

void DatabasePool::write(const std::function<void(Database &)> &work)
{
    std::call_once(writerOpened_, [this] {
        writer_ = open();
        // Its savepoints' journals in memory: a member's savepoint journals every page that the
        // members before it made dirty, beyond 64 KiB in a file, a system call a page. The
        // connections that read keep their scratch tables in files.
        writer_->exec(QStringLiteral("PRAGMA temp_store=MEMORY"));
    });
    writer_->write(work);
}

void DatabasePool::giveBack(std::unique_ptr<Database> db)
{
    if (!db)
        return;
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(db));
}

// --- WalCheckpointer

namespace {
// SQLite's own threshold for its automatic checkpoints.
constexpr int CheckpointPages = 1000;
}

WalCheckpointer::WalCheckpointer(QString path) : path_(std::move(path)), thread_([this] { run(); }) {}

WalCheckpointer::~WalCheckpointer()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void WalCheckpointer::take(Database &db)
{
    db.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    sqlite3_wal_hook(db.handle(), committed, this);
}

int WalCheckpointer::committed(void *self, sqlite3 *, const char *, int pages)
{
    if (pages >= CheckpointPages) {
        auto &checkpointer = *static_cast<WalCheckpointer *>(self);
        {
            std::lock_guard lock(checkpointer.mutex_);
            checkpointer.wanted_ = true;
        }
        checkpointer.wake_.notify_one();
    }
    return SQLITE_OK;
}

// A passive checkpoint copies what no reader still needs and never waits for the writers.
void WalCheckpointer::run()
{
    std::unique_ptr<Database> db;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return wanted_ || stopping_; });
            if (stopping_)
                return;
            wanted_ = false;
        }
        try {
            if (!db)
                db = std::make_unique<Database>(path_);
            db->exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
        } catch (const DbError &e) {
            qWarning("WAL checkpoint of %s failed: %s", qPrintable(path_), e.what());
        }
    }
}
