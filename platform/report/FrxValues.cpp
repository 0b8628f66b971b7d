#include "FrxValues.h"

#include <QLocale>

std::optional<double> parseFrxNumber(const QString &text)
{
    QString t = text.trimmed();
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

// The Windows system colours a template may name, as they look on a default desktop.
static QColor systemColor(quint32 index)
{
    switch (index) {
    case 5:  return QColor(255, 255, 255);   // window
    case 8:  return QColor(0, 0, 0);         // window text
    case 15: return QColor(240, 240, 240);   // button face
    case 16: return QColor(160, 160, 160);   // button shadow
    case 17: return QColor(109, 109, 109);   // grey text
    case 18: return QColor(0, 0, 0);         // button text
    case 20: return QColor(255, 255, 255);   // button highlight
    case 24: return QColor(255, 255, 225);   // info background
    default: return QColor(0, 0, 0);
    }
}

QColor parseWindowsColor(const QString &text, const QColor &fallback)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok)
        return fallback;
    const quint32 v = quint32(n);
    if (v == kColorNone)
        return QColor();
    if ((v & 0xFF000000u) == 0xFF000000u)
        return systemColor(v & 0xFFu);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

QString formatWindowsColor(const QColor &color)
{
    if (!color.isValid())
        return QString::number(kColorNone);
    const quint32 v = quint32(color.red()) | (quint32(color.green()) << 8) | (quint32(color.blue()) << 16);
    return QString::number(v);
}
