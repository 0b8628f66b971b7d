/*
 * Reads a template's XML into an FrxNode tree and writes it back, keeping the file's own bytes so
 * an unchanged document comes out as it was read. Parser walks the bytes with one cursor. On each
 * node it records the text before it (lead), the end of its start tag, its inner tail and its end
 * tag, plus each attribute's raw text. Only the first failure is kept, with its offset, and
 * becomes a line-numbered message. Writer reuses the recorded markup for unchanged nodes and
 * attributes, and builds markup, indentation and escaping for new or edited ones.
 */
#include "FrxXml.h"

#include "LegacyText.h"
#include "ReportMessages.h"

#include <QRegularExpression>
#include <QStringDecoder>

// Linear search by exact, case-sensitive name; the first match wins.
std::optional<QString> FrxNode::attribute(const QString &name) const
{
    for (const auto &a : attributes)
        if (a.name == name)
            return a.value;
    return std::nullopt;
}

QString FrxNode::attribute(const QString &name, const QString &fallback) const
{
    return attribute(name).value_or(fallback);
}

// An existing attribute keeps its position and its raw text; Writer regenerates it because value
// now differs from rawValue. A new attribute is appended with empty raw text.
void FrxNode::setAttribute(const QString &name, const QString &value)
{
    for (auto &a : attributes)
        if (a.name == name) {
            a.value = value;
            return;
        }
    attributes.append({name, value, {}, {}});
}

void FrxNode::removeAttribute(const QString &name)
{
    attributes.removeIf([&](const auto &a) { return a.name == name; });
}

namespace {

// Templates nest a few levels; a hostile file must not exhaust the stack.
constexpr int kMaxDepth = 64;

// The encoding the XML declaration names; UTF-8 when it names none.
QByteArray declaredEncoding(const QByteArray &prolog)
{
    // Only a declaration at the very start is seen, after an optional UTF-8 byte order mark and
    // white space.
    static const QRegularExpression re(QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([A-Za-z0-9._-]+)[\"']"));
    const auto m = re.match(QString::fromLatin1(prolog.startsWith("\xEF\xBB\xBF") ? prolog.mid(3) : prolog));
    return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray("UTF-8");
}

bool isUtf8Name(const QByteArray &encoding)
{
    return encoding.compare("utf-8", Qt::CaseInsensitive) == 0 || encoding.compare("utf8", Qt::CaseInsensitive) == 0;
}

class Parser {
public:
    // s_ keeps a reference to bytes, so the Parser must not outlive them; parseFrxXml uses it
    // within one expression.
    explicit Parser(const QByteArray &bytes) : s_(bytes), legacy_(bytes) {}

    FrxParseResult parse()
    {
        FrxParseResult result;
        FrxNode root;
        // prolog runs first because it sets encoding_ before any value is decoded. element reports
        // failure only through error_, hence the comma expression that checks ok().
        if (!prolog() || !(root = element(0), ok()) || !trailer(root)) {
            result.error = reportMessage(ReportMessage::XmlAtLine).arg(lineAt(errorAt_)).arg(error_);
            return result;
        }
        result.root = std::move(root);
        result.notes = notes_;
        return result;
    }

private:
    bool ok() const { return error_.isEmpty(); }

    // Only the first message and its offset are kept; failures reported while unwinding leave them
    // alone. It always returns false, so callers can return it directly.
    bool fail(const QString &message)
    {
        if (ok()) {
            error_ = message;
            errorAt_ = i_;
        }
        return false;
    }

    // The 1-based line number: newlines before the offset, plus one.
    int lineAt(qsizetype offset) const { return int(s_.left(offset).count('\n')) + 1; }
    // Clamps i_, so a cursor past the end compares against an empty view.
    bool at(const char *text) const { return QByteArrayView(s_).sliced(qMin(i_, s_.size())).startsWith(text); }
    bool atEnd() const { return i_ >= s_.size(); }
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    void skipSpace()
    {
        while (!atEnd() && isSpace(s_[i_]))
            ++i_;
    }

    // Moves past the next `end`; false when the file stops before it.
    bool skipPast(const char *end, const QString &what)
    {
        const qsizetype found = s_.indexOf(end, i_);
        if (found < 0)
            return fail(reportMessage(ReportMessage::XmlUnterminated).arg(what));
        i_ = found + qsizetype(qstrlen(end));
        return true;
    }

