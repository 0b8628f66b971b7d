// The sample list's and the bills' searches as the server rewrites them for its indexes (the
// samples' trigram index, date ranges, the category's keys, counts from the base table): on a
// fixture of Chinese, Latin and mixed texts with '%', '_' and "'", every rewritten read and count
// gives the rows the plain SQL over the view gives.

#include "Database.h"
#include "ReadQuery.h"
#include "ReadShapes.h"
#include "Schema.h"
#include "SqlTranslator.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Every translation in this file is given this one moment, so a read translated anew and one
// answered from a kept shape get the same input and can be compared field by field. Sample 7's
// updatetime equals it exactly and sample 8's is one second later, which the "to the second" case
// tells apart.
const QDateTime Now(QDate(2022, 3, 14), QTime(10, 30, 0));

// The rows are chosen for edge cases: codes holding '_', '%', an apostrophe and a double quote
// (char(34)); sample 5 with a millisecond fraction and no startdate; sample 6 with no updatetime
// or category; NULL companies; nested level codes '01', '0101', '010101', a lower-case '0a', and a
// category with no samples. The UPDATEs run after the INSERTs in the same exec, and the texture is
// inserted before samples 5 and 9 point at it, so every statement finds the rows it changes.
const char *Fixture = R"sql(
    INSERT INTO aa_goodstype (goodstypeid, parentid, name, levelcode) VALUES
        (1,-1,'服装','01'),(2,1,'T恤','0101'),(3,2,'短袖','010101'),(4,-1,'鞋','02'),(5,-1,'空','03'),(6,-1,'Shoes','0a');
    INSERT INTO aa_company (companyid, tablecode, name) VALUES (1,'KH001','星禾贸易'),(2,'KH002','Star Trade');
    INSERT INTO aa_goods (goodsid, tablecode, name, namecode, goodsmodal, goodstypeid, companyid, outprice, useflag, updatetime, startdate) VALUES
        (1,'YP-001','样品12','YP12','XL',3,1,10,0,'2022-03-01 00:00:00','2022-03-01'),
        (2,'YP-002','样品123','YP123','L',2,1,20,0,'2022-03-31 23:59:59','2022-03-31'),
        (3,'YP-003','Sample AB','SAB','42',4,2,30,0,'2022-04-01 00:00:00','2022-04-01'),
        (4,'YP-004','sample ab','sab',NULL,4,NULL,40,1,'2022-02-28 23:59:59','2022-02-28'),
        (5,'YP-005','SAMPLE_AB','SAB','M',1,2,50,0,'2022-03-15 10:00:00.500',NULL),
        (6,'YP-006','50%折扣','50ZK','50%',NULL,1,60,0,NULL,'2022-03-15'),
        (7,'YP-007','O''Brien','OB','O''B',6,NULL,70,0,'2022-03-14 10:30:00','2022-03-14'),
        (8,'YP-008','mixed样品Ab','MXYP','样品_M',3,2,80,0,'2022-03-14 10:30:01','2022-03-14'),
        (9,'YP-009','É café','EC','CAFÉ',2,NULL,90,1,'2022-03-01 00:00:00','2022-03-01'),
        (10,'YP-010','é CAFÉ','ec','café',5,1,100,0,'2022-01-01 00:00:00','2022-01-01'),
        (11,'YP_011','样品_12','YP_12','1_2',1,NULL,110,0,'2022-03-02 12:00:00','2022-03-02'),
        (12,'YP%012','100%','100','100%',NULL,NULL,120,0,'2022-03-31 00:00:00','2022-03-31'),
        (13,'YP''013','A_B',NULL,NULL,4,1,130,0,'2022-03-20 08:00:00',NULL),
        (14,'YP-014','样',NULL,'样品',NULL,NULL,140,1,'2022-03-31 23:59:59','2022-03-31'),
        (15,'YP'||char(34)||'015','样'||char(34)||'品12','Y'||char(34)||'P',char(34)||'样'||char(34),2,NULL,150,0,
         '2022-03-16 09:00:00','2022-03-16'),
        (16,'YP-016','Kbc样品','KBC','kbc',4,NULL,160,0,'2022-03-17 09:00:00','2022-03-17');
    INSERT INTO st_inout (inoutid, billtype, billcode, billdate, billstate) VALUES
        (1,0,'RK1','2022-03-02 00:00:00',1),(2,1,'CK1','2022-03-03 00:00:00',1),(3,0,'RK2','2022-04-04 00:00:00',0),(4,0,'RK3','2022-03-05 00:00:00',0);
    INSERT INTO st_inoutdetail (inoutid, goodsid, qty) VALUES (1,1,1),(1,3,2),(2,7,1),(2,12,1),(3,8,1),(3,10,1),(3,2,1);
    UPDATE aa_goods SET providerno='P样品12', barcode='6912345', remark='旧样品' WHERE goodsid=3;
    UPDATE aa_goods SET barcode='12345', remark='星禾贸易的样品1' WHERE goodsid=4;
    UPDATE aa_goods SET providerno='星禾贸', remark='SAB' WHERE goodsid=16;
    INSERT INTO aa_texture (textureid, name, namecode) VALUES (1,'样品1号料','M12345');
    UPDATE aa_goods SET textureid=1 WHERE goodsid IN (5, 9);
)sql";

// Where a count comes from: the view itself, its base table, or the counts the triggers keep.
enum From { View, Table, Kept };

