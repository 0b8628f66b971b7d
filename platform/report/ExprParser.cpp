/*
 * Parses the text of a report expression into a tree of ExprNode values. Lexer hands out one token
 * per next call, and Parser keeps the current token in tok_, descending through comparison,
 * additive, multiplicative, unary and primary to build nodes held by shared pointers. Any failure
 * stores a message in error_ and returns a null pointer up the chain, where parse turns it into an
 * ExprParseResult with no root. A fresh Parser is made for every parseExpression call, so the
 * depth and operator counts start at zero each time.
 */
#include "Expression.h"

#include <QLocale>

#include <cmath>

namespace {

struct Token {
    // End is also what a default-constructed token holds, which is how next reports the end of
    // input.
    enum class Type { End, Number, String, Ident, Field, Op, LParen, RParen, Comma };
    Type type = Type::End;
    QString text;               // Ident, Op, String
    QString dataSet;            // Field
    double number = 0;          // Number; infinity when beyond the floating-point range
    // integer and integral are set only when the digits had no fraction or exponent and fit in 64
    // bits.
    qint64 integer = 0;         // Number, when integral
    bool integral = false;
};

bool isIdentStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
// '#' may continue an identifier but not start one, so "Page#" is a single name.
bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('#'); }

class Lexer {
public:
    explicit Lexer(const QString &text) : s_(text) {}

    // Returns false only with error set; at the end of input it returns true with an End token,
    // and each call starts from a blank token.
    bool next(Token &t, QString &error)
    {
        skipSpace();
        t = Token();
        if (i_ >= s_.size())
            return true;
        const QChar c = s_[i_];
        // '<' is tried as the start of a bracketed field or variable first and lexed as an
        // operator only if that scan rejects it.
        if (c == QLatin1Char('<') && scanAngleField(t))
            return true;
        if (c.isDigit())
            return scanNumber(t);
        if (c == QLatin1Char('\''))
            return scanString(t, error);
        if (isIdentStart(c))
            return scanIdentOrField(t, error);
        return scanSymbol(t, error);
    }

private:
    void skipSpace()
    {
        while (i_ < s_.size() && s_[i_].isSpace())
            ++i_;
    }

    QString scanIdent()
    {
        const int start = i_;
        while (i_ < s_.size() && isIdentChar(s_[i_]))
            ++i_;
        return s_.mid(start, i_ - start);
    }

    // After "name.": a quoted field name ("..") or a plain identifier.
    bool scanFieldName(QString &field)
    {
        // A quoted field name runs to the next '"' and may hold spaces or dots; a missing closing
        // quote fails.
        if (i_ < s_.size() && s_[i_] == QLatin1Char('"')) {
            const int end = s_.indexOf(QLatin1Char('"'), i_ + 1);
            if (end < 0)
                return false;
            field = s_.mid(i_ + 1, end - i_ - 1);
            i_ = end + 1;
            return true;
        }
        if (i_ < s_.size() && isIdentStart(s_[i_])) {
            field = scanIdent();
            return true;
        }
        return false;
    }

    // <DataSet."field">, <DataSet.field> or <Variable>; anything else is the operator "<".
    bool scanAngleField(Token &t)
    {
        // Each failure restores i_ to the '<', so "a < b" still lexes as the less-than operator;
        // "<Orders.\"Total\">" gives a Field token and "<Page>" an Ident token.
        const int save = i_;
        ++i_;
        if (i_ >= s_.size() || !isIdentStart(s_[i_])) {
            i_ = save;
            return false;
        }
        const QString first = scanIdent();
        QString field;
        if (i_ < s_.size() && s_[i_] == QLatin1Char('.')) {
            ++i_;
            if (!scanFieldName(field)) {
                i_ = save;
                return false;
            }
        }
        if (i_ >= s_.size() || s_[i_] != QLatin1Char('>')) {
            i_ = save;
            return false;
        }
        ++i_;
        if (field.isEmpty()) {
            t.type = Token::Type::Ident;
            t.text = first;
        } else {
            t.type = Token::Type::Field;
            t.dataSet = first;
            t.text = field;
        }
        return true;
    }

