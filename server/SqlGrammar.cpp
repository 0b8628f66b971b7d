/*
 * Tokenizes the SQL fragments clients send and parses them by recursive descent into expression
 * trees and lists, throwing SqlError for anything outside the grammar. tokenize numbers each
 * string and number literal with a slot in order of appearance. A condition's Parser copies those
 * slots onto its literal nodes only when the thread's current LiteralTracking tracks that exact
 * text. boundValue then binds slot markers instead of values, while inspectedValue and
 * Parser::inspected record the slots whose values shape the result, so one translation can serve
 * conditions that differ only in other literals. Depth is bounded twice: Nesting counts recursive
 * constructs against MaxNesting, and finish gives each node a depth checked against MaxTreeDepth.
 */
#include "SqlGrammar.h"

#include <QHash>
#include <QSet>

#include <algorithm>

// Lets a QVariant hold a LiteralSlot, which boundValue stores and literalOfSlot reads back.
Q_DECLARE_METATYPE(sqlg::LiteralSlot)

namespace sqlg {

namespace {

// The innermost live tracker of this thread; each tracker remembers the one it replaced, so nested
// trackers form a stack.
thread_local LiteralTracking *tracking = nullptr;

}  // namespace

// Becomes the current tracker and keeps the previous one in outer_, which the destructor restores,
// so trackers are expected to end in the reverse order of their creation, as nested scopes give.
LiteralTracking::LiteralTracking(QStringView condition) : condition_(condition.toString()), outer_(tracking)
{
    tracking = this;
}

LiteralTracking::~LiteralTracking()
{
    tracking = outer_;
}

// Records each slot once, in the order first seen; slot -1, a literal that belongs to no tracked
// text, is ignored.
void LiteralTracking::inspect(int slot)
{
    if (slot >= 0 && std::find(inspected_.begin(), inspected_.end(), slot) == inspected_.end())
        inspected_.push_back(slot);
}

// A literal without a slot, or any literal when no tracker is live, binds its plain value;
// otherwise only its index is bound, e.g. the third literal of the text binds as LiteralSlot{2}.
QVariant boundValue(const Expr &literal)
{
    if (literal.slot < 0 || !tracking)
        return literal.value;
    return QVariant::fromValue(LiteralSlot{literal.slot});
}

// The real value is returned even while tracking, but its slot is noted, so a translation built
// from it holds only for this same value.
const QVariant &inspectedValue(const Expr &literal)
{
    if (tracking)
        tracking->inspect(literal.slot);
    return literal.value;
}

// Only a QVariant of exactly the LiteralSlot type counts; a plain integer 2 gives nullopt.
std::optional<int> literalOfSlot(const QVariant &bound)
{
    if (bound.metaType() != QMetaType::fromType<LiteralSlot>())
        return std::nullopt;
    return bound.value<LiteralSlot>().index;
}

// Real when toLongLong fails: "1.5" and "1e5" fail, as does "99999999999999999999", which
// overflows 64 bits; "42" parses as an integer.
bool isRealLiteral(const Token &number)
{
    bool integer = false;
    number.text.toLongLong(&integer);
    return !integer;
}

// Strings keep their text, quotes already stripped by tokenize; numbers become a double or a
// qint64 according to isRealLiteral.
QVariant tokenValue(const Token &literal)
{
    if (literal.kind == TokenKind::String)
        return QVariant(literal.text);
    if (isRealLiteral(literal))
        return QVariant(literal.text.toDouble());   // infinite beyond the range of a double
    return QVariant(literal.text.toLongLong());
}

namespace {

// Longer texts are refused before any token is made, which bounds the token vector and the parsing
// work.
constexpr int MaxFragmentLength = 65536;
// parseSortList refuses a list once it grows past this many keys.
constexpr int MaxSortKeys = 64;

// Identifiers are ASCII only; any other letter reaches the refused-character branch of tokenize.
bool isIdentStart(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }
bool isIdentPart(QChar c) { return isIdentStart(c) || (c >= u'0' && c <= u'9'); }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Words that never name a column, table or function here; they only appear in
// attempts to run a statement of one's own.
const QSet<QString> &reservedWords()
{
    // Built once on first use; name() refuses these words, so they appear only where the parser
    // reads them as keywords through isWord.
    static const QSet<QString> words = {
        QStringLiteral("select"), QStringLiteral("union"), QStringLiteral("from"), QStringLiteral("where"),
        QStringLiteral("insert"), QStringLiteral("update"), QStringLiteral("delete"), QStringLiteral("drop"),
        QStringLiteral("exec"), QStringLiteral("execute"), QStringLiteral("alter"), QStringLiteral("create"),
        QStringLiteral("into"), QStringLiteral("values"), QStringLiteral("join"), QStringLiteral("having"),
        QStringLiteral("group"), QStringLiteral("order"), QStringLiteral("attach"), QStringLiteral("pragma"),
        QStringLiteral("exists"), QStringLiteral("case"), QStringLiteral("when"), QStringLiteral("then"),
        QStringLiteral("else"), QStringLiteral("end"), QStringLiteral("declare"), QStringLiteral("set"),
        QStringLiteral("and"), QStringLiteral("or"), QStringLiteral("not"), QStringLiteral("like"),
        QStringLiteral("in"), QStringLiteral("between"), QStringLiteral("is"), QStringLiteral("null"),
        QStringLiteral("asc"), QStringLiteral("desc"), QStringLiteral("top"), QStringLiteral("as"),
    };
    return words;
}

// Shows the token where parsing stopped in error messages: strings are quoted again, the End token
// gets a fixed word, other tokens show their text.
QString describe(const Token &t)
{
    switch (t.kind) {
    case TokenKind::End: return QStringLiteral("结尾");
    case TokenKind::String: return QStringLiteral("'") + t.text + QStringLiteral("'");
    default: return t.text;
    }
}

// Holds the whole token list, always ending with an End token, and a cursor into it.
class Parser {
public:
    explicit Parser(QStringView text) : tokens_(tokenize(text)) {}
    // A condition's parser: its literals are slots while the condition is tracked.
    struct Condition {};
    // Tracks only when the current tracker's text equals this text; a non-empty condition of
    // another text parsed while tracking marks the tracker, as its literals get no slots.
    Parser(QStringView text, Condition) : Parser(text)
    {
        if (!tracking)
            return;
        tracked_ = tracking->tracks(text);
        if (!tracked_ && !atEnd())
            tracking->noteOtherCondition();
    }