    // Comments, processing instructions and a document type, outside elements.
    bool skipMisc(bool allowDoctype)
    {
        for (;;) {
            skipSpace();
            if (at("<?")) {
                if (!skipPast("?>", reportMessage(ReportMessage::XmlProcessingInstruction)))
                    return false;
            } else if (at("<!--")) {
                if (!skipPast("-->", reportMessage(ReportMessage::XmlComment)))
                    return false;
            } else if (allowDoctype && at("<!DOCTYPE")) {
                if (!skipDoctype())
                    return false;
            } else {
                return true;
            }
        }
    }

    // Counts brackets so that a '>' inside an internal subset does not end the type. For example,
    // <!DOCTYPE r [<!ENTITY x "y">]> ends only at its last '>'.
    bool skipDoctype()
    {
        int brackets = 0;
        for (; !atEnd(); ++i_) {
            const char c = s_[i_];
            if (c == '[')
                ++brackets;
            else if (c == ']')
                --brackets;
            else if (c == '>' && brackets <= 0) {
                ++i_;
                return true;
            }
        }
        return fail(reportMessage(ReportMessage::XmlUnterminatedDocumentType));
    }

    bool prolog()
    {
        if (at("\xEF\xBB\xBF"))
            i_ += 3;
        // Markup is scanned byte by byte as ASCII, which UTF-16 files would break, so they are
        // refused.
        if (at("\xFE\xFF") || at("\xFF\xFE"))
            return fail(reportMessage(ReportMessage::XmlUtf16));
        if (!skipMisc(true))
            return false;
        if (atEnd() || s_[i_] != '<')
            return fail(atEnd() ? reportMessage(ReportMessage::XmlNoRoot) : reportMessage(ReportMessage::XmlTextBeforeRoot));
        // Everything before the root (mark, declaration, comments, document type) later becomes
        // root.lead, which Writer writes back and reads the encoding from.
        prolog_ = s_.left(i_);
        encoding_ = declaredEncoding(prolog_);
        return true;
    }

    // Only space, comments and processing instructions may follow the root; they are kept verbatim
    // as root.trailer.
    bool trailer(FrxNode &root)
    {
        const qsizetype start = i_;
        if (!skipMisc(false))
            return false;
        if (!atEnd())
            return fail(reportMessage(ReportMessage::XmlTextAfterRoot));
        root.lead = prolog_;
        root.trailer = s_.mid(start);
        return true;
    }

    // Stops at white space or a markup character and can return an empty name, which callers
    // check. Other characters are not validated.
    QByteArray name()
    {
        const qsizetype start = i_;
        while (!atEnd()) {
            const char c = s_[i_];
            if (isSpace(c) || c == '/' || c == '>' || c == '=' || c == '<' || c == '"' || c == '\'')
                break;
            ++i_;
        }
        return s_.mid(start, i_ - start);
    }

    // Names are written back from their text, so they must be valid UTF-8.
    QString decodeName(const QByteArray &bytes)
    {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString name = utf8.decode(bytes);
        // The error is recorded, but the decoded text is still returned; callers then check ok().
        if (utf8.hasError())
            fail(reportMessage(ReportMessage::XmlNameNotUtf8));
        return name;
    }

    // Tries a declared non-UTF-8 encoding that Qt knows, then strict UTF-8. If the bytes are not
    // valid UTF-8, it falls back to LegacyText, adding each distinct guess note once.
    QString decodeBytes(const QByteArray &bytes)
    {
        if (!isUtf8Name(encoding_)) {
            QStringDecoder decoder(encoding_.constData());
            if (decoder.isValid())
                return decoder.decode(bytes);
        }
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(bytes);
        if (!utf8.hasError())
            return text;
        const LegacyText::Decoded legacy = legacy_.decode(bytes);
        if (legacy.guessed && !notes_.contains(legacyGuessNote(legacy)))
            notes_.append(legacyGuessNote(legacy));
        return legacy.text;
    }

