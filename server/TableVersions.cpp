/*
 * Keeps one change counter and a per-table version map under one mutex: bump gives each named
 * table the counter's next value, bumpAll moves only the Everything mark, and stamp and unchanged
 * compare a snapshot of versions with the current ones. ReadRecorder keeps a per-thread stack
 * through outer_, so note adds to the innermost recorder.
 */
#include "TableVersions.h"

#include <QHash>

#include <mutex>

namespace {

// Not a name SQLite gives a table: the mark of changes that name none.
const QString Everything = QStringLiteral("\x01*");

std::mutex mutex;
quint64 counter = 0;
QHash<QString, quint64> versions;

quint64 versionOf(const QString &table)
{
    // A table never bumped reads as version 0.
    return versions.value(table, 0);
}

thread_local ReadRecorder *recording = nullptr;

}

namespace TableVersions {

quint64 current()
{
    std::lock_guard lock(mutex);
    return counter;
}

TableStamp stamp(const TableSet &tables)
{
    std::lock_guard lock(mutex);
    TableStamp s;
    s.reserve(size_t(tables.size()) + 1);
    s.emplace_back(Everything, versionOf(Everything));
    for (const QString &t : tables)
        s.emplace_back(t, versionOf(t));
    return s;
}

bool unchanged(const TableStamp &stamp)
{
    std::lock_guard lock(mutex);
    for (const auto &[table, version] : stamp)
        if (versionOf(table) != version)
            return false;
    return true;
}

bool unchangedSince(const TableStamp &stamp, quint64 since)
{
    // Reads only the stamp, so no lock is taken; with versions {3, 5} and since 4 it returns
    // false.
    for (const auto &entry : stamp)
        if (entry.second > since)
            return false;
    return true;
}

void bump(const TableSet &tables)
{
    if (tables.isEmpty())
        return;
    std::lock_guard lock(mutex);
    // One increment serves the whole set, so all of its tables share one version.
    ++counter;
    for (const QString &t : tables)
        versions.insert(t, counter);
}

void bumpAll()
{
    std::lock_guard lock(mutex);
    versions.insert(Everything, ++counter);
}

}

ReadRecorder::ReadRecorder() : outer_(recording)
{
    recording = this;
}

ReadRecorder::~ReadRecorder()
{
    // Restoring the outer recorder first keeps the stack right, provided recorders end in reverse
    // order of creation.
    recording = outer_;
    if (outer_)
        outer_->tables_.unite(tables_);
}

void ReadRecorder::note(const TableSet &tables)
{
    if (recording)
        recording->tables_.unite(tables);
}
