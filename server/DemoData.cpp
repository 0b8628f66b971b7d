/*
 * Builds a demo account set inside one database transaction: account settings and bill-number
 * series, departments, dictionaries, three staff with hashed passwords and rights, two type trees,
 * companies, 300 samples each with a generated picture set on disk, sample details, per-staff grid
 * columns, dated bills, print styles, notices, notes and a creation log. fillDemoData is the entry
 * point, and each helper in the anonymous namespace inserts one kind of row. Many ids are
 * hard-coded (department 2, staff 3, goods type 9) and match rows inserted earlier only if each
 * table starts empty and numbers from 1. The call order follows those references: staff before
 * grid columns, samples before bills.
 */
#include "DemoData.h"

#include "actions/ActionSupport.h"
#include "actions/BillTotals.h"
#include "BillNumbers.h"
#include "Database.h"
#include "DemoPrintStyles.h"
#include "DemoSamples.h"
#include "Passwords.h"
#include "PinyinInitials.h"
#include "SqlTranslator.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QUuid>

namespace {

// Namespace for the version-5 UUIDs that name sample pictures, so the same goods id always gives
// the same file name.
const QUuid DemoPictureNamespace(QStringLiteral("{6f1c2a4e-9b3d-4c8e-a1f0-5d7e2b9c3a61}"));

// Each name is stored with its pinyin initials. Only the first name gets defaultflag 1, so each
// call marks one default, or none when the list is empty. A negative typeflag leaves the column
// out; aa_inouttype passes 0 for in-types and 1 for out-types.
void insertDictionary(Database &db, const QString &table, const QStringList &names, int typeflag = -1)
{
    bool first = true;
    for (const QString &name : names) {
        if (typeflag < 0)
            db.run(QStringLiteral("INSERT INTO %1 (name, namecode, defaultflag, useflag) VALUES (?,?,?,0)").arg(table),
                   {name, PinyinInitials(name), first ? 1 : 0});
        else
            db.run(QStringLiteral("INSERT INTO %1 (name, namecode, defaultflag, useflag, typeflag) VALUES (?,?,?,0,?)").arg(table),
                   {name, PinyinInitials(name), first ? 1 : 0, typeflag});
        first = false;
    }
}

// Top-level rows get parentid -1 and codes 01, 02 and so on. Each child code is its parent's code
// plus a two-digit index, e.g. the second child of the third parent is 0302. levelcode and
// tablecode always hold the same value.
void insertTree(Database &db, const QString &table, const QList<QPair<QString, QStringList>> &tree)
{
    int top = 0;
    for (const auto &[parent, children] : tree) {
        QString code = QString::number(++top).rightJustified(2, u'0');
        db.run(QStringLiteral("INSERT INTO %1 (parentid, name, levelcode, tablecode) VALUES (-1,?,?,?)").arg(table),
               {parent, code, code});
        // Read straight after the parent insert, before any child insert replaces the last insert
        // id.
        qint64 parentId = db.lastInsertId();
        int child = 0;
        for (const QString &name : children) {
            QString childCode = code + QString::number(++child).rightJustified(2, u'0');
            db.run(QStringLiteral("INSERT INTO %1 (parentid, name, levelcode, tablecode) VALUES (?,?,?,?)").arg(table),
                   {parentId, name, childCode, childCode});
        }
    }
}

// A picture of coloured shapes in three sizes: the file, "l_" and "s_" thumbnails.
void writePicture(const QString &folder, const FileModes &modes, const QString &name, int seed)
{
    QImage image(480, 360, QImage::Format_RGB32);
    // Seeding from the sample number makes the picture for a given seed identical in every run;
    // the +1 keeps seed 0 distinct from the unseeded state of later seeds.
    QRandomGenerator random(quint32(seed) + 1);
    // Pale background (saturation 60, value 235) under six stronger-coloured ellipses.
    image.fill(QColor::fromHsv(int(random.bounded(360)), 60, 235));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 6; ++i) {
        p.setBrush(QColor::fromHsv(int(random.bounded(360)), 180, 200));
        p.setPen(Qt::NoPen);
        // Widths run from 60 to 219 with height three quarters of the width. Corners lie within
        // 0..419 by 0..299, so shapes may run past the edge and are clipped.
        int w = 60 + int(random.bounded(160));
        p.drawEllipse(int(random.bounded(420)), int(random.bounded(300)), w, w * 3 / 4);
    }
    // Ends painting while the painter still holds the image, before it is scaled and saved.
    p.end();
    // Saved in place, where an earlier demo's picture of the name is replaced: the demo is made
    // before anyone reads it, and a sync of each of its hundreds of files would take seconds.
    const QDir dir(folder);
    const auto save = [&](const QImage &picture, const QString &fileName) {
        const QString path = dir.filePath(fileName);
        QFile::remove(path);
        modes.createFile(path);
        picture.save(path, "PNG");
    };
    save(image, name);
    // Both thumbnails keep the 4:3 shape of 480×360, so they fill 160×120 and 64×48 exactly. The
    // s_ files are the ones the printpicflag setting of 2 selects.
    save(image.scaled(160, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation), "l_" + name);
    save(image.scaled(64, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation), "s_" + name);
}