    bool atEnd() const { return peek().kind == TokenKind::End; }
    const Token &peek(int ahead = 0) const
    {
        // Clamps to the last token, End, so lookahead past the text keeps returning End rather
        // than reading beyond the vector.
        size_t i = std::min(pos_ + size_t(ahead), tokens_.size() - 1);
        return tokens_[i];
    }
    // Copies the token before advancing; the cursor never moves off End, so repeated takes at the
    // end keep returning it.
    Token take() { Token t = peek(); if (pos_ < tokens_.size() - 1) ++pos_; return t; }

    bool isWord(const char *word, int ahead = 0) const
    {
        const Token &t = peek(ahead);
        return t.kind == TokenKind::Identifier && t.text == QLatin1String(word);
    }
    bool isSymbol(const char *symbol, int ahead = 0) const
    {
        const Token &t = peek(ahead);
        return t.kind == TokenKind::Symbol && t.text == QLatin1String(symbol);
    }
    bool acceptWord(const char *word) { if (isWord(word)) { take(); return true; } return false; }
    bool acceptSymbol(const char *symbol) { if (isSymbol(symbol)) { take(); return true; } return false; }

    // Reports the 1-based position of the current token: a token at index 0 shows position 1.
    [[noreturn]] void fail(const QString &what) const
    {
        throw SqlError(what + QStringLiteral("（位置 ") + QString::number(peek().position + 1)
                       + QStringLiteral("：") + describe(peek()) + QStringLiteral("）"));
    }
    void expectSymbol(const char *symbol)
    {
        if (!acceptSymbol(symbol))
            fail(QStringLiteral("语法错误：缺少“") + QLatin1String(symbol) + QStringLiteral("”"));
    }
    void expectEnd()
    {
        if (!atEnd())
            fail(QStringLiteral("语法错误：多余的内容"));
    }

