/*
 * Turns memo text into segments of literal text and parsed expressions written in square brackets,
 * then expands them against an expression context. compileMemoText finds each bracket's match
 * through closingBracket, and any bracket whose content does not parse stays in the text verbatim.
 * expandMemoText evaluates each expression and prints it with its own inline format when it has
 * one, otherwise with the caller's formatter.
 */
#include "MemoText.h"

// Index of the "]" that closes the "[" at open, skipping quoted text and nested brackets; -1 if none.
static int closingBracket(const QString &text, int open)
{
    // The "[" at open itself raises depth to 1. A quote ends only at the same quote character. An
    // unclosed quote or bracket yields -1.
    int depth = 0;
    QChar quote;
    for (int i = open; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
            quote = c;
        else if (c == QLatin1Char('['))
            ++depth;
        else if (c == QLatin1Char(']') && --depth == 0)
            return i;
    }
    return -1;
}

static void appendLiteral(CompiledText &out, const QString &text)
{
    if (text.isEmpty())
        return;
    // Consecutive literals merge, so a bracket that fails to parse joins the text around it.
    if (!out.empty() && !out.back().expr)
        out.back().literal += text;
    else
        out.push_back(MemoSegment{text, nullptr, std::nullopt});
}

CompiledText compileMemoText(const QString &text)
{
    CompiledText out;
    int pos = 0;
    while (pos < text.size()) {
        const int open = text.indexOf(QLatin1Char('['), pos);
        const int close = open < 0 ? -1 : closingBracket(text, open);
        // Without a matching "]" the rest, the "[" included, is literal.
        if (close < 0) {
            appendLiteral(out, text.mid(pos));
            break;
        }
        appendLiteral(out, text.mid(pos, open - pos));
        const InlineFormat source = splitInlineFormat(text.mid(open + 1, close - open - 1));
        ExprParseResult parsed = parseExpression(source.expression);
        if (parsed.root)
            out.push_back(MemoSegment{QString(), parsed.root, source.format});
        else
            appendLiteral(out, text.mid(open, close - open + 1));
        // Brackets nested inside were consumed with the expression, so scanning resumes after its
        // closing one.
        pos = close + 1;
    }
    return out;
}

std::vector<ExprPtr> expressionsOf(const CompiledText &text)
{
    std::vector<ExprPtr> out;
    for (const auto &s : text)
        if (s.expr)
            out.push_back(s.expr);
    return out;
}

QString expandMemoText(const CompiledText &text, const ExprContext &context, const ValueFormatter &format)
{
    QString out;
    for (const auto &s : text)
        if (!s.expr)
            out += s.literal;
        else if (s.format)
            out += formatDisplayValue(evaluate(*s.expr, context), *s.format);
        else
            out += format(evaluate(*s.expr, context));
    return out;
}
