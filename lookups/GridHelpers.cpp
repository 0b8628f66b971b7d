/*
 * Exports a grid's rows to a file the operator picks, and wraps a few small grid actions.
 * ExportGridToFile gets a path and format from a chooser (AskExportFile by default), confirms
 * overwriting, then builds a GridSheet through GridExportSheet and hands it to WriteExportFile,
 * telling the outcome in a tip. GridSheet fixes its column and row lists once, when it is built,
 * and then reads each cell from the grid's table on request. The filter list ties each dialog
 * filter text to a suffix and a format by its position.
 */
#include "GridHelpers.h"

#include "ActivityIndicator.h"
#include "Clt_DM2.h"
#include "GridView.h"
#include "GroupedRowsModel.h"
#include "LoginState.h"
#include "MemTable.h"
#include "MemTableModel.h"
#include "Messages.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QTableView>
#include <QTreeWidget>

#include <algorithm>

void ClearGridSort(GridView &grid) {
    grid.clearSort();
}

void FocusFirstRow(GridView &grid) {
    grid.focusFirstRow();
}

void ShowActivity(ActivityIndicator *indicator, bool on) {
    if (indicator)
        indicator->setActive(on);
}

// An empty caption gives only the 14-digit stamp; otherwise the result is caption, underscore,
// stamp, so the name sorts by time within one form.
QString DefaultExportName(const QString &formCaption, const QDateTime &now) {
    const QString stamp = now.toString(QStringLiteral("yyyyMMddHHmmss"));
    return formCaption.isEmpty() ? stamp : formCaption + QStringLiteral("_") + stamp;
}

namespace {

struct ExportFilter {
    QString text;
    QString suffix;
    ExportFormat format;
};

// The position of an entry is what AskExportFile maps a chosen filter text back to, so the texts
// must stay unique and each suffix and format must stay on the line of its own text.
const std::vector<ExportFilter> &exportFilters() {
    static const std::vector<ExportFilter> filters = {
        {QStringLiteral("Excel2007 文件(*.xlsx)"), QStringLiteral("xlsx"), ExportFormat::Xlsx},
        {QStringLiteral("Excel2003 文件(*.xls)"), QStringLiteral("xls"), ExportFormat::Xls},
        {QStringLiteral("文本文件(*.txt)"), QStringLiteral("txt"), ExportFormat::Text},
        {QStringLiteral("HTML文件(*.html)"), QStringLiteral("html"), ExportFormat::Html},
        {QStringLiteral("XML文件(*.xml)"), QStringLiteral("xml"), ExportFormat::Xml},
    };
    return filters;
}

// The grid's rows under its visible columns, read from its table cell by cell.
class GridSheet : public ExportSheet {
public:
    explicit GridSheet(const GridView &grid) : m_model(*grid.model()), m_table(*grid.table()) {
        const QList<GridColumn> &columns = m_model.columns();
        // A hidden column, or one not bound to a table field (fieldOf below zero), is left out, so
        // an export column index is turned into a model column through m_columns.
        for (int c = 0; c < columns.size(); ++c)
            if (columns[c].visible && m_model.fieldOf(c) >= 0)
                m_columns.push_back(c);
        // With check boxes only the ticked rows are exported, in the order selectedRows gives, and
        // they are used directly as table rows.
        const QList<int> ticked = grid.isCheckBoxSelect() ? grid.selectedRows() : QList<int>();
        if (grid.isCheckBoxSelect()) {
            m_rows.assign(ticked.begin(), ticked.end());
            return;
        }
        // Otherwise the rows follow the grouped view's shown order; a shown row with no source
        // model row (sourceModelRow below zero) is skipped, and every other one is mapped from
        // model row to table row.
        const GroupedRowsModel &shown = *grid.shownRows();
        for (int row = 0; row < shown.rowCount(); ++row) {
            const int modelRow = shown.sourceModelRow(row);
            if (modelRow >= 0)
                m_rows.push_back(m_model.sourceRow(modelRow));
        }
    }

    int rowCount() const override { return int(m_rows.size()); }
    int columnCount() const override { return int(m_columns.size()); }
    QString caption(int column) const override { return gridColumn(column).caption; }
    int width(int column) const override { return gridColumn(column).width; }

    // Only number and calc columns get an Excel number format, built from their display format and
    // decimal places; the rest get an empty format.
    QString numberFormat(int column) const override {
        const GridColumn &c = gridColumn(column);
        if (c.kind != ColumnKind::Number && c.kind != ColumnKind::Calc)
            return QString();
        return ExcelNumberFormat(c.displayFormat, c.decimalPlaces);
    }

