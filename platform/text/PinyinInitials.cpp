#include "PinyinInitials.h"

#include <QStringEncoder>

#include <algorithm>
#include <iterator>

namespace {

#include "PinyinLevel2Table.inc"

// GB2312 level 1 is ordered by pinyin: each letter starts at a zone-position code.
constexpr int kLevel1Starts[] = {1601, 1637, 1833, 2078, 2274, 2302, 2433, 2594, 2787, 3106, 3212, 3472,
                                 3635, 3722, 3730, 3858, 4027, 4086, 4390, 4558, 4684, 4925, 5249};
constexpr char kLevel1Letters[] = "ABCDEFGHJKLMNOPQRSTWXYZ";
constexpr int kLevel1Last = 5589;
constexpr int kLevel2FirstZone = 56;
constexpr int kLevel2LastZone = 87;
constexpr int kPositionsPerZone = 94;

static_assert(std::size(kLevel1Starts) == sizeof(kLevel1Letters) - 1);
static_assert(sizeof(kPinyinLevel2) - 1 == (kLevel2LastZone - kLevel2FirstZone + 1) * kPositionsPerZone);

// The initial of the GB2312 character at zone/position, or 0 for a sign or an empty cell.
char Gb2312Initial(int zone, int position)
{
    if (position < 1 || position > kPositionsPerZone)
        return 0;
    const int code = zone * 100 + position;
    if (code >= kLevel1Starts[0] && code <= kLevel1Last) {
        const int *next = std::upper_bound(std::begin(kLevel1Starts), std::end(kLevel1Starts), code);
        return kLevel1Letters[next - std::begin(kLevel1Starts) - 1];
    }
    if (zone >= kLevel2FirstZone && zone <= kLevel2LastZone)
        return kPinyinLevel2[(zone - kLevel2FirstZone) * kPositionsPerZone + position - 1];
    return 0;
}

// The initial of one character, or 0 when the character lies outside the GB2312
// Chinese characters. GB18030 writes every GB2312 character in its GB2312 bytes
// (both at least 0xA1); any other form is not GB2312.
char InitialOf(QStringEncoder &gb18030, QStringView character)
{
    const QByteArray bytes = gb18030.encode(character);
    if (gb18030.hasError() || bytes.size() != 2)
        return 0;
    const int first = quint8(bytes[0]);
    const int second = quint8(bytes[1]);
    if (first < 0xA1 || second < 0xA1 || second > 0xFE)
        return 0;
    return Gb2312Initial(first - 0xA0, second - 0xA0);
}

}  // namespace

QString PinyinInitials(const QString &text)
{
    QStringEncoder gb18030("GB18030", QStringEncoder::Flag::Stateless);
    if (!gb18030.isValid()) {
        qWarning("PinyinInitials: this Qt has no GB18030 encoder; text left unchanged");
        return text;
    }
    QString initials;
    initials.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const QStringView character = QStringView(text).mid(i, length);
        const char initial = character[0].unicode() < 128 ? 0 : InitialOf(gb18030, character);
        if (initial != 0)
            initials += QLatin1Char(initial);
        else
            initials += character;
        i += length;
    }
    return initials;
}