// A case: the client's condition, the plain SQL condition on the same relation (as "v") that
// gives its rows, where its count comes from, and a text the rewritten count's SQL holds (the
// trigram index, a joined table's search, a date range), or "" where none applies.
void addSampleCases()
{
    // Two test functions read these columns, so each row runs in both. Only
    // sampleSearchesGiveThePlainRows reads "from" and "rewrite"; textIndexFollowsTheSamples uses
    // just the conditions, after changing the samples.
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("rewrite");
    // Each expected text is checked by a plain contains() on the count's FROM SQL. trigram is the
    // index table's name, expected where the search goes through the index without a phrase.
    // joined is expected where a joined table's column or the category is searched.
    const QString trigram = QStringLiteral("sys_goodssearch"), joined = QStringLiteral("mox_joined");
    // An empty rewrite checks no text of its own. The later checks still require such a count to
    // name neither the index table nor MATCH, so it must be an ordinary LIKE.
    const QString noText = QString();
    // MATCH is expected where the whole pattern becomes one phrase for the index. It is the only
    // rewrite, besides trigram, under which the count may name sys_goodssearch.
    const QString phrase = QStringLiteral("MATCH");
    // The client's "1=1 and" prefix has no counterpart in the plain SQL; both must give the same
    // rows either way.
    QTest::newRow("chinese and digits, as a phrase") << "1=1 and a.name like '%样品1%'" << "v.name LIKE '%样品1%'" << int(Table)
                                                     << phrase;
    QTest::newRow("digits and a dash, as a phrase") << "a.tablecode like '%-01%'" << "v.tablecode LIKE '%-01%'" << int(Table)
                                                    << phrase;
    // The literal double quote matches sample 15, whose name is built with char(34). The phrase
    // made from the pattern has to hold that quote as text.
    QTest::newRow("a double quote, as a phrase") << "a.name like '%样\"品%'" << "v.name LIKE '%样\"品%'" << int(Table)
                                                 << phrase;
    // Sample 15's goodsmodal is a Chinese character between two double quotes, so the pattern's
    // literal part begins and ends with a quote.
    QTest::newRow("only double quotes") << "a.goodsmodal like '%\"样\"%'" << "v.goodsmodal LIKE '%\"样\"%'" << int(Table)
                                        << phrase;
    // Lower-case 'kbc' must find sample 16, 'Kbc样品', and its goodsmodal 'kbc'. The expected count
    // uses the index table but no MATCH, so LIKE decides the letter case here, not the index.
    QTest::newRow("latin letters by like, not the index's folding") << "a.name like '%kbc%'" << "v.name LIKE '%kbc%'"
                                                                     << int(Table) << trigram;
    // The inner '%' splits the pattern into two literal runs, so no single phrase covers it. The
    // index table is expected, but MATCH is not.
    QTest::newRow("a phrase within a longer pattern") << "a.name like '%样品1%2%'" << "v.name LIKE '%样品1%2%'" << int(Table)
                                                      << trigram;
    // A two-character Chinese run with a use state. The count is still from the base table but
    // must name neither the index nor MATCH.
    QTest::newRow("chinese, stopped too") << "a.name like '%样品%' and a.useflag=0" << "v.name LIKE '%样品%' AND v.useflag=0"
                                          << int(Table) << noText;
    QTest::newRow("latin, any case") << "a.name like '%ample ab%'" << "v.name LIKE '%ample ab%'" << int(Table) << trigram;
    QTest::newRow("mixed") << "a.name like '%d样品a%'" << "v.name LIKE '%d样品a%'" << int(Table) << trigram;
    // '_' matches any one character, so this finds sample 5 'SAMPLE_AB' and also 3 and 4, 'Sample
    // AB' and 'sample ab', through a space.
    QTest::newRow("underscore") << "a.name like '%MPLE_A%'" << "v.name LIKE '%MPLE_A%'" << int(Table) << trigram;
    // Between the wildcards lie only '品' and '12', runs of at most two characters. The expected
    // count names neither the index nor MATCH.
    QTest::newRow("underscores only short runs") << "a.name like '%品_12%'" << "v.name LIKE '%品_12%'" << int(Table) << noText;
    // The pattern's '%' are wildcards, so '%100%' finds sample 12, whose goodsmodal is '100%',
    // with no literal percent in the search.
    QTest::newRow("percent in the text") << "a.goodsmodal like '%100%'" << "v.goodsmodal LIKE '%100%'" << int(Table)
                                          << phrase;
    // The apostrophe is doubled inside the SQL literal, as in the fixture's O''Brien (sample 7).
    QTest::newRow("apostrophe") << "a.name like '%O''Br%'" << "v.name LIKE '%O''Br%'" << int(Table) << trigram;
    // Sample 13's tablecode holds an apostrophe after 'YP', so the run P'01 only matches if the
    // doubled quote is read back as one character.
    QTest::newRow("apostrophe in the code") << "a.tablecode like '%P''01%'" << "v.tablecode LIKE '%P''01%'" << int(Table)
                                            << trigram;
    // Samples 9 and 10 hold 'café' and 'CAFÉ' in different cases. The rewrite must give exactly
    // the rows the plain LIKE gives, accented letters included.
    QTest::newRow("accents keep their case") << "a.name like '%café%'" << "v.name LIKE '%café%'" << int(Table) << trigram;
    // A pattern with no leading '%' anchors at the start: 'YP-00%' covers YP-001 to YP-009, not
    // YP_011 or YP%012.
    QTest::newRow("prefix") << "a.tablecode like 'YP-00%'" << "v.tablecode LIKE 'YP-00%'" << int(Table) << trigram;
    QTest::newRow("one character") << "a.name like '%样%'" << "v.name LIKE '%样%'" << int(Table) << noText;
    // Negated searches and searches under NOT are expected to name neither the index nor MATCH.
    QTest::newRow("not like") << "a.name not like '%样品1%'" << "v.name NOT LIKE '%样品1%'" << int(Table) << noText;
    QTest::newRow("like under not") << "not (a.namecode like '%SAB%')" << "NOT (v.namecode LIKE '%SAB%')" << int(Table)
                                    << noText;
    QTest::newRow("or of two columns") << "(a.name like '%样品12%' or a.namecode like '%sab%')"
                                       << "(v.name LIKE '%样品12%' OR v.namecode LIKE '%sab%')" << int(Table) << phrase;
    // As the sample list, the picker and the stock query send their searches.
    const auto fuzzy = [](const char *text, const char *prefix) {
        QStringList likes;
        // Columns starting with by_ come through the view's joined tables (texture, place, unit,
        // brand, color, company) beside the sample's own text columns.
        for (const char *column : {"tablecode", "name", "namecode", "goodsmodal", "providerno", "by_texture", "by_texturecode",
                                   "by_parea", "by_pareacode", "by_goodsunit", "by_unitcode", "by_goodsbrand", "by_brandcode",
                                   "by_goodscolor", "by_colorcode", "by_company", "by_companycode", "barcode", "remark"})
            likes << QLatin1String(prefix) + QLatin1String(column) + QStringLiteral(" like '%") + QString::fromUtf8(text) + QStringLiteral("%'");
        // A QChar plus a QString gives a QString, so the result is "(col1 like '%t%' or col2 like
        // '%t%' ...)".
        return u'(' + likes.join(QStringLiteral(" or ")) + u')';
    };
    // Appended after a fuzzy search, as the lists send it; the plain side uses the upper-case form
    // of the same test.
    const QString useFlag0 = QStringLiteral(" and a.useflag=0"), plainUseFlag0 = QStringLiteral(" AND v.useflag=0");
    QTest::newRow("name or code, in use") << "1=1 and (a.name like '%样品1%' or a.namecode like '%样品1%') and a.useflag=0"
                                          << "(v.name LIKE '%样品1%' OR v.namecode LIKE '%样品1%') AND v.useflag=0" << int(Table)
                                          << phrase;
    // The same search with a stopped use state must still give a phrase count from the base table.
    QTest::newRow("name or code, stopped") << "1=1 and (a.name like '%样品1%' or a.namecode like '%样品1%') and a.useflag=1"
                                           << "(v.name LIKE '%样品1%' OR v.namecode LIKE '%样品1%') AND v.useflag=1" << int(Table)
                                           << phrase;
    QTest::newRow("name or code, every state") << "(a.name like '%品12%' or a.namecode like '%品12%')"
                                               << "(v.name LIKE '%品12%' OR v.namecode LIKE '%品12%')" << int(Table) << phrase;
    QTest::newRow("name or code, latin") << "(a.name like '%sab%' or a.namecode like '%sab%') and a.useflag=0"
                                         << "(v.name LIKE '%sab%' OR v.namecode LIKE '%sab%') AND v.useflag=0" << int(Table)
                                         << trigram;
    // A code search joined by AND to a name-or-code search: the phrase may serve one term while
    // the other is tested row by row.
    QTest::newRow("name or code and a code") << "a.tablecode like '%YP-%' and (a.name like '%样品1%' or a.namecode like '%样品1%')"
                                             << "v.tablecode LIKE '%YP-%' AND (v.name LIKE '%样品1%' OR v.namecode LIKE '%样品1%')"
                                             << int(Table) << phrase;
    QTest::newRow("two searches and an or") << "(a.name like '%样品1%' or a.tablecode like '%-01%') and a.remark like '%样品%'"
                                            << "(v.name LIKE '%样品1%' OR v.tablecode LIKE '%-01%') AND v.remark LIKE '%样品%'"
                                            << int(Table) << phrase;
    QTest::newRow("fuzzy, in use") << "1=1 and " + fuzzy("样品12", "a.") + useFlag0 << fuzzy("样品12", "v.") + plainUseFlag0
                                   << int(Table) << phrase;
    // '样品1' is also the start of texture 1's name, '样品1号料', which samples 5 and 9 point at. The
    // fuzzy search finds them through by_texture, and the index's phrase alone would not.
    QTest::newRow("fuzzy, a texture's name") << "1=1 and " + fuzzy("样品1", "a.") + useFlag0 << fuzzy("样品1", "v.") + plainUseFlag0
                                             << int(Table) << phrase;
    // '12345' is in sample 3's barcode '6912345', sample 4's barcode, and the texture's namecode
    // 'M12345', joined to samples 5 and 9.
    QTest::newRow("fuzzy, digits") << "1=1 and " + fuzzy("12345", "a.") + useFlag0 << fuzzy("12345", "v.") + plainUseFlag0
                                   << int(Table) << phrase;
    QTest::newRow("fuzzy, every state") << fuzzy("样品12", "a.") << fuzzy("样品12", "v.") << int(Table) << phrase;
    // '星禾贸' matches company 1's name through by_company, sample 16's providerno, and sample 4's
    // remark.
    QTest::newRow("fuzzy, a customer's name") << "1=1 and " + fuzzy("星禾贸", "a.") + useFlag0 << fuzzy("星禾贸", "v.") + plainUseFlag0
                                              << int(Table) << phrase;
    QTest::newRow("fuzzy, latin") << fuzzy("sab", "a.") + useFlag0 << fuzzy("sab", "v.") + plainUseFlag0 << int(Table) << trigram;
    // A fuzzy search under NOT is counted from the view itself and names neither the index nor
    // MATCH.
    QTest::newRow("fuzzy under not") << "not " + fuzzy("样品1", "a.") << "NOT " + fuzzy("样品1", "v.") << int(View) << noText;
    // As the picker sends it: an unqualified useflag, an inner pair of parentheses, and doubled
    // spaces between terms. The plain side writes the same terms flat.
    QTest::newRow("picker") << "useflag=0 and (a.tablecode like '%样品1%' or  (a.name like '%样品1%' or a.namecode like '%样品1%') "
                               "or a.providerno like '%样品1%' or a.goodsmodal like '%样品1%'  or a.barcode like '%样品1%')"
                            << "v.useflag=0 AND (v.tablecode LIKE '%样品1%' OR v.name LIKE '%样品1%' OR v.namecode LIKE '%样品1%' "
                               "OR v.providerno LIKE '%样品1%' OR v.goodsmodal LIKE '%样品1%' OR v.barcode LIKE '%样品1%')"
                            << int(Table) << phrase;
    // No fixture row has useflag 2, so the expected list is empty. The phrase count must still
    // give zero.
    QTest::newRow("a search in a state that is no use state") << "(a.name like '%样品1%' or a.remark like '%样品1%') and a.useflag=2"
                                                              << "(v.name LIKE '%样品1%' OR v.remark LIKE '%样品1%') AND v.useflag=2"
                                                              << int(Table) << phrase;
    // by_company is the joined company's name, so its count is expected to name the joined search.
    QTest::newRow("column not indexed") << "a.by_company like '%星禾贸%'" << "v.by_company LIKE '%星禾贸%'" << int(Table)
                                        << joined;
    // A category subtree by level-code prefix, with a use state, is expected to be counted from
    // the counts the triggers keep.
    QTest::newRow("category subtree") << "1=1 and a.levelcode like '01%' and a.useflag=0"
                                      << "v.levelcode LIKE '01%' AND v.useflag=0" << int(Kept) << joined;
    // Category 6 has level code '0a'. The pattern '0A%' must find its samples (sample 7) as the
    // plain LIKE does.
    QTest::newRow("category, any case") << "a.levelcode like '0A%'" << "v.levelcode LIKE '0A%'" << int(Kept) << joined;
    QTest::newRow("category not in the subtree") << "a.levelcode not like '01%'" << "v.levelcode NOT LIKE '01%'"
                                                 << int(Kept) << joined;
    // The same prefix under NOT falls back to the view's own count.
    QTest::newRow("category under not") << "not (a.levelcode like '01%')" << "NOT (v.levelcode LIKE '01%')" << int(View)
                                        << noText;
    // An OR with a NULL category is still counted from the kept counts: samples 6, 12 and 14 have
    // no category.
    QTest::newRow("category or none") << "(a.levelcode like '02%' or a.goodstypeid is null)"
                                      << "(v.levelcode LIKE '02%' OR v.goodstypeid IS NULL)" << int(Kept) << joined;
    QTest::newRow("category is null") << "a.levelcode is null" << "v.levelcode IS NULL" << int(View) << noText;
    QTest::newRow("category by name") << "a.by_goodstype in ('T恤','鞋')" << "v.by_goodstype IN ('T恤','鞋')" << int(Kept)
                                      << joined;
    // Category keys with a use state come from the kept counts with no joined or index text.
    QTest::newRow("categories of a use state") << "a.useflag=1 and a.goodstypeid in (2,4)"
                                               << "v.useflag=1 AND v.goodstypeid IN (2,4)" << int(Kept) << noText;
    QTest::newRow("no category") << "a.goodstypeid is null and a.useflag=0" << "v.goodstypeid IS NULL AND v.useflag=0"
                                 << int(Kept) << noText;
    // Adding a key condition to a category moves the count to the base table.
    QTest::newRow("a category and a key") << "a.goodstypeid=4 and a.goodsid>3" << "v.goodstypeid=4 AND v.goodsid>3"
                                          << int(Table) << noText;
    QTest::newRow("company between") << "a.by_companycode between 'KH001' and 'KH001'"
                                     << "v.by_companycode BETWEEN 'KH001' AND 'KH001'" << int(Table) << joined;
    QTest::newRow("renamed column") << "a.price_sel>=100" << "v.price_sel>=100" << int(Table) << noText;
    QTest::newRow("computed column") << "a.qty_sel=0" << "v.qty_sel=0" << int(View) << noText;
    // The plain side's form of convert(nvarchar,x,23): the first 10 characters of the value's
    // text, with any 'T' turned into a space. second is the same cut to 19 characters, for style
    // 120.
    const QString month = QStringLiteral("substr(replace(CAST(v.updatetime AS TEXT),'T',' '),1,10)");
    const QString second = QStringLiteral("substr(replace(CAST(v.updatetime AS TEXT),'T',' '),1,19)");
    // Expected where a day comparison is rewritten into a range on the column itself, whose count
    // then compares "updatetime" directly.
    const QString range = QStringLiteral("\"updatetime\" >=");
    // The month's bounds include sample 5's '2022-03-15 10:00:00.500' and sample 2's '2022-03-31
    // 23:59:59', whose first 10 characters still fall within '2022-03-31'.
    QTest::newRow("one month") << "1=1 and a.useflag=0 and convert(nvarchar,a.updatetime,23)>='2022-03-01' and "
                                  "convert(nvarchar,a.updatetime,23)<='2022-03-31'"
                               << "v.useflag=0 AND " + month + ">='2022-03-01' AND " + month + "<='2022-03-31'" << int(Table)
                               << range;
    // Samples 7 and 8, at 10:30:00 and 10:30:01 on that day, both fall within it.
    QTest::newRow("one day") << "convert(nvarchar,a.updatetime,23)='2022-03-14'" << month + "='2022-03-14'" << int(Table)
                             << range;
    QTest::newRow("after a day") << "convert(nvarchar,a.updatetime,23)>'2022-03-15'" << month + ">'2022-03-15'"
                                 << int(Table) << range;
    // These comparisons are expected with no range text in the count; they must still give the
    // plain rows.
    QTest::newRow("before a day") << "convert(nvarchar,a.updatetime,23)<'2022-03-15'" << month + "<'2022-03-15'"
                                  << int(Table) << noText;
    QTest::newRow("literal first") << "'2022-03-31'>=convert(nvarchar,a.updatetime,23)" << "'2022-03-31'>=" + month
                                   << int(Table) << noText;
    QTest::newRow("between days") << "convert(nvarchar,a.updatetime,23) between '2022-03-14' and '2022-03-31'"
                                  << month + " BETWEEN '2022-03-14' AND '2022-03-31'" << int(Table) << range;
    // Style 120 keeps 19 characters: sample 7 at exactly '2022-03-14 10:30:00' is in, and sample
    // 8, one second later, is out.
    QTest::newRow("to the second") << "convert(nvarchar,a.updatetime,120)<='2022-03-14 10:30:00'"
                                   << second + "<='2022-03-14 10:30:00'" << int(Table) << noText;
    // A 19-character text is compared with a 10-character one. '2022-03-31 00:00:00' >
    // '2022-03-31' holds as text because the longer string has the shorter as its prefix, so
    // sample 12 at midnight is in.
    QTest::newRow("shorter than the text") << "convert(nvarchar,a.updatetime,120)>'2022-03-31'"
                                           << second + ">'2022-03-31'" << int(Table) << noText;
    // startdate has no time part, so the plain side only cuts its text to 10 characters, with no
    // 'T' replaced.
    QTest::newRow("date column") << "convert(nvarchar,a.startdate,23)>='2022-03-14'"
                                 << "substr(CAST(v.startdate AS TEXT),1,10)>='2022-03-14'" << int(Table) << noText;
    QTest::newRow("not between") << "convert(nvarchar,a.updatetime,23) not between '2022-03-14' and '2022-03-31'"
                                 << month + " NOT BETWEEN '2022-03-14' AND '2022-03-31'" << int(Table) << noText;
    QTest::newRow("under not") << "not (convert(nvarchar,a.updatetime,23)='2022-03-01')" << "NOT (" + month + "='2022-03-01')"
                               << int(Table) << noText;
    // '2022' is no whole date. Every non-NULL updatetime text compares >= it, sample 6's NULL does
    // not, and no range is expected.
    QTest::newRow("text that is no date") << "convert(nvarchar,a.updatetime,23)>='2022'" << month + ">='2022'" << int(Table)
                                          << noText;
}

}  // namespace

