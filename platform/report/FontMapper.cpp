/*
 * Maps a template's Windows font name and height onto an installed Qt font and the line metrics to
 * lay text out with. Chinese face names go straight to Noto CJK families. Other names pass through
 * latinRequest's substitutions and then a fontconfig match, cached per request under a mutex.
 * reportFontEm turns the template height into an em in 96-dpi pixels, using kWindowsFonts to split
 * a positive (cell) height between ascent and descent. reportFace builds the scaled QFont and its
 * LineMetrics once per name, height, style and scale, and keeps them in a per-thread cache that
 * reportFont also reads.
 */
#include "FontMapper.h"

#include <QFontMetricsF>
#include <QHash>
#include <QMutex>
#include <QStringList>

#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// Faces fontconfig has no metric alias for, asked for as the face they are closest to.
QString latinRequest(const QString &name)
{
    // Whole names are matched here, but Courier and Times by substring. Examples: "tahoma" gives
    // "Arial", "Times" gives "Times New Roman", and an empty name gives "Arial"; any other name
    // passes through unchanged.
    static const QStringList arialLike = {QStringLiteral("Tahoma"), QStringLiteral("Verdana"),
                                          QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif")};
    if (arialLike.contains(name, Qt::CaseInsensitive))
        return QStringLiteral("Arial");
    if (name.contains(QLatin1String("Courier"), Qt::CaseInsensitive))
        return QStringLiteral("Courier New");
    if (name.contains(QLatin1String("Times"), Qt::CaseInsensitive))
        return QStringLiteral("Times New Roman");
    return name.isEmpty() ? QStringLiteral("Arial") : name;
}

// Resolves a request as fontconfig would: parse the name into a pattern, apply the configured and
// default substitutions, then take the first family of the best match. Returns an empty string
// when parsing or matching fails or the match has no family. The unique_ptr deleters free both
// patterns on every path.
QString fontconfigFamily(const QString &request)
{
    const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(
        FcNameParse(reinterpret_cast<const FcChar8 *>(request.toUtf8().constData())), FcPatternDestroy);
    if (!pattern)
        return {};
    // Substitution has to come before FcFontMatch, because that is where configured aliases such
    // as metric-compatible replacements enter the pattern.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> match(
        FcFontMatch(nullptr, pattern.get(), &result), FcPatternDestroy);
    FcChar8 *family = nullptr;
    if (!match || FcPatternGetString(match.get(), FC_FAMILY, 0, &family) != FcResultMatch || !family)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char *>(family));
}

// Caches by the request after latinRequest, so "Tahoma" and "Verdana" share Arial's entry. The
// mutex stays held across the fontconfig call, so a first lookup blocks other threads. An empty
// fontconfig answer is stored as "DejaVu Sans" and is not tried again.
QString latinFamily(const QString &name)
{
    static QMutex mutex;
    static QHash<QString, QString> known;
    const QString request = latinRequest(name);
    QMutexLocker lock(&mutex);
    auto it = known.constFind(request);
    if (it == known.constEnd()) {
        const QString family = fontconfigFamily(request);
        it = known.insert(request, family.isEmpty() ? QStringLiteral("DejaVu Sans") : family);
    }
    return *it;
}

// Per em, from the fonts' OS/2 tables.
struct WindowsFontMetrics {
    // One entry can list several aliases; windowsFontMetrics splits them and indexes each one
    // lower-cased.
    const char16_t *names;   // '|'-separated
    double ascent;
    double descent;
};

// Each entry is already divided by its own units per em, so lookups never need the unit. Ascent
// plus descent can exceed 1, making the cell taller than the em.
const WindowsFontMetrics kWindowsFonts[] = {
    {u"Arial", 1854.0 / 2048, 434.0 / 2048},
    {u"Times New Roman", 1825.0 / 2048, 443.0 / 2048},
    {u"Courier New", 1705.0 / 2048, 615.0 / 2048},
    {u"Tahoma", 2049.0 / 2048, 423.0 / 2048},
    {u"Verdana", 2059.0 / 2048, 430.0 / 2048},
    {u"MS Sans Serif|Microsoft Sans Serif", 1888.0 / 2048, 430.0 / 2048},
    {u"宋体|SimSun|新宋体|NSimSun", 220.0 / 256, 36.0 / 256},
    {u"黑体|SimHei", 220.0 / 256, 36.0 / 256},
    {u"楷体|KaiTi|楷体_GB2312|KaiTi_GB2312", 220.0 / 256, 36.0 / 256},
    {u"仿宋|FangSong|仿宋_GB2312|FangSong_GB2312", 220.0 / 256, 36.0 / 256},
    {u"微软雅黑|Microsoft YaHei|Microsoft YaHei UI", 2167.0 / 2048, 536.0 / 2048},
};

