#pragma once

#include "Schema.h"
#include "SqlGrammar.h"

#include <QDateTime>
#include <QString>
#include <QVariantList>

#include <optional>
#include <vector>

namespace sqlg {

// The relations a fragment may name: each under the alias the client uses and
// the qualifier the produced SQL uses (empty: columns stand unqualified).
class Scope {
public:
    void add(const QString &alias, const QString &sqlQualifier, const Relation *relation);
    bool isEmpty() const { return entries_.empty(); }
    const Relation &mainRelation() const { return *entries_.front().relation; }
    bool hasAlias(const QString &alias) const;
    // The schema whose line and sample tables a condition's "exists" may search; without
    // one a condition holds no sub-query.
    void allowLineSubqueries(const Schema *schema) { schema_ = schema; }
    const Schema *schema() const { return schema_; }

    struct Column {
        const FieldDef *field = nullptr;
        QString sql;                           // for a joined column: the base table's column naming its row
        const JoinedColumn *joined = nullptr;  // a column of a table the relation joins
        const Relation *relation = nullptr;    // whose column it is
        QString prefix;                        // the quoted qualifier and its dot, or empty
    };
    // Throws SqlError for unknown aliases and columns.
    Column resolve(const QString &qualifier, const QString &name) const;

private:
    struct Entry {
        QString alias;
        QString sqlPrefix;   // the quoted qualifier and its dot, or empty
        const Relation *relation = nullptr;
    };
    std::vector<Entry> entries_;
    const Schema *schema_ = nullptr;
};

QString quoteIdentifier(const QString &name);

// A term that holds for every row: "1=1".
bool isConstantTrue(const Expr &e);

struct Fragment {
    QString sql;
    QVariantList params;
};

struct Selection {
    QString sql;                     // select list
    std::vector<FieldDef> fields;    // the columns, in order, without repeats
    std::optional<qint64> top;
};

struct InsertParts {
    QString columns;                 // "a","b"
    Fragment values;                 // ?,?
};

// An insert's field list resolved against the relation: the lines of a bill repeat one list,
// which is checked once for all of them.
struct InsertColumns {
    std::vector<const FieldDef *> fields;
    QString sql;                     // "a","b"
};

struct Printed;   // a translated subexpression
enum class ValueKind;
struct IndexPhrase;
struct IndexedLike;

// A condition with a search of a text index among the terms of its top-level "and": the keys of
// the rows the search finds, which a read may walk instead of every row, and the other terms.
struct IndexedSearch {
    Fragment keys;                  // a FROM item whose column "k" holds those keys, each once
    QString keySql;                 // the relation's column that k is
    bool keysInOrder = false;       // k comes ascending, or descending when asked so, without a sort
    std::optional<Fragment> rest;   // nullopt: the search is the whole condition
    // SQL that holds while the search's tests of joined tables find no row, so that the keys are
    // all the search finds; empty when it has no such tests.
    Fragment whenNoJoinedRow;
};

// Turns parsed fragments into SQLite text with bound parameters. getdate()
// stands for the given moment. Parentheses appear only where precedence needs
// them; long and/or chains are grouped so that SQLite's parser and expression
// depth limits are never reached, and what would still reach them is refused.
class Translator {
public:
    Translator(const Scope &scope, QDateTime now) : scope_(scope), now_(std::move(now)) {}

    // Empty text: nullopt (all rows).
    std::optional<Fragment> condition(QStringView text) const;
    // nullopt where the condition holds no such search.
    std::optional<IndexedSearch> indexedSearch(QStringView condition) const;
    Selection fieldList(QStringView text) const;
    // Empty text: empty result. reversed: every direction turned.
    QString sortList(QStringView text, bool reversed = false) const;
    Fragment assignments(QStringView text) const;  // a=?,b=b+?
    InsertParts insert(QStringView fields, QStringView values) const;
    // The two halves of insert: columns unknown or named twice are refused; the values must
    // be as many as the columns, and name none.
    InsertColumns insertColumns(QStringView fields) const;
    Fragment insertValues(const InsertColumns &columns, QStringView values) const;
    // Whether a translation so far bound the moment: its result holds for that moment only.
    bool usedNow() const { return usedNow_; }

private:
    Printed print(const Expr &e) const;
    Printed operand(const Expr &e, int minPrecedence) const;
    Printed chain(const Expr &e) const;
    Printed arithmetic(const Expr &e) const;
    ValueKind kindOf(const Expr &e) const;
    bool joinsTexts(const Expr &e) const;
    Printed function(const Expr &e) const;
    Printed likeValue(const Expr &e) const;
    Printed lineSubquery(const Expr &e) const;
    std::optional<Printed> joinedSearch(const Expr &e) const;
    std::optional<Printed> dateRange(const Expr &e) const;
    std::optional<Printed> indexedTextSearch(const Expr &e) const;
    std::optional<IndexedLike> indexedLike(const Expr &e) const;
    std::optional<IndexPhrase> indexPhrase(const Expr &e) const;
    QStringList indexColumns(const TextSearchIndex &index, const QString &column) const;
    std::optional<Printed> mergedOr(const Expr &e) const;
    std::optional<qint64> indexState(const std::vector<const Expr *> &terms) const;
    std::optional<qint64> stateOfTerm(const Expr &e) const;
    std::optional<IndexPhrase> searchPhrase(const Expr &e, Fragment *whenNoJoinedRow) const;
    std::optional<IndexedSearch> lineSearchOf(const Expr &e) const;
    struct LineTables;
    LineTables lineTables(const Expr &e) const;
    Printed joinedTest(const Expr &e, const JoinedColumn *joined) const;
    int convertedLength(const Expr &convert) const;
    Printed column(const Expr &e) const;
    Printed valueFor(const FieldDef &target, const Expr &e) const;
    Scope::Column writtenColumn(const QString &name) const;   // refuses the key and columns the server keeps
    void appendChecked(const Printed &p, Fragment &out) const;

    const Scope &scope_;
    QDateTime now_;
    mutable bool usedNow_ = false;
    mutable int negations_ = 0;                        // NOTs around the term being printed
    mutable const JoinedColumn *searching_ = nullptr;  // the joined table a term is printed for
    // The state of the rows the whole condition can hold for, where a term of its top-level "and"
    // fixes the text index's state column: their texts are in that state's columns only.
    mutable std::optional<qint64> state_;
};

}  // namespace sqlg
