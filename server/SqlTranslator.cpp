#include "SqlTranslator.h"

#include "ColumnValues.h"
#include "Database.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace sqlg {

void Scope::add(const QString &alias, const QString &sqlQualifier, const Relation *relation)
{
    entries_.push_back({alias.toLower(), sqlQualifier.isEmpty() ? QString() : quoteIdentifier(sqlQualifier) + u'.', relation});
}

Scope::Column Scope::resolve(const QString &qualifier, const QString &name) const
{
    if (entries_.empty())
        throw SqlError(QStringLiteral("此处不允许引用列：") + name);
    for (const Entry &e : entries_) {
        if (!qualifier.isEmpty() && e.alias != qualifier)
            continue;
        if (const FieldDef *f = e.relation->column(name))
            return {f, e.sqlPrefix + e.relation->quotedName(*f), nullptr, e.relation, e.sqlPrefix};
        if (const JoinedColumn *j = e.relation->joinedColumn(name))
            return {&j->field, e.sqlPrefix + quoteIdentifier(j->baseColumn), j, e.relation, e.sqlPrefix};
        if (!qualifier.isEmpty())
            break;
    }
    bool knownAlias = qualifier.isEmpty();
    for (const Entry &e : entries_)
        knownAlias = knownAlias || e.alias == qualifier;
    if (!knownAlias)
        throw SqlError(QStringLiteral("未知的表别名：") + qualifier);
    throw SqlError(QStringLiteral("未知的列：") + (qualifier.isEmpty() ? name : qualifier + u'.' + name));
}

bool Scope::hasAlias(const QString &alias) const
{
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry &e) { return e.alias == alias; });
}

QString quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

namespace {

// SQLite's operator precedence, loosest first, as far as the grammar uses it.
enum Precedence { Or = 1, And, Not, Compare, Add, Mul, Concat, Unary, Atom };

// SQLite's parser holds at most 100 entries (the statements around a fragment
// take about 15 of them) and its expression trees are at most 1000 deep.
constexpr int MaxParserStack = 76;
constexpr int MaxExpressionHeight = 500;
// Below SQLite's limit of bound values, with room for two fragments in one statement.
constexpr int MaxParameters = 12000;
// Terms of an and/or chain written one after the other before they are grouped.
constexpr int ChainGroup = 8;

}  // namespace

// A printed subexpression: its text, its bound values, how tightly it binds,
// and estimates of what it costs SQLite: the parser entries it keeps pending at
// its deepest point and the height of the tree SQLite builds for it.
struct Printed {
    QString sql;
    QVariantList params;
    int precedence = Atom;
    int stack = 1;
    int height = 1;
};

namespace {

Printed leaf(const QString &sql, int stack = 1)
{
    Printed p;
    p.sql = sql;
    p.stack = stack;
    return p;
}

Printed parameter(const QVariant &value)
{
    Printed p = leaf(QStringLiteral("?"));
    p.params.push_back(value);
    return p;
}

Printed parenthesised(Printed p)
{
    p.sql = u'(' + p.sql + u')';
    p.precedence = Atom;
    p.stack += 1;
    return p;
}

// Builds a node from text and pieces: pending is how many parser entries wait
// before the next piece (an operator and its left side, a function's name and
// its arguments so far).
class Composer {
public:
    explicit Composer(int precedence) { out_.precedence = precedence; out_.stack = 0; }
    Composer &text(QStringView t, int pendingAfter)
    {
        add(t);
        pending_ = pendingAfter;
        return *this;
    }
    Composer &piece(const Printed &p)
    {
        add(p.sql);
        out_.params += p.params;
        out_.stack = std::max(out_.stack, pending_ + p.stack);
        below_ = std::max(below_, p.height);
        return *this;
    }
    Printed done(int levels = 1)
    {
        out_.stack = std::max(out_.stack, pending_);
        out_.height = below_ + levels;
        return out_;
    }

private:
    // "-" before "-" would start a comment.
    void add(QStringView t)
    {
        if (out_.sql.endsWith(u'-') && t.startsWith(u'-'))
            out_.sql += u' ';
        out_.sql += t;
    }

    Printed out_;
    int pending_ = 0;
    int below_ = 0;
};

// a OP b OP c ..., read by SQLite as ((a OP b) OP c) ...
Printed fold(std::vector<Printed> items, const QString &op, int precedence)
{
    Composer c(precedence);
    int height = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            c.text(op, 2);
        c.piece(items[i]);
        height = i == 0 ? items[i].height : 1 + std::max(height, items[i].height);
    }
    Printed p = c.done();
    p.height = height;
    return p;
}

// A long chain as nested groups of at most ChainGroup terms, so that neither
// SQLite's tree nor the nesting of the groups grows much with its length.
Printed grouped(std::vector<Printed> items, const QString &op, int precedence)
{
    if (items.size() <= size_t(ChainGroup))
        return fold(std::move(items), op, precedence);
    const size_t partSize = (items.size() + ChainGroup - 1) / ChainGroup;
    std::vector<Printed> parts;
    for (size_t start = 0; start < items.size(); start += partSize) {
        const size_t end = std::min(items.size(), start + partSize);
        std::vector<Printed> part(std::make_move_iterator(items.begin() + qsizetype(start)),
                                  std::make_move_iterator(items.begin() + qsizetype(end)));
        parts.push_back(part.size() == 1 ? std::move(part.front())
                                         : parenthesised(grouped(std::move(part), op, precedence)));
    }
    return fold(std::move(parts), op, precedence);
}

QString infixText(const QString &op)
{
    return u' ' + op.toUpper() + u' ';
}

// The terms of a chain of "and" or of "or", through the chains of the same operator it holds.
void collectChain(const Expr &e, const QString &op, std::vector<const Expr *> &terms)
{
    if (e.kind == Expr::Kind::Binary && e.op == op) {
        for (const ExprPtr &a : e.args)
            collectChain(*a, op, terms);
        return;
    }
    terms.push_back(&e);
}

