#include "LegacyText.h"

#include <QStringDecoder>

#include <algorithm>

namespace {

bool isHigh(char c)
{
    return quint8(c) >= 0x80;
}

// Windows-1252 at 0x80..0x9F (0 where the code page has no character); the rest is Latin-1.
constexpr char16_t kWestern80[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

char16_t westernChar(quint8 b)
{
    return b >= 0x80 && b < 0xA0 ? kWestern80[b - 0x80] : char16_t(b);
}

QString westernText(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const char16_t u = westernChar(quint8(c));
        out.append(QChar(u ? u : char16_t(0xFFFD)));
    }
    return out;
}

QString chineseText(const QByteArray &bytes)
{
    QStringDecoder gb("GB18030");
    return gb.isValid() ? gb.decode(bytes) : westernText(bytes);
}

bool isUtf8(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);   // decode() converts only when its result is taken
    return !text.isNull() && !utf8.hasError();
}

// Chinese texts of those designers are GB2312: symbol rows A1-A9 and ideograph rows B0-F7,
// each character two bytes from A1 to FE.
bool readsAsChinese(const QByteArray &bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const quint8 lead = quint8(bytes[i]);
        if (lead < 0x80)
            continue;
        const bool leadOk = (lead >= 0xA1 && lead <= 0xA9) || (lead >= 0xB0 && lead <= 0xF7);
        if (!leadOk || i + 1 >= bytes.size())
            return false;
        const quint8 trail = quint8(bytes[++i]);
        if (trail < 0xA1 || trail > 0xFE)
            return false;
    }
    return true;
}

// Any character of GB18030: two bytes, or four with digits second and fourth.
bool isChineseCodePage(const QByteArray &bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const quint8 lead = quint8(bytes[i]);
        if (lead < 0x80)
            continue;
        if (lead == 0x80 || lead == 0xFF || i + 1 >= bytes.size())
            return false;
        const quint8 second = quint8(bytes[i + 1]);
        if (second >= 0x30 && second <= 0x39) {
            if (i + 3 >= bytes.size() || quint8(bytes[i + 2]) < 0x81 || quint8(bytes[i + 2]) > 0xFE
                || quint8(bytes[i + 3]) < 0x30 || quint8(bytes[i + 3]) > 0x39)
                return false;
            i += 3;
        } else if (second >= 0x40 && second != 0x7F && second != 0xFF) {
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

bool isWesternCodePage(const QByteArray &bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return westernChar(quint8(c)) != 0; });
}

bool isWesternCharacter(char16_t u)
{
    static const QString symbols = QStringLiteral("\u00A0ºª°€£§©®±·²³½¼¾¿¡«»–—‘’“”•…™µ´");
    return u != 0 && (QChar(u).isLetter() || symbols.contains(QChar(u)));
}

// Western texts have an accented letter or a symbol here and there, at most two in a row.
bool readsAsWestern(const QByteArray &bytes)
{
    int run = 0;
    for (char c : bytes) {
        run = isHigh(c) ? run + 1 : 0;
        if (run > 2 || (run > 0 && !isWesternCharacter(westernChar(quint8(c)))))
            return false;
    }
    return true;
}

bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// An accented letter inside a word of Latin letters ("ENDEREÇO") rather than Chinese beside it.
bool sitsInsideLatinWords(const QByteArray &bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (!isHigh(bytes[i]))
            continue;
        qsizetype end = i;
        while (end < bytes.size() && isHigh(bytes[end]))
            ++end;
        if (i == 0 || end >= bytes.size() || !isAsciiLetter(bytes[i - 1]) || !isAsciiLetter(bytes[end]))
            return false;
        i = end;
    }
    return true;
}

// Values of the file, roughly: the stretches between quotes and tag brackets.
template <typename Visit>
void forEachStretch(const QByteArray &file, Visit visit)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i <= file.size(); ++i)
        if (i == file.size() || file[i] == '"' || file[i] == '<' || file[i] == '>') {
            visit(file.mid(start, i - start));
            start = i + 1;
        }
}

} // namespace

namespace {

struct Reading {
    bool chinese = false;   // reads as a Chinese text
    bool western = false;   // reads as a Western text
};

Reading readingOf(const QByteArray &value)
{
    return Reading{readsAsChinese(value), readsAsWestern(value)};
}

} // namespace

LegacyText::LegacyText(const QByteArray &file)
{
    forEachStretch(file, [this](const QByteArray &stretch) {
        if (std::none_of(stretch.begin(), stretch.end(), isHigh) || isUtf8(stretch))
            return;
        const Reading reading = readingOf(stretch);
        count(reading.chinese, reading.western, +1);
    });
}

void LegacyText::count(bool chinese, bool western, int delta)
{
    chineseOnly_ += chinese && !western ? delta : 0;
    westernOnly_ += western && !chinese ? delta : 0;
}

LegacyText::Decoded LegacyText::decode(const QByteArray &value) const
{
    const Reading reading = readingOf(value);
    // What the rest of the file proves, this value left out.
    LegacyText rest = *this;
    rest.count(reading.chinese, reading.western, -1);
    Decoded out;
    if (rest.chineseOnly_ > rest.westernOnly_ && isChineseCodePage(value)) {
        out.codePage = CodePage::Chinese;
    } else if (rest.westernOnly_ > rest.chineseOnly_ && isWesternCodePage(value)) {
        out.codePage = CodePage::Western;
    } else if (reading.chinese != reading.western) {
        out.codePage = reading.chinese ? CodePage::Chinese : CodePage::Western;
    } else {
        out.codePage = isChineseCodePage(value) && !sitsInsideLatinWords(value) ? CodePage::Chinese : CodePage::Western;
        out.guessed = true;
    }
    out.text = out.codePage == CodePage::Chinese ? chineseText(value) : westernText(value);
    return out;
}

QString legacyGuessNote(const LegacyText::Decoded &decoded)
{
    const QString shown = decoded.text.size() > 40 ? decoded.text.left(40) + QStringLiteral("…") : decoded.text;
    return QStringLiteral("“%1”的编码无法确定，按%2读取")
        .arg(shown, decoded.codePage == LegacyText::CodePage::Chinese ? QStringLiteral("中文（GB18030）")
                                                                      : QStringLiteral("西文（Windows-1252）"));
}