    // Digits with an optional fraction and exponent ("1e300", "2.5E-3"). A whole
    // number within 64 bits stays exact; a larger one is a floating-point number.
    bool scanNumber(Token &t)
    {
        const int start = i_;
        skipDigits();
        bool integral = true;
        // A '.' counts as a fraction only when a digit follows it, so in "1." the number ends
        // before the dot.
        if (i_ + 1 < s_.size() && s_[i_] == QLatin1Char('.') && s_[i_ + 1].isDigit()) {
            integral = false;
            ++i_;
            skipDigits();
        }
        if (i_ < s_.size() && (s_[i_] == QLatin1Char('e') || s_[i_] == QLatin1Char('E'))) {
            int k = i_ + 1;
            if (k < s_.size() && (s_[k] == QLatin1Char('+') || s_[k] == QLatin1Char('-')))
                ++k;
            // An exponent is taken only when digits follow the optional sign; in "2e" the number
            // is 2 and "e" starts an identifier.
            if (k < s_.size() && s_[k].isDigit()) {
                integral = false;
                i_ = k;
                skipDigits();
            }
        }
        const QString text = s_.mid(start, i_ - start);
        t.type = Token::Type::Number;
        bool exact = false;
        // toLongLong fails on more than 64 bits, so "99999999999999999999" is not integral and
        // lives on only as a double.
        t.integer = integral ? text.toLongLong(&exact) : 0;
        t.integral = exact;
        bool ok = false;
        t.number = QLocale::c().toDouble(text, &ok);
        // Text beyond the double range, such as "1e999", is marked as infinity so that primary can
        // reject it.
        if (!ok)
            t.number = qInf();
        return true;
    }

    void skipDigits()
    {
        while (i_ < s_.size() && s_[i_].isDigit())
            ++i_;
    }

    bool scanString(Token &t, QString &error)
    {
        QString out;
        ++i_;
        while (i_ < s_.size()) {
            if (s_[i_] == QLatin1Char('\'')) {
                // A doubled quote inside a string stands for one quote: 'it''s' reads as it's.
                if (i_ + 1 < s_.size() && s_[i_ + 1] == QLatin1Char('\'')) {
                    out += QLatin1Char('\'');
                    i_ += 2;
                    continue;
                }
                ++i_;
                t.type = Token::Type::String;
                t.text = out;
                return true;
            }
            out += s_[i_++];
        }
        error = QStringLiteral("unterminated string");
        return false;
    }

    bool scanIdentOrField(Token &t, QString &error)
    {
        const QString first = scanIdent();
        // "Orders.Total" becomes a Field token only when the dot is followed by a quote or an
        // identifier start; otherwise the name is an identifier and the dot is left for the next
        // token.
        if (i_ + 1 < s_.size() && s_[i_] == QLatin1Char('.') && (s_[i_ + 1] == QLatin1Char('"') || isIdentStart(s_[i_ + 1]))) {
            ++i_;
            QString field;
            if (!scanFieldName(field)) {
                error = QStringLiteral("unterminated field name");
                return false;
            }
            t.type = Token::Type::Field;
            t.dataSet = first;
            t.text = field;
            return true;
        }
        const QString lower = first.toLower();
        // The word operators are matched in any case and stored in lower case, which is the form
        // isOp compares against.
        if (lower == QLatin1String("and") || lower == QLatin1String("or") || lower == QLatin1String("not")
            || lower == QLatin1String("xor") || lower == QLatin1String("div") || lower == QLatin1String("mod")) {
            t.type = Token::Type::Op;
            t.text = lower;
            return true;
        }
        t.type = Token::Type::Ident;
        t.text = first;
        return true;
    }