    // Only identifiers are names, and reserved words are refused here, so a keyword never passes
    // as a column or table name.
    QString name()
    {
        const Token &t = peek();
        if (t.kind != TokenKind::Identifier)
            fail(QStringLiteral("语法错误：此处应为名称"));
        if (reservedWords().contains(t.text))
            fail(QStringLiteral("不允许的关键字"));
        return take().text;
    }

    // Accepts name and qualifier.name, and with allowStar also * and qualifier.*.
    ColumnRef columnRef(bool allowStar)
    {
        ColumnRef ref;
        if (allowStar && acceptSymbol("*")) {
            ref.name = QStringLiteral("*");
            return ref;
        }
        ref.name = name();
        if (acceptSymbol(".")) {
            ref.qualifier = ref.name;
            if (allowStar && acceptSymbol("*"))
                ref.name = QStringLiteral("*");
            else
                ref.name = name();
        }
        return ref;
    }

    ExprPtr expression() { return orExpr(); }

    // An item of a value list. A literal standing alone, as most are, is read at once: the
    // descent through every level of the grammar would give the same node.
    ExprPtr listItem()
    {
        const Token &t = peek();
        const bool literal = t.kind == TokenKind::Number || t.kind == TokenKind::String || isWord("null");
        const Token &next = peek(1);
        // In "1, 'a', x+1" the first two items go straight to primary; the third, followed by more
        // tokens, takes the full descent.
        if (literal && (next.kind == TokenKind::End || (next.kind == TokenKind::Symbol && next.text == u',')))
            return primary();
        return expression();
    }

private:
    // One level of nesting: a parenthesis, not, unary minus or function call, each
    // of which recurses into the parser.
    struct Nesting {
        // Counted on entry and undone by the destructor even when parsing below throws; entering
        // level 65 fails.
        explicit Nesting(Parser &p) : parser(p)
        {
            if (++parser.nesting_ > MaxNesting)
                parser.fail(QStringLiteral("表达式嵌套过深（最多 %1 层）").arg(MaxNesting));
        }
        ~Nesting() { --parser.nesting_; }
        Parser &parser;
    };

    static ExprPtr make(Expr::Kind kind)
    {
        auto e = std::make_unique<Expr>();
        e->kind = kind;
        return e;
    }
    // Sets the depth of a node whose arguments are complete; refuses too deep a tree.
    ExprPtr finish(ExprPtr e) const
    {
        int below = 0;
        for (const ExprPtr &a : e->args)
            below = std::max(below, a->depth);
        e->depth = below + 1;
        if (e->depth > MaxTreeDepth)
            fail(QStringLiteral("表达式过长或嵌套过深（最多 %1 层运算）").arg(MaxTreeDepth));
        return e;
    }
    ExprPtr binary(const QString &op, ExprPtr l, ExprPtr r) const
    {
        auto e = make(Expr::Kind::Binary);
        e->op = op;
        e->args.push_back(std::move(l));
        e->args.push_back(std::move(r));
        return finish(std::move(e));
    }
    // and, or: one node for the whole chain, however long (both are associative,
    // so a parenthesised chain of the same operator joins it).
    ExprPtr chain(const QString &op, std::vector<ExprPtr> items) const
    {
        if (items.size() == 1)
            return std::move(items.front());
        auto e = make(Expr::Kind::Binary);
        e->op = op;
        for (ExprPtr &item : items) {
            if (item->kind == Expr::Kind::Binary && item->op == op) {
                for (ExprPtr &inner : item->args)
                    e->args.push_back(std::move(inner));
            } else {
                e->args.push_back(std::move(item));
            }
        }
        return finish(std::move(e));
    }

