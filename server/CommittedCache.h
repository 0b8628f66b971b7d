#pragma once

#include "Database.h"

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

// Results of recent reads, trusted while nothing was committed since they were made.
template <class Value>
class CommittedCache {
public:
    // The value of key, made by make unless one made since the last commit is kept.
    template <class Make>
    Value get(const QString &key, Make make)
    {
        const quint64 before = Database::writeGeneration();
        if (std::optional<Entry> kept = entries_.find(key); kept && kept->generation == before)
            return kept->value;
        Value value = make();
        if (Database::writeGeneration() == before)
            entries_.insert(key, {before, value});
        return value;
    }

private:
    struct Entry {
        quint64 generation = 0;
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
