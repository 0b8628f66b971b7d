#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <array>

class JsonObject;
class MemTable;

// The sample editor's values as the save takes them: texts as typed, numbers already
// checked (canonical decimal text), ids from the drop-downs' tags (0 none), dates null when empty.
struct GoodsForm {
    QString name, namecode, tablecode, goodsmodal, providerno;
    int goodstypeid = 0, textureid = 0, pareaid = 0, unitid = 0, brandid = 0, colorid = 0, companyid = 0;
    QString pdays, barcode;
    int storeid = 0;
    std::array<QString, 5> stockAndPrices;   // maxstock, minstock, inprice, outprice, costprice
    QString remark;
    std::array<QString, 18> suserdef;
    std::array<QString, 6> fuserdef;
    std::array<QDate, 3> duserdef;
    bool useflag = false;
};

// What the save is: saveMode 0 "保存新增" (always an insert), 1 "保存退出" of a new sample,
// 2 "保存退出" of an edited one (the update); recordId the edited sample, 0 for a new one.
struct GoodsSaveKind {
    int saveMode = 0;
    qint64 recordId = 0;
    QDateTime now;
    int opId = 0;
};

// The column and value lists of an insert.
struct GoodsInsertLists {
    QString fldname;
    QString fldcontent;
};
GoodsInsertLists BuildGoodsInsertLists(const GoodsForm &form, const GoodsSaveKind &kind);

// The assignments of what differs from loaded's current row, then the two stamps.
QString BuildGoodsAssignments(const GoodsForm &form, const MemTable &loaded, const GoodsSaveKind &kind);

// The whole "AA_EditMulit/" body with the lines' change lists as detail table 0. loaded is the
// row as read (used for an update); lines the raw-material lines with their change log. A new
// sample saved from an edited one takes copies of all its lines as new lines.
JsonObject BuildGoodsSaveBody(const GoodsForm &form, const MemTable &loaded, const MemTable &lines,
                              const GoodsSaveKind &kind);
