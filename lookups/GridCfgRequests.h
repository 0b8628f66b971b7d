#pragma once

#include <QString>
#include <QStringList>

class HttpClient;
class MemTable;

// What a save sends of a configuration table: the field list ("staffid,gridname," and the
// table's columns from its second on, without recid, stafflvcfgid, staffid and gridname) and
// one value text per row (the operator, the grid, then the row's values of those columns).
// Texts, dates and date-times go between apostrophes with apostrophes doubled, booleans as 1
// or 0, numbers as their value; an empty number or date is NULL, never nothing.
struct GridColumnsSave {
    QString fldname;
    QStringList rows;
};
GridColumnsSave GridColumnsSaveOf(const MemTable &table, int opId, const QString &gridName);

// A reply that means success: an empty "msg" or "no".
bool IsSuccessMessage(const QString &msg);

// The requests of the grid configuration dialog; each returns the server's "msg", or its own
// failure text when the request fails. Any thread.
// "XT_ColCfg/": the operator's rows of the grid become those of save ("保存失败！").
QString SaveGridColumns(HttpClient &client, const QString &gridName, const GridColumnsSave &save);
// "XT_ColCopy/": the operator's stored rows of the grid replace those of each target staffid ("复制失败！").
QString CopyGridColumns(HttpClient &client, const QString &gridName, const QStringList &targetStaffIds);
// Deletes the operator's rows of the grid, so that the defaults serve again ("删除失败！").
QString ResetGridColumns(HttpClient &client, const QString &gridName);
