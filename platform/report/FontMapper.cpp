#include "FontMapper.h"

#include <QStringList>

QString installedFontFamily(const QString &windowsName)
{
    static const QStringList serif = {QStringLiteral("宋体"), QStringLiteral("新宋体"), QStringLiteral("SimSun"),
                                      QStringLiteral("NSimSun"), QStringLiteral("仿宋"), QStringLiteral("FangSong"),
                                      QStringLiteral("楷体"), QStringLiteral("KaiTi")};
    static const QStringList sans = {QStringLiteral("黑体"), QStringLiteral("SimHei"), QStringLiteral("微软雅黑"),
                                     QStringLiteral("Microsoft YaHei"), QStringLiteral("Microsoft YaHei UI")};
    const QString name = windowsName.trimmed();
    if (serif.contains(name, Qt::CaseInsensitive))
        return QStringLiteral("Noto Serif CJK SC");
    if (sans.contains(name, Qt::CaseInsensitive))
        return QStringLiteral("Noto Sans CJK SC");
    if (name.contains(QLatin1String("Courier"), Qt::CaseInsensitive))
        return QStringLiteral("DejaVu Sans Mono");
    if (name.contains(QLatin1String("Times"), Qt::CaseInsensitive))
        return QStringLiteral("DejaVu Serif");
    return QStringLiteral("DejaVu Sans");
}

QFont reportFont(const FontSpec &fontSpec)
{
    QFont font;
    font.setFamilies({installedFontFamily(fontSpec.name), QStringLiteral("Noto Sans CJK SC")});
    // A positive height is the cell height; the character height is about 80 % of it.
    const int pixels = fontSpec.height < 0 ? -fontSpec.height : qRound(fontSpec.height * 0.8);
    font.setPixelSize(qMax(1, pixels));
    font.setBold(fontSpec.style & FontBold);
    font.setItalic(fontSpec.style & FontItalic);
    font.setUnderline(fontSpec.style & FontUnderline);
    font.setStrikeOut(fontSpec.style & FontStrikeOut);
    // Without shaping every glyph is the font's own glyph of its character, so that a
    // PDF maps it back to text (shaped digit runs of the CJK faces would not be found).
    font.setStyleStrategy(QFont::PreferNoShaping);
    font.setKerning(false);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}