    // Attribute values: entities and character references resolved, white space
    // characters read as spaces (the file's own line breaks are written as &#13;&#10;).
    bool decodeValue(const QByteArray &bytes, QString &out)
    {
        QString text = decodeBytes(bytes);
        // CR LF is replaced first so the pair becomes one space, not two: "a\r\nb" gives "a b".
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        out.clear();
        out.reserve(text.size());
        for (qsizetype k = 0; k < text.size(); ++k) {
            const QChar c = text[k];
            if (c == QLatin1Char('<'))
                return fail(reportMessage(ReportMessage::XmlLessThanInValue));
            if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
                out += QLatin1Char(' ');
                continue;
            }
            if (c != QLatin1Char('&')) {
                out += c;
                continue;
            }
            // The semicolon must lie within 12 characters of the '&'; otherwise the ampersand
            // counts as bare.
            const qsizetype semi = text.indexOf(QLatin1Char(';'), k);
            if (semi < 0 || semi - k > 12)
                return fail(reportMessage(ReportMessage::XmlAmpersandInValue));
            if (!appendEntity(QStringView(text).mid(k + 1, semi - k - 1), out))
                return false;
            // k lands on the semicolon, and the loop's increment moves past it.
            k = semi;
        }
        return true;
    }

    bool appendEntity(QStringView entity, QString &out)
    {
        static const std::pair<const char *, char> named[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        for (const auto &[n, c] : named)
            if (entity == QLatin1String(n)) {
                out += QLatin1Char(c);
                return true;
            }
        bool okNumber = false;
        uint code = 0;
        if (entity.startsWith(QLatin1String("#x")))
            code = entity.mid(2).toUInt(&okNumber, 16);
        else if (entity.startsWith(QLatin1Char('#')))
            code = entity.mid(1).toUInt(&okNumber, 10);
        else
            return fail(reportMessage(ReportMessage::XmlUnknownEntity).arg(entity.toString()));
        // Rejects zero, values above U+10FFFF and surrogates. &#xD800; fails; &#x4E2D; adds one
        // character.
        const bool valid = okNumber && code != 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (!valid)
            return fail(reportMessage(ReportMessage::XmlBadCharacterReference).arg(entity.toString()));
        const char32_t c32 = code;
        out += QString::fromUcs4(&c32, 1);
        return true;
    }

    // rawStart is where the white space before the name begins, so raw includes that spacing and
    // the writer reproduces it exactly.
    bool attribute(FrxNode &node, qsizetype rawStart)
    {
        const QByteArray attrName = name();
        if (attrName.isEmpty())
            return fail(reportMessage(ReportMessage::XmlAttributeNameExpected).arg(node.tag));
        skipSpace();
        if (atEnd() || s_[i_] != '=')
            return fail(reportMessage(ReportMessage::XmlEqualsExpected).arg(decodeName(attrName)));
        ++i_;
        skipSpace();
        if (atEnd() || (s_[i_] != '"' && s_[i_] != '\''))
            return fail(reportMessage(ReportMessage::XmlQuotedValueExpected).arg(decodeName(attrName)));
        const char quote = s_[i_];
        const qsizetype close = s_.indexOf(quote, i_ + 1);
        if (close < 0)
            return fail(reportMessage(ReportMessage::XmlUnterminatedValue).arg(decodeName(attrName)));
        FrxAttribute a;
        a.name = decodeName(attrName);
        if (!ok() || !decodeValue(s_.mid(i_ + 1, close - i_ - 1), a.value))
            return false;
        // Duplicates are compared by decoded name, after the value has also been decoded.
        if (node.attribute(a.name))
            return fail(reportMessage(ReportMessage::XmlAttributeTwice).arg(a.name));
        i_ = close + 1;
        a.raw = s_.mid(rawStart, i_ - rawStart);
        // rawValue is the value as read; Writer reuses raw only while value still equals it.
        a.rawValue = a.value;
        node.attributes.append(std::move(a));
        return true;
    }

    // Reads the start tag's attributes; true when the element closed itself.
    bool startTag(FrxNode &node, bool &selfClosed)
    {
        for (;;) {
            const qsizetype spaceStart = i_;
            skipSpace();
            if (at("/>") || at(">")) {
                selfClosed = at("/>");
                i_ += selfClosed ? 2 : 1;
                // Holds the white space before the tag's end plus "/>" or ">", so every parsed
                // element has it. wasRead relies on this.
                node.startEnd = s_.mid(spaceStart, i_ - spaceStart);
                return true;
            }
            if (atEnd())
                return fail(reportMessage(ReportMessage::XmlUnterminatedStartTag).arg(node.tag));
            // Attributes need white space before them, so a="1"b="2" fails at b.
            if (i_ == spaceStart)
                return fail(reportMessage(ReportMessage::XmlSpaceBetweenAttributes).arg(node.tag));
            if (!attribute(node, spaceStart))
                return false;
        }
    }

    bool endTag(FrxNode &node, const QByteArray &tagBytes)
    {
        const qsizetype start = i_;
        // Skips "</"; the names are compared as raw bytes.
        i_ += 2;
        if (name() != tagBytes)
            return fail(reportMessage(ReportMessage::XmlEndTagExpected).arg(node.tag));
        skipSpace();
        if (atEnd() || s_[i_] != '>')
            return fail(reportMessage(ReportMessage::XmlUnterminatedEndTag).arg(node.tag));
        ++i_;
        node.endTag = s_.mid(start, i_ - start);
        return true;
    }

    // Text between children is not a node. What precedes each child becomes its lead, and what
    // precedes the end tag becomes tail. Comments, CDATA and processing instructions are skipped
    // over, so they stay inside those spans.
    bool content(FrxNode &node, const QByteArray &tagBytes, int depth)
    {
        qsizetype textStart = i_;
        for (;;) {
            const qsizetype open = s_.indexOf('<', i_);
            if (open < 0) {
                // Moves the cursor to the end so the error names the file's last line.
                i_ = s_.size();
                return fail(reportMessage(ReportMessage::XmlEndsInside).arg(node.tag));
            }
            i_ = open;
            if (at("<!--")) {
                if (!skipPast("-->", reportMessage(ReportMessage::XmlComment)))
                    return false;
            } else if (at("<![CDATA[")) {
                if (!skipPast("]]>", reportMessage(ReportMessage::XmlCdata)))
                    return false;
            } else if (at("<?")) {
                if (!skipPast("?>", reportMessage(ReportMessage::XmlProcessingInstruction)))
                    return false;
            } else if (at("</")) {
                node.tail = s_.mid(textStart, open - textStart);
                return endTag(node, tagBytes);
            } else {
                FrxNode child = element(depth + 1);
                if (!ok())
                    return false;
                child.lead = s_.mid(textStart, open - textStart);
                node.children.append(std::move(child));
                textStart = i_;
            }
        }
    }

    FrxNode element(int depth)
    {
        FrxNode node;
        // The depth limit is checked before anything is read. On any failure a partial node is
        // returned, with ok() false.
        if (depth >= kMaxDepth) {
            fail(reportMessage(ReportMessage::XmlNestedTooDeeply));
            return node;
        }
        // Callers only call this with the cursor on '<'.
        ++i_;   // '<'
        const QByteArray tagBytes = name();
        node.tag = decodeName(tagBytes);
        if (!ok())
            return node;
        if (node.tag.isEmpty()) {
            fail(reportMessage(ReportMessage::XmlElementNameExpected));
            return node;
        }
        bool selfClosed = false;
        if (startTag(node, selfClosed) && !selfClosed)
            content(node, tagBytes, depth);
        return node;
    }

    const QByteArray &s_;
    qsizetype i_ = 0;
    QString error_;
    qsizetype errorAt_ = 0;
    QByteArray prolog_;
    QByteArray encoding_;
    const LegacyText legacy_;
    QStringList notes_;
};

// Written values: UTF-8 in a UTF-8 file; elsewhere ASCII with character
// references, which every code page reads the same.
class Writer {
public:
    // The output encoding comes from the declaration in root.lead; no declaration means UTF-8.
    explicit Writer(const FrxNode &root) : utf8_(isUtf8Name(declaredEncoding(root.lead))) {}