// Builds the lower-case index once, in a static initialiser, then looks up the trimmed,
// lower-cased name. Returns null for fonts not in the table, and callers then fall back to
// defaults or the installed face.
const WindowsFontMetrics *windowsFontMetrics(const QString &name)
{
    static const QHash<QString, const WindowsFontMetrics *> byName = [] {
        QHash<QString, const WindowsFontMetrics *> out;
        for (const auto &font : kWindowsFonts)
            for (const auto &n : QStringView(font.names).split(u'|'))
                out.insert(n.toString().toLower(), &font);
        return out;
    }();
    return byName.value(name.trimmed().toLower());
}

} // namespace

// Matches Chinese serif names (including FangSong and KaiTi) and sans names exactly, ignoring
// case, after trimming. Everything else goes through latinFamily's substitution and fontconfig
// lookup.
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
    return latinFamily(name);
}

double reportFontEm(const FontStyle &fontStyle)
{
    // As Windows turns a height into points: MulDiv(height, 72, 96), halves away from zero.
    const int points = int(std::lround(std::abs(fontStyle.height) * 72.0 / 96.0));
    const double pixels = points * 96.0 / 72.0;
    // A negative height already is the em, so only the point rounding and a 1 px floor apply.
    if (fontStyle.height < 0)
        return qMax(1.0, pixels);
    const WindowsFontMetrics *metrics = windowsFontMetrics(fontStyle.name);
    // A positive height is the cell, so em = pixels / (ascent + descent). For height 16 in Arial:
    // 16 px / (2288/2048) ≈ 14.32 px. Fonts not in the table take the em as 0.8 of the cell. A
    // height of 0 ends at the 1 px floor.
    const double cellShare = metrics ? 1.0 / (metrics->ascent + metrics->descent) : 0.8;
    return qMax(1.0, pixels * cellShare);
}

namespace {

// The CJK family is listed second so that Chinese characters missing from a Latin face still
// render. Pixel size is the em times scale, rounded; for example, an em of 18.67 at scale 3 gives
// 56 px.
QFont builtReportFont(const FontStyle &fontStyle, int scale)
{
    QFont font;
    font.setFamilies({installedFontFamily(fontStyle.name), QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(qMax(1, int(std::lround(reportFontEm(fontStyle) * scale))));
    font.setBold(fontStyle.style & FontBold);
    font.setItalic(fontStyle.style & FontItalic);
    font.setUnderline(fontStyle.style & FontUnderline);
    font.setStrikeOut(fontStyle.style & FontStrikeOut);
    // Without shaping every glyph is the font's own glyph of its character, so that a
    // PDF maps it back to text (shaped digit runs of the CJK faces would not be found).
    font.setStyleStrategy(QFont::PreferNoShaping);
    font.setKerning(false);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// The cache key holds the raw template height and style rather than the computed em. Scale is part
// of the key because the pixel size depends on it.
struct ReportFontKey {
    QString name;
    int height;
    int style;
    int scale;
    bool operator==(const ReportFontKey &) const = default;
};

// Hashes exactly the four fields that the defaulted operator== compares, as QHash requires.
size_t qHash(const ReportFontKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.name, key.height, key.style, key.scale);
}

// font: builtReportFont(fontStyle, scale); the metrics are those of the em, not of the scaled font.
LineMetrics lineMetricsOf(const FontStyle &fontStyle, const QFont &font, int scale)
{
    // Fonts in the table take the Windows fractions times the unscaled em. Example: Arial at em
    // 18.67 gives ascent ≈ 16.90 and descent ≈ 3.96.
    if (const WindowsFontMetrics *metrics = windowsFontMetrics(fontStyle.name)) {
        const double em = reportFontEm(fontStyle);
        return LineMetrics{metrics->ascent * em, metrics->descent * em};
    }
    // The font was built scale times larger, so its own metrics are divided by scale to get back
    // to print size.
    const QFontMetricsF installed(font);
    return LineMetrics{installed.ascent() / scale, installed.descent() / scale};
}

} // namespace

ReportFace reportFace(const FontStyle &fontStyle, int scale)
{
    // A font built once and kept brings along the faces Qt has found for it: a fresh QFont would
    // look them up in the font database again for every text laid out. One set a thread, as Qt
    // keeps its faces a thread.
    constexpr qsizetype kKept = 256;
    // Each thread holds its own cache, so lookups here need no lock.
    thread_local QHash<ReportFontKey, ReportFace> kept;
    const ReportFontKey key{fontStyle.name, fontStyle.height, fontStyle.style, scale};
    if (const auto it = kept.constFind(key); it != kept.constEnd())
        return *it;
    // When the cache is full, it is emptied at once instead of evicting single entries. It never
    // holds more than 256 faces, and later calls rebuild what they need.
    if (kept.size() >= kKept)
        kept.clear();
    QFont font = builtReportFont(fontStyle, scale);
    const LineMetrics metrics = lineMetricsOf(fontStyle, font, scale);
    return *kept.insert(key, ReportFace{std::move(font), metrics});
}

// Shares reportFace's per-thread cache and drops the line metrics.
QFont reportFont(const FontStyle &fontStyle, int scale)
{
    return reportFace(fontStyle, scale).font;
}