std::vector<const Expr *> chainTerms(const Expr &e, const QString &op)
{
    std::vector<const Expr *> terms;
    collectChain(e, op, terms);
    return terms;
}

// Terms joined by op, the costliest first: SQLite's parser keeps nothing pending for it there.
Printed chainOf(std::vector<Printed> items, const QString &op)
{
    auto costliest = std::max_element(items.begin(), items.end(),
                                      [](const Printed &a, const Printed &b) { return a.stack < b.stack; });
    std::rotate(items.begin(), costliest, costliest + 1);
    return grouped(std::move(items), infixText(op), op == QLatin1String("or") ? Or : And);
}

const QString AndOp = QStringLiteral("and");
const QString OrOp = QStringLiteral("or");

}  // namespace

std::optional<Fragment> Translator::condition(QStringView text) const
{
    ExprPtr e = parseCondition(text);
    if (!e)
        return std::nullopt;
    state_ = indexState(chainTerms(*e, AndOp));
    // Whole, so that callers may join it with AND or put NOT before it.
    Printed p = print(*e);
    if (p.precedence < Compare)
        p = parenthesised(std::move(p));
    Fragment f;
    appendChecked(p, f);
    return f;
}

void Translator::appendChecked(const Printed &p, Fragment &out) const
{
    if (p.stack > MaxParserStack || p.height > MaxExpressionHeight)
        throw SqlError(QStringLiteral("表达式过于复杂，请简化后再试"));
    out.sql += p.sql;
    out.params += p.params;
    if (out.params.size() > MaxParameters)
        throw SqlError(QStringLiteral("表达式中的值过多（最多 %1 个）").arg(MaxParameters));
}

Printed Translator::operand(const Expr &e, int minPrecedence) const
{
    Printed p = print(e);
    return p.precedence < minPrecedence ? parenthesised(std::move(p)) : p;
}

Printed Translator::chain(const Expr &e) const
{
    const bool isOr = e.op == OrOp;
    if (isOr)
        if (std::optional<Printed> merged = mergedOr(e))
            return *merged;
    std::vector<Printed> items;
    for (const ExprPtr &a : e.args)
        items.push_back(operand(*a, isOr ? And : Not));
    return chainOf(std::move(items), e.op);
}

// What a value is, as far as "+" needs to know: the client's dialect adds numbers and joins texts.
enum class ValueKind { Number, Text, Null, Unknown };

ValueKind Translator::kindOf(const Expr &e) const
{
    using K = Expr::Kind;
    switch (e.kind) {
    case K::Null:
        return ValueKind::Null;
    case K::Text:
        return ValueKind::Text;
    case K::Column: {
        const FieldType type = scope_.resolve(e.qualifier, e.name).field->type;
        if (isStringType(type))
            return ValueKind::Text;
        const bool number = isIntegerType(type) || isFloatType(type) || type == FieldType::Boolean;
        return number ? ValueKind::Number : ValueKind::Unknown;
    }
    case K::Binary:
        if (e.op == QLatin1String("+"))
            return joinsTexts(e) ? ValueKind::Text : ValueKind::Number;
        return ValueKind::Number;
    case K::Function:
        if (e.name == QLatin1String("isnull")) {
            const ValueKind first = kindOf(*e.args[0]);
            return first == ValueKind::Null ? kindOf(*e.args[1]) : first;
        }
        if (e.name == QLatin1String("convert"))
            return ValueKind::Text;
        return e.name == QLatin1String("getdate") ? ValueKind::Unknown : ValueKind::Number;
    default:
        return ValueKind::Number;
    }
}

// Whether a "+" joins texts: when either side is one. A side whose kind cannot be told (a date)
// beside no text makes the fragment refused: adding and joining would give other rows.
bool Translator::joinsTexts(const Expr &e) const
{
    const ValueKind left = kindOf(*e.args[0]);
    const ValueKind right = kindOf(*e.args[1]);
    if (left == ValueKind::Text || right == ValueKind::Text)
        return true;
    if (left == ValueKind::Unknown || right == ValueKind::Unknown)
        throw SqlError(QStringLiteral("无法判断“+”两侧是数值还是文字，请改写后再试"));
    return false;
}

// A join of texts keeps its operands in their order; a sum or product of numbers may put the
// costlier side first, which keeps right-nested sums within SQLite's parser stack.
Printed Translator::arithmetic(const Expr &e) const
{
    const bool joins = e.op == QLatin1String("+") && joinsTexts(e);
    if (!joins && e.op != QLatin1String("+")
        && (kindOf(*e.args[0]) == ValueKind::Text || kindOf(*e.args[1]) == ValueKind::Text))
        throw SqlError(QStringLiteral("文字不能做“%1”运算").arg(e.op));
    const bool additive = e.op == QLatin1String("+") || e.op == QLatin1String("-");
    const int precedence = joins ? Concat : additive ? Add : Mul;
    Printed left = print(*e.args[0]);
    Printed right = print(*e.args[1]);
    const bool commutes = !joins && (e.op == QLatin1String("+") || e.op == QLatin1String("*"));
    if (commutes && right.stack > left.stack)
        std::swap(left, right);
    if (left.precedence < precedence)
        left = parenthesised(std::move(left));
    if (right.precedence <= precedence)
        right = parenthesised(std::move(right));
    return Composer(precedence).piece(left).text(joins ? QStringView(u"||") : QStringView(e.op), 2).piece(right).done();
}