class TestServerSearches : public QObject {
    Q_OBJECT

private slots:
    // Runs before each data row, so every row starts from the fixture unchanged, even after the
    // tests that insert, update or delete.
    void init();
    // Both functions take the same rows, so each search is checked on the fixture as loaded and
    // again after the samples change.
    void sampleSearchesGiveThePlainRows_data() { addSampleCases(); }
    void sampleSearchesGiveThePlainRows();
    void textIndexFollowsTheSamples_data() { addSampleCases(); }
    void textIndexFollowsTheSamples();
    void searchesWalkTheIndex_data();
    void searchesWalkTheIndex();
    void billSearchesByTheirSamples_data();
    void billSearchesByTheirSamples();
    void searchesUnderRowRulesCountTheRowsRead_data();
    void searchesUnderRowRulesCountTheRowsRead();
    void pagesFromTheEndAreThePagesFromTheStart_data();
    void pagesFromTheEndAreThePagesFromTheStart();
    void keptShapesBindOtherLiterals_data();
    void keptShapesBindOtherLiterals();
    void keptShapesRefuseWhatTheGrammarRefuses_data();
    void keptShapesRefuseWhatTheGrammarRefuses();
    void keptShapesCountTheTextsOfTheirLiterals();

private:
    // The values of one column (the first: the keys) of the rows of a read.
    QList<qint64> keys(const QString &sql, const QVariantList &params = {}, int column = 0);
    // The count sits in the column right after the requested fields, at the index equal to their
    // number.
    void verifyCountedAlong(const ReadQuery &q, const sqlg::Fragment &page, qint64 rows);
    // The read through shapes: translated and kept, or a kept translation with these literals.
    ReadQuery keptRead(ReadShapes &shapes, const QString &table, const QString &fields, const QString &sort,
                       const QString &condition);
    void verifySameRows(const QString &table, const QString &condition, const QString &plain);
    void verifySameRows(const QString &table, const ReadQuery &q, const QString &plain);
    void verifyRead(const ReadQuery &q, const QList<qint64> &expected);
    bool hasJoinedRowFor(const ReadQuery &q);

