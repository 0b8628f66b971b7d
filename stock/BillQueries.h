#pragma once

#include "PagedListTab.h"

#include <QList>
#include <QString>

// What sets the stock-in, stock-out and quotation queries apart: one window serves the three
// kinds of bill, read from the descriptor of its kind. No widgets here.
struct BillQueryKind {
    int billKind = 0;             // 0 stock-in, 1 stock-out, 2 quotation: billflag and BillType
    QString caption;              // of the window and its tab
    QString linesCaption;         // of the line page
    QString rowsGrid;             // grid configuration of the bill grid
    QString linesGrid;            // of the line grid
    QString module;               // the module word of the refusals
    QString rightModule;          // "01017": a right code is this + the action's two digits
    int logFlag = 0;              // of the bills' operation log
    QString view;                 // "v_st_inout a"
    QString keyField;             // "inoutid"
    QString sort;                 // "inoutid desc"
    QString fixedCondition;       // " and a.billtype=0"; empty for quotations
    QString linesView;
    QString linesSort;
    QString lineKeyFields;        // "inoutid,inoutdetailid"
    QList<PagedListTab::SearchEntry> searches;   // "{t}" marks the typed text
};

// The descriptor of bill kind 0, 1 or 2; the stock-in query's for any other number.
const BillQueryKind &BillQueryOf(int billKind);

