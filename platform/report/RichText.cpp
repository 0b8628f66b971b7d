/*
 * Pulls plain text, with bold, italic, underline and point size, out of an RTF document. RtfReader
 * walks the bytes once and keeps a stack with one RtfState per open group. Text bytes wait in a
 * pending buffer and are decoded, through the current font's code page or else the document's code
 * page, whenever the state may change. Neighbouring text with the same formatting is merged into
 * one run. parseRtf trims the closing paragraph break, richEditRtf takes the RTF out of a rich
 * object's hex PropData, and richRunsToHtml turns the runs into escaped HTML.
 */
#include "RichText.h"

#include <QHash>
#include <QStringDecoder>

#include <cctype>

namespace {

struct RtfState {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    // 0 means no size was set, which the run passes on as "use the object's own font size".
    double points = 0;
    // -1 means no font has been selected yet.
    int font = -1;
    bool skip = false;       // inside a destination that holds no text (font table, pictures, ...)
    int unicodeSkip = 1;     // fallback characters after \uN
};

// Windows code page of an RTF font character set.
int codePageOfCharset(int charset)
{
    // A charset that is not in the table gives 0, and flushBytes then uses the document's code
    // page instead.
    static const QHash<int, int> pages = {{0, 1252}, {128, 932}, {129, 949}, {134, 936}, {136, 950}, {161, 1253},
                                          {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256}, {186, 1257},
                                          {204, 1251}, {222, 874}, {238, 1250}};
    return pages.value(charset, 0);
}

QString decodeCodePage(const QByteArray &bytes, int codePage)
{
    // When no decoder exists for the built name, the bytes are read as Latin-1, so the text still
    // comes through.
    const QByteArray name = (codePage >= 1250 && codePage <= 1258) || codePage == 874
        ? "windows-" + QByteArray::number(codePage)
        : "cp" + QByteArray::number(codePage);
    QStringDecoder decoder(name.constData());
    return decoder.isValid() ? decoder.decode(bytes) : QString::fromLatin1(bytes);
}

bool isSkippedDestination(const QByteArray &word)
{
    static const QList<QByteArray> words = {"fonttbl", "colortbl", "stylesheet", "info", "pict", "object",
                                            "header", "footer", "listtable", "listoverridetable", "themedata",
                                            "datastore", "latentstyles", "generator", "xmlnstbl", "rsidtbl"};
    // A group that starts with one of these words is skipped as a whole. Its nested groups inherit
    // skip, because each one pushes a copy of the current state.
    return words.contains(word);
}

class RtfReader {
public:
    explicit RtfReader(const QByteArray &rtf) : rtf_(rtf) {}