    bool scanSymbol(Token &t, QString &error)
    {
        const QChar c = s_[i_];
        const QChar d = i_ + 1 < s_.size() ? s_[i_ + 1] : QChar();
        if (c == QLatin1Char('(')) { t.type = Token::Type::LParen; ++i_; return true; }
        if (c == QLatin1Char(')')) { t.type = Token::Type::RParen; ++i_; return true; }
        if (c == QLatin1Char(',')) { t.type = Token::Type::Comma; ++i_; return true; }
        static const QString two[] = {QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("<>")};
        // Two-character operators are checked first so that "<=" is not split into "<" and "=".
        for (const auto &op : two)
            if (c == op[0] && d == op[1]) {
                t.type = Token::Type::Op;
                t.text = op;
                i_ += 2;
                return true;
            }
        if (QStringLiteral("+-*/=<>").contains(c)) {
            t.type = Token::Type::Op;
            t.text = c;
            ++i_;
            return true;
        }
        error = QStringLiteral("unexpected character '%1'").arg(c);
        return false;
    }

    // The lexer keeps only a reference, so the text must outlive it; parseExpression holds it for
    // the whole parse.
    const QString &s_;
    int i_ = 0;
};

// Pascal precedence: not / * / div mod and / + - or xor / comparisons.
class Parser {
public:
    explicit Parser(const QString &text) : lexer_(text) {}

    ExprParseResult parse()
    {
        ExprParseResult result;
        // Loads the first token, which every parsing level reads from tok_.
        if (!advance())
            return fail(result);
        ExprPtr root = comparison();
        if (!root)
            return fail(result);
        // A complete expression must consume all the text; "1 2" fails here.
        if (tok_.type != Token::Type::End) {
            error_ = QStringLiteral("unexpected text after the expression");
            return fail(result);
        }
        result.root = root;
        return result;
    }

private:
    ExprParseResult &fail(ExprParseResult &r)
    {
        // Any partial tree is dropped, and a failure that set no message is reported as "syntax
        // error".
        r.root.reset();
        r.error = error_.isEmpty() ? QStringLiteral("syntax error") : error_;
        return r;
    }

    bool advance() { return lexer_.next(tok_, error_); }
    bool isOp(const char *op) const { return tok_.type == Token::Type::Op && tok_.text == QLatin1String(op); }

    static ExprPtr binary(const QString &op, ExprPtr l, ExprPtr r)
    {
        auto n = std::make_shared<ExprNode>();
        n->kind = ExprNode::Kind::Binary;
        n->op = op;
        n->args = {std::move(l), std::move(r)};
        return n;
    }

    template <typename Next>
    ExprPtr level(Next next, std::initializer_list<const char *> ops)
    {
        // Operators of one level are folded left to right, so "a - b - c" becomes (a - b) - c, and
        // each operand comes from the next tighter level.
        ExprPtr left = (this->*next)();
        while (left) {
            const char *found = nullptr;
            for (const char *op : ops)
                if (isOp(op))
                    found = op;
            if (!found)
                break;
            // The count covers every binary operator in the whole expression, not only this level.
            if (++operators_ > kMaxOperators) {
                error_ = QStringLiteral("expression too long");
                return nullptr;
            }
            if (!advance())
                return nullptr;
            ExprPtr right = (this->*next)();
            if (!right)
                return nullptr;
            left = binary(QString::fromLatin1(found), left, right);
        }
        return left;
    }

    ExprPtr comparison() { return level(&Parser::additive, {"=", "<>", "<", ">", "<=", ">="}); }
    ExprPtr additive() { return level(&Parser::multiplicative, {"+", "-", "or", "xor"}); }
    ExprPtr multiplicative() { return level(&Parser::unary, {"*", "/", "div", "mod", "and"}); }

    // Nesting is bounded so that a hostile template cannot exhaust the stack.
    static constexpr int kMaxDepth = 200;
    static constexpr int kMaxOperators = 2000;   // operator chains nest as deeply as they are long

    ExprPtr unary()
    {
        // Every operand passes through here, including each parenthesised and argument expression,
        // so depth_ grows with nesting and is restored on the way back, on failure too.
        if (++depth_ > kMaxDepth) {
            error_ = QStringLiteral("expression nested too deeply");
            return nullptr;
        }
        ExprPtr result = unaryBody();
        --depth_;
        return result;
    }

