/*
 * Seeds the demo's sample goods with two extra details: two third-level categories under the
 * category with level code 0101, each taking a share of its goods, and two raw-material lines for
 * each good whose id is a multiple of four. Both steps write through the same Database and need no
 * order between them.
 */
#include "DemoSamples.h"

#include "Database.h"

namespace {

void addThirdLevel(Database &db)
{
    const qint64 parent = db.scalar(QStringLiteral("SELECT goodstypeid FROM aa_goodstype WHERE levelcode='0101'")).toLongLong();
    // Without the parent category there is nothing to nest under, so the goods stay where they are
    // and no categories are added.
    if (parent <= 0)
        return;
    const char *names[] = {"短袖T恤", "长袖T恤"};
    for (int i = 0; i < 2; ++i) {
        // Gives codes 010101 and 010102, used as both levelcode and tablecode.
        const QString code = QStringLiteral("01010%1").arg(i + 1);
        db.run(QStringLiteral("INSERT INTO aa_goodstype (parentid, name, levelcode, tablecode) VALUES (?,?,?,?)"),
               {parent, QString::fromUtf8(names[i]), code, code});
        // Every other T恤 sample moves one level down; it stays under T恤 and 服装.
        db.run(QStringLiteral("UPDATE aa_goods SET goodstypeid=? WHERE goodstypeid=? AND goodsid % 4 = ?"),
               {db.lastInsertId(), parent, i * 2});
    }
}

void addMaterials(Database &db, const QDateTime &now)
{
    struct Material {
        const char *code;
        const char *name;
        const char *model;
        double price;
        int unitid;
    };
    const Material materials[] = {{"YL001", "纯棉布", "40支", 12.5, 1}, {"YL002", "涤纶线", "402#", 0.8, 2},
                                  {"YL003", "纽扣", "15mm", 0.15, 3},   {"YL004", "拉链", "5号", 1.2, 4}};
    // All ids are read before any insert, so the query has finished stepping when the inserts
    // begin.
    Statement goods = db.query(QStringLiteral("SELECT goodsid FROM aa_goods WHERE goodsid % 4 = 0 ORDER BY goodsid"));
    QList<qint64> ids;
    while (goods.step())
        ids << goods.integer(0);
    for (qint64 id : ids) {
        for (int k = 0; k < 2; ++k) {
            // For goodsid 8, k = 0 picks index (2+0)%4 = 2 (YL003) with qty 1+8%5 = 4 and amt 0.6,
            // and k = 1 picks YL004 with qty 5 and amt 6.0.
            const Material &m = materials[size_t((id / 4 + k) % 4)];
            const double qty = double(1 + (id + k) % 5);
            db.run(QStringLiteral("INSERT INTO aa_goodsmaterials (goodsid, tablecode, name, goodsmodal, qty, price, amt, "
                                  "unitid, opid, opdate) VALUES (?,?,?,?,?,?,?,?,1,?)"),
                   {id, QString::fromLatin1(m.code), QString::fromUtf8(m.name), QString::fromUtf8(m.model), qty, m.price,
                    qty * m.price, m.unitid, dateTimeText(now)});
        }
    }
}

}  // namespace

void fillDemoSampleDetails(Database &db, const QDateTime &now)
{
    addThirdLevel(db);
    addMaterials(db, now);
}
