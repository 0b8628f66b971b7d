// libFuzzer harness of the server's SQL fragments: every fragment kind is parsed
// and translated, and whatever the translator accepts must be a statement SQLite
// prepares, joins texts where "+" has a text literal beside it and holds no other operator
// on one. Input: a mode letter, then the fragments separated by '|':
//   R table|fields|sort|condition     a read, its count and a later page
//   L condition                       the login dialog's staff picker
//   U table|assignments|condition     an update
//   I table|names|values              an insert

#include "Database.h"
#include "ReadQuery.h"
#include "Schema.h"
#include "SqlTranslator.h"

#include <QDateTime>
#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct Fixture {
    QTemporaryDir dir;
    Database db{dir.filePath(QStringLiteral("fuzz.db"))};
    Schema schema = [this] {
        Schema::create(db);
        return Schema::load(db);
    }();
    const QDateTime now{QDate(2022, 3, 14), QTime(10, 30)};
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// Translated text SQLite refuses is a fault of the translator.
void mustPrepare(const QString &sql, const QVariantList &params)
{
    sqlite3 *db = fixture().db.handle();
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "SQLite refused the translation: %s\n%.2000s\n", sqlite3_errmsg(db), text.constData());
        std::abort();
    }
    if (sqlite3_bind_parameter_count(stmt) != params.size()) {
        std::fprintf(stderr, "%d parameters bound for %d places\n", int(params.size()),
                     sqlite3_bind_parameter_count(stmt));
        std::abort();
    }
    sqlite3_finalize(stmt);
}

void fail(const char *what, const QString &sql)
{
    std::fprintf(stderr, "%s\n%.2000s\n", what, sql.toUtf8().constData());
    std::abort();
}

// "+" beside a text literal joins; "-", "*" and "/" beside one are refused, so never reach here.
void checkTextOperators(const sqlg::Expr &e, const QString &sql)
{
    if (e.kind == sqlg::Expr::Kind::Binary && e.args.size() == 2 && QStringView(u"+-*/").contains(e.op)
        && (e.args[0]->kind == sqlg::Expr::Kind::Text || e.args[1]->kind == sqlg::Expr::Kind::Text)) {
        if (e.op != QLatin1String("+"))
            fail("an operator other than + was translated with a text operand", sql);
        if (!sql.contains(QLatin1String("||")))
            fail("+ beside a text was not translated as a join", sql);
    }
    for (const sqlg::ExprPtr &a : e.args)
        checkTextOperators(*a, sql);
}

void checkCondition(const QString &condition, const QString &sql)
{
    if (const sqlg::ExprPtr e = sqlg::parseCondition(condition))
        checkTextOperators(*e, sql);
}

const Relation &writableTable(const QString &text)
{
    const Relation &r = namedRelation(fixture().schema, sqlg::parseTableRef(text));
    if (r.isView)
        throw sqlg::SqlError(QStringLiteral("view"));
    return r;
}

void read(const QStringList &parts)
{
    const Fixture &f = fixture();
    ReadQuery q = buildReadQuery(f.schema, parts.value(0), parts.value(1), parts.value(2), parts.value(3), f.now);
    mustPrepare(q.countSql(), q.countParams);
    mustPrepare(q.selectSql(20, 40).sql, q.selectSql(20, 40).params);
    checkCondition(parts.value(3), q.selectSql(20, 40).sql);
}

void loginPicker(const QString &condition)
{
    const Relation &staff = *fixture().schema.relation(u"aa_staff");
    sqlg::Scope scope;
    scope.add(QStringLiteral("a"), QStringLiteral("a"), &staff);
    sqlg::Translator t(scope, fixture().now);
    if (auto where = t.condition(condition)) {
        mustPrepare(QStringLiteral("SELECT a.staffid FROM aa_staff AS a WHERE a.useflag=0 AND ") + where->sql, where->params);
        checkCondition(condition, where->sql);
    }
}

void update(const QStringList &parts)
{
    const Relation &table = writableTable(parts.value(0));
    sqlg::Scope scope;
    scope.add(QString(), QString(), &table);
    sqlg::Translator t(scope, fixture().now);
    sqlg::Fragment set = t.assignments(parts.value(1));
    auto where = t.condition(parts.value(2));
    QString sql = QStringLiteral("UPDATE ") + sqlg::quoteIdentifier(table.name) + QStringLiteral(" SET ") + set.sql;
    QVariantList params = set.params;
    if (where) {
        sql += QStringLiteral(" WHERE NOT ") + where->sql;
        params += where->params;
    }
    mustPrepare(sql, params);
    for (const sqlg::Assignment &a : sqlg::parseAssignments(parts.value(1)))
        checkTextOperators(*a.value, set.sql);
    checkCondition(parts.value(2), sql);
}

void insert(const QStringList &parts)
{
    const Relation &table = writableTable(parts.value(0));
    sqlg::Scope scope;
    scope.add(QString(), QString(), &table);
    sqlg::InsertParts p = sqlg::Translator(scope, fixture().now).insert(parts.value(1), parts.value(2));
    mustPrepare(QStringLiteral("INSERT INTO ") + sqlg::quoteIdentifier(table.name) + QStringLiteral(" (") + p.columns
                    + QStringLiteral(") VALUES (") + p.values.sql + u')',
                p.values.params);
    for (const sqlg::ExprPtr &value : sqlg::parseValueList(parts.value(2)))
        checkTextOperators(*value, p.values.sql);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const QStringList parts = text.split(u'|');
    try {
        switch (data[0]) {
        case 'R': read(parts); break;
        case 'L': loginPicker(text); break;
        case 'U': update(parts); break;
        case 'I': insert(parts); break;
        default: break;
        }
    } catch (const sqlg::SqlError &) {
        // refused: the expected end of most inputs
    }
    return 0;
}