    QByteArray write(const FrxNode &root)
    {
        // A tree built in code, not read and with no lead, gets a UTF-8 declaration, which agrees
        // with utf8_.
        const QByteArray lead = wasRead(root) || !root.lead.isEmpty() ? root.lead
                                                                      : "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
        out_ += lead;
        // The root's children indent from the line break the lead uses: "\r\n" if it contains one,
        // otherwise "\n".
        element(root, lineBreak(lead));
        out_ += root.trailer;
        return out_;
    }

private:
    static QByteArray lineBreak(const QByteArray &text) { return text.contains("\r\n") ? "\r\n" : "\n"; }

    // Empty text is not blank, so children without a lead are never copied as indentation.
    static bool isBlank(const QByteArray &text)
    {
        for (char c : text)
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                return false;
        return !text.isEmpty();
    }

    // The indentation of a new child: as its siblings are indented, else one step deeper.
    static QByteArray childLead(const FrxNode &node, const QByteArray &ownLead)
    {
        // Searches from the last child backwards, so the nearest sibling's indentation wins.
        for (qsizetype k = node.children.size(); k-- > 0;)
            if (isBlank(node.children[k].lead))
                return node.children[k].lead;
        // With no indented sibling, the new lead is one space deeper; for example, "\n" becomes
        // "\n ".
        return ownLead + " ";
    }

