/*
 * Builds an in-memory grid configuration table from a short list of column descriptions, for tests
 * that need one. fillConfig replaces the table's fields with 22 configuration columns, opens the
 * table, then appends one row per CfgRow in list order. Values a CfgRow does not carry are filled
 * with the same constants for every row.
 */
#pragma once

#include "MemTable.h"

#include <QString>

// Grid configuration rows with the columns of s_gridcfg, as the loaders return them.
struct CfgRow {
    QString field;
    QString caption;
    QString companion = {};
    int kind = 0;
    bool group = false;
    bool groupFooter = false;
    int groupKind = 4;
    int groupPosition = 0;
    bool footer = false;
    int footerKind = 4;
    QString format = {};
    int decimals = 0;
    int width = 80;
};

inline void fillConfig(MemTable &cfg, const QList<CfgRow> &rows)
{
    cfg.clearFields();
    const struct { const char *name; FieldType type; } fields[] = {
        {"recid", FieldType::Int32}, {"staffid", FieldType::Int32}, {"gridname", FieldType::WideString},
        {"d_colcaption", FieldType::WideString}, {"s_truecolname", FieldType::WideString},
        {"s_bycolname", FieldType::WideString}, {"m_colcaption", FieldType::WideString},
        {"m_colwidth", FieldType::Int32}, {"m_colno", FieldType::Int32}, {"m_showflag", FieldType::Boolean},
        {"d_colproperties", FieldType::Int32}, {"d_readonly", FieldType::Boolean},
        {"d_decimalplaces", FieldType::Int32}, {"d_coldisplayformat", FieldType::WideString},
        {"d_popupcontrolflag", FieldType::Int32}, {"d_group", FieldType::Boolean},
        {"d_groupfooter", FieldType::Boolean}, {"d_groupfooterkind", FieldType::Int32},
        {"d_groupfooterposition", FieldType::Int32}, {"d_footer", FieldType::Boolean},
        {"d_totalfooterkind", FieldType::Int32}, {"d_totalfooterposition", FieldType::Int32},
    };
    for (const auto &f : fields)
        cfg.addField({QString::fromLatin1(f.name), f.type, 100});
    cfg.open();
    // Numbering is 1-based: the third row gets recid 3 and m_colno 3.
    int no = 0;
    for (const CfgRow &r : rows) {
        ++no;
        // Values follow the order of the fields array. caption fills both d_colcaption and
        // m_colcaption, field goes to s_truecolname and companion to s_bycolname. staffid 1,
        // gridname "grid", m_showflag true, d_readonly false, the popup flag 0 and the total
        // footer position 0 are the same for every row.
        cfg.appendLoadedRow({no, 1, QStringLiteral("grid"), r.caption, r.field, r.companion, r.caption, r.width, no,
                             true, r.kind, false, r.decimals, r.format, 0, r.group, r.groupFooter, r.groupKind,
                             r.groupPosition, r.footer, r.footerKind, 0});
    }
}