    // Most values and terms are no chain: they are returned as they are, without one.
    ExprPtr orExpr()
    {
        ExprPtr first = andExpr();
        if (!isWord("or"))
            return first;
        std::vector<ExprPtr> items;
        items.push_back(std::move(first));
        while (acceptWord("or"))
            items.push_back(andExpr());
        return chain(QStringLiteral("or"), std::move(items));
    }
    ExprPtr andExpr()
    {
        ExprPtr first = notExpr();
        if (!isWord("and"))
            return first;
        std::vector<ExprPtr> items;
        items.push_back(std::move(first));
        while (acceptWord("and"))
            items.push_back(notExpr());
        return chain(QStringLiteral("and"), std::move(items));
    }
    // not binds looser than comparisons, so "not a = 1" negates the whole predicate; each repeated
    // not recurses and counts one Nesting level.
    ExprPtr notExpr()
    {
        if (acceptWord("not")) {
            Nesting nesting(*this);
            auto e = make(Expr::Kind::Unary);
            e->op = QStringLiteral("not");
            e->args.push_back(notExpr());
            return finish(std::move(e));
        }
        return predicate();
    }

    ExprPtr predicate()
    {
        // One value, then at most one comparison or is, like, in or between after it; "a = b = c"
        // leaves "= c" unparsed for the caller to refuse.
        ExprPtr left = additive();
        const TokenKind next = peek().kind;
        // Only a symbol or identifier can begin an operator; any other token ends the predicate
        // with the bare value.
        if (next != TokenKind::Symbol && next != TokenKind::Identifier)
            return left;
        static const char *comparisons[] = {"=", "<>", "!=", "<=", ">=", "<", ">"};
        for (const char *op : comparisons) {
            if (acceptSymbol(op)) {
                // != is stored as <> so later code meets a single spelling of inequality.
                QString o = QLatin1String(op) == QLatin1String("!=") ? QStringLiteral("<>") : QLatin1String(op);
                return binary(o, std::move(left), additive());
            }
        }
        if (acceptWord("is")) {
            auto e = make(Expr::Kind::IsNull);
            e->negated = acceptWord("not");
            if (!acceptWord("null"))
                fail(QStringLiteral("语法错误：is 之后应为 null"));
            e->args.push_back(std::move(left));
            return finish(std::move(e));
        }
        bool negated = false;
        // A not is taken here only when like, in or between follows; a leading not was already
        // taken by notExpr.
        if (isWord("not") && (isWord("like", 1) || isWord("in", 1) || isWord("between", 1))) {
            take();
            negated = true;
        }
        if (acceptWord("like")) {
            auto e = make(Expr::Kind::Like);
            e->negated = negated;
            e->args.push_back(std::move(left));
            e->args.push_back(additive());
            return finish(std::move(e));
        }
        // args[0] is the tested value and the rest are the items, at least one of them.
        if (acceptWord("in")) {
            auto e = make(Expr::Kind::In);
            e->negated = negated;
            e->args.push_back(std::move(left));
            expectSymbol("(");
            do {
                e->args.push_back(additive());
            } while (acceptSymbol(","));
            expectSymbol(")");
            return finish(std::move(e));
        }
        // between takes the next and itself, so "a between 1 and 2 and b = 3" becomes an and chain
        // of the between and b = 3.
        if (acceptWord("between")) {
            auto e = make(Expr::Kind::Between);
            e->negated = negated;
            e->args.push_back(std::move(left));
            e->args.push_back(additive());
            if (!acceptWord("and"))
                fail(QStringLiteral("语法错误：between 缺少 and"));
            e->args.push_back(additive());
            return finish(std::move(e));
        }
        if (negated)
            fail(QStringLiteral("语法错误"));
        return left;
    }