    ExportCell cell(int row, int column) const override {
        const int tableRow = m_rows[size_t(row)];
        const int field = m_model.fieldOf(m_columns[size_t(column)]);
        // A null value exports as an empty cell before the column kind is looked at, whatever the
        // kind.
        if (m_table.isNull(tableRow, field))
            return {};
        const GridColumn &c = gridColumn(column);
        const FieldType type = m_table.field(field).type;
        if (c.kind == ColumnKind::Image)
            return {};
        // Image-combo columns skip the type checks below and export their display text; other
        // columns export typed values from the field type.
        if (c.kind != ColumnKind::ImageCombo) {
            if (type == FieldType::Boolean)
                return {ExportCell::Bool, m_table.value(tableRow, field).toBool() ? 1.0 : 0.0, {}};
            if (isIntegerType(type) || isFloatType(type))
                return {ExportCell::Number, m_table.value(tableRow, field).toDouble(), {}};
            if (type == FieldType::Date)
                return {ExportCell::Date, ExcelSerial(m_table.value(tableRow, field).toDate()), {}};
            // excelEpochDay is the Julian day of Excel's day zero, so the serial is whole days
            // since it plus the fraction of the day: noon on the day after day zero gives 1 +
            // 43200000/86400000 = 1.5.
            if (type == FieldType::DateTime || type == FieldType::DateTimeStamp) {
                const std::optional<WallClock> at = m_table.wallClock(tableRow, field);
                return {ExportCell::DateTime, double(at->julianDay - excelEpochDay) + at->msecsOfDay / 86400000.0, {}};
            }
        }
        // Text fields, and any other type, fall through to the cell's display text.
        return {ExportCell::Text, 0, text(row, column)};
    }

    QString text(int row, int column) const override {
        const int tableRow = m_rows[size_t(row)];
        const int field = m_model.fieldOf(m_columns[size_t(column)]);
        // Boolean fields take their text from displayText for the field type and value, not from
        // the model.
        if (m_table.field(field).type == FieldType::Boolean)   // a check box shows no text
            return displayText(FieldType::Boolean, m_table.value(tableRow, field));
        // Other cells use the model's display text, with the table row mapped back to its model
        // row through rowOf.
        return m_model.displayText(m_model.rowOf(tableRow), m_columns[size_t(column)]);
    }

private:
    static constexpr qint64 excelEpochDay = 2415019;   // 1899-12-30
    const GridColumn &gridColumn(int column) const { return m_model.columns()[m_columns[size_t(column)]]; }

    const MemTableModel &m_model;
    const MemTable &m_table;
    std::vector<int> m_columns;
    std::vector<int> m_rows;
};

} // namespace

std::unique_ptr<ExportSheet> GridExportSheet(const GridView &grid) {
    return std::make_unique<GridSheet>(grid);
}

std::optional<ExportTarget> AskExportFile(QWidget *, const QString &defaultName) {
    QStringList filters;
    for (const ExportFilter &f : exportFilters())
        filters << f.text;
    QFileDialog dialog(nullptr);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QStringLiteral("XLSX"));
    dialog.setOption(QFileDialog::DontConfirmOverwrite);   // the question below asks it
    dialog.selectFile(defaultName);
    // Switching the filter makes its suffix the default; a filter text not in the list (indexOf
    // -1) falls back to the first entry.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString &filter) {
        dialog.setDefaultSuffix(exportFilters()[size_t(std::max(0, int(dialog.nameFilters().indexOf(filter))))].suffix);
    });
    // A cancelled dialog, or one accepted with no file, yields no target.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // The chosen filter text is mapped back to its entry; an unknown one gives the first entry's
    // format.
    const int filter = std::max(0, int(filters.indexOf(dialog.selectedNameFilter())));
    return ExportTarget{dialog.selectedFiles().first().trimmed(), exportFilters()[size_t(filter)].format};
}

bool ExportGridToFile(QWidget *form, GridView &grid, const ExportFileChooser &choose) {
    // A grid with no rows or no table returns false before any dialog is shown.
    if (grid.rowCount() == 0 || !grid.table())
        return false;
    const std::optional<ExportTarget> target =
        choose(form, DefaultExportName(form ? form->windowTitle() : QString(), QDateTime::currentDateTime()));
    // A chooser that yields nothing or only blanks ends the export quietly.
    if (!target || target->path.trimmed().isEmpty())
        return false;
    const QString path = target->path.trimmed();
    // The overwrite question is asked here because the dialog's own confirmation is turned off.
    if (QFileInfo::exists(path) && !AskQuestion(QStringLiteral("文件名已存在，是否覆盖？"), form))
        return false;
    // The wait cursor is restored after both catch branches, so a failure restores it before its
    // tip appears.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString failure;
    try {
        WriteExportFile(*GridExportSheet(grid), target->format, path);
    } catch (const ExportError &e) {
        failure = e.reason();
        LogFailureDetail(failure, e.detail());
    } catch (const std::exception &e) {
        failure = LoggedFailureText(QStringLiteral("程序出错"), QString::fromLocal8Bit(e.what()));
    }
    QApplication::restoreOverrideCursor();
    // A non-empty failure text is the only sign of failure, so it is shown and nothing else is
    // reported.
    if (!failure.isEmpty()) {
        ShowTip(QStringLiteral("导出失败！\r\n原因：") + failure, form);
        return false;
    }
    ShowTip(QStringLiteral("导出成功！已保存到本机电脑上：") + path, form);
    return true;
}