    std::vector<RichRun> read()
    {
        // Each { saves the current state and each } restores it, so formatting set inside a group
        // ends when the group closes.
        std::vector<RtfState> stack;
        RtfState state;
        bool documentEnded = false;
        while (pos_ < rtf_.size()) {
            const char c = rtf_[pos_];
            if (c == '{') {
                // Pending bytes are flushed before the state changes, so they are decoded and
                // styled with the state in which they appeared.
                flushBytes(state);
                stack.push_back(state);
                ++pos_;
            } else if (c == '}') {
                flushBytes(state);
                // A } with no group open leaves the current state as it is.
                if (!stack.empty()) {
                    state = stack.back();
                    stack.pop_back();
                }
                // Once the outermost group has closed, plain characters after it are dropped.
                // Braces and control words are still processed.
                documentEnded = stack.empty();
                ++pos_;
            } else if (c == '\\') {
                controlWord(state);
            } else if (c == '\r' || c == '\n' || c == '\0' || documentEnded) {
                ++pos_;   // line ends of the file, and what trails the document's group
            } else {
                if (!state.skip)
                    pendingBytes_ += c;
                ++pos_;
            }
        }
        flushBytes(state);
        return std::move(runs_);
    }

private:
    void controlWord(RtfState &state)
    {
        ++pos_;
        if (pos_ >= rtf_.size())
            return;
        const char c = rtf_[pos_];
        // \'hh gives one byte as two hex digits. For example, \'e9 adds the byte 0xE9 to the
        // pending buffer. Decoding waits until a flush, so a multi-byte character written as two
        // \' escapes is decoded as one. If fewer than two digits follow, nothing is added, but the
        // position still moves past them.
        if (c == '\'') {   // a byte in the current code page
            bool ok = false;
            const int byte = pos_ + 2 < rtf_.size() ? rtf_.mid(pos_ + 1, 2).toInt(&ok, 16) : -1;
            pos_ += 3;
            if (ok && !state.skip)
                pendingBytes_ += char(byte);
            return;
        }
        // The group's state is marked skipped, so everything up to its closing brace is ignored.
        if (c == '*') {    // an optional destination this reader does not know
            state.skip = true;
            ++pos_;
            return;
        }
        // A control symbol is a backslash followed by one non-letter. Only escaped braces, the
        // escaped backslash and the non-breaking space produce text.
        if (!std::isalpha(static_cast<unsigned char>(c))) {   // an escaped symbol: \\ \{ \} \~ ...
            ++pos_;
            if (!state.skip && (c == '\\' || c == '{' || c == '}'))
                pendingBytes_ += c;
            else if (!state.skip && c == '~')
                text(state, QString(QChar(0xa0)));
            return;
        }
        // A control word is made of letters, an optional signed number, and an optional single
        // space. That space belongs to the word and is not text.
        const int start = pos_;
        while (pos_ < rtf_.size() && std::isalpha(static_cast<unsigned char>(rtf_[pos_])))
            ++pos_;
        const QByteArray word = rtf_.mid(start, pos_ - start);
        const int numberStart = pos_;
        if (pos_ < rtf_.size() && (rtf_[pos_] == '-' || std::isdigit(static_cast<unsigned char>(rtf_[pos_]))))
            ++pos_;
        while (pos_ < rtf_.size() && std::isdigit(static_cast<unsigned char>(rtf_[pos_])))
            ++pos_;
        const bool hasNumber = pos_ > numberStart;
        const long number = hasNumber ? rtf_.mid(numberStart, pos_ - numberStart).toLong() : 0;
        if (pos_ < rtf_.size() && rtf_[pos_] == ' ')
            ++pos_;
        apply(state, word, hasNumber, number);
    }

    void apply(RtfState &state, const QByteArray &word, bool hasNumber, long number)
    {
        // From here on, \f inside a skipped group defines a font rather than selecting one.
        if (word == "fonttbl")
            inFontTable_ = true;
        // Pending text is flushed before the skip starts, so it is not lost.
        if (isSkippedDestination(word)) {
            flushBytes(state);
            state.skip = true;
        }
        // These words are handled even inside skipped groups, because the font table is itself
        // skipped but defines each font's code page. For example, {\fonttbl{\f1\fcharset134 ...}}
        // records the code page for font 1.
        if (word == "ansicpg")
            codePage_ = int(number);
        else if (word == "f") {
            if (inFontTable_ && state.skip)
                definingFont_ = int(number);
            else {
                flushBytes(state);
                state.font = int(number);
            }
        } else if (word == "fcharset" && definingFont_ >= 0)
            fontPages_[definingFont_] = codePageOfCharset(int(number));
        // Everything below changes the formatting or adds text, so none of it applies inside a
        // skipped group.
        if (state.skip)
            return;
        flushBytes(state);
        // A bare word or a nonzero number switches a style on: \b and \b1 turn bold on, \b0 turns
        // it off.
        const bool on = !hasNumber || number != 0;
        if (word == "b")
            state.bold = on;
        else if (word == "i")
            state.italic = on;
        else if (word == "ul")
            state.underline = on;
        else if (word == "ulnone")
            state.underline = false;
        else if (word == "fs")
            state.points = number / 2.0;
        else if (word == "plain")
            state = RtfState{false, false, false, 0, state.font, false, state.unicodeSkip};
        else if (word == "par" || word == "line")
            text(state, QStringLiteral("\n"));
        else if (word == "tab")
            text(state, QStringLiteral("\t"));
        else if (word == "uc")
            state.unicodeSkip = int(number);
        else if (word == "u") {
            text(state, QString(QChar(char16_t(number < 0 ? number + 65536 : number))));
            skipFallback(state.unicodeSkip);
        }
    }