    // Left-associative loop: a - b - c is (a - b) - c, each operator adding one level, so long
    // sums are bounded by MaxTreeDepth, not MaxNesting.
    ExprPtr additive()
    {
        ExprPtr left = term();
        while (isSymbol("+") || isSymbol("-")) {
            QString op = take().text;
            left = binary(op, std::move(left), term());
        }
        return left;
    }
    ExprPtr term()
    {
        ExprPtr left = unary();
        while (isSymbol("*") || isSymbol("/")) {
            QString op = take().text;
            left = binary(op, std::move(left), unary());
        }
        return left;
    }
    // Minus binds tighter than * and /: "-a * b" is (-a) * b, and -1 stays a Unary over the
    // literal 1.
    ExprPtr unary()
    {
        if (acceptSymbol("-")) {
            Nesting nesting(*this);
            auto e = make(Expr::Kind::Unary);
            e->op = QStringLiteral("-");
            e->args.push_back(unary());
            return finish(std::move(e));
        }
        return primary();
    }

    ExprPtr primary()
    {
        const Token &t = peek();
        if (t.kind == TokenKind::Number || t.kind == TokenKind::String) {
            auto e = make(t.kind == TokenKind::String ? Expr::Kind::Text
                          : isRealLiteral(t)           ? Expr::Kind::Real
                                                       : Expr::Kind::Integer);
            e->value = tokenValue(t);
            // The slot stays only when this parser tracks its text; otherwise it is -1, and
            // boundValue binds the plain value.
            const int slot = take().slot;
            e->slot = tracked_ ? slot : -1;
            return e;
        }
        // Parentheses add a Nesting level but no node: "(a)" returns a itself, which is what lets
        // chain merge a or (b or c).
        if (acceptSymbol("(")) {
            Nesting nesting(*this);
            ExprPtr inner = orExpr();
            expectSymbol(")");
            return inner;
        }
        if (acceptWord("null"))
            return make(Expr::Kind::Null);
        // exists is reserved, so without a following parenthesis it reaches columnRef and is
        // refused there.
        if (isWord("exists") && isSymbol("(", 1))
            return exists();
        // Any other identifier followed by a parenthesis is a call; function() refuses names it
        // does not know.
        if (t.kind == TokenKind::Identifier && isSymbol("(", 1))
            return function();
        auto e = make(Expr::Kind::Column);
        // A bare * is refused here, since allowStar is false.
        ColumnRef ref = columnRef(false);
        e->qualifier = ref.qualifier;
        e->name = ref.name;
        return e;
    }

    void expectWord(const char *word)
    {
        if (!acceptWord(word))
            fail(QStringLiteral("语法错误：缺少“") + QLatin1String(word) + QStringLiteral("”"));
    }
    void expectColumn(const QString &qualifier, const QString &column)
    {
        const ColumnRef ref = columnRef(false);
        if (ref.qualifier != qualifier || ref.name != column)
            fail(QStringLiteral("子查询只能是明细与样品的固定形式"));
    }

