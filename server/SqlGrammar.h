#pragma once

#include <QString>
#include <QStringView>
#include <QVariant>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// The small SQL grammar of the fragments that clients send: conditions, field,
// sort, value and assignment lists and table names. Everything outside it is
// refused before any SQL is built.

namespace sqlg {

class SqlError : public std::runtime_error {
public:
    explicit SqlError(const QString &message) : std::runtime_error(message.toStdString()), text(message) {}
    QString text;
};

enum class TokenKind { Identifier, Number, String, Symbol, End };

struct Token {
    TokenKind kind = TokenKind::End;
    QString text;     // identifier (lower case), number text, string contents, symbol
    int position = 0;
    int slot = -1;    // a literal's place among the literals of its text
};

// Throws SqlError on comments, statement separators, quoted identifiers,
// unterminated strings and characters the grammar has no use for.
std::vector<Token> tokenize(QStringView text);

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct ColumnRef {
    QString qualifier;   // lower case, empty when none
    QString name;        // lower case, "*" for all columns
};

// The one form of sub-query a condition may hold: the lines of the outer row joined to
// their samples, "exists (select 1 from st_inoutdetail x left join aa_goods y on
// x.goodsid=y.goodsid where a.inoutid=x.inoutid and <condition on y>)".
struct LineSubquery {
    QString lineTable;   // st_inoutdetail, st_quotationdetail
    QString lineAlias;
    QString joinTable;   // aa_goods
    QString joinAlias;
    QString key;         // the column the lines share with the outer row
    QString outerQualifier;
};

struct Expr {
    enum class Kind {
        Null, Integer, Real, Text,    // literals
        Column,                       // qualifier.name or name
        Unary,                        // op: "not", "-"
        Binary,                       // op: = <> < > <= >= + - * / (two args);
                                      // and, or (two or more args: a chain of one operator)
        Like,                         // args: value, pattern; negated
        In,                           // args: value, items...; negated
        Between,                      // args: value, low, high; negated
        IsNull,                       // args: value; negated
        Function,                     // name; args; see below
        Exists,                       // args: the condition on the joined row; subquery
    };
    Kind kind = Kind::Null;
    QString op;
    QString qualifier;   // lower case, empty when none
    QString name;        // column or function name, lower case
    QVariant value;      // literal value
    bool negated = false;
    // datediff: unit (day, week, month, year); convert: type name and length, style
    QString unit;
    QString typeName;
    int typeLength = 0;
    int style = 0;
    std::vector<ExprPtr> args;
    std::shared_ptr<const LineSubquery> subquery;   // Exists
    int depth = 1;       // levels of the tree below and including this node
    int slot = -1;       // a literal's place among the condition's literals (LiteralTracking)
};

struct FieldList {
    std::optional<qint64> top;
    std::vector<ColumnRef> columns;   // one "*" entry for all columns
};

struct SortItem {
    ColumnRef column;
    bool descending = false;
};

struct Assignment {
    QString column;
    ExprPtr value;
};

struct TableRef {
    QString name;    // lower case
    QString alias;   // lower case, empty when none
};

// Fragments nest at most this many levels of parentheses, not, unary minus and
// function calls; the tree they build is at most MaxTreeDepth deep (a chain of
// and or or counts once, each arithmetic operator once). Deeper ones are refused.
constexpr int MaxNesting = 64;
constexpr int MaxTreeDepth = 128;

// While it lives, the translations its thread makes of the given condition are made for every
// condition of the same shape (the same text with other literals): a literal passed on to SQLite
// unchanged is bound as the marker of its slot, which literalOfSlot() resolves for each request,
// and a literal the translation looks at (its value decides the SQL or is rewritten) is noted as
// inspected: the translation holds only for conditions whose literals there are the same.
struct LiteralSlot {
    int index = 0;
};
class LiteralTracking {
public:
    explicit LiteralTracking(QStringView condition);
    ~LiteralTracking();
    LiteralTracking(const LiteralTracking &) = delete;
    LiteralTracking &operator=(const LiteralTracking &) = delete;

    // Whether text is the condition tracked, whose literals are slots.
    bool tracks(QStringView text) const { return text == condition_; }
    void inspect(int slot);
    // A condition of another text was parsed (one built around it): its literals are no slots,
    // so the translation holds only for these very literals.
    void noteOtherCondition() { otherCondition_ = true; }
    const std::vector<int> &inspected() const { return inspected_; }
    bool otherCondition() const { return otherCondition_; }

private:
    QString condition_;
    std::vector<int> inspected_;
    bool otherCondition_ = false;
    LiteralTracking *outer_ = nullptr;
};

// A literal's value as it is bound: the marker of its slot while its condition is tracked.
QVariant boundValue(const Expr &literal);
// A literal's value that the translation looks at: noted as inspected while tracked.
const QVariant &inspectedValue(const Expr &literal);
// The marker of a slot a bound value stands for; nullopt for any other value.
std::optional<int> literalOfSlot(const QVariant &bound);

// Whether a number token is read as a real: one with a fraction or an exponent, or an integer
// beyond 64 bits, which SQL Server reads as a decimal.
bool isRealLiteral(const Token &number);
// The value of a literal token as the grammar reads it: an integer, a real (infinite beyond the
// range of a double) or a text.
QVariant tokenValue(const Token &literal);

// An empty or blank condition means all rows: returns nullptr.
ExprPtr parseCondition(QStringView text);
FieldList parseFieldList(QStringView text);
std::vector<SortItem> parseSortList(QStringView text);      // empty text: no order
std::vector<QString> parseColumnNames(QStringView text);    // insert field list
std::vector<ExprPtr> parseValueList(QStringView text);      // insert value list
std::vector<Assignment> parseAssignments(QStringView text); // update "a=1,b=b+1"
TableRef parseTableRef(QStringView text);

}  // namespace sqlg