namespace {

const QString JoinedAlias = QStringLiteral("\"mox_joined\"");

bool isLiteral(const Expr &e)
{
    using K = Expr::Kind;
    return e.kind == K::Integer || e.kind == K::Real || e.kind == K::Text;
}

// A comparison, like, in or between of a column with literals: it is never true of a null column.
bool isColumnTest(const Expr &e)
{
    using K = Expr::Kind;
    static const QStringList comparisons = {QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("<"),
                                            QStringLiteral(">"), QStringLiteral("<="), QStringLiteral(">=")};
    const bool test = e.kind == K::Like || e.kind == K::In || e.kind == K::Between
                      || (e.kind == K::Binary && comparisons.contains(e.op));
    return test && e.args.size() >= 2 && e.args[0]->kind == K::Column
           && std::all_of(e.args.begin() + 1, e.args.end(), [](const ExprPtr &a) { return isLiteral(*a); });
}

}  // namespace

Printed Translator::column(const Expr &e) const
{
    const Scope::Column c = scope_.resolve(e.qualifier, e.name);
    if (!c.joined)
        return leaf(c.sql, c.sql.contains(u'.') ? 3 : 1);
    if (c.joined != searching_)
        throw SqlError(QStringLiteral("此处不能按连接表的列计数：") + e.name);
    return leaf(JoinedAlias + u'.' + quoteIdentifier(c.joined->column), 3);
}

// A test of a joined table's column as a search of that table: "the row names a joined row
// that passes". Both are true of the same rows, since the joined row is the one of its key and
// a missing one has a null column, which the test is never true of. Only where no NOT reaches:
// there a false and a null test make the whole condition alike.
std::optional<Printed> Translator::joinedSearch(const Expr &e) const
{
    if (searching_ || negations_ > 0 || !isColumnTest(e))
        return std::nullopt;
    const Scope::Column c = scope_.resolve(e.args[0]->qualifier, e.args[0]->name);
    if (!c.joined)
        return std::nullopt;
    const QString head = c.sql + QStringLiteral(" IN (SELECT ") + JoinedAlias + u'.' + quoteIdentifier(c.joined->key)
                         + QStringLiteral(" FROM ") + quoteIdentifier(c.joined->table) + QStringLiteral(" AS ") + JoinedAlias
                         + QStringLiteral(" WHERE ");
    return Composer(Compare).text(head, 8).piece(joinedTest(e, c.joined)).text(u")", 0).done(4);
}

// The test of a joined table's column as a test of that table's rows.
Printed Translator::joinedTest(const Expr &e, const JoinedColumn *joined) const
{
    searching_ = joined;
    const auto searched = qScopeGuard([this] { searching_ = nullptr; });
    return print(e);
}

namespace {

// Above every character a stored date text holds after its prefix.
const QString AfterEveryText = QString::fromUcs4(U"\U0010FFFF");

// A bound of a range of date texts: the column's own operator and value.
struct DateBound {
    QString op;
    QString value;
};

// "prefix(x, length) OP date" as a bound of x itself, for a date no longer than the prefix.
// Where the date is as long as the prefix, every x that starts with it has that prefix:
// those lie between the date and the date followed by AfterEveryText.
std::vector<DateBound> prefixBounds(const QString &op, const QString &date, int length)
{
    const bool whole = date.size() == length;
    if (op == QLatin1String(">=") || op == QLatin1String("<") || !whole)
        return {{op, date}};
    const QString after = date + AfterEveryText;
    if (op == QLatin1String("<="))
        return {{QStringLiteral("<"), after}};
    if (op == QLatin1String(">"))
        return {{QStringLiteral(">="), after}};
    return {{QStringLiteral(">="), date}, {QStringLiteral("<"), after}};   // "="
}

QString flipped(const QString &op)
{
    if (op == QLatin1String("<"))
        return QStringLiteral(">");
    if (op == QLatin1String(">"))
        return QStringLiteral("<");
    if (op == QLatin1String("<="))
        return QStringLiteral(">=");
    if (op == QLatin1String(">="))
        return QStringLiteral("<=");
    return op;
}

// A date's text as the client writes it: never one SQLite would read as a number.
bool isDateLiteral(const Expr &e, int length)
{
    static const QRegularExpression date(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}"));
    if (e.kind != Expr::Kind::Text)
        return false;
    const QString text = inspectedValue(e).toString();
    return text.size() <= length && date.match(text).hasMatch();
}

}  // namespace

int Translator::convertedLength(const Expr &convert) const
{
    // Styles 23 and 120 are the date and date-time texts the values are stored as.
    if (convert.style == 23)
        return std::min(convert.typeLength, 10);
    if (convert.style == 120)
        return std::min(convert.typeLength, 19);
    return convert.typeLength;
}

// "convert(nvarchar, column, 23) >= '2022-03-01'" and its kin as a range of the column, which
// its index serves: the stored dates are texts ('yyyy-mm-dd hh:mm:ss', without a 'T', since
// the schema's upgrade), so that the converted text is the stored text's prefix, and a prefix
// compares with a date as the whole text does with the bounds prefixBounds gives.
std::optional<Printed> Translator::dateRange(const Expr &e) const
{
    using K = Expr::Kind;
    static const QStringList ordered = {QStringLiteral("="), QStringLiteral("<"), QStringLiteral(">"),
                                        QStringLiteral("<="), QStringLiteral(">=")};
    const bool compare = e.kind == K::Binary && ordered.contains(e.op) && e.args.size() == 2;
    if (!(compare || (e.kind == K::Between && !e.negated)))
        return std::nullopt;
    const bool literalFirst = compare && e.args[1]->kind == K::Function;
    const Expr &converted = *e.args[literalFirst ? 1 : 0];
    if (converted.kind != K::Function || converted.name != QLatin1String("convert") || converted.args.size() != 1
        || converted.args[0]->kind != K::Column)
        return std::nullopt;
    const Scope::Column column = scope_.resolve(converted.args[0]->qualifier, converted.args[0]->name);
    const int length = convertedLength(converted);
    if (column.joined || !isDateLiteral(*e.args[literalFirst ? 0 : 1], length)
        || (!compare && !isDateLiteral(*e.args[2], length)) || !isDateTimeType(column.field->type)
        || column.field->type == FieldType::Time)
        return std::nullopt;
    std::vector<DateBound> bounds;
    if (compare) {
        bounds = prefixBounds(literalFirst ? flipped(e.op) : e.op, inspectedValue(*e.args[literalFirst ? 0 : 1]).toString(), length);
    } else {
        bounds = prefixBounds(QStringLiteral(">="), inspectedValue(*e.args[1]).toString(), length);
        const std::vector<DateBound> upper = prefixBounds(QStringLiteral("<="), inspectedValue(*e.args[2]).toString(), length);
        bounds.insert(bounds.end(), upper.begin(), upper.end());
    }
    std::vector<Printed> tests;
    for (const DateBound &b : bounds)
        tests.push_back(Composer(Compare).piece(leaf(column.sql, 3)).text(infixText(b.op), 2).piece(parameter(b.value)).done());
    return tests.size() == 1 ? tests.front() : fold(std::move(tests), infixText(QStringLiteral("and")), And);
}

