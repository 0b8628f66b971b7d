/*
 * Converts Gregorian dates from 1901 to 2099 to Chinese lunar dates and writes them as text.
 * SolarToLunar finds the date's day of the year and compares it with that year's lunar new year
 * from the packed table. It then counts months forward from that new year, or back from the next
 * one. LunarDateText adds the sexagenary year, the animal and the month and day names, and
 * TodayStatusText puts these after the date and weekday. A date outside the table gives an invalid
 * LunarDate and no lunar text.
 */
#include "LunarCalendar.h"

#include <array>
#include <cstdint>

namespace {

constexpr int FirstYear = 1901;
constexpr int LastYear = 2099;

// One entry per lunar year beginning in 1901..2099. Bits 0-4: Gregorian day of the new year;
// bits 5-6: its month; bits 7-19: month lengths, bit 19 = first month (set = 30 days);
// bits 20-23: the month the leap month follows (0 = none).
constexpr std::array<std::uint32_t, LastYear - FirstYear + 1> LunarYearTable = {
    0x4AE53, 0xA5748, 0x5526BD, 0xD2650, 0xD9544, 0x46AAB9, 0x56A4D, 0x9AD42, 0x24AEB6, 0x4AE4A,
    0x6A4DBE, 0xA4D52, 0xD2546, 0x5D52BA, 0xB544E, 0xD6A43, 0x296D37, 0x95B4B, 0x749BC1, 0x49754,
    0xA4B48, 0x5B25BC, 0x6A550, 0x6D445, 0x4ADAB8, 0x2B64D, 0x95742, 0x2497B7, 0x4974A, 0x664B3E,
    0xD4A51, 0xEA546, 0x56D4BA, 0x5AD4E, 0x2B644, 0x393738, 0x92E4B, 0x7C96BF, 0xC9553, 0xD4A48,
    0x6DA53B, 0xB554F, 0x56A45, 0x4AADB9, 0x25D4D, 0x92D42, 0x2C95B6, 0xA954A, 0x7B4ABD, 0x6CA51,
    0xB5546, 0x555ABB, 0x4DA4E, 0xA5B43, 0x352BB8, 0x52B4C, 0x8A953F, 0xE9552, 0x6AA48, 0x6AD53C,
    0xAB54F, 0x4B645, 0x4A5739, 0xA574D, 0x52642, 0x3E9335, 0xD9549, 0x75AABE, 0x56A51, 0x96D46,
    0x54AEBB, 0x4AD4F, 0xA4D43, 0x4D26B7, 0xD254B, 0x8D52BF, 0xB5452, 0xB6A47, 0x696D3C, 0x95B50,
    0x49B45, 0x4A4BB9, 0xA4B4D, 0xAB25C2, 0x6A554, 0x6D449, 0x6ADA3D, 0xAB651, 0x93746, 0x5497BB,
    0x4974F, 0x64B44, 0x36A537, 0xEA54A, 0x86B2BF, 0x5AC53, 0xAB647, 0x5936BC, 0x92E50, 0xC9645,
    0x4D4AB8, 0xD4A4C, 0xDA541, 0x25AAB6, 0x56A49, 0x7AADBD, 0x25D52, 0x92D47, 0x5C95BA, 0xA954E,
    0xB4A43, 0x4B5537, 0xAD54A, 0x955ABF, 0x4BA53, 0xA5B48, 0x652BBC, 0x52B50, 0xA9345, 0x474AB9,
    0x6AA4C, 0xAD541, 0x24DAB6, 0x4B64A, 0x69573D, 0xA4E51, 0xD2646, 0x5E933A, 0xD534D, 0x5AA43,
    0x36B537, 0x96D4B, 0xB4AEBF, 0x4AD53, 0xA4D48, 0x6D25BC, 0xD254F, 0xD5244, 0x5DAA38, 0xB5A4C,
    0x56D41, 0x24ADB6, 0x49B4A, 0x7A4BBE, 0xA4B51, 0xAA546, 0x5B52BA, 0x6D24E, 0xADA42, 0x355B37,
    0x9374B, 0x8497C1, 0x49753, 0x64B48, 0x66A53C, 0xEA54F, 0x6B244, 0x4AB638, 0xAAE4C, 0x92E42,
    0x3C9735, 0xC9649, 0x7D4ABD, 0xD4A51, 0xDA545, 0x55AABA, 0x56A4E, 0xA6D43, 0x452EB7, 0x52D4B,
    0x8A95BF, 0xA9553, 0xB4A47, 0x6B553B, 0xAD54F, 0x55A45, 0x4A5D38, 0xA5B4C, 0x52B42, 0x3A93B6,
    0x69349, 0x7729BD, 0x6AA51, 0xAD546, 0x54DABA, 0x4B64E, 0xA5743, 0x452738, 0xD264A, 0x8E933E,
    0xD5252, 0xDAA47, 0x66B53B, 0x56D4F, 0x4AE45, 0x4A4EB9, 0xA4D4C, 0xD1541, 0x2D92B5,
};

struct LunarYear {
    std::uint32_t bits;
    int newYearDay() const   // day of the Gregorian year, from 0
    {
        const int day = int(bits & 0x1F);
        // A month field of 1 means January, giving the day minus 1; any other value is read as
        // February, 31 days in. Example: a February 5 new year gives 5 + 30 = 35, the same count
        // DayOfYear gives for that date.
        return ((bits >> 5) & 0x3) == 1 ? day - 1 : day + 30;
    }
    int leapMonth() const { return int((bits >> 20) & 0xF); }
    int monthCount() const { return leapMonth() ? 13 : 12; }
    // Position 1 reads bit 19 and position 13 reads bit 7; in a leap year the leap month takes the
    // position right after the month it follows.
    int monthLength(int position) const { return (bits >> (20 - position)) & 1 ? 30 : 29; }
};

LunarYear YearEntry(int year)
{
    return LunarYear{LunarYearTable[size_t(year - FirstYear)]};
}

int DayOfYear(int year, int month, int day)
{
    static constexpr int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    // year % 4 is enough for 1901 to 2099, whose one century year, 2000, is a leap year; like
    // newYearDay, this counts from 0.
    return day + before[month - 1] - 1 + (year % 4 == 0 && month > 2 ? 1 : 0);
}

// Counts forward from the new year of `year`.
LunarDate CountForward(int year, int offset)
{
    const LunarYear entry = YearEntry(year);
    int position = 1, month = 1;
    bool inLeap = false;
    // Whole months come off offset while it reaches their length, and what is left is the day from
    // 0. Example: offset 30 with a 29-day first month leaves 1, giving month 2 day 2.
    while (entry.monthLength(position) <= offset) {
        offset -= entry.monthLength(position);
        ++position;
        // At the month the leap follows, the first step switches into its leap copy without
        // raising the number; the next step switches out and moves on.
        if (month == entry.leapMonth()) {
            inLeap = !inLeap;
            if (!inLeap)
                ++month;
        } else {
            ++month;
        }
    }
    return LunarDate{true, year, month, offset + 1, inLeap};
}

// Counts back from the end of lunar `year` (the date lies `distance` days before the next new year).
LunarDate CountBack(int year, int distance)
{
    const LunarYear entry = YearEntry(year);
    int position = entry.monthCount(), month = 12;
    bool inLeap = false;   // no year of the table has a leap twelfth month
    int length = entry.monthLength(position);
    // Example: distance 1 stops at once in the last month and gives its last day, length - 1 + 1.
    while (length < distance) {
        distance -= length;
        --position;
        // The number drops only when leaving a regular month; landing on the leap month's number
        // toggles into the leap copy, and the next step back toggles out to the regular month of
        // that number.
        if (!inLeap)
            --month;
        if (month == entry.leapMonth())
            inLeap = !inLeap;
        length = entry.monthLength(position);
    }
    return LunarDate{true, year, month, length - distance + 1, inLeap};
}

const QString &Stem(int i)
{
    static const QString names[10] = {"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸"};
    return names[i];
}
const QString &Branch(int i)
{
    static const QString names[12] = {"子", "丑", "寅", "卯", "辰", "巳", "午", "未", "申", "酉", "戌", "亥"};
    return names[i];
}
const QString &Animal(int i)
{
    static const QString names[12] = {"鼠", "牛", "虎", "兔", "龙", "蛇", "马", "羊", "猴", "鸡", "狗", "猪"};
    return names[i];
}
const QString &MonthName(int month)
{
    static const QString names[12] = {"正", "二", "三", "四", "五", "六", "七", "八", "九", "十", "冬", "腊"};
    return names[month - 1];
}
QString DayName(int day)
{
    static const QString digits[10] = {"", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
    // 10, 20 and 30 get their own names: the tens table has no entry for 3, and 10 and 20 would
    // otherwise read 十 and 廿.
    if (day == 10)
        return QStringLiteral("初十");
    if (day == 20)
        return QStringLiteral("二十");
    if (day == 30)
        return QStringLiteral("三十");
    static const QString tens[3] = {"初", "十", "廿"};
    // Example: 1 gives 初一, 15 gives 十五 and 21 gives 廿一.
    return tens[day / 10] + digits[day % 10];
}

} // namespace

QString WeekdayText(const QDate &date)
{
    static const QString names[7] = {"星期天", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    // Sunday's 7 % 7 is 0, which picks the first name.
    return names[date.dayOfWeek() % 7];   // Qt: Monday 1 .. Sunday 7
}

LunarDate SolarToLunar(int year, int month, int day)
{
    if (year < FirstYear || year > LastYear || !QDate::isValid(year, month, day))
        return {};
    const int dayOfYear = DayOfYear(year, month, day);
    const int newYear = YearEntry(year).newYearDay();
    // On or after the new year, the date belongs to the lunar year of the same number.
    if (dayOfYear >= newYear)
        return CountForward(year, dayOfYear - newYear);
    // Early 1901 dates before the new year fall in a lunar year the table does not hold, so no
    // date comes out.
    if (year == FirstYear)
        return {};
    // Before the new year, the date counts back from the end of the previous lunar year; newYear -
    // dayOfYear is at least 1 here.
    return CountBack(year - 1, newYear - dayOfYear);
}

QString LunarDateText(const QDate &date)
{
    const LunarDate lunar = SolarToLunar(date.year(), date.month(), date.day());
    if (!lunar.valid)
        return {};
    // Year 4 began a sixty-year cycle, so cycle % 10 and cycle % 12 index the stem and the branch.
    // Example: 1984 gives 1980, which is 甲 and 子, the year of the rat.
    const int cycle = lunar.year - 4;
    return Stem(cycle % 10) + Branch(cycle % 12) + "年(" + Animal(cycle % 12) + ")" + " "
        + (lunar.leap ? QStringLiteral("闰") : QString()) + MonthName(lunar.month) + "月"
        + DayName(lunar.day);
}

QString TodayStatusText(const QDate &date)
{
    QString text = "今天是：" + date.toString(QStringLiteral("yyyy-MM-dd")) + " " + WeekdayText(date);
    const QString lunar = LunarDateText(date);
    // Outside the table's years, only the date and the weekday appear.
    if (!lunar.isEmpty())
        text += " " + lunar;
    return text;
}