    // One temporary directory serves the whole test object. Each database in it is a separate
    // numbered file.
    QTemporaryDir dir_;
    // Replaced in each init, which destroys the previous row's Database.
    std::unique_ptr<Database> db_;
    std::unique_ptr<Schema> schema_;
    // Counts init calls, so each data row opens a file no earlier row has used.
    int dbNumber_ = 0;
};

void TestServerSearches::init()
{
    // On failure QVERIFY returns from init and the row fails before any database is made.
    QVERIFY(dir_.isValid());
    db_ = std::make_unique<Database>(dir_.filePath(QStringLiteral("searches%1.db").arg(++dbNumber_)));
    // The schema is made and loaded before the fixture is inserted. Whatever the schema maintains
    // on insert therefore sees every fixture row.
    Schema::create(*db_);
    schema_ = std::make_unique<Schema>(Schema::load(*db_));
    db_->exec(QString::fromUtf8(Fixture));
}

QList<qint64> TestServerSearches::keys(const QString &sql, const QVariantList &params, int column)
{
    QList<qint64> found;
    // Steps through every result row and collects the integer of the given column, in the order
    // the SQL returns them.
    for (Statement s = db_->query(sql, params); s.step();)
        found << s.integer(column);
    return found;
}

// Where a page's read counts the list along, every row of it holds the whole list's count.
void TestServerSearches::verifyCountedAlong(const ReadQuery &q, const sqlg::Fragment &page, qint64 rows)
{
    // Only reads that carry the list's count on each page are checked. Others return at once.
    if (!q.countsWithPage)
        return;
    // Every row of the page must hold the whole list's count. An empty page checks nothing.
    for (const qint64 count : keys(page.sql, page.params, int(q.fields.size())))
        QCOMPARE(count, rows);
}

ReadQuery TestServerSearches::keptRead(ReadShapes &shapes, const QString &table, const QString &fields,
                                       const QString &sort, const QString &condition)
{
    // The reader name is fixed, so every call in one test shares one reader's shapes. The lambda
    // translates anew only when the shapes cannot answer.
    return shapes.read(QStringLiteral("reader"), table, fields, sort, condition,
                       [&] { return buildReadQuery(*schema_, table, fields, sort, condition, Now); });
}

// Every translation that a read of the same texts is given is the same: made anew, made and kept
// by shape, and answered from the kept shape; its read through the text index too.
void verifySameTranslation(const ReadQuery &kept, const ReadQuery &fresh)
{
    // Page 3 at offset 3 is an arbitrary page; its SQL and bound parameters must match word for
    // word, as must the count's.
    QCOMPARE(kept.selectSql(3, 3).sql, fresh.selectSql(3, 3).sql);
    QCOMPARE(kept.selectSql(3, 3).params, fresh.selectSql(3, 3).params);
    QCOMPARE(kept.countSql(), fresh.countSql());
    QCOMPARE(kept.countParams, fresh.countParams);
    // Reads from the end are compared only where the fresh translation offers them.
    if (fresh.readsFromEnd()) {
        QCOMPARE(kept.selectSqlFromEnd(3, 0).sql, fresh.selectSqlFromEnd(3, 0).sql);
        QCOMPARE(kept.selectSqlFromEnd(3, 0).params, fresh.selectSqlFromEnd(3, 0).params);
    }
    QCOMPARE(kept.indexedWhen, fresh.indexedWhen);
    QCOMPARE(kept.indexedWhenParams, fresh.indexedWhenParams);
    // Both must have an indexed variant or neither. Where one exists, it is compared by the same
    // rules, recursively.
    QCOMPARE(bool(kept.indexed), bool(fresh.indexed));
    if (fresh.indexed)
        verifySameTranslation(*kept.indexed, *fresh.indexed);
}

// The read and its count as the server makes them, beside the plain SQL's rows: translated anew,
// translated and kept by shape, and answered by the kept shape.
void TestServerSearches::verifySameRows(const QString &table, const QString &condition, const QString &plain)
{
    // parseTableRef drops the alias, as in "v_aa_goodslist a", so the relation is found by its
    // name.
    const Relation &relation = *schema_->relation(sqlg::parseTableRef(table).name);
    // Sorting by the row key ascending gives the order the plain SQL's ORDER BY 1 gives, so the
    // lists compare element by element.
    const QString sort = relation.rowKey + QStringLiteral(" asc");
    // Only the row key is read, so the key is the first column that keys() collects.
    const ReadQuery fresh = buildReadQuery(*schema_, table, relation.rowKey, sort, condition, Now);
    verifySameRows(table, fresh, plain);
    ReadShapes shapes(ReadShapeSettings{});
    // The first pass translates and keeps the shape, and the second is answered from it. After
    // each pass exactly one shape is held.
    for (int use = 0; use < 2; ++use) {
        const ReadQuery kept = keptRead(shapes, table, relation.rowKey, sort, condition);
        QCOMPARE(shapes.entries(), 1);
        verifySameTranslation(kept, fresh);
        verifySameRows(table, kept, plain);
    }
}