    // The characters after \uN that stand in for it in readers without Unicode.
    void skipFallback(int count)
    {
        // Each fallback counts as one character, and a \'hh escape counts as one character of four
        // bytes. A brace ends the fallback early so that group nesting is not consumed.
        for (int i = 0; i < count && pos_ < rtf_.size(); ++i) {
            if (rtf_[pos_] == '\\' && pos_ + 1 < rtf_.size() && rtf_[pos_ + 1] == '\'')
                pos_ += 4;
            else if (rtf_[pos_] == '{' || rtf_[pos_] == '}')
                return;
            else
                ++pos_;
        }
    }

    void flushBytes(const RtfState &state)
    {
        if (pendingBytes_.isEmpty())
            return;
        // The current font's code page is used first; otherwise the document's \ansicpg is used,
        // which starts as 1252.
        const int page = fontPages_.value(state.font, 0);
        text(state, decodeCodePage(pendingBytes_, page ? page : codePage_));
        pendingBytes_.clear();
    }

    void text(const RtfState &state, const QString &t)
    {
        if (state.skip || t.isEmpty())
            return;
        // Runs are merged by style only, not by font, so a font change with the same styles
        // extends the last run.
        if (!runs_.empty()) {
            RichRun &last = runs_.back();
            if (last.bold == state.bold && last.italic == state.italic && last.underline == state.underline
                && last.points == state.points) {
                last.text += t;
                return;
            }
        }
        runs_.push_back(RichRun{t, state.bold, state.italic, state.underline, state.points});
    }

    const QByteArray rtf_;
    qsizetype pos_ = 0;
    QByteArray pendingBytes_;
    int codePage_ = 1252;
    bool inFontTable_ = false;
    int definingFont_ = -1;
    QHash<int, int> fontPages_;
    std::vector<RichRun> runs_;
};

} // namespace

std::vector<RichRun> parseRtf(const QByteArray &rtf)
{
    // The trailing newline is removed only once. If that leaves the last run empty, the run is
    // dropped.
    std::vector<RichRun> runs = RtfReader(rtf).read();
    // The closing \par of the document adds no line.
    if (!runs.empty() && runs.back().text.endsWith(QLatin1Char('\n'))) {
        runs.back().text.chop(1);
        if (runs.back().text.isEmpty())
            runs.pop_back();
    }
    return runs;
}

QByteArray richEditRtf(const QString &propDataHex)
{
    // Delphi's binary property list: a name (length byte + text), the binary type (10),
    // a 32-bit little-endian length, the bytes.
    const QByteArray data = QByteArray::fromHex(propDataHex.toLatin1());
    static const QByteArray name = QByteArray("\x08RichEdit", 9);
    // head is the position of the type byte right after the name. The four length bytes follow it,
    // and the RTF starts five bytes after head.
    const qsizetype at = data.indexOf(name);
    const qsizetype head = at + name.size();
    // An absent name, a type other than binary (10), or too few bytes for the length all give an
    // empty result.
    if (at < 0 || head + 5 > data.size() || data[head] != 10)
        return {};
    const auto b = [&](qsizetype i) { return quint32(quint8(data[head + 1 + i])); };
    const quint32 length = b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
    // The length is checked against the bytes that remain, so a damaged length cannot read past
    // the end.
    if (length > quint32(data.size() - head - 5))
        return {};
    return data.mid(head + 5, qsizetype(length));
}

QString richRunsToHtml(const std::vector<RichRun> &runs)
{
    QString html;
    for (const RichRun &run : runs) {
        QString style;
        if (run.bold)
            style += QStringLiteral("font-weight:bold;");
        if (run.italic)
            style += QStringLiteral("font-style:italic;");
        if (run.underline)
            style += QStringLiteral("text-decoration:underline;");
        if (run.points > 0)
            style += QStringLiteral("font-size:%1px;").arg(run.points * 96.0 / 72.0, 0, 'f', 1);
        QString text = run.text.toHtmlEscaped();
        // Line breaks become <br/> after escaping, so the tag itself is not escaped.
        text.replace(QLatin1Char('\n'), QLatin1String("<br/>"));
        html += QStringLiteral("<span style=\"%1\">%2</span>").arg(style, text);
    }
    // pre-wrap keeps runs of spaces and tabs as they were in the document.
    return QStringLiteral("<p style=\"white-space:pre-wrap;margin:0\">%1</p>").arg(html);
}
