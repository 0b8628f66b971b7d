#pragma once

#include "TableVersions.h"

#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

// Values kept by key for any thread; at the bound the whole set is dropped (the
// keys are few: the lists that clients are looking at).
template <class Value>
class KeptValues {
public:
    std::optional<Value> find(const QString &key) const
    {
        std::lock_guard lock(mutex_);
        const auto it = entries_.constFind(key);
        return it == entries_.constEnd() ? std::nullopt : std::optional<Value>(*it);
    }

    void insert(const QString &key, Value value)
    {
        std::lock_guard lock(mutex_);
        if (entries_.size() >= MaxEntries)
            entries_.clear();
        entries_.insert(key, std::move(value));
    }

private:
    static constexpr qsizetype MaxEntries = 512;
    mutable std::mutex mutex_;
    QHash<QString, Value> entries_;
};

// Results of recent reads, trusted while no table they read has had a commit since.
template <class Value>
class CommittedCache {
public:
    // The value of key, made by make unless one made since the last commit to its tables is kept.
    template <class Make>
    Value get(const QString &key, Make make)
    {
        if (std::optional<Entry> kept = entries_.find(key); kept && TableVersions::unchanged(kept->stamp)) {
            ReadRecorder::note(kept->tables);
            return kept->value;
        }
        const quint64 before = TableVersions::current();
        ReadRecorder recorder;
        Value value = make();
        TableStamp stamp = TableVersions::stamp(recorder.tables());
        if (TableVersions::unchangedSince(stamp, before))
            entries_.insert(key, {std::move(stamp), recorder.tables(), value});
        return value;
    }

private:
    struct Entry {
        TableStamp stamp;
        TableSet tables;
        Value value;
    };
    KeptValues<Entry> entries_;
};

// One part of a cache key, led by its length so that no two lists of parts make the same key.
inline void appendKeyPart(QString &key, QStringView part)
{
    key += QString::number(part.size());
    key += u':';
    key += part;
}