// The read as translated, and the one it runs, which walks the keys its text index search finds.
void TestServerSearches::verifySameRows(const QString &table, const ReadQuery &q, const QString &plain)
{
    const Relation &relation = *schema_->relation(sqlg::parseTableRef(table).name);
    // The plain SQL runs over the relation itself, aliased v as the plain conditions expect, and
    // is ordered by its first column, the key.
    const QList<qint64> expected = keys(QStringLiteral("SELECT %1 FROM %2 AS v WHERE %3 ORDER BY 1")
                                            .arg(relation.rowKey, relation.name, plain));
    // Page by page, the pages hold the same rows, whether their keys come from the base table or not.
    QCOMPARE(!q.keysFromSql.isEmpty(), q.countsBaseTable && !relation.baseTable.isEmpty());
    verifyRead(q, expected);
    // The planned read may be the indexed variant; it must give the same rows, count and pages as
    // the read translated.
    verifyRead(q.planned(*db_), expected);
    // Planning picks the indexed variant itself, the same object, exactly when one exists and the
    // joined-table test finds no row.
    QCOMPARE(&q.planned(*db_) == q.indexed.get(), q.indexed && !hasJoinedRowFor(q));
}

// Whether a test of a joined table in the search finds a row, which the index does not hold.
bool TestServerSearches::hasJoinedRowFor(const ReadQuery &q)
{
    // indexedWhen is an SQL test run on its own with its parameters. A row counts as found only
    // when that test is non-empty and yields false.
    return !q.indexedWhen.isEmpty() && !db_->scalar(QStringLiteral("SELECT ") + q.indexedWhen, q.indexedWhenParams).toBool();
}

void TestServerSearches::verifyRead(const ReadQuery &q, const QList<qint64> &expected)
{
    // A limit of -1 with offset 0 reads the whole list in one page.
    const sqlg::Fragment read = q.selectSql(-1, 0);
    QCOMPARE(keys(read.sql, read.params), expected);
    QCOMPARE(db_->scalar(q.countSql(), q.countParams).toLongLong(), qint64(expected.size()));
    QList<qint64> paged, fromEnd;
    // Pages of 3 are read until one starts past the end. With 7 rows the offsets are 0, 3, 6 and
    // 9, and the page at 9 must be empty; with no rows only offset 0 is read.
    for (qint64 offset = 0; offset < expected.size() + 3; offset += 3) {
        const sqlg::Fragment page = q.selectSql(3, offset);
        paged += keys(page.sql, page.params);
        verifyCountedAlong(q, page, expected.size());
    }
    QCOMPARE(paged, expected);
    if (!q.readsFromEnd())
        return;
    // end counts the rows skipped from the list's end. With 7 rows the pages are the last 3, the 3
    // before them, then 1; each is put in front of the rest, which rebuilds the list in order.
    for (qint64 end = 0; end < expected.size(); end += 3) {
        const qint64 rows = std::min<qint64>(3, expected.size() - end);
        const sqlg::Fragment page = q.selectSqlFromEnd(rows, end);
        fromEnd = keys(page.sql, page.params) + fromEnd;
        verifyCountedAlong(q, page, expected.size());
    }
    QCOMPARE(fromEnd, expected);
}

void TestServerSearches::sampleSearchesGiveThePlainRows()
{
    QFETCH(QString, condition);
    QFETCH(QString, plain);
    QFETCH(int, from);
    QFETCH(QString, rewrite);
    verifySameRows(QStringLiteral("v_aa_goodslist a"), condition, plain);
    // Built again with only the key and no sort, to inspect where its count comes from and what
    // its count SQL holds.
    const ReadQuery q = buildReadQuery(*schema_, u"v_aa_goodslist a", u"goodsid", u"", condition, Now);
    // Kept is tested first, so a read that uses kept counts reports Kept whatever countsBaseTable
    // holds.
    QCOMPARE(int(q.countsKept ? Kept : q.countsBaseTable ? Table : View), from);
    if (!rewrite.isEmpty())
        QVERIFY2(q.countFromSql.contains(rewrite), qPrintable(q.countFromSql));
    // The index table may appear in the count only where the case expects it or a phrase.
    QVERIFY2(!q.countFromSql.contains(QStringLiteral("sys_goodssearch")) || rewrite == QLatin1String("sys_goodssearch")
                 || rewrite == QLatin1String("MATCH"),
             qPrintable(q.countFromSql));
    // A phrase only where the pattern asks for one.
    QCOMPARE(q.countFromSql.contains(QStringLiteral("MATCH")), rewrite == QLatin1String("MATCH"));
    // The table's own read searches alike.
    if (!condition.contains(QStringLiteral("by_")) && !condition.contains(QStringLiteral("levelcode"))
        && !condition.contains(QStringLiteral("_sel")))
        verifySameRows(QStringLiteral("aa_goods a"), condition, plain);
}

// After samples are added, renamed, moved to another category or use state and deleted, the
// index finds what like finds and the kept counts count what the view holds.
void TestServerSearches::textIndexFollowsTheSamples()
{
    QFETCH(QString, condition);
    QFETCH(QString, plain);
    // Each statement changes something a case reads. Sample 20 adds a Chinese name and an
    // apostrophe; 21 has no category or time; 1 is renamed; 8 and 7 change category and state; 14
    // comes back in use; 5 and 9 lose their texture by deletion; category 3 moves from '010101' to
    // '0102', still under '01'.
    db_->exec(QStringLiteral(
        "INSERT INTO aa_goods (goodsid, tablecode, name, namecode, goodsmodal, goodstypeid, updatetime) VALUES "
        "(20,'YP-020','新样品123','XYP','O''Brien',3,'2022-03-14 00:00:00'),(21,'YP-021','Sample ABC',NULL,NULL,NULL,NULL);"
        "UPDATE aa_goods SET name='改名', namecode='sab' WHERE goodsid=1;"
        "UPDATE aa_goods SET goodsmodal='100%' WHERE goodsid=3;"
        "UPDATE aa_goods SET outprice=1 WHERE goodsid=2;"
        "UPDATE aa_goods SET goodstypeid=4, useflag=1 WHERE goodsid=8;"
        "UPDATE aa_goods SET goodstypeid=NULL WHERE goodsid=7;"
        "UPDATE aa_goods SET useflag=0 WHERE goodsid=14;"
        "DELETE FROM aa_goods WHERE goodsid IN (5, 9);"
        "UPDATE aa_goodstype SET levelcode='0102' WHERE goodstypeid=3;"));
    // The changes run before the first read, so index, kept counts and plain LIKE are compared
    // only over the changed rows.
    verifySameRows(QStringLiteral("v_aa_goodslist a"), condition, plain);
}

void TestServerSearches::searchesWalkTheIndex_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<bool>("walksIndex");   // the read run walks the keys the index finds
    QTest::addColumn<bool>("indexAlone");   // and counts them from the index alone
    const QString list = QStringLiteral("v_aa_goodslist a");
    // The only search with its use state, counted from the index alone.
    QTest::newRow("name or code, in use") << list << "1=1 and (a.name like '%样品1%' or a.namecode like '%样品1%') and a.useflag=0"
                                          << true << true;
    // A stopped use state still walks the index's keys but is not counted from the index alone.
    QTest::newRow("name or code, stopped") << list << "(a.name like '%样品1%' or a.namecode like '%样品1%') and a.useflag=1"
                                           << true << false;
    QTest::newRow("with a category") << list << "a.name like '%样品1%' and a.levelcode like '01%' and a.useflag=0" << true
                                     << false;
    // '样品12' is no texture's or company's name here, so the joined columns find nothing and the
    // index's keys serve the whole search.
    QTest::newRow("fuzzy, no dictionary's name") << list
                                                 << "(a.name like '%样品12%' or a.by_texture like '%样品12%' or "
                                                    "a.by_company like '%样品12%') and a.useflag=0"
                                                 << true << true;
    // Texture 1's name holds '样品1', so the joined-table test finds a row and the planned read does
    // not walk the index.
    QTest::newRow("fuzzy, a texture's name") << list << "(a.name like '%样品1%' or a.by_texture like '%样品1%') and a.useflag=0"
                                             << false << false;
    QTest::newRow("latin") << list << "(a.name like '%sab%' or a.namecode like '%sab%') and a.useflag=0" << false << false;
    QTest::newRow("two phrases") << list << "(a.name like '%样品1%' or a.namecode like '%品12%')" << false << false;
    QTest::newRow("under or") << list << "a.name like '%样品1%' or a.useflag=1" << false << false;
    // A bill search through its lines' samples walks the index, but the bill type keeps its count
    // off the index alone.
    QTest::newRow("bills by their samples' names") << "v_st_inout a"
                                                   << "exists (select 1 from st_inoutdetail x left join aa_goods y on "
                                                      "x.goodsid=y.goodsid where a.inoutid=x.inoutid and (y.name like '%样品12%' "
                                                      "or y.namecode like '%样品12%')) and a.billtype=0"
                                                   << true << false;
    QTest::newRow("bills, every type") << "st_inout a"
                                       << "exists (select 1 from st_inoutdetail x left join aa_goods y on x.goodsid=y.goodsid "
                                          "where a.inoutid=x.inoutid and y.name like '%样品12%')"
                                       << true << true;
}