    // Only the lines of the outer row joined to their samples, in exactly this shape.
    ExprPtr exists()
    {
        Nesting nesting(*this);
        // Skips the exists word, which primary already checked.
        take();
        expectSymbol("(");
        expectWord("select");
        // The literal's text decides whether the sub-query is accepted, so its slot is noted as
        // inspected and a kept translation holds only while it is the same.
        if (peek().kind != TokenKind::Number || inspected(peek()).text != QLatin1String("1"))
            fail(QStringLiteral("语法错误：子查询应为 select 1"));
        take();
        expectWord("from");
        auto sq = std::make_shared<LineSubquery>();
        sq->lineTable = name();
        // Each line table maps to the column that ties its lines to the outer row.
        static const QHash<QString, QString> lineKeys = {
            {QStringLiteral("st_inoutdetail"), QStringLiteral("inoutid")},
            {QStringLiteral("st_quotationdetail"), QStringLiteral("quotationid")},
        };
        if (!lineKeys.contains(sq->lineTable))
            fail(QStringLiteral("子查询只能查单据明细"));
        sq->key = lineKeys.value(sq->lineTable);
        sq->lineAlias = name();
        expectWord("left");
        expectWord("join");
        sq->joinTable = name();
        if (sq->joinTable != QLatin1String("aa_goods"))
            fail(QStringLiteral("子查询只能联接样品"));
        sq->joinAlias = name();
        if (sq->joinAlias == sq->lineAlias)
            fail(QStringLiteral("子查询的别名重复"));
        expectWord("on");
        expectColumn(sq->lineAlias, QStringLiteral("goodsid"));
        expectSymbol("=");
        expectColumn(sq->joinAlias, QStringLiteral("goodsid"));
        expectWord("where");
        const ColumnRef outer = columnRef(false);
        // The outer column needs a qualifier other than the two inner aliases and must be the key,
        // e.g. a.inoutid for st_inoutdetail.
        if (outer.qualifier.isEmpty() || outer.qualifier == sq->lineAlias || outer.qualifier == sq->joinAlias
            || outer.name != sq->key)
            fail(QStringLiteral("子查询只能是明细与样品的固定形式"));
        sq->outerQualifier = outer.qualifier;
        expectSymbol("=");
        expectColumn(sq->lineAlias, sq->key);
        expectWord("and");
        auto e = make(Expr::Kind::Exists);
        // Everything after the fixed and, up to the closing parenthesis, is the condition on the
        // joined rows, read with the full grammar.
        e->args.push_back(orExpr());
        expectSymbol(")");
        e->subquery = std::move(sq);
        return finish(std::move(e));
    }

    ExprPtr function()
    {
        Nesting nesting(*this);
        auto e = make(Expr::Kind::Function);
        e->name = name();
        expectSymbol("(");
        if (e->name == QLatin1String("getdate")) {
            // no arguments
        } else if (e->name == QLatin1String("datediff")) {
            // The unit is read as a name, so it must be an unreserved identifier before being
            // checked against the four units.
            QString unit = name();
            static const QSet<QString> units = {QStringLiteral("day"), QStringLiteral("week"),
                                                QStringLiteral("month"), QStringLiteral("year")};
            if (!units.contains(unit))
                fail(QStringLiteral("datediff 不支持的单位"));
            e->unit = unit;
            expectSymbol(",");
            e->args.push_back(additive());
            expectSymbol(",");
            e->args.push_back(additive());
        } else if (e->name == QLatin1String("convert")) {
            QString type = name();
            if (type != QLatin1String("nvarchar") && type != QLatin1String("varchar"))
                fail(QStringLiteral("convert 不支持的类型"));
            e->typeName = type;
            // Without a length in parentheses, convert(nvarchar, x) gets length 30.
            e->typeLength = 30;   // the default length of a character type here
            if (acceptSymbol("(")) {
                // The length shapes the tree, so it is inspected; 10.5 is refused here, while 1e3
                // has no dot but toInt gives 0, refused just below.
                if (peek().kind != TokenKind::Number || inspected(peek()).text.contains(u'.'))
                    fail(QStringLiteral("convert 长度应为整数"));
                e->typeLength = take().text.toInt();
                // Only lengths from 1 to 4000 are taken.
                if (e->typeLength <= 0 || e->typeLength > 4000)
                    fail(QStringLiteral("convert 长度无效"));
                expectSymbol(")");
            }
            expectSymbol(",");
            e->args.push_back(additive());
            if (acceptSymbol(",")) {
                if (peek().kind != TokenKind::Number)
                    fail(QStringLiteral("convert 样式应为数字"));
                // The copy returned by take keeps its slot, so inspecting it notes the right
                // literal; 23.5 gives toInt 0 and fails the style check.
                e->style = inspected(take()).text.toInt();
                if (e->style != 23 && e->style != 120)
                    fail(QStringLiteral("convert 不支持的样式"));
            }
        } else if (e->name == QLatin1String("isnull")) {
            e->args.push_back(additive());
            expectSymbol(",");
            e->args.push_back(additive());
        } else {
            // Unknown functions throw directly, without the position that fail adds.
            throw SqlError(QStringLiteral("不支持的函数：") + e->name);
        }
        expectSymbol(")");
        return finish(std::move(e));
    }