// Each operator gets a phone number of 1380000 plus the code (e.g. 1380000002), print way 1 (the
// default printer dictionary row), one sys_password row with the hashed password and one
// xt_authoritydetail row per right code. The administrator is passed no rights.
void insertStaff(Database &db, const PasswordHasher &hasher, const QString &password, const QString &code,
                 const QString &name, int departmentId, bool admin, bool salesman, const QStringList &rights)
{
    db.run(QStringLiteral("INSERT INTO aa_staff (tablecode, name, namecode, sex, departmentid, loginflag_p, gly_flag, "
                          "ywy_flag, idlemin, printwayid, startdate, phone) VALUES (?,?,?,?,?,1,?,?,0,1,date('now'),?)"),
           {code, name, PinyinInitials(name), QStringLiteral("男"), departmentId, admin ? 1 : 0, salesman ? 1 : 0,
            QStringLiteral("1380000") + code});
    // Taken before the password and rights inserts, which would change the last insert id.
    qint64 id = db.lastInsertId();
    db.run(QStringLiteral("INSERT INTO sys_password (staffid, pwdhash) VALUES (?,?)"), {id, hasher.hash(password)});
    for (const QString &r : rights)
        db.run(QStringLiteral("INSERT INTO xt_authoritydetail (staffid, tablecode) VALUES (?,?)"), {id, r});
}

// Cross product of modules and actions, modules outermost, each code being "01" + module + action:
// {"009"}×{"02","03"} gives 0100902 and 0100903. Staff 002 gets 9×5+1 = 46 codes.
QStringList rightCodes(const QStringList &modules, const QStringList &actions)
{
    QStringList codes;
    for (const QString &m : modules)
        for (const QString &a : actions)
            codes << QStringLiteral("01") + m + a;
    return codes;
}