    ExprPtr unaryBody()
    {
        // Prefix operators apply to another unary, so "- -x" and "not not x" nest; unary '+' is
        // kept as a node.
        if (isOp("not") || isOp("-") || isOp("+")) {
            const QString op = tok_.text;
            if (!advance())
                return nullptr;
            ExprPtr operand = unary();
            if (!operand)
                return nullptr;
            auto n = std::make_shared<ExprNode>();
            n->kind = ExprNode::Kind::Unary;
            n->op = op;
            n->args = {operand};
            return n;
        }
        return primary();
    }

    ExprPtr primary()
    {
        auto n = std::make_shared<ExprNode>();
        switch (tok_.type) {
        case Token::Type::Number:
            // An integer beyond 64 bits is still accepted as a double; only a value beyond the
            // double range fails.
            if (!tok_.integral && !std::isfinite(tok_.number)) {
                error_ = QStringLiteral("number out of range");
                return nullptr;
            }
            // Integral literals stay qint64, so the evaluator keeps their arithmetic exact.
            n->value = tok_.integral ? QVariant(tok_.integer) : QVariant(tok_.number);
            return advance() ? n : nullptr;
        case Token::Type::String:
            n->value = tok_.text;
            return advance() ? n : nullptr;
        case Token::Type::Field:
            n->kind = ExprNode::Kind::Field;
            n->dataSet = tok_.dataSet;
            n->name = tok_.text;
            return advance() ? n : nullptr;
        case Token::Type::Ident:
            return identifier(n);
        case Token::Type::LParen: {
            if (!advance())
                return nullptr;
            // The parentheses leave no node of their own; the inner tree is returned as it is.
            ExprPtr inner = comparison();
            if (!inner)
                return nullptr;
            if (tok_.type != Token::Type::RParen) {
                error_ = QStringLiteral("')' expected");
                return nullptr;
            }
            return advance() ? inner : nullptr;
        }
        default:
            error_ = tok_.type == Token::Type::End ? QStringLiteral("unexpected end of expression")
                                                   : QStringLiteral("operand expected");
            return nullptr;
        }
    }

    ExprPtr identifier(std::shared_ptr<ExprNode> n)
    {
        n->name = tok_.text;
        if (!advance())
            return nullptr;
        const QString lower = n->name.toLower();
        // Without a following '(', true and false in any case become boolean literals and any
        // other name a variable; "True()" is still parsed as a call.
        if (tok_.type != Token::Type::LParen) {
            if (lower == QLatin1String("true") || lower == QLatin1String("false")) {
                n->value = lower == QLatin1String("true");
                return n;
            }
            n->kind = ExprNode::Kind::Variable;
            return n;
        }
        n->kind = ExprNode::Kind::Call;
        if (!advance())
            return nullptr;
        // An empty argument list is allowed and gives a call with no arguments.
        if (tok_.type == Token::Type::RParen)
            return advance() ? n : nullptr;
        for (;;) {
            // Each argument is a full expression, comparisons included.
            ExprPtr arg = comparison();
            if (!arg)
                return nullptr;
            n->args.push_back(arg);
            if (tok_.type == Token::Type::RParen)
                return advance() ? n : nullptr;
            if (tok_.type != Token::Type::Comma) {
                error_ = QStringLiteral("',' or ')' expected");
                return nullptr;
            }
            if (!advance())
                return nullptr;
        }
    }

    Lexer lexer_;
    Token tok_;
    QString error_;
    int depth_ = 0;
    int operators_ = 0;
};

} // namespace

ExprParseResult parseExpression(const QString &text)
{
    return Parser(text).parse();
}

bool isAggregateCall(const ExprNode &node)
{
    if (node.kind != ExprNode::Kind::Call)
        return false;
    // The five aggregate names match in any case; the evaluator sends such calls to
    // ExprContext::aggregate.
    const QString n = node.name.toUpper();
    return n == QLatin1String("SUM") || n == QLatin1String("COUNT") || n == QLatin1String("AVG")
        || n == QLatin1String("MIN") || n == QLatin1String("MAX");
}
