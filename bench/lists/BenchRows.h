/*
 * Generated test data and timing for the list benchmarks. defineBenchFields lays out 30 typed
 * fields and opens the table. fillBenchRows then loads a given number of rows by column index, so
 * it needs that layout first. bestMs keeps the fastest of several runs.
 */
#pragma once

#include "MemTable.h"

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <functional>

// A page of goods movements: 30 columns of keys, texts (some to group by), numbers and dates.
inline void defineBenchFields(MemTable &t)
{
    t.clearFields();
    for (int c = 0; c < 30; ++c) {
        // Columns 0–3 are Int32, 4–13 WideString, 14–25 Double, 26–27 Date and 28–29 Boolean.
        FieldType type = c < 4 ? FieldType::Int32 : c < 14 ? FieldType::WideString : c < 26 ? FieldType::Double
                       : c < 28 ? FieldType::Date : FieldType::Boolean;
        t.addField({QStringLiteral("f%1").arg(c), type, 40});
    }
    t.open();
}

inline void fillBenchRows(MemTable &t, int rows)
{
    static const QStringList stores = {"一号仓", "二号仓", "三号仓", "成品仓", "样品仓", "退货仓", "原料仓", "外协仓"};
    static const QStringList colours = {"红", "橙", "黄", "绿", "青", "蓝", "紫", "黑", "白", "灰", "棕", "粉"};
    MemTableChanges changes(t);
    t.close();
    t.open();
    t.reserveRows(rows);
    const QDate day(2023, 1, 1);
    for (int r = 0; r < rows; ++r) {
        t.beginLoadedRow();
        for (int c = 0; c < 30; ++c) {
            if (c < 4)
                t.loadInt(c, r * 4 + c);
            else if (c == 4)
                t.loadText(c, stores[r % stores.size()].toStdString());
            else if (c == 5)
                t.loadText(c, colours[(r / 7) % colours.size()].toStdString());
            else if (c < 14)
                t.loadText(c, (QStringLiteral("样品名称") + QString::number(r * 31 + c)).toStdString());
            else if (c < 26)
                t.loadDouble(c, (r % 997) * 0.25 + c);
            else if (c < 28)
                t.loadDate(c, day.addDays(r % 700).toJulianDay());
            else
                t.loadBool(c, (r + c) % 3 == 0);
        }
        t.endLoadedRow();
    }
}

// Best of a few runs, in milliseconds.
inline double bestMs(int runs, const std::function<void()> &work)
{
    // This starts far above any real timing, so the first run always replaces it; with zero or
    // fewer runs, 1e300 is returned.
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}
