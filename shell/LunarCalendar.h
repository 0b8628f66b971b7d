#pragma once

#include <QDate>
#include <QString>

// Gregorian to Chinese lunar calendar for 1901-02-19 .. 2099-12-31, and the date texts of the
// main window's status bar. Pure functions.

struct LunarDate {
    bool valid = false;   // false outside the year table
    int year = 0;         // lunar year, named by the Gregorian year it begins in
    int month = 0;        // 1..12
    int day = 0;          // 1..30
    bool leap = false;    // a day of the leap month itself
};

// "星期天" .. "星期六".
QString WeekdayText(const QDate &date);

LunarDate SolarToLunar(int year, int month, int day);

// "壬寅年(虎) 二月十二", "癸卯年(兔) 闰二月初一"; empty outside the year table.
QString LunarDateText(const QDate &date);

// "今天是：2022-03-14 星期一 壬寅年(虎) 二月十二" (without the lunar part outside the table).
QString TodayStatusText(const QDate &date);