    // A literal token whose value shapes the tree, not bound as a value.
    const Token &inspected(const Token &t) const
    {
        // Untracked parsers leave the tracker alone, since their tokens' slots do not belong to
        // the tracked text.
        if (tracked_)
            tracking->inspect(t.slot);
        return t;
    }

    std::vector<Token> tokens_;
    size_t pos_ = 0;
    int nesting_ = 0;
    bool tracked_ = false;
};

}  // namespace

// Scans the text once; literals get slots 0, 1, 2 in order, so "a = 'x' and b > 2" gives 'x' slot
// 0 and 2 slot 1.
std::vector<Token> tokenize(QStringView text)
{
    // The limit counts UTF-16 code units, as QStringView::size does.
    if (text.size() > MaxFragmentLength)
        throw SqlError(QStringLiteral("SQL 片段过长"));
    std::vector<Token> tokens;
    const qsizetype n = text.size();
    qsizetype i = 0;
    int literals = 0;
    auto fail = [&](const QString &what) {
        throw SqlError(what + QStringLiteral("（位置 ") + QString::number(i + 1) + QStringLiteral("）"));
    };
    while (i < n) {
        QChar c = text[i];
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
            ++i;
            continue;
        }
        Token t;
        t.position = int(i);
        // N'...' and n'...' give the same string token as '...': the prefix letter is skipped.
        bool nationalString = (c == u'N' || c == u'n') && i + 1 < n && text[i + 1] == u'\'';
        if (c == u'\'' || nationalString) {
            if (nationalString)
                ++i;
            ++i;
            QString value;
            bool closed = false;
            while (i < n) {
                if (text[i] == u'\'') {
                    // Two quotes inside a string stand for one: 'it''s' gives it's.
                    if (i + 1 < n && text[i + 1] == u'\'') {
                        value += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += text[i++];
            }
            if (!closed) {
                // The error points at the opening quote rather than at the end of the text.
                i = t.position;
                fail(QStringLiteral("引号不成对"));
            }
            t.kind = TokenKind::String;
            t.text = value;
            t.slot = literals++;
        } else if (isDigit(c)) {
            qsizetype start = i;
            while (i < n && isDigit(text[i]))
                ++i;
            // A dot belongs to the number only with a digit after it: "1.5" is one number, while
            // "1." leaves the dot as a symbol token.
            if (i < n && text[i] == u'.' && i + 1 < n && isDigit(text[i + 1])) {
                ++i;
                while (i < n && isDigit(text[i]))
                    ++i;
            }
            // An exponent, as in 1e5 or 2.5E-3.
            const qsizetype sign = i + 1 < n && (text[i + 1] == u'+' || text[i + 1] == u'-') ? 1 : 0;
            // 1e5 and 2.5E-3 take their exponent; "1e" with nothing after it keeps the e, which
            // the next check then refuses.
            if (i < n && (text[i] == u'e' || text[i] == u'E') && i + 1 + sign < n && isDigit(text[i + 1 + sign])) {
                i += 1 + sign;
                while (i < n && isDigit(text[i]))
                    ++i;
            }
            // A letter right after a number is refused, so "12abc" or "0x1F" never splits into a
            // number and a name.
            if (i < n && isIdentStart(text[i]))
                fail(QStringLiteral("无效的数值"));
            t.kind = TokenKind::Number;
            t.text = text.mid(start, i - start).toString();
            t.slot = literals++;
        } else if (isIdentStart(c)) {
            qsizetype start = i;
            while (i < n && isIdentPart(text[i]))
                ++i;
            t.kind = TokenKind::Identifier;
            // Identifiers are lower-cased, so keyword and reserved-word checks ignore case: SELECT
            // is refused like select.
            t.text = text.mid(start, i - start).toString().toLower();
        } else {
            // At the last character this view holds one character, so none of the two-character
            // tests match.
            QStringView two = text.mid(i, 2);
            // Refused outside strings wherever they occur: "a--1", meant as a minus minus one, is
            // refused too.
            if (two == u"--" || two == u"/*")
                fail(QStringLiteral("不允许注释"));
            if (two == u"<>" || two == u"!=" || two == u"<=" || two == u">=") {
                t.text = two.toString();
                i += 2;
            } else if (QStringView(u"(),.=<>+-*/").contains(c)) {
                t.text = QString(c);
                ++i;
            } else if (c == u';') {
                fail(QStringLiteral("不允许多条语句"));
            } else {
                fail(QStringLiteral("不允许的字符“") + QString(c) + QStringLiteral("”"));
            }
            t.kind = TokenKind::Symbol;
        }
        tokens.push_back(std::move(t));
    }
    // The End token sits at the text's length, so an error at the end reports that length plus
    // one.
    Token end;
    end.position = int(n);
    tokens.push_back(end);
    return tokens;
}

ExprPtr parseCondition(QStringView text)
{
    Parser p(text, Parser::Condition{});
    // Empty or blank text has End as its first token and gives nullptr.
    if (p.atEnd())
        return nullptr;
    ExprPtr e = p.expression();
    // The whole text must be consumed; any leftover token fails.
    p.expectEnd();
    return e;
}

FieldList parseFieldList(QStringView text)
{
    Parser p(text);
    FieldList list;
    if (p.acceptWord("top")) {
        const Token &t = p.peek();
        if (t.kind != TokenKind::Number || t.text.contains(u'.'))
            p.fail(QStringLiteral("top 之后应为整数"));
        bool ok = false;
        // The integer must fit in a qint64: "top 99999999999999999999" or "top 1e3" fails
        // toLongLong and is refused.
        list.top = p.peek().text.toLongLong(&ok);
        if (!ok)
            p.fail(QStringLiteral("top 的值超出范围"));
        p.take();
    }
    do {
        // A star, alone or qualified, is allowed in field lists only.
        list.columns.push_back(p.columnRef(true));
    } while (p.acceptSymbol(","));
    p.expectEnd();
    return list;
}

std::vector<SortItem> parseSortList(QStringView text)
{
    Parser p(text);
    std::vector<SortItem> items;
    if (p.atEnd())
        return items;
    do {
        SortItem item;
        item.column = p.columnRef(false);
        // Ascending is the default; asc is optional.
        if (p.acceptWord("desc"))
            item.descending = true;
        else
            p.acceptWord("asc");
        items.push_back(std::move(item));
        // Checked after adding, so the 65th key fails.
        if (items.size() > MaxSortKeys)
            p.fail(QStringLiteral("排序字段过多（最多 %1 个）").arg(MaxSortKeys));
    } while (p.acceptSymbol(","));
    p.expectEnd();
    return items;
}

std::vector<QString> parseColumnNames(QStringView text)
{
    Parser p(text);
    std::vector<QString> names;
    do {
        // Plain names only: no qualifier and no star.
        names.push_back(p.name());
    } while (p.acceptSymbol(","));
    p.expectEnd();
    return names;
}

std::vector<ExprPtr> parseValueList(QStringView text)
{
    Parser p(text);
    std::vector<ExprPtr> values;
    do {
        // Built without Condition, so literals here never carry slots and always bind their plain
        // values.
        values.push_back(p.listItem());
    } while (p.acceptSymbol(","));
    p.expectEnd();
    return values;
}

std::vector<Assignment> parseAssignments(QStringView text)
{
    Parser p(text);
    std::vector<Assignment> list;
    do {
        Assignment a;
        a.column = p.name();
        p.expectSymbol("=");
        // A full expression, so "b=b+1" gives column b and a Binary + node.
        a.value = p.expression();
        list.push_back(std::move(a));
    } while (p.acceptSymbol(","));
    p.expectEnd();
    return list;
}

TableRef parseTableRef(QStringView text)
{
    Parser p(text);
    TableRef ref;
    ref.name = p.name();
    if (!p.atEnd())
        ref.alias = p.name();
    p.expectEnd();
    return ref;
}

}  // namespace sqlg