// The lists' searches read the index's keys in the list's order, and count them without the rows
// where the search is all the condition asks.
void TestServerSearches::searchesWalkTheIndex()
{
    QFETCH(QString, table);
    QFETCH(QString, condition);
    QFETCH(bool, walksIndex);
    QFETCH(bool, indexAlone);
    // Sample lists read by goodsid. Both bill relations ("st_inout" and "v_st_inout") hold no
    // "goods" in their names, so they read by inoutid.
    const QString key = table.startsWith(u'v') && table.contains(QStringLiteral("goods")) ? QStringLiteral("goodsid")
                                                                                          : QStringLiteral("inoutid");
    // A descending sort, so walking the index's keys must still follow the list's order.
    const ReadQuery q = buildReadQuery(*schema_, table, key, key + QStringLiteral(" desc"), condition, Now);
    const ReadQuery &run = q.planned(*db_);
    // Planning returns another object exactly when it walks the index.
    QCOMPARE(&run != &q, walksIndex);
    if (!walksIndex)
        return;
    // The keys come from a parenthesised subquery.
    QVERIFY2(run.keysFromSql.startsWith(u'('), qPrintable(run.keysFromSql));
    // A count from the index alone ends in the index search's alias.
    QCOMPARE(run.countFromSql.endsWith(QStringLiteral(" AS \"mox_found\"")), indexAlone);
    // The keys in the index's order where the list is in the key's order. The bills' keys come
    // from their lines in no order of the list's: each page finds them all, and counts them.
    QCOMPARE(run.keysOrderBy.contains(QStringLiteral("mox_found")), key == QLatin1String("goodsid"));
    QCOMPARE(run.countsWithPage, key == QLatin1String("inoutid"));
}

void TestServerSearches::billSearchesByTheirSamples_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("plain");
    // Wraps a sample test in the bill-type and EXISTS-over-lines frame the bill list sends.
    // plainLines gives the same frame over v in upper case.
    const auto lines = [](const QString &sample) {
        return QStringLiteral("a.billtype=0 and exists (select 1 from st_inoutdetail x left join aa_goods y on x.goodsid=y.goodsid "
                              "where a.inoutid=x.inoutid and ") + sample + u')';
    };
    const auto plainLines = [](const QString &sample) {
        return QStringLiteral("v.billtype=0 AND EXISTS (SELECT 1 FROM st_inoutdetail x LEFT JOIN aa_goods y ON x.goodsid=y.goodsid "
                              "WHERE v.inoutid=x.inoutid AND ") + sample + u')';
    };
    // Each search runs on the base table and on its view. The table's name, as bytes, leads the
    // row name.
    for (const QString &table : {QStringLiteral("st_inout a"), QStringLiteral("v_st_inout a")}) {
        const QByteArray t = table.toUtf8();
        QTest::newRow(t + ", name") << table << lines("(y.name like '%样品12%' or y.namecode like '%样品12%')")
                                   << plainLines("(y.name LIKE '%样品12%' OR y.namecode LIKE '%样品12%')");
        QTest::newRow(t + ", latin") << table << lines("y.name like '%MPLE A%'") << plainLines("y.name LIKE '%MPLE A%'");
        QTest::newRow(t + ", apostrophe") << table << lines("y.goodsmodal like '%O''B%'") << plainLines("y.goodsmodal LIKE '%O''B%'");
        // A single letter, a run far too short for a phrase, must still give the plain rows.
        QTest::newRow(t + ", short run") << table << lines("y.tablecode like '%P%'") << plainLines("y.tablecode LIKE '%P%'");
        // '%P%01%' splits into two runs, P and 01, matched in order.
        QTest::newRow(t + ", percent") << table << lines("y.tablecode like '%P%01%'") << plainLines("y.tablecode LIKE '%P%01%'");
        QTest::newRow(t + ", not like") << table << lines("y.name not like '%样品12%'")
                                       << plainLines("y.name NOT LIKE '%样品12%'");
        // billdate is stored with a space, so the plain side cuts its first 10 characters with no
        // 'T' replaced.
        QTest::newRow(t + ", with a date") << table
                                          << lines("y.name like '%样品%'") + " and convert(nvarchar,a.billdate,23)>='2022-03-03'"
                                          << plainLines("y.name LIKE '%样品%'") + " AND substr(v.billdate,1,10)>='2022-03-03'";
    }
    // Only the view has the store's name, so this case runs on v_st_inout alone.
    QTest::newRow("bill store name") << "v_st_inout a" << "a.by_store like '%仓%'" << "v.by_store LIKE '%仓%'";
}

void TestServerSearches::billSearchesByTheirSamples()
{
    QFETCH(QString, table);
    QFETCH(QString, condition);
    QFETCH(QString, plain);
    // Store 1 is given to bills 1 and 2, so the store case finds those two and the bill rows hold
    // a joined store for the other cases.
    db_->exec(QStringLiteral("INSERT INTO aa_store (storeid, name) VALUES (1,'一号仓'); UPDATE st_inout SET storeid=1 WHERE inoutid<3"));
    verifySameRows(table, condition, plain);
    const ReadQuery q = buildReadQuery(*schema_, table, u"inoutid", u"", condition, Now);
    // A read of the bills' view must count from its base table; the base table's own read needs no
    // such flag.
    QVERIFY(q.countsBaseTable || !table.startsWith(u'v'));
}

void TestServerSearches::searchesUnderRowRulesCountTheRowsRead_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("ownerColumn");   // of the rows of owner 3
    QTest::addColumn<QString>("hiddenFlag");
    QTest::addColumn<QString>("plain");         // the rows the rules leave
    const QString samples = QStringLiteral("v_aa_goodslist a"), none;
    // With owner 3 on goodstypeid, of the rows named '样品1…' only sample 1 (category 3) stays;
    // sample 2 is in category 2.
    QTest::newRow("samples, the owner's") << samples << "a.name like '%样品1%'" << "goodstypeid" << none
                                          << "v.goodstypeid=3 AND v.name LIKE '%样品1%'";
    // Sample 2 is stopped before this runs, so of samples 1 and 2 only sample 1 stays once rows
    // with a set flag are hidden.
    QTest::newRow("samples, some hidden") << samples << "a.name like '%样品1%'" << none << "useflag"
                                          << "v.useflag=0 AND v.name LIKE '%样品1%'";
    // Only bills 3 and 4 have state 0. Bill 3 holds sample 2 ('样品123'), so it alone is expected.
    QTest::newRow("bills, some hidden")
        << "v_st_inout a"
        << "exists (select 1 from st_inoutdetail x left join aa_goods y on x.goodsid=y.goodsid where a.inoutid=x.inoutid "
           "and y.name like '%样品1%')"
        << none << "billstate"
        << "v.billstate=0 AND EXISTS (SELECT 1 FROM st_inoutdetail x LEFT JOIN aa_goods y ON x.goodsid=y.goodsid "
           "WHERE v.inoutid=x.inoutid AND y.name LIKE '%样品1%')";
}

