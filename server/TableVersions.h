#pragma once

#include <QSet>
#include <QString>

#include <utility>
#include <vector>

// Table names as SQLite reports them, lower-cased (SQLite's names ignore case).
using TableSet = QSet<QString>;

// The versions of some tables at one moment.
using TableStamp = std::vector<std::pair<QString, quint64>>;

// Versions of the tables this process's connections commit to. Every change takes the
// next number of one counter, so a read that began at counter n saw no commit to a table
// whose version is still at most n.
namespace TableVersions {
quint64 current();
// tables plus the mark every stamp holds: a change no table can be named for moves it.
TableStamp stamp(const TableSet &tables);
bool unchanged(const TableStamp &stamp);
bool unchangedSince(const TableStamp &stamp, quint64 counter);
void bump(const TableSet &tables);
void bumpAll();
}

// Collects the tables that statements lent on this thread read while it lives; a
// recorder made inside another passes its tables on to the outer one.
class ReadRecorder {
public:
    ReadRecorder();
    ~ReadRecorder();
    ReadRecorder(const ReadRecorder &) = delete;
    ReadRecorder &operator=(const ReadRecorder &) = delete;

    static void note(const TableSet &tables);
    const TableSet &tables() const { return tables_; }

private:
    ReadRecorder *outer_;
    TableSet tables_;
};