namespace {

// A trigram index finds what a like pattern matches exactly when the pattern holds a run of
// three characters that are no wildcards; for shorter runs SQLite's index answers amiss.
bool isTrigramPattern(const QString &pattern)
{
    int run = 0;
    for (const char32_t c : pattern.toUcs4()) {
        run = c == U'%' || c == U'_' ? 0 : run + 1;
        if (run == 3)
            return true;
    }
    return false;
}

// A character that like and the trigram index both match only as itself: no ASCII letter
// (the index folds some other characters onto those, like does not) and nothing with a case.
bool isCaseless(char32_t c)
{
    if (c < 128)
        return !((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'));
    const bool letter = QChar::isLetter(c);
    return (!letter || QChar::category(c) == QChar::Letter_Other) && QChar::toLower(c) == c && QChar::toUpper(c) == c
           && QChar::toTitleCase(c) == c && QChar::toCaseFolded(c) == c;
}

// The text x of a pattern '%x%' whose x holds no wildcard, at least three characters, and only
// caseless ones: the index's phrase of x finds exactly the rows whose text holds x, without
// reading each candidate's text again as like through the index does.
std::optional<QString> phraseOfPattern(const QString &pattern)
{
    if (pattern.size() < 5 || !pattern.startsWith(u'%') || !pattern.endsWith(u'%'))
        return std::nullopt;
    const QString text = pattern.mid(1, pattern.size() - 2);
    const QList<uint> characters = text.toUcs4();
    if (characters.size() < 3 || std::any_of(characters.begin(), characters.end(), [](uint c) {
            return c == U'%' || c == U'_' || !isCaseless(char32_t(c));
        }))
        return std::nullopt;
    return u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

}  // namespace

// A like of a phrase (phraseOfPattern) on a text column of a trigram index: the index's columns
// that hold the column's texts, and the phrase.
struct IndexPhrase {
    const TextSearchIndex *index = nullptr;
    QString keySql;        // the relation's key, qualified
    QString phrase;
    QStringList columns;   // the index's
};

// A like of a text on a column that a trigram index holds.
struct IndexedLike {
    Scope::Column column;
    QString indexed;   // the index's column
    QString pattern;
};

namespace {

// The index's column that holds the relation's column; nullptr when none does. By the name the
// relation reads the column under: a view's column may be the table's under another.
const QString *indexedColumnOf(const Scope::Column &c)
{
    const TextSearchIndex &index = c.relation->textSearch;
    const QString stored = c.joined ? QString() : c.relation->quotedName(*c.field);
    const auto indexed = std::find_if(index.columns.begin(), index.columns.end(),
                                      [&](const QString &column) { return quoteIdentifier(column).compare(stored, Qt::CaseInsensitive) == 0; });
    return indexed == index.columns.end() ? nullptr : &*indexed;
}

QString matchText(const IndexPhrase &p)
{
    const QString columns = p.columns.size() == 1 ? p.columns.front() : u'{' + p.columns.join(u' ') + u'}';
    return columns + QStringLiteral(" : ") + p.phrase;
}

// One phrase in several columns of the index: one search of the index for all of them.
bool mergePhrase(IndexPhrase &into, const IndexPhrase &p)
{
    if (into.index != p.index || into.keySql != p.keySql || into.phrase != p.phrase)
        return false;
    for (const QString &column : p.columns)
        if (!into.columns.contains(column))
            into.columns << column;
    return true;
}

void addPhrase(std::vector<IndexPhrase> &phrases, const IndexPhrase &p)
{
    if (std::none_of(phrases.begin(), phrases.end(), [&](IndexPhrase &into) { return mergePhrase(into, p); }))
        phrases.push_back(p);
}

// "the row's key is among the keys the index finds": the same rows as the likes of the phrase
// in each of its columns, or'ed, where no NOT reaches (a null column is in no index row, where
// like is null, and only true terms decide a condition without NOT).
Printed phraseSearch(const IndexPhrase &p)
{
    const QString table = quoteIdentifier(p.index->table);
    return Composer(Compare).text(p.keySql + QStringLiteral(" IN (SELECT rowid FROM ") + table + QStringLiteral(" WHERE ")
                                      + table + QStringLiteral(" MATCH "), 8)
        .piece(parameter(matchText(p))).text(u")", 0).done(4);
}

}  // namespace

bool isConstantTrue(const Expr &e)
{
    using K = Expr::Kind;
    return e.kind == K::Binary && e.op == QLatin1String("=") && e.args.size() == 2 && e.args[0]->kind == K::Integer
           && e.args[1]->kind == K::Integer && inspectedValue(*e.args[0]) == inspectedValue(*e.args[1]);
}

// The rows whose state column is known hold their texts in that state's columns of the index.
QStringList Translator::indexColumns(const TextSearchIndex &index, const QString &column) const
{
    if (index.stateColumn.isEmpty())
        return {column};
    if (!state_)
        return {column, index.stoppedPrefix + column};
    return {*state_ == 0 ? column : index.stoppedPrefix + column};
}

// The column of "column like 'text'" when a trigram index holds it and no NOT reaches the term;
// nothing for any other term.
std::optional<IndexedLike> Translator::indexedLike(const Expr &e) const
{
    using K = Expr::Kind;
    if (e.kind != K::Like || e.negated || negations_ > 0 || e.args[0]->kind != K::Column || e.args[1]->kind != K::Text)
        return std::nullopt;
    const Scope::Column c = scope_.resolve(e.args[0]->qualifier, e.args[0]->name);
    const QString *indexed = indexedColumnOf(c);
    if (!indexed)
        return std::nullopt;
    return IndexedLike{c, *indexed, inspectedValue(*e.args[1]).toString()};
}

std::optional<IndexPhrase> Translator::indexPhrase(const Expr &e) const
{
    const std::optional<IndexedLike> like = indexedLike(e);
    const std::optional<QString> phrase = like ? phraseOfPattern(like->pattern) : std::nullopt;
    if (!phrase)
        return std::nullopt;
    const TextSearchIndex &index = like->column.relation->textSearch;
    return IndexPhrase{&index, like->column.prefix + quoteIdentifier(index.key), *phrase,
                       indexColumns(index, like->indexed)};
}

// "column like '%x%'" on a text column of a trigram index as "the row's key is among the keys
// the index finds", where no NOT reaches: by the index's phrase where the pattern is one, else
// by like through the index.
std::optional<Printed> Translator::indexedTextSearch(const Expr &e) const
{
    if (std::optional<IndexPhrase> p = indexPhrase(e))
        return phraseSearch(*p);
    const std::optional<IndexedLike> like = indexedLike(e);
    if (!like || !isTrigramPattern(like->pattern))
        return std::nullopt;
    const Scope::Column &c = like->column;
    const TextSearchIndex &index = c.relation->textSearch;
    // The key is the relation's own column of that name, whether or not the reader may name it.
    Composer keys(Compare);
    keys.text(c.prefix + quoteIdentifier(index.key) + QStringLiteral(" IN ("), 4);
    const QStringList columns = indexColumns(index, like->indexed);
    for (const QString &column : columns) {
        keys.text(QString(&column == &columns.front() ? QString() : QStringLiteral(" UNION ALL ")) + QStringLiteral("SELECT rowid FROM ")
                      + quoteIdentifier(index.table) + QStringLiteral(" WHERE ") + quoteIdentifier(column) + QStringLiteral(" LIKE "),
                  8);
        keys.piece(parameter(boundValue(*e.args[1])));
    }
    return keys.text(u")", 0).done(4);
}

// An or of likes of one phrase in several indexed columns as one search of the index.
std::optional<Printed> Translator::mergedOr(const Expr &e) const
{
    std::vector<IndexPhrase> phrases;
    std::vector<const Expr *> others;
    size_t phraseTerms = 0;
    for (const Expr *term : chainTerms(e, OrOp)) {
        if (std::optional<IndexPhrase> p = indexPhrase(*term)) {
            ++phraseTerms;
            addPhrase(phrases, *p);
        } else {
            others.push_back(term);
        }
    }
    if (phrases.size() == phraseTerms)
        return std::nullopt;
    std::vector<Printed> items;
    for (const IndexPhrase &p : phrases)
        items.push_back(phraseSearch(p));
    for (const Expr *term : others)
        items.push_back(operand(*term, And));
    return items.size() == 1 ? items.front() : chainOf(std::move(items), OrOp);
}

// The value a term "state column = integer" gives the text index's state column.
std::optional<qint64> Translator::stateOfTerm(const Expr &e) const
{
    using K = Expr::Kind;
    if (e.kind != K::Binary || e.op != QLatin1String("=") || e.args.size() != 2)
        return std::nullopt;
    const Expr *column = e.args[0].get(), *value = e.args[1].get();
    if (column->kind != K::Column)
        std::swap(column, value);
    if (column->kind != K::Column || value->kind != K::Integer)
        return std::nullopt;
    const Scope::Column c = scope_.resolve(column->qualifier, column->name);
    const QString &state = c.relation->textSearch.stateColumn;
    if (c.joined || state.isEmpty() || c.relation->quotedName(*c.field).compare(quoteIdentifier(state), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return inspectedValue(*value).toLongLong();
}

std::optional<qint64> Translator::indexState(const std::vector<const Expr *> &terms) const
{
    for (const Expr *term : terms)
        if (std::optional<qint64> state = stateOfTerm(*term))
            return state;
    return std::nullopt;
}

// A term that is likes of one phrase in indexed columns, or'ed, maybe with tests of joined
// tables' columns (which whenNoJoinedRow turns off): that phrase in all those columns.
std::optional<IndexPhrase> Translator::searchPhrase(const Expr &e, Fragment *whenNoJoinedRow) const
{
    std::optional<IndexPhrase> phrase;
    std::vector<Printed> noJoinedRow;
    for (const Expr *term : chainTerms(e, OrOp)) {
        if (std::optional<IndexPhrase> p = indexPhrase(*term)) {
            if (!phrase)
                phrase = p;
            else if (!mergePhrase(*phrase, *p))
                return std::nullopt;
            continue;
        }
        if (!whenNoJoinedRow || !isColumnTest(*term))
            return std::nullopt;
        const Scope::Column c = scope_.resolve(term->args[0]->qualifier, term->args[0]->name);
        if (!c.joined)
            return std::nullopt;
        const QString head = QStringLiteral("NOT EXISTS (SELECT 1 FROM ") + quoteIdentifier(c.joined->table)
                             + QStringLiteral(" AS ") + JoinedAlias + QStringLiteral(" WHERE ");
        noJoinedRow.push_back(Composer(Not).text(head, 8).piece(joinedTest(*term, c.joined)).text(u")", 0).done(4));
    }
    if (phrase && !noJoinedRow.empty())
        appendChecked(chainOf(std::move(noJoinedRow), AndOp), *whenNoJoinedRow);
    return phrase;
}

std::optional<IndexedSearch> Translator::indexedSearch(QStringView condition) const
{
    const ExprPtr e = parseCondition(condition);
    if (!e)
        return std::nullopt;
    const std::vector<const Expr *> terms = chainTerms(*e, AndOp);
    state_ = indexState(terms);
    for (const Expr *term : terms) {
        std::optional<IndexedSearch> search;
        bool inState = false;   // the keys are of the rows in state_ alone
        if (term->kind == Expr::Kind::Exists) {
            search = lineSearchOf(*term);
        } else if (IndexedSearch found; std::optional<IndexPhrase> p = searchPhrase(*term, &found.whenNoJoinedRow)) {
            const QString table = quoteIdentifier(p->index->table);
            found.keys = {QStringLiteral("(SELECT rowid AS k FROM ") + table + QStringLiteral(" WHERE ") + table
                              + QStringLiteral(" MATCH ?)"),
                          {matchText(*p)}};
            found.keySql = p->keySql;
            found.keysInOrder = true;
            search = std::move(found);
            inState = true;
        }
        if (!search)
            continue;
        std::vector<Printed> rest;
        for (const Expr *other : terms)
            if (other != term && !isConstantTrue(*other) && !(inState && state_ == 0 && stateOfTerm(*other) == 0))
                rest.push_back(operand(*other, Not));
        if (!rest.empty()) {
            Printed p = chainOf(std::move(rest), AndOp);
            if (p.precedence < Compare)
                p = parenthesised(std::move(p));
            search->rest = Fragment();
            appendChecked(p, *search->rest);
        }
        return search;
    }
    return std::nullopt;
}

Printed Translator::print(const Expr &e) const
{
    using K = Expr::Kind;
    if (std::optional<Printed> search = joinedSearch(e))
        return *search;
    if (std::optional<Printed> range = dateRange(e))
        return *range;
    if (std::optional<Printed> search = indexedTextSearch(e))
        return *search;
    switch (e.kind) {
    case K::Null:
        return leaf(QStringLiteral("NULL"));
    case K::Real:
        if (!std::isfinite(e.value.toDouble()))
            throw SqlError(QStringLiteral("数值超出范围：") + e.value.toString());
        return parameter(boundValue(e));
    case K::Integer:
    case K::Text:
        return parameter(boundValue(e));
    case K::Column:
        return column(e);
    case K::Unary: {
        if (e.op == QLatin1String("not")) {
            ++negations_;
            const auto negated = qScopeGuard([this] { --negations_; });
            return Composer(Not).text(u"NOT ", 1).piece(operand(*e.args[0], Not)).done();
        }
        return Composer(Unary).text(u"-", 1).piece(operand(*e.args[0], Unary)).done();
    }
    case K::Binary:
        if (e.op == QLatin1String("and") || e.op == QLatin1String("or"))
            return chain(e);
        if (QStringView(u"+-*/").contains(e.op))
            return arithmetic(e);
        return Composer(Compare).piece(operand(*e.args[0], Add)).text(infixText(e.op), 2)
            .piece(operand(*e.args[1], Add)).done();
    case K::Like:
        // A category filter matches a level code prefix that is written out, never one computed.
        if (e.args[0]->kind == K::Column && e.args[0]->name.compare(u"levelcode", Qt::CaseInsensitive) == 0
            && e.args[1]->kind != K::Text)
            throw SqlError(QStringLiteral("层级码条件只能是文字：") + e.args[0]->name);
        return Composer(Compare).piece(likeValue(*e.args[0]))
            .text(e.negated ? u" NOT LIKE " : u" LIKE ", e.negated ? 3 : 2).piece(operand(*e.args[1], Add)).done();
    case K::In: {
        Composer c(Compare);
        c.piece(operand(*e.args[0], Add)).text(e.negated ? u" NOT IN (" : u" IN (", 4);
        for (size_t i = 1; i < e.args.size(); ++i) {
            if (i > 1)
                c.text(u",", 5);
            c.piece(operand(*e.args[i], Add));
        }
        return c.text(u")", 0).done();
    }
    case K::Between:
        return Composer(Compare).piece(operand(*e.args[0], Add))
            .text(e.negated ? u" NOT BETWEEN " : u" BETWEEN ", e.negated ? 3 : 2).piece(operand(*e.args[1], Add))
            .text(u" AND ", e.negated ? 5 : 4).piece(operand(*e.args[2], Add)).done();
    case K::IsNull:
        return Composer(Compare).piece(operand(*e.args[0], Add))
            .text(e.negated ? u" IS NOT NULL" : u" IS NULL", 0).done();
    case K::Function:
        return function(e);
    case K::Exists:
        return lineSubquery(e);
    }
    throw SqlError(QStringLiteral("无法翻译的表达式"));
}

namespace {

// A date or date-time as the text the searches match: "yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss",
// whichever way the value was stored.
Composer &dateText(Composer &c, const Printed &value, int length)
{
    return c.text(u"substr(replace(CAST(", 7).piece(value)
        .text(QStringLiteral(" AS TEXT),'T',' '),1,") + QString::number(length) + u')', 0);
}

int dateTextLength(FieldType type)
{
    return type == FieldType::Date ? 10 : type == FieldType::Time ? 8 : 19;
}

}  // namespace

// A like on a date column compares the date's text, never what CAST makes of it.
Printed Translator::likeValue(const Expr &e) const
{
    Printed value = operand(e, Add);
    if (e.kind != Expr::Kind::Column)
        return value;
    const FieldDef &field = *scope_.resolve(e.qualifier, e.name).field;
    if (!isDateTimeType(field.type))
        return value;
    Composer c(Atom);
    return dateText(c, value, dateTextLength(field.type)).done(3);
}

// The tables of a sub-query over the lines, and the sample columns it may search.
struct Translator::LineTables {
    const Relation *lines = nullptr;
    const Relation *samples = nullptr;
    Relation searchable;
};

Translator::LineTables Translator::lineTables(const Expr &e) const
{
    const LineSubquery &sq = *e.subquery;
    const Schema *schema = scope_.schema();
    if (!schema)
        throw SqlError(QStringLiteral("此处不允许子查询"));
    if (scope_.hasAlias(sq.lineAlias) || scope_.hasAlias(sq.joinAlias))
        throw SqlError(QStringLiteral("子查询的别名与外层重复"));
    LineTables t;
    t.lines = schema->relation(sq.lineTable);
    t.samples = schema->relation(sq.joinTable);
    if (!t.lines || !t.samples || !t.lines->column(sq.key) || !t.lines->column(u"goodsid"))
        throw SqlError(QStringLiteral("未知的表或视图：") + sq.lineTable);
    t.searchable.name = t.samples->name;
    for (const char *column : {"tablecode", "name", "namecode", "goodsmodal"})
        if (const FieldDef *f = t.samples->column(QString::fromLatin1(column)))
            t.searchable.addColumn(*f);
    t.searchable.textSearch = t.samples->textSearch;
    return t;
}

Printed Translator::lineSubquery(const Expr &e) const
{
    const LineSubquery &sq = *e.subquery;
    const LineTables tables = lineTables(e);
    Scope inner;
    inner.add(sq.joinAlias, sq.joinAlias, &tables.searchable);
    const Printed condition = Translator(inner, now_).operand(*e.args[0], Not);
    // Asked as "the row has a line whose sample matches", run as "the row is among the rows of the
    // lines of the matching samples": the samples are searched once, not once for each line of
    // each row. The same rows, as every line names an existing sample (the lines' foreign key).
    const QString line = quoteIdentifier(sq.lineAlias);
    const QString sample = quoteIdentifier(sq.joinAlias);
    const QString head = u'(' + scope_.resolve(sq.outerQualifier, sq.key).sql + QStringLiteral(" IN (SELECT ") + line + u'.'
                         + quoteIdentifier(sq.key) + QStringLiteral(" FROM ") + quoteIdentifier(tables.lines->name)
                         + QStringLiteral(" AS ") + line + QStringLiteral(" WHERE ") + line
                         + QStringLiteral(".\"goodsid\" IN (SELECT ") + sample + QStringLiteral(".\"goodsid\" FROM ")
                         + quoteIdentifier(tables.samples->name) + QStringLiteral(" AS ") + sample + QStringLiteral(" WHERE ");
    return Composer(Atom).text(head, 14).piece(condition).text(u")))", 0).done(5);
}

// A sub-query over the lines whose samples' condition is one phrase of the samples' index: the
// rows' keys from the index's samples through the lines that name them, without the samples.
std::optional<IndexedSearch> Translator::lineSearchOf(const Expr &e) const
{
    const LineSubquery &sq = *e.subquery;
    const LineTables tables = lineTables(e);
    Scope inner;
    inner.add(sq.joinAlias, sq.joinAlias, &tables.searchable);
    const std::optional<IndexPhrase> phrase = Translator(inner, now_).searchPhrase(*e.args[0], nullptr);
    if (!phrase)
        return std::nullopt;
    const QString index = quoteIdentifier(phrase->index->table);
    const QString line = quoteIdentifier(sq.lineAlias);
    IndexedSearch search;
    search.keys = {QStringLiteral("(SELECT DISTINCT ") + line + u'.' + quoteIdentifier(sq.key) + QStringLiteral(" AS k FROM ")
                       + index + QStringLiteral(" AS \"mox_sample\" CROSS JOIN ") + quoteIdentifier(tables.lines->name)
                       + QStringLiteral(" AS ") + line + QStringLiteral(" ON ") + line
                       + QStringLiteral(".\"goodsid\"=\"mox_sample\".rowid WHERE \"mox_sample\".") + index
                       + QStringLiteral(" MATCH ?)"),
                   {matchText(*phrase)}};
    search.keySql = scope_.resolve(sq.outerQualifier, sq.key).sql;
    return search;
}

Printed Translator::function(const Expr &e) const
{
    if (e.name == QLatin1String("getdate")) {
        usedNow_ = true;
        return parameter(dateTimeText(now_));
    }
    if (e.name == QLatin1String("datediff")) {
        // The unit comes from the grammar's fixed list.
        return Composer(Atom).text(QStringLiteral("mox_datediff('") + e.unit + QStringLiteral("',"), 5)
            .piece(print(*e.args[0])).text(u",", 5).piece(print(*e.args[1])).text(u")", 0).done();
    }
    if (e.name == QLatin1String("convert")) {
        Composer c(Atom);
        return dateText(c, print(*e.args[0]), convertedLength(e)).done(3);
    }
    if (e.name == QLatin1String("isnull")) {
        return Composer(Atom).text(u"ifnull(", 3).piece(print(*e.args[0])).text(u",", 5)
            .piece(print(*e.args[1])).text(u")", 0).done();
    }
    throw SqlError(QStringLiteral("不支持的函数：") + e.name);
}

Selection Translator::fieldList(QStringView text) const
{
    FieldList list = parseFieldList(text);
    Selection s;
    s.top = list.top;
    QSet<QString> seen;
    auto addColumn = [&](const FieldDef &f, const QString &sql) {
        if (seen.contains(f.name.toLower()))
            return;
        seen.insert(f.name.toLower());
        if (!s.sql.isEmpty())
            s.sql += u',';
        s.sql += sql + QStringLiteral(" AS ") + quoteIdentifier(f.name);
        s.fields.push_back(f);
    };
    for (const ColumnRef &ref : list.columns) {
        if (ref.name == QLatin1String("*")) {
            // "*" and "a.*" mean the columns of the relation the client named.
            const Relation &main = scope_.mainRelation();
            for (const FieldDef &f : main.columns())
                addColumn(f, scope_.resolve(QString(), f.name).sql);
            continue;
        }
        Scope::Column c = scope_.resolve(ref.qualifier, ref.name);
        addColumn(*c.field, c.sql);
    }
    return s;
}

QString Translator::sortList(QStringView text, bool reversed) const
{
    QString sql;
    for (const SortItem &item : parseSortList(text)) {
        if (!sql.isEmpty())
            sql += u',';
        sql += scope_.resolve(item.column.qualifier, item.column.name).sql;
        sql += item.descending != reversed ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    }
    return sql;
}

namespace {

// A literal's value, a negative number included; nullopt for what only SQLite can compute.
std::optional<QVariant> literalValue(const Expr &e)
{
    using K = Expr::Kind;
    if (e.kind == K::Null)
        return QVariant();
    if (e.kind == K::Integer || e.kind == K::Real || e.kind == K::Text)
        return e.value;
    if (e.kind != K::Unary || e.op != QLatin1String("-"))
        return std::nullopt;
    const std::optional<QVariant> operand = literalValue(*e.args[0]);
    if (!operand || operand->isNull())
        return std::nullopt;
    if (operand->typeId() == QMetaType::LongLong)
        return QVariant(-operand->toLongLong());   // a literal is at most the highest qint64, whose negative fits
    if (operand->typeId() == QMetaType::Double)
        return QVariant(-operand->toDouble());
    return std::nullopt;
}

QString sqlTextLiteral(const QString &text)
{
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

}  // namespace

namespace {

// A number literal beyond the range of a double, in the value or anywhere in what computes it.
const Expr *infiniteLiteral(const Expr &e)
{
    if (e.kind == Expr::Kind::Real && !std::isfinite(e.value.toDouble()))
        return &e;
    for (const ExprPtr &a : e.args)
        if (const Expr *found = infiniteLiteral(*a))
            return found;
    return nullptr;
}

}  // namespace

// Literals are checked here; a computed value goes through mox_fit, which checks it by the
// same rule as it is stored. A number that fits no column is refused as not fitting this one.
Printed Translator::valueFor(const FieldDef &target, const Expr &e) const
{
    const std::optional<QVariant> literal = literalValue(e);
    if (const Expr *infinite = infiniteLiteral(e))
        throw SqlError(misfitText(target.name, literal ? *literal : infinite->value));
    if (!isCheckedColumn(target))
        return print(e);
    if (literal) {
        const ColumnFit fit = fitColumn(target, *literal);
        if (!fit.value)
            throw SqlError(fit.refusal);
        return fit.value->isNull() ? leaf(QStringLiteral("NULL")) : parameter(*fit.value);
    }
    const QString head = QStringLiteral("mox_fit(") + sqlTextLiteral(fieldTypeName(target.type)) + u','
                         + QString::number(target.size) + u',' + sqlTextLiteral(target.name) + u',';
    return Composer(Atom).text(head, 7).piece(print(e)).text(u")", 0).done();
}

Scope::Column Translator::writtenColumn(const QString &name) const
{
    Scope::Column c = scope_.resolve(QString(), name);
    const Relation &relation = scope_.mainRelation();
    if (relation.isServerKept(c.field->name))
        throw SqlError(QStringLiteral("该列由服务器计算，不能写入：") + name);
    // Keys are the server's to give, so that no id is ever given twice.
    if (c.field->name.compare(relation.keyColumn, Qt::CaseInsensitive) == 0)
        throw SqlError(QStringLiteral("主键由服务器分配：") + name);
    return c;
}

Fragment Translator::assignments(QStringView text) const
{
    Fragment f;
    QSet<QString> seen;
    for (const Assignment &a : parseAssignments(text)) {
        Scope::Column c = writtenColumn(a.column);
        if (seen.contains(c.field->name.toLower()))
            throw SqlError(QStringLiteral("重复赋值的列：") + a.column);
        seen.insert(c.field->name.toLower());
        if (!f.sql.isEmpty())
            f.sql += u',';
        f.sql += quoteIdentifier(c.field->name) + u'=';
        appendChecked(valueFor(*c.field, *a.value), f);
    }
    return f;
}

InsertParts Translator::insert(QStringView fields, QStringView values) const
{
    InsertColumns columns = insertColumns(fields);
    Fragment valueSql = insertValues(columns, values);
    return {std::move(columns.sql), std::move(valueSql)};
}

InsertColumns Translator::insertColumns(QStringView fields) const
{
    InsertColumns columns;
    for (const QString &name : parseColumnNames(fields)) {
        const FieldDef *field = writtenColumn(name).field;
        if (std::find(columns.fields.begin(), columns.fields.end(), field) != columns.fields.end())
            throw SqlError(QStringLiteral("重复的字段：") + name);
        if (!columns.fields.empty())
            columns.sql += u',';
        columns.sql += quoteIdentifier(field->name);
        columns.fields.push_back(field);
    }
    return columns;
}

Fragment Translator::insertValues(const InsertColumns &columns, QStringView values) const
{
    const std::vector<ExprPtr> exprs = parseValueList(values);
    if (columns.fields.size() != exprs.size())
        throw SqlError(QStringLiteral("字段个数与值个数不一致"));
    Scope noColumns;
    Translator valueTranslator(noColumns, now_);
    Fragment out;
    for (size_t i = 0; i < exprs.size(); ++i) {
        if (i > 0)
            out.sql += u',';
        valueTranslator.appendChecked(valueTranslator.valueFor(*columns.fields[i], *exprs[i]), out);
    }
    return out;
}

}  // namespace sqlg
