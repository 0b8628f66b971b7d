#pragma once

#include "AppServer.h"
#include "Database.h"

// The benches' large sample table: SampleCount samples beside the demo's, in use but every
// 29th, without pictures, changed on one of 1 000 days from 2021 on.
inline constexpr int SampleCount = 1000000;

inline void addSamples(AppServer &app)
{
    auto db = app.pool().acquire();
    db->transaction([&] {
        db->run(QStringLiteral(
                    "INSERT INTO aa_goods (tablecode, name, namecode, goodsmodal, goodstypeid, textureid, pareaid, unitid, "
                    "brandid, colorid, companyid, barcode, storeid, outprice, useflag, updatetime) "
                    "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n WHERE x<?) "
                    "SELECT 'B'||x, '样品'||x, 'YP'||x, 'M-'||(x%9), 2+x%7, 1+x%5, 1+x%4, 1+x%4, 1+x%3, 1+x%5, "
                    "1+x%10, '69'||x, 1+x%2, x%100, CASE WHEN x%29=0 THEN 1 ELSE 0 END, date('2021-01-01', '+'||(x%1000)||' days')||' 10:00:00' FROM n"),
                {SampleCount});
    });
}