// The factory grid columns as every demo operator's own configuration.
void insertGridConfigs(Database &db)
{
    // Tab-separated resource: the first line names the columns and each later line is one row of
    // values.
    QFile file(QStringLiteral(":/demo_gridcfg/s_gridcfg.tsv"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the factory grid columns are missing");
    // SkipEmptyParts drops blank lines, including the one after a trailing newline.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    if (lines.isEmpty())
        throw std::runtime_error("the factory grid columns are empty");
    QStringList columns;
    for (const QString &name : lines.first().split(u'\t'))
        columns << sqlg::quoteIdentifier(name);
    // One placeholder for staffid plus one per column, e.g. 3 columns give "VALUES (?,?,?,?)".
    const QString insert = QStringLiteral("INSERT INTO aa_stafflvcfg (staffid,") + columns.join(u',')
                           + QStringLiteral(") VALUES (?") + QStringLiteral(",?").repeated(columns.size()) + u')';
    // Staff ids are collected before any insert runs, so the query has finished when the inserts
    // start.
    QVariantList staff;
    for (Statement list = db.query(QStringLiteral("SELECT staffid FROM aa_staff ORDER BY staffid")); list.step();)
        staff << list.integer(0);
    // Every template row is copied for every staff member, so the table gets staff × data lines
    // rows. Values go in as text.
    for (const QVariant &staffId : staff) {
        for (const QString &line : lines.mid(1)) {
            const QStringList values = line.split(u'\t');
            if (values.size() != columns.size())
                throw std::runtime_error("a factory grid column row has the wrong number of values");
            QVariantList params = {staffId};
            for (const QString &v : values)
                params << v;
            db.run(insert, params);
        }
    }
}

void fillAccountSet(Database &db, const QDate &today)
{
    // Single account row with id 1.
    db.run(QStringLiteral("INSERT INTO xt_sysinfo (sysinfoid, accountname, useflag, reg_name, reg_tel, reg_fax, reg_adr, reg_zip) "
                          "VALUES (1,'演示账套',0,'星禾演示服饰有限公司','020-12345678','020-12345679','广州市天河区样品路1号','510000')"));
    const char *settings[][4] = {
        {"pagesize_p", "每页行数", "50", "列表每页显示的行数"},
        {"printpreview", "打印预览", "1", "打印前先预览"},
        {"softname", "软件名称", "", "主窗口标题，空为默认"},
        {"defaultprint", "保存后打印", "0", "开单保存后默认打印"},
        {"useaccountname", "报表使用账套名称", "0", "报表标题使用账套名称"},
        {"hidezerostock", "隐藏零库存", "0", "库存查询隐藏零库存"},
        {"printpicflag", "打印图片", "2", "报表打印图片：0 不打印，1 原图，2 及以上 缩略图（s_ 文件）"},
    };
    // Every setting is account-wide (typeflag 0). printpicflag 2 points reports at the s_
    // thumbnails written by writePicture.
    for (const auto &s : settings)
        db.run(QStringLiteral("INSERT INTO xt_accountset (typeflag, cfgkey, name, cfgvalues, remark) VALUES (0,?,?,?,?)"),
               {QString::fromUtf8(s[0]), QString::fromUtf8(s[1]), QString::fromUtf8(s[2]), QString::fromUtf8(s[3])});
    const char *series[][3] = {{"样品", "YP", "年月"}, {"客户", "KH", "自定义"}, {"员工", "YG", "自定义"},
                               {"入库单", "RK", "年月日"}, {"出库单", "CK", "年月日"}, {"报价单", "BJ", "年月日"}};
    // billid is i+1, so entries 4, 5 and 6 are the stock-in, stock-out and quotation series that
    // fillBills numbers from. The loop bound matches the six rows of series.
    for (int i = 0; i < 6; ++i) {
        const BillNumberRule rule{QString::fromUtf8(series[i][1]), QString::fromUtf8(series[i][2]), QString(),
                                  QStringLiteral("0001"), false};
        // The example as the settings dialog computes it when a rule is posted.
        db.run(QStringLiteral("INSERT INTO xt_billconfig (billid, billtype, billmark, codetype, separator, startno, "
                              "dateseparator, example) VALUES (?,?,?,?,?,?,0,?)"),
               {i + 1, QString::fromUtf8(series[i][0]), rule.billmark, rule.codetype, rule.separator, rule.startno,
                BillNumberExample(rule, today)});
    }
}

// series is the xt_billconfig billid the numbers come from, logFlag goes to writeLog, and hasStore
// says whether the bill table has storeid and inouttypeid.
struct DemoBillKind {
    BillTables tables;
    int billType;
    qint64 series;
    int logFlag;
    bool hasStore;
};

// Stock-in, stock-out and quotations, each numbered by its series as of its own date.
void insertDemoBill(Database &db, const DemoBillKind &kind, const QDate &date, bool audited, int seed)
{
    // Bills start at 9:30 plus seed minutes, e.g. seed 5 gives 9:35. The 36 seeds keep bills of
    // one day in creation order, up to 10:06.
    const QDateTime at(date, QTime(9, 30).addSecs(seed * 60));
    BillNumberRequest numbering;
    numbering.billId = kind.series;
    numbering.table = QString::fromLatin1(kind.tables.table);
    numbering.codeColumn = QStringLiteral("billcode");
    numbering.now = at;
    // Numbered as of the bill's own time, so an old bill carries its own date in its number.
    const QString code = nextBillNumber(db, numbering);
    const QString store = kind.hasStore ? QStringLiteral("storeid, inouttypeid, ") : QString();
    // Store alternates 1 and 2. Stock-in uses in-types 1..3 and stock-out uses out-types 4..5,
    // matching the dictionary order. For example, seed 7 gives store 2 and in-type 1+2%3 = 3.
    const QVariantList storeValues = kind.hasStore ? QVariantList{1 + seed % 2, kind.billType == 0 ? 1 + seed / 3 % 3 : 4 + seed / 3 % 2}
                                                   : QVariantList{};
    // Staff 3 (warehouse) enters stock bills and staff 2 (sales) enters quotations, by their
    // insertion order.
    const qint64 opId = kind.hasStore ? 3 : 2;
    QVariantList values = {kind.billType, code, date.toString(Qt::ISODate)};
    values += storeValues;
    // Company and contact cycle over the ten companies, every fourth seed is marked urgent, and
    // the audit fields (auditor 1, half an hour later) are filled only for audited bills.
    // updatetime and updateopid follow the audit when there is one.
    values += QVariantList{1 + seed % 10, QStringLiteral("联系人%1").arg(1 + seed % 10), 2, 2,
                           seed % 4 == 0 ? QStringLiteral("加急") : QString(), audited ? 1 : 0, opId,
                           dateTimeText(at), audited ? QVariant(1) : QVariant(),
                           audited ? QVariant(dateTimeText(at.addSecs(1800))) : QVariant(),
                           dateTimeText(audited ? at.addSecs(1800) : at), audited ? 1 : opId};
    // %2 and %3 add the two store columns and their placeholders only with hasStore, giving 17
    // values instead of 15.
    db.run(QStringLiteral("INSERT INTO %1 (billtype, billcode, billdate, %2companyid, linkman, departmentid, salesmanid, "
                          "remark, billstate, opid, opdate, empid, empdate, updatetime, updateopid) "
                          "VALUES (?,?,?,%3?,?,?,?,?,?,?,?,?,?,?,?)")
               .arg(QString::fromLatin1(kind.tables.table), store, kind.hasStore ? QStringLiteral("?,?,") : QString()),
           values);
    const qint64 id = db.lastInsertId();
    // Seeded per bill and series, so the same bills get the same lines in every run.
    QRandomGenerator random(quint32(seed) * 31 + quint32(kind.series));
    // Between 3 and 6 lines per bill.
    const int lineCount = 3 + seed % 4;
    for (int line = 0; line < lineCount; ++line) {
        // The first samples, so that the stock query's first page shows stock.
        const int goodsId = 1 + int(random.bounded(40));
        // Stock-in lines count 10, 15, 20…, others 1, 2, 3…. Goods 9 on a stock-in bill's second
        // line is 15 at 12.5+2 = 14.5, amount 217.5.
        const double qty = kind.billType == 0 && kind.hasStore ? 10 + line * 5 : 1 + line;
        const double price = 12.5 + goodsId % 7;
        db.run(QStringLiteral("INSERT INTO %1 (%2, goodsid, qty, price, amt, remark) VALUES (?,?,?,?,?,?)")
                   .arg(QString::fromLatin1(kind.tables.detailTable), QString::fromLatin1(kind.tables.key)),
               {id, goodsId, qty, price, qty * price, line == 0 ? QStringLiteral("样品") : QString()});
    }
    // Called after every line is in, so the totals cover all of them.
    storeLineTotals(db, kind.tables, id);
    // The entry is logged by its operator, and an audit is logged by staff 1 thirty minutes later.
    writeLog(db, kind.logFlag, id, opId, at, code, QStringLiteral("新增单据"));
    if (audited)
        writeLog(db, kind.logFlag, id, 1, at.addSecs(1800), code, QStringLiteral("审核单据"));
}

// Bills of today, of every period the bill queries' date tree offers, and older, some of
// them waiting for their audit.
void fillBills(Database &db, const QDateTime &now)
{
    static const DemoBillKind kinds[] = {
        {StockBills, 0, 4, 2, true},
        {StockBills, 1, 5, 3, true},
        {Quotations, 0, 6, 4, false},
    };
    // Ages in days: 7 always falls in the last week, 25 or 40 in the last month, 200 or 400 in the last year.
    static const int ages[] = {700, 400, 200, 90, 40, 25, 10, 7, 3, 1, 0, 0};
    int seed = 0;
    for (size_t i = 0; i < std::size(ages); ++i)
        for (size_t k = 0; k < std::size(kinds); ++k)
            insertDemoBill(db, kinds[k], now.date().addDays(-ages[i]), (i + k) % 2 == 1, ++seed);
}

}  // namespace

void fillDemoData(Database &db, const ServerSettings &settings, const PasswordHasher &hasher, const QDateTime &now)
{
    // Each sample also writes three picture files, so 900 files in all.
    constexpr int GoodsCount = 300;
    const QString today = now.date().toString(Qt::ISODate);
    // Database rows commit together, while pictures and templates are written to disk during the
    // transaction.
    db.transaction([&] {
        fillAccountSet(db, now.date());
        // Departments 1..3, which insertStaff refers to by id.
        for (const char *name : {"总经办", "业务部", "仓储部"})
            db.run(QStringLiteral("INSERT INTO aa_department (name, namecode, useflag) VALUES (?,?,0)"),
                   {QString::fromUtf8(name), PinyinInitials(QString::fromUtf8(name))});
        insertDictionary(db, QStringLiteral("aa_printway"), {QStringLiteral("默认打印机"), QStringLiteral("标签打印机")});
        insertDictionary(db, QStringLiteral("aa_texture"), {QStringLiteral("纯棉"), QStringLiteral("涤纶"), QStringLiteral("真丝"), QStringLiteral("羊毛"), QStringLiteral("亚麻")});
        insertDictionary(db, QStringLiteral("aa_parea"), {QStringLiteral("广州"), QStringLiteral("杭州"), QStringLiteral("苏州"), QStringLiteral("宁波")});
        insertDictionary(db, QStringLiteral("aa_unit"), {QStringLiteral("件"), QStringLiteral("套"), QStringLiteral("米"), QStringLiteral("双")});
        insertDictionary(db, QStringLiteral("aa_brand"), {QStringLiteral("星禾"), QStringLiteral("云锦"), QStringLiteral("青竹")});
        insertDictionary(db, QStringLiteral("aa_color"), {QStringLiteral("红色"), QStringLiteral("蓝色"), QStringLiteral("黑色"), QStringLiteral("白色"), QStringLiteral("米色")});
        insertDictionary(db, QStringLiteral("aa_store"), {QStringLiteral("样品一号仓"), QStringLiteral("样品二号仓")});
        insertDictionary(db, QStringLiteral("aa_inouttype"), {QStringLiteral("采购入库"), QStringLiteral("退货入库"), QStringLiteral("其它入库")}, 0);
        insertDictionary(db, QStringLiteral("aa_inouttype"), {QStringLiteral("借样出库"), QStringLiteral("赠送出库")}, 1);

        // All three operators share the configured demo password.
        const QString &pwd = settings.demoPassword;
        insertStaff(db, hasher, pwd, QStringLiteral("001"), QStringLiteral("管理员"), 1, true, false, {});
        insertStaff(db, hasher, pwd, QStringLiteral("002"), QStringLiteral("张业务"), 2, false, true,
                    rightCodes({"001", "008", "009", "010", "013", "014", "015", "020", "021"}, {"02", "03", "04", "08", "09"})
                        + rightCodes({"006"}, {"02"}));
        insertStaff(db, hasher, pwd, QStringLiteral("003"), QStringLiteral("李仓管"), 3, false, false,
                    rightCodes({"009", "013", "016", "017", "018", "019"}, {"02", "03", "04", "05", "06", "07", "09"})
                        + rightCodes({"020", "021"}, {"02"}));

        // Insertion order gives goods types 服装 1, T恤 2, 衬衫 3, 外套 4, 鞋帽 5, 运动鞋 6, 帽子 7, 面料 8, 梭织 9,
        // 针织 10. Company types are 客户 1, 华南 2, 华东 3, 供应商 4.
        insertTree(db, QStringLiteral("aa_goodstype"),
                   {{QStringLiteral("服装"), {QStringLiteral("T恤"), QStringLiteral("衬衫"), QStringLiteral("外套")}},
                    {QStringLiteral("鞋帽"), {QStringLiteral("运动鞋"), QStringLiteral("帽子")}},
                    {QStringLiteral("面料"), {QStringLiteral("梭织"), QStringLiteral("针织")}}});
        insertTree(db, QStringLiteral("aa_companytype"),
                   {{QStringLiteral("客户"), {QStringLiteral("华南客户"), QStringLiteral("华东客户")}},
                    {QStringLiteral("供应商"), {}}});
        const QStringList companies = {"广州锦绣服饰", "杭州云裳贸易", "苏州丝路纺织", "宁波海风鞋业", "深圳青禾设计",
                                       "上海衣尚", "厦门海岸服装", "东莞织造", "佛山布艺", "温州鞋材"};
        // Codes run KH0001.., phones 0755-88880000.., and companytypeid 2+i%3 spreads the
        // companies over types 2, 3 and 4.
        for (int i = 0; i < companies.size(); ++i)
            db.run(QStringLiteral("INSERT INTO aa_company (tablecode, name, namecode, companytypeid, linkman, phone, adr, "
                                  "startdate, useflag) VALUES (?,?,?,?,?,?,?,?,0)"),
                   {QStringLiteral("KH") + QString::number(i + 1).rightJustified(4, u'0'), companies[i],
                    PinyinInitials(companies[i]), 2 + i % 3, QStringLiteral("联系人") + QString::number(i + 1),
                    QStringLiteral("0755-8888%1").arg(i, 4, 10, QChar(u'0')), QStringLiteral("样品大道%1号").arg(i + 1), today});

        const QStringList kinds = {"圆领T恤", "商务衬衫", "休闲外套", "跑步鞋", "棒球帽", "梭织面料", "针织面料"};
        // The goods-type id for each entry of kinds, taken from the tree inserted above.
        const int typeOf[] = {2, 3, 4, 6, 7, 9, 10};
        QRandomGenerator random(42);
        for (int i = 1; i <= GoodsCount; ++i) {
            // Sample 8 has k = 1: 商务衬衫8 of type 3. Every seventh sample is a 圆领T恤.
            int k = i % kinds.size();
            QString name = kinds[k] + QString::number(i);
            // Fixed seed 42; updates lie 0 to 1439 hours, about 60 days, before now.
            QDateTime updated = now.addSecs(-3600 * qint64(random.bounded(24 * 60)));
            // Dictionary ids cycle with i, e.g. texture 1+i%5. Every seventh sample has maxstock
            // 10, every fifth minstock 20, and every 29th has useflag 1.
            db.run(QStringLiteral("INSERT INTO aa_goods (tablecode, name, namecode, goodsmodal, providerno, goodstypeid, "
                                  "textureid, pareaid, unitid, brandid, colorid, companyid, barcode, storeid, maxstock, "
                                  "minstock, inprice, outprice, costprice, remark, useflag, startdate, updatetime, updateopid) "
                                  "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,1)"),
                   {QStringLiteral("YP") + QString::number(i).rightJustified(5, u'0'), name, PinyinInitials(name),
                    QStringLiteral("M-%1").arg(i % 9), QStringLiteral("P%1").arg(1000 + i), typeOf[k], 1 + i % 5,
                    1 + i % 4, 1 + i % 4, 1 + i % 3, 1 + i % 5, 1 + i % 10, QStringLiteral("69%1").arg(100000 + i),
                    1 + i % 2, i % 7 == 0 ? 10 : 0, i % 5 == 0 ? 20 : 0, 10 + i % 50, 20 + i % 80, 8 + i % 40,
                    i % 3 == 0 ? QStringLiteral("演示样品") : QString(), i % 29 == 0 ? 1 : 0,
                    updated.date().toString(Qt::ISODate), dateTimeText(updated)});
            // The real row id, not i, names the picture and links the picfile row.
            qint64 goodsId = db.lastInsertId();
            // Stored under a GUID as every upload is; made from the id, so each demo database has the same names.
            QString file = QUuid::createUuidV5(DemoPictureNamespace, QString::number(goodsId)).toString().toUpper()
                + QStringLiteral(".png");
            writePicture(settings.filesDir, settings.fileModes, file, i);
            // The row points at the sample as both master and detail, shows name.png to users and
            // stores the GUID file name.
            db.run(QStringLiteral("INSERT INTO aa_picfile (opid, opdate, referbilltype, refermasterid, referdetailid, "
                                  "defaultflag, bm, username, filename, filetype, filesize, upstatus, showflag) "
                                  "VALUES (1,?,0,?,?,1,0,?,?,'.png','30',1,1)"),
                   {dateTimeText(updated), goodsId, goodsId, name + QStringLiteral(".png"), file});
        }
        // Grid columns need the staff rows, and bills use goods ids 1..40 and the bill series.
        fillDemoSampleDetails(db, now);
        insertGridConfigs(db);
        fillBills(db, now);
        fillDemoPrintStyles(db, settings.templatesDir, settings.fileModes, now);

        const char *notices[][2] = {{"新品样品到货通知", "本周新到一批春季样品，请业务部及时查看。"},
                                    {"仓库盘点安排", "本月底进行样品仓盘点，期间暂停出入库。"},
                                    {"样品借出规定", "借出样品须在十五日内归还。"}};
        // Current notices began 1..3 days ago and end in 30 days. The extra one ran from 60 to 30
        // days ago, so it has expired.
        for (int i = 0; i < 3; ++i)
            db.run(QStringLiteral("INSERT INTO oa_callboard (title, content, startdate, enddate, opdate, opid, viewcnt) "
                                  "VALUES (?,?,?,?,?,1,0)"),
                   {QString::fromUtf8(notices[i][0]), QString::fromUtf8(notices[i][1]),
                    dateTimeText(now.addDays(-i - 1)), dateTimeText(now.addDays(30)), dateTimeText(now.addDays(-i - 1))});
        db.run(QStringLiteral("INSERT INTO oa_callboard (title, content, startdate, enddate, opdate, opid) "
                              "VALUES ('已过期的公告','过期内容',?,?,?,1)"),
               {dateTimeText(now.addDays(-60)), dateTimeText(now.addDays(-30)), dateTimeText(now.addDays(-60))});
        // One note per operator, dated 1, 2 and 3 days ago.
        for (int op = 1; op <= 3; ++op)
            db.run(QStringLiteral("INSERT INTO oa_note (title, content, flag, opdate, opid) VALUES (?,?,0,?,?)"),
                   {QStringLiteral("工作记事"), QStringLiteral("跟进客户样品反馈。"), dateTimeText(now.addDays(-op)), op});
        db.run(QStringLiteral("INSERT INTO xt_log (logflag, billid, loginflag, opid, opdate, billcode, opcontent) "
                              "VALUES (0,0,0,1,?,'','创建演示账套')"),
               {dateTimeText(now)});
    });
}
