#pragma once

#include <QString>

#include <optional>
#include <vector>

class HttpClient;
class MemTable;

// One column of an operator's configuration of a named grid: a row of the server's
// aa_stafflvcfg or of the local defaults s_gridcfg. A value that a row lacks or leaves empty
// keeps the default given here.
struct GridColumnConfig {
    qint64 stafflvcfgid = 0;        // key of a server row
    qint64 recid = 0;               // key of a local row
    qint64 staffid = 0;
    QString gridname;
    QString d_colcaption;           // system caption; label captions are matched against it
    QString s_truecolname;          // field the column shows
    QString s_bycolname;            // a second field read with it; empty when none
    QString m_colcaption;           // caption shown
    int m_colwidth = 100;
    int m_colno = 0;
    bool m_showflag = true;
    int d_colproperties = 0;        // editor kind, see PropertiesClassNameOf
    bool d_readonly = false;
    int d_decimalplaces = 0;
    QString d_coldisplayformat;
    int d_popupcontrolflag = 0;
    bool d_group = false;
    bool d_groupfooter = false;
    int d_groupfooterkind = 4;      // see SummaryKindOf
    int d_groupfooterposition = 0;  // see SummaryPositionOf
    bool d_footer = false;
    int d_totalfooterkind = 4;
    int d_totalfooterposition = 0;
};
using GridColumnConfigs = std::vector<GridColumnConfig>;

// The rows of a configuration table, in its order, read by column name.
GridColumnConfigs GridColumnConfigsOf(const MemTable &table);

// The server read of LoadGridCfg: condition and sort of aa_stafflvcfg for operator opId.
// Shown rows only come in column order; all rows come shown first.
QString GridCfgCondition(int opId, const QString &gridName, bool shownOnly);
QString GridCfgSort(bool shownOnly);

enum class GridCfgSource { None, Server, Local };

// The operator's (OpId) rows of the grid into table, from the server, else from the local
// defaults; the local defaults list hidden rows first. None: neither has rows (table then
// empty or closed). Any thread; the local file is read on a connection of the calling thread.
GridCfgSource LoadGridCfgTable(MemTable &table, HttpClient &client, const QString &gridName, bool shownOnly);
// The local defaults of the grid into table; false (table closed) when the file cannot be read.
bool LoadLocalGridCfgTable(MemTable &table, const QString &gridName, bool shownOnly);

// The same rows as values, for the column builders.
GridColumnConfigs LoadGridCfg(HttpClient &client, const QString &gridName, bool shownOnly);
GridColumnConfigs LoadLocalGridCfg(const QString &gridName, bool shownOnly);

// The rows label captions follow: the operator's shown rows, else every local default row of the
// grid (hidden ones too). Nothing when neither source could be read; an empty list when the
// local file has no row for the grid.
std::optional<GridColumnConfigs> LoadLabelCfg(HttpClient &client, const QString &gridName);
std::optional<GridColumnConfigs> LoadLocalLabelCfg(const QString &gridName);