// A search that is the whole condition is counted from the text index's keys alone, which hold
// the rows the read rules leave out too: under such rules the read counts the rows it reads.
void TestServerSearches::searchesUnderRowRulesCountTheRowsRead()
{
    QFETCH(QString, table);
    QFETCH(QString, condition);
    QFETCH(QString, ownerColumn);
    QFETCH(QString, hiddenFlag);
    QFETCH(QString, plain);
    // Stopping sample 2 gives the hidden-flag case a matching row to leave out.
    db_->exec(QStringLiteral("UPDATE aa_goods SET useflag=1 WHERE goodsid=2"));
    const Relation &relation = *schema_->relation(sqlg::parseTableRef(table).name);
    // The rules go on the source: the relation, its qualifier, the schema, the owner's column and
    // id, and the flag that hides rows.
    ReadSource source;
    source.relation = &relation;
    source.qualifier = QStringLiteral("a");
    source.schema = schema_.get();
    source.ownerColumn = ownerColumn;
    source.ownerId = 3;
    source.hiddenFlag = hiddenFlag;
    // verifySameRows compares the count with the rows read under the rules, so a count from the
    // index alone, which would include hidden rows, fails.
    verifySameRows(table, buildReadQuery(source, relation.rowKey, relation.rowKey + QStringLiteral(" asc"), condition, Now), plain);
    // Without the rules the same search has an indexed variant, so the rule cases do have an index
    // path to get right.
    QVERIFY(buildReadQuery(*schema_, table, relation.rowKey, relation.rowKey + QStringLiteral(" asc"), condition, Now).indexed);
}

void TestServerSearches::keptShapesBindOtherLiterals_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("conditions");   // of one shape, read in turn
    const auto list = [](std::initializer_list<const char *> conditions) {
        QStringList out;
        for (const char *c : conditions)
            out << QString::fromUtf8(c);
        return out;
    };
    const QString samples = QStringLiteral("v_aa_goodslist a");
    // The third range runs from 9 down to 2 and gives no rows.
    QTest::newRow("a key range") << samples << list({"a.goodsid between 1 and 5", "a.goodsid between 3 and 12", "a.goodsid between 9 and 2"});
    // The last condition, 1=2, holds for no row, yet it shares the shape.
    QTest::newRow("the kept count's use state") << samples << list({"1=1 and a.useflag=0", "1=1 and a.useflag=1", "1=2 and a.useflag=0"});
    QTest::newRow("a category") << samples << list({"1=1 and a.levelcode like '01%'", "1=1 and a.levelcode like '02%'", "0=1 and a.levelcode like '01%'"});
    // One shape whose literals translate differently: the sample cases give a phrase, the index
    // without a phrase, a one-character LIKE, and a phrase again.
    QTest::newRow("phrase, like through the index, like") << samples << list({"a.name like '%样品1%'", "a.name like '%ample ab%'", "a.name like '%样%'", "a.name like '%样品12%'"});
    // The first and last dates can become ranges; '2022' is no whole date and must be translated
    // as a plain comparison.
    QTest::newRow("a date range or a text") << samples << list({"convert(nvarchar,a.updatetime,23)>='2022-03-15'", "convert(nvarchar,a.updatetime,23)>='2022'",
                                                            "convert(nvarchar,a.updatetime,23)>='2022-03-01'"});
    // The length in nvarchar(n) belongs to the literals, 10 in one and 19 in the other, so one
    // shape must cut to each.
    QTest::newRow("the length a date is cut to") << samples << list({"convert(nvarchar(10),a.updatetime,120)='2022-03-14'", "convert(nvarchar(19),a.updatetime,120)='2022-03-14'"});
    QTest::newRow("a list") << samples << list({"a.goodstypeid in (2,4) and a.outprice>=10.5", "a.goodstypeid in (1,3) and a.outprice>=100.0"});
    // N'' texts and plain texts must bind alike.
    QTest::newRow("national texts") << samples << list({"a.tablecode=N'YP-001' or a.name like N'%AB'", "a.tablecode='YP-007' or a.name like '%ab'"});
    QTest::newRow("negative numbers") << samples << list({"a.outprice > -1 and a.goodsid <> 3", "a.outprice > -60 and a.goodsid <> 4"});
    QTest::newRow("name or code, by use state") << samples << list({
        "1=1 and (a.name like '%样品1%' or a.namecode like '%样品1%') and a.useflag=0",
        "1=1 and (a.name like '%品12%' or a.namecode like '%品12%') and a.useflag=1",
        "1=1 and (a.name like '%ab%' or a.namecode like '%ab%') and a.useflag=0"});
    // A shorter fuzzy search, with two dictionary columns (by_texture, by_goodscolor) among the
    // sample's own columns, always with a use state.
    const auto fuzzy = [](const char *text) {
        QStringList likes;
        for (const char *column : {"tablecode", "name", "namecode", "goodsmodal", "by_texture", "by_goodscolor", "remark"})
            likes << QStringLiteral("a.") + QLatin1String(column) + QStringLiteral(" like '%") + QString::fromUtf8(text)
                         + QStringLiteral("%'");
        return QStringLiteral("1=1 and (") + likes.join(QStringLiteral(" or ")) + QStringLiteral(") and a.useflag=0");
    };
    QTest::newRow("fuzzy, dictionary columns among them") << samples << QStringList{fuzzy("样品1"), fuzzy("面料"), fuzzy("YP-0")};
    QTest::newRow("bills by their samples") << QStringLiteral("v_st_inout a") << list({
        "a.billtype=0 and exists (select 1 from st_inoutdetail x left join aa_goods y on x.goodsid=y.goodsid where a.inoutid=x.inoutid and y.name like '%样品12%')",
        "a.billtype=1 and exists (select 1 from st_inoutdetail x left join aa_goods y on x.goodsid=y.goodsid where a.inoutid=x.inoutid and y.name like '%Brien%')"});
}

// A shape read with other literals gives the translation, and so the rows, that the texts give
// translated anew, whether its kept translation fits them or they need one of their own.
void TestServerSearches::keptShapesBindOtherLiterals()
{
    QFETCH(QString, table);
    QFETCH(QStringList, conditions);
    const Relation &relation = *schema_->relation(sqlg::parseTableRef(table).name);
    const QString sort = relation.rowKey + QStringLiteral(" asc");
    ReadShapes shapes(ReadShapeSettings{});
    // The first round keeps the shape. The second, with the same conditions, is answered from what
    // was kept.
    for (int round = 0; round < 2; ++round) {
        for (const QString &condition : conditions) {
            const ReadQuery kept = keptRead(shapes, table, relation.rowKey, sort, condition);
            const ReadQuery fresh = buildReadQuery(*schema_, table, relation.rowKey, sort, condition, Now);
            verifySameTranslation(kept, fresh);
            const sqlg::Fragment keptRows = kept.selectSql(-1, 0), freshRows = fresh.selectSql(-1, 0);
            QCOMPARE(keys(keptRows.sql, keptRows.params), keys(freshRows.sql, freshRows.params));
        }
    }
    // Every condition of a row has one shape, so exactly one entry is held at the end.
    QCOMPARE(shapes.entries(), 1);
}

void TestServerSearches::keptShapesRefuseWhatTheGrammarRefuses_data()
{
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("refused");
    // The accepted condition is kept first so that the refused one of the same shape finds a kept
    // entry: 1e400 overflows a double, a category is tested against a number, a column is unknown,
    // and a text is far past the bound.
    QTest::newRow("a number beyond a double") << "a.goodsid between 1 and 5.5" << "a.goodsid between 1 and 1e400";
    QTest::newRow("a category by a number") << "a.levelcode like '01%'" << "a.levelcode like 1";
    QTest::newRow("an unknown column") << "a.goodsid=1" << "a.nosuch=1";
    QTest::newRow("a text beyond the fragments' bound") << "a.name like '%样品%'" << "a.name like '%" + QString(70000, u'x') + "%'";
}

