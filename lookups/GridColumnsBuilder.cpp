/*
 * Turns configuration table rows into GridColumn descriptions, group columns, footer visibility
 * and a comma-separated list of fields to fetch, then applies them to a GridView.
 * BuildColumnsFromConfig reads each row through ConfigRow by field name and picks the column kind
 * from d_colproperties. It then applies kind settings, and group and footer summaries, only as far
 * as the ColumnBuildVariant flags allow. BuildGridColumnsFromConfig closes the target table,
 * pushes the result into the grid and returns the field list for the caller's data query.
 */
#include "GridColumnsBuilder.h"

#include "GridView.h"
#include "MemTable.h"

namespace {

// One configuration row's values by field name; missing fields and nulls read as empty.
class ConfigRow {
public:
    ConfigRow(const MemTable &table, int row) : m_table(table), m_row(row) {}

    QVariant value(QStringView name) const {
        const int field = m_table.fieldIndex(name);
        return field < 0 ? QVariant() : m_table.value(m_row, field);
    }
    QString text(QStringView name) const { return value(name).toString(); }
    // A missing field, or a value that does not convert to int, gives the fallback.
    int number(QStringView name, int fallback = 0) const {
        bool ok = false;
        const int n = value(name).toInt(&ok);
        return ok ? n : fallback;
    }
    // A missing field reads as false.
    bool flag(QStringView name) const { return value(name).toBool(); }

private:
    const MemTable &m_table;
    int m_row;
};

// Fills images through the reference and returns the items; any other field gets no items and
// leaves images untouched.
QList<ImageComboItem> comboItemsOf(const QString &field, QList<QPixmap> &images, const ComboImages &pictures) {
    if (field.compare(u"billsource", Qt::CaseInsensitive) == 0) {
        images = pictures.billSource;
        return {{qint64(0), 0, QStringLiteral("电脑端")}, {qint64(1), 1, QStringLiteral("手机端")}};
    }
    if (field.compare(u"billstate", Qt::CaseInsensitive) == 0) {
        images = pictures.billStatus;
        return {{qint64(0), 0, QStringLiteral("待审核")}};
    }
    if (field.compare(u"printqty", Qt::CaseInsensitive) == 0) {
        images = pictures.printStatus;
        return {{qint64(0), 0, QStringLiteral("待打印")}};
    }
    return {};
}

// A list without key fields starts with its first column: no empty name before a comma.
void appendField(QString &fields, const QString &field) {
    // Example: key fields "billid" plus qty give "billid,qty"; an empty list plus qty gives just
    // "qty".
    if (!fields.isEmpty())
        fields += u',';
    fields += field;
}

// A known image-combo field: values without an item show neither picture nor text.
bool knownComboField(const QString &field, const QStringList &known) {
    return known.contains(field, Qt::CaseInsensitive);
}

void applyKindSettings(GridColumn &column, const ConfigRow &row, const ColumnBuildVariant &variant,
                       const ComboImages &images) {
    // Only Image, ImageCombo and Number columns get extra settings, and each only when its variant
    // flag or field list allows it.
    switch (column.kind) {
    case ColumnKind::Image:
        if (variant.pictureSettings)
            column.alignment = Qt::AlignCenter;
        break;
    case ColumnKind::ImageCombo:
        if (knownComboField(column.field, variant.imageComboFields)) {
            column.items = comboItemsOf(column.field, column.images, images);
            column.hideUnknownValues = true;
        }
        break;
    case ColumnKind::Number:
        if (variant.currencySettings) {
            // -1 stands for no decimal places configured.
            column.decimalPlaces = row.number(u"d_decimalplaces", -1);
            column.displayFormat = row.text(u"d_coldisplayformat");
        }
        break;
    default:
        break;
    }
}

} // namespace

// The table index is the code; example: code 9 or -1 gives Text.
ColumnKind ColumnKindOf(int code) {
    static const ColumnKind kinds[] = {ColumnKind::Text,   ColumnKind::Image, ColumnKind::CheckBox,
                                       ColumnKind::ImageCombo, ColumnKind::Number, ColumnKind::Popup,
                                       ColumnKind::Date,   ColumnKind::Calc,  ColumnKind::Combo};
    return code >= 0 && code < int(std::size(kinds)) ? kinds[code] : ColumnKind::Text;
}

SummaryKind SummaryKindOf(int code) {
    switch (code) {
    case 0: return SummaryKind::Average;
    case 1: return SummaryKind::Count;
    case 2: return SummaryKind::Max;
    case 3: return SummaryKind::Min;
    case 5: return SummaryKind::Sum;
    default: return SummaryKind::None;
    }
}

// Only code 1 places the summary in the group row.
bool SummaryInGroupRow(int positionCode) {
    return positionCode == 1;
}

GridBuild BuildColumnsFromConfig(const MemTable &config, const ColumnBuildVariant &variant, const ComboImages &images) {
    GridBuild build;
    build.fields = variant.keyFields;
    QList<int> grouped;   // in row order; the last is the outermost
    const int rows = config.isOpen() ? config.rowCount() : 0;
    for (int r = 0; r < rows; ++r) {
        const ConfigRow row(config, r);
        GridColumn column;
        column.field = row.text(u"s_truecolname");
        appendField(build.fields, column.field);
        const QString companion = row.text(u"s_bycolname");
        if (!companion.isEmpty())
            appendField(build.fields, companion);
        column.caption = row.text(u"m_colcaption");
        // Without a usable width the column keeps its own default width.
        column.width = row.number(u"m_colwidth", column.width);
        column.kind = ColumnKindOf(row.number(u"d_colproperties"));
        applyKindSettings(column, row, variant, images);
        column.readOnly = row.flag(u"d_readonly");
        if (variant.groupsAndFooters) {
            const QString format = row.text(u"d_coldisplayformat");
            // prepend keeps later rows in front: if rows 1 and 3 are grouped, the list is [3,1].
            // The index is taken before the column is appended, so it is this column's position.
            if (row.flag(u"d_group"))
                grouped.prepend(int(build.columns.size()));
            if (row.flag(u"d_groupfooter")) {
                column.groupKind = SummaryKindOf(row.number(u"d_groupfooterkind", 4));
                column.groupInRow = SummaryInGroupRow(row.number(u"d_groupfooterposition"));
                column.groupFormat = format;
            }
            if (row.flag(u"d_footer")) {
                column.footerKind = SummaryKindOf(row.number(u"d_totalfooterkind", 4));
                column.footerFormat = format;
            } else if (r == 0) {
                column.footerKind = SummaryKind::Count;
                column.footerFormat = QStringLiteral("合计");
                if (variant.subtotalLabel && column.groupKind == SummaryKind::None) {
                    column.groupKind = SummaryKind::Count;
                    column.groupFormat = QStringLiteral("小计");
                    column.groupInRow = false;
                }
            }
            // The footer shows once any column has a footer summary.
            build.footer = build.footer || column.footerKind != SummaryKind::None;
        }
        build.columns << column;
    }
    build.groupColumns = grouped;
    return build;
}

QString BuildGridColumnsFromConfig(const MemTable &config, GridView &grid, MemTable *target,
                                   const ColumnBuildVariant &variant, const ComboImages &images) {
    // The target table is closed before the grid's columns are replaced.
    if (target)
        target->close();
    const GridBuild build = BuildColumnsFromConfig(config, variant, images);
    grid.setColumns(build.columns);
    grid.setGroupColumns(build.groupColumns);
    grid.setFooterVisible(build.footer);
    return build.fields;
}
