#pragma once

#include <QDate>
#include <QString>

// The criteria of the sample list's two criteria pages, as ticked and typed.
struct TextCriterion {
    bool ticked = false;
    QString text;
};

struct PickCriterion {
    bool ticked = false;
    int id = 0;   // the picked entry; 0: none
};

struct GoodsCriteria {
    bool byUpdateTime = false;
    QDate from;
    QDate to;
    TextCriterion code, name, modal, providerNo;
    PickCriterion texture, parea, unit, brand, color, company;
    TextCriterion pdays;
    PickCriterion store;
    TextCriterion barcode, remark, fuzzy;
    int useFlagIndex = 1;   // Box_UseFlag: 0 "全部", 1 "正常", 2 "停用"
    QString levelcode;      // of the selected category; empty for none or the root
};

// base + one part per ticked criterion that holds something, in the list's order.
QString BuildGoodsCondition(const QString &base, const GoodsCriteria &criteria);

// The sample picker's search over code, name, mnemonic code, maker's number, model and bar code.
QString PickSearchCondition(const QString &text);

// The part that keeps the picker within a category and everything under it.
QString PickCategoryPart(const QString &levelcode);