// A read refused when translated anew is refused alike when its shape, or one like it, is kept.
void TestServerSearches::keptShapesRefuseWhatTheGrammarRefuses()
{
    QFETCH(QString, kept);
    QFETCH(QString, refused);
    const QString table = QStringLiteral("v_aa_goodslist a");
    QString fresh;
    try {
        // The fresh translation's error text is what the kept path must give word for word.
        buildReadQuery(*schema_, table, u"goodsid", u"goodsid asc", refused, Now);
    } catch (const sqlg::SqlError &e) {
        fresh = e.text;
    }
    // The refused condition must have thrown when translated anew.
    QVERIFY(!fresh.isEmpty());
    ReadShapes shapes(ReadShapeSettings{});
    keptRead(shapes, table, QStringLiteral("goodsid"), QStringLiteral("goodsid asc"), kept);
    // Tried twice, so a refusal that was kept the first time would show on the second.
    for (int use = 0; use < 2; ++use) {
        try {
            keptRead(shapes, table, QStringLiteral("goodsid"), QStringLiteral("goodsid asc"), refused);
            QFAIL("refused anew, but read through the kept shapes");
        } catch (const sqlg::SqlError &e) {
            QCOMPARE(e.text, fresh);
        }
    }
}

// A search kept by its shape holds its pattern and the index's phrase made of it: long ones
// count in the kept bytes, which stay within their bound; each read still finds no sample.
void TestServerSearches::keptShapesCountTheTextsOfTheirLiterals()
{
    // Bound is the second setting and the limit that bytes() is checked against after every read.
    constexpr qint64 Bound = 1024 * 1024;
    ReadShapes shapes(ReadShapeSettings{1024, Bound});
    const QString table = QStringLiteral("v_aa_goodslist a");
    // The pattern is 30 000 copies of one Chinese character, 60 000 bytes as UTF-16.
    const QString condition = QStringLiteral("a.name like '%") + QString(30000, u'样') + QStringLiteral("%'");
    constexpr int Readers = 10;   // a shape each: each holds the pattern, 60 000 bytes, at least twice
    // Each reader name gets its own shape. At two copies of the pattern each, ten readers need at
    // least 1 200 000 bytes, more than the 1 048 576 bound, so not all can stay.
    for (int reader = 0; reader < Readers; ++reader) {
        const ReadQuery q = shapes.read(QString::number(reader), table, u"goodsid", u"goodsid asc", condition,
                                        [&] { return buildReadQuery(*schema_, table, u"goodsid", u"goodsid asc", condition, Now); });
        // No sample holds such a name, so the planned read must give no rows and a count of zero.
        verifyRead(q.planned(*db_), {});
        QVERIFY(shapes.bytes() <= Bound);
    }
    QVERIFY(shapes.entries() > 0);
    // Fewer entries than readers shows shapes were let go to stay within the bound. On failure the
    // bytes held are printed.
    QVERIFY2(shapes.entries() < Readers, qPrintable(QString::number(shapes.bytes())));
}

void TestServerSearches::pagesFromTheEndAreThePagesFromTheStart_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("sort");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<bool>("fromEnd");
    QTest::addColumn<bool>("baseKeys");
    QTest::addColumn<bool>("countsAlong");   // the read run counts the list with each page
    const QString all;
    // Each row gives the table, its sort, its condition, and whether the read offers pages from
    // the end, takes its keys from the base table, and counts the list with each page when run.
    QTest::newRow("key ascending") << "v_aa_goodslist a" << "goodsid asc" << all << true << true << false;
    QTest::newRow("key descending") << "v_aa_goodslist a" << "a.goodsid desc" << all << true << true << false;
    QTest::newRow("a column, then the key") << "v_aa_goodslist a" << "a.namecode desc, a.goodsid asc" << all << true << true << false;
    QTest::newRow("a renamed column, then the key") << "v_aa_goodslist a" << "a.price_sel desc, a.goodsid asc" << all << true
                                                    << true << false;
    // A joined company's name, NULL for some samples, leads the sort, and the keys no longer come
    // from the base table.
    QTest::newRow("nulls first, then the key") << "v_aa_goodslist a" << "a.by_company asc, a.goodsid desc" << all << true
                                               << false << false;
    QTest::newRow("a computed column") << "v_aa_goodslist a" << "a.qty_sel asc, a.goodsid desc" << all << true << false << false;
    // A sort without the key is no whole order, so no pages from the end are offered.
    QTest::newRow("no key") << "v_aa_goodslist a" << "a.namecode asc" << all << false << false << false;
    QTest::newRow("a category, by date") << "v_aa_goodslist a" << "a.updatetime desc, a.goodsid asc"
                                         << "a.levelcode like '01%' and a.useflag=0" << true << true << false;
    QTest::newRow("a month, by name") << "v_aa_goodslist a" << "a.name asc, a.goodsid asc"
                                      << "convert(nvarchar,a.updatetime,23) between '2022-03-01' and '2022-03-31'" << true
                                      << true << false;
    QTest::newRow("a condition on a computed column") << "v_aa_goodslist a" << "goodsid asc" << "a.qty_sel=0" << true
                                                      << false << false;
    QTest::newRow("table") << "aa_goods a" << "outprice desc, goodsid asc" << all << true << false << false;
    // A phrase search walks the index when run, and then counts the list with each page.
    QTest::newRow("a phrase search, by name") << "v_aa_goodslist a" << "a.name asc, a.goodsid asc" << "a.tablecode like '%-00%'"
                                              << true << true << true;
}

// Every page of a list in a whole order, read from its start or from its end, whether its keys
// come from the base table or from the view, holds the rows of the whole list's read at its place.
void TestServerSearches::pagesFromTheEndAreThePagesFromTheStart()
{
    QFETCH(QString, table);
    QFETCH(QString, sort);
    QFETCH(QString, condition);
    QFETCH(bool, fromEnd);
    QFETCH(bool, baseKeys);
    QFETCH(bool, countsAlong);
    // Two fields are read, so the key is the first column and the count, where carried, is the
    // third.
    const ReadQuery q = buildReadQuery(*schema_, table, u"goodsid,name", sort, condition, Now);
    QCOMPARE(q.readsFromEnd(), fromEnd);
    QCOMPARE(!q.keysFromSql.isEmpty(), baseKeys);
    QCOMPARE(q.planned(*db_).countsWithPage, countsAlong);
    if (!fromEnd)
        return;
    // The whole list in one read, over the view with its order: what every page is cut from.
    const sqlg::Fragment whole = q.selectSql(-1, 0);
    const QList<qint64> list = keys(whole.sql, whole.params);
    const qint64 rows = db_->scalar(q.countSql(), q.countParams).toLongLong();
    QCOMPARE(rows, qint64(list.size()));
    // More than three rows, so pages of 3 and 5 span more than one page.
    QVERIFY(rows > 3);
    // The pages as translated, and as run: through the keys a text index search finds.
    for (const ReadQuery *read : {&q, &q.planned(*db_)}) {
        for (const qint64 limit : {1, 3, 5}) {
            for (qint64 offset = 0; offset < rows; offset += limit) {
                // The last page may be short. With 7 rows and a limit of 3, the page at offset 6
                // holds 1 row.
                const qint64 pageRows = std::min(limit, rows - offset);
                const sqlg::Fragment start = read->selectSql(limit, offset);
                // The same page from the end skips the rows after it: with 7 rows, offset 6 and 1
                // row, it skips 7 - 6 - 1 = 0.
                const sqlg::Fragment end = read->selectSqlFromEnd(pageRows, rows - offset - pageRows);
                QCOMPARE(keys(start.sql, start.params), list.mid(offset, pageRows));
                QCOMPARE(keys(end.sql, end.params), list.mid(offset, pageRows));
                verifyCountedAlong(*read, start, rows);
                verifyCountedAlong(*read, end, rows);
            }
        }
    }
}

QTEST_GUILESS_MAIN(TestServerSearches)
#include "tst_server_searches.moc"