    void element(const FrxNode &node, const QByteArray &ownLead)
    {
        out_ += '<';
        out_ += node.tag.toUtf8();
        for (const auto &a : node.attributes)
            attribute(a);
        // A new node closes itself if it has no children and opens otherwise.
        QByteArray startEnd = node.startEnd.isEmpty() ? QByteArray(node.children.isEmpty() ? "/>" : ">") : node.startEnd;
        const bool closedItself = startEnd.endsWith("/>");
        if (closedItself && node.children.isEmpty()) {
            out_ += startEnd;
            return;
        }
        // A self-closed element that has gained children is reopened: " />" becomes " >", keeping
        // the spacing.
        if (closedItself)
            startEnd.chop(2), startEnd += '>';
        out_ += startEnd;
        const QByteArray lead = childLead(node, ownLead);
        for (const auto &child : node.children) {
            const QByteArray &childOwnLead = wasRead(child) ? child.lead : lead;
            out_ += childOwnLead;
            element(child, childOwnLead);
        }
        // Read elements reuse their tail. New or reopened ones put ownLead before the end tag only
        // when they have children, so the closing tag lines up with the start tag.
        out_ += closedItself || !wasRead(node) ? (node.children.isEmpty() ? QByteArray() : ownLead) : node.tail;
        out_ += node.endTag.isEmpty() ? "</" + node.tag.toUtf8() + ">" : node.endTag;
    }

    // An element read from a file has its markup; a new one gets it from its neighbours.
    static bool wasRead(const FrxNode &node) { return !node.startEnd.isEmpty(); }

    void attribute(const FrxAttribute &a)
    {
        // raw is reused only while the value is unchanged since parsing. Otherwise the attribute
        // is rewritten with one space and double quotes.
        if (!a.raw.isEmpty() && a.value == a.rawValue) {
            out_ += a.raw;
            return;
        }
        out_ += ' ';
        out_ += a.name.toUtf8();
        out_ += "=\"";
        out_ += escaped(a.value);
        out_ += '"';
    }

    QByteArray escaped(const QString &value) const
    {
        QByteArray out;
        // The apostrophe needs no escape, because values are always in double quotes. Control
        // characters become references so decodeValue does not turn them into spaces. Non-ASCII
        // characters become UTF-8, or references in other files; for example, 中 becomes &#20013;.
        for (const char32_t c : value.toUcs4()) {
            switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\r': out += "&#13;"; break;
            case '\n': out += "&#10;"; break;
            case '\t': out += "&#9;"; break;
            default:
                if (c < 0x20)
                    out += "&#" + QByteArray::number(uint(c)) + ';';
                else if (c < 0x80)
                    out += char(c);
                else if (utf8_)
                    out += QString::fromUcs4(&c, 1).toUtf8();
                else
                    out += "&#" + QByteArray::number(uint(c)) + ';';
            }
        }
        return out;
    }

    bool utf8_;
    // Collects the whole output; each Writer is used for one write.
    QByteArray out_;
};

} // namespace

FrxParseResult parseFrxXml(const QByteArray &bytes)
{
    return Parser(bytes).parse();
}

QByteArray writeFrxXml(const FrxNode &root)
{
    return Writer(root).write(root);
}
