/*
 * Converts template attribute text to numbers, booleans and colours and back. All conversion goes
 * through the C locale, so results do not depend on the machine's locale. Parsers answer nullopt,
 * or the caller's fallback, for text they cannot read. Colours go through colorNumber, then
 * through the ARGB or the Windows decoding chosen by ColorForm.
 */
#include "FrxValues.h"

#include <QLocale>

#include <iterator>
#include <limits>

std::optional<double> parseFrxNumber(const QString &text)
{
    QString t = text.trimmed();
    // Each comma becomes a point before C-locale parsing, so "12,5" reads as 12.5.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok)
        return std::nullopt;
    return v;
}

double parseFrxNumber(const QString &text, double fallback)
{
    return parseFrxNumber(text).value_or(fallback);
}

QString formatFrxNumber(double value)
{
    // Writes up to 15 significant digits in 'g' form; for example, 12.5 is written as "12.5".
    return QLocale::c().toString(value, 'g', 15);
}

bool parseFrxBool(const QString &text, bool fallback)
{
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    return fallback;
}

QString formatFrxBool(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

static constexpr quint32 kColorNone = 0x1FFFFFFF;

// The Windows system colours (COLOR_SCROLLBAR .. COLOR_MENUBAR) as a default Windows 10
// desktop shows them.
static constexpr quint32 kSystemPalette[] = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,   // scroll bar .. menu text
    0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x0078D7, 0xFFFFFF, 0xF0F0F0,   // window text .. button face
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,   // button shadow .. info text
    0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x0078D7, 0xF0F0F0,             // info background .. menu bar
};

static std::optional<QColor> systemColor(quint32 index)
{
    // The palette holds 31 entries. A larger index gives nullopt, which makes the whole colour
    // text unreadable.
    if (index >= std::size(kSystemPalette))
        return std::nullopt;
    return QColor::fromRgb(kSystemPalette[index]);
}

static std::optional<qint64> colorNumber(const QString &text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    // Accepts the signed 32-bit minimum up to the unsigned maximum, so a system colour written as
    // -16777211 and its unsigned form 4278190085 both cast to 0xFF000005.
    if (!ok || n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<quint32>::max())
        return std::nullopt;
    return n;
}

// FireMonkey colours: 0xAARRGGBB; no alpha is no colour.
static QColor argbColor(quint32 v)
{
    // Alpha zero means no colour, whatever the RGB bytes hold.
    if ((v >> 24) == 0)
        return QColor();
    return QColor(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF), int(v >> 24));
}

std::optional<QColor> parseFrxColor(const QString &text, ColorForm form)
{
    const std::optional<qint64> n = colorNumber(text);
    if (!n)
        return std::nullopt;
    const quint32 v = quint32(*n);
    if (form == ColorForm::Argb)
        return argbColor(v);
    // clNone is tested before the system-colour bit, since its high byte is not 0xFF.
    if (v == kColorNone)
        return QColor();
    // Example: 0xFF000005 takes palette index 5.
    if ((v & 0xFF000000u) == 0xFF000000u)
        return systemColor(v & 0x00FFFFFFu);
    // Any other nonzero high byte is not a colour.
    if (v > 0xFFFFFFu)
        return std::nullopt;
    // The low byte is red, so 255 reads as pure red.
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

QString formatFrxColor(const QColor &color, ColorForm form)
{
    // The rgba bits are written as a signed number, so opaque white writes -1. An invalid colour
    // writes 0, which parses back as no colour.
    if (form == ColorForm::Argb)
        return QString::number(qint32(color.isValid() ? color.rgba() : 0u));
    if (!color.isValid())
        return QString::number(kColorNone);
    // Alpha is dropped and red goes into the low byte. A system colour parsed earlier comes back
    // as its plain RGB, not as its index.
    const quint32 v = quint32(color.red()) | (quint32(color.green()) << 8) | (quint32(color.blue()) << 16);
    return QString::number(v);
}
