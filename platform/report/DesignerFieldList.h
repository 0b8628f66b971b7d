#pragma once

#include <QTreeWidget>

class ReportData;
class ReportFunctions;

// The data sets of "frxDBDataset1" ... "frxDBDataset5" that are bound, with the columns and
// types of their tables (a column dragged onto a band becomes a text showing it), and the report
// functions by category. Activating an entry offers its text for the current expression.
class DesignerFieldList : public QTreeWidget {
    Q_OBJECT
public:
    DesignerFieldList(const ReportData &data, const ReportFunctions &functions, QWidget *parent = nullptr);

signals:
    void insertRequested(const QString &text);

protected:
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override;
    QStringList mimeTypes() const override;

private:
    void addDataSets(const ReportData &data);
    void addFunctions(const ReportFunctions &functions);
};
