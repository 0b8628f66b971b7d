#pragma once

#include "ReadQuery.h"
#include "Settings.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

// Reads kept by the shape of their texts: the table, field list and sort as sent, and the
// condition with its literals taken out. A list asked with other literals than the last one is
// answered by the kept translation with its own literals bound, without parsing and checking
// its texts again. A translation holds only for the literals it looked at (a pattern the text
// index serves, a date range, "1=1"): it is kept for those, beside the shape's other variants.
class ReadShapes {
public:
    explicit ReadShapes(ReadShapeSettings limits) : limits_(limits) {}

    // The read of the texts for a reader: readerKey names all that decides what the reader may
    // read (the operator and the version of his rights), and translate makes the read of these
    // texts for him; it runs when no kept translation fits, and may throw.
    ReadQuery read(const QString &readerKey, QStringView table, QStringView fields, QStringView sort,
                   QStringView condition, const std::function<ReadQuery()> &translate);

    qsizetype entries() const;
    qint64 bytes() const;

private:
    struct Variant {
        std::vector<int> inspected;   // the slots whose literals the translation looked at
        std::vector<QString> values;  // their tokens' texts, by kind: "i5", "s样品"
        std::shared_ptr<const ReadQuery> query;   // its literals bound as the markers of their slots
        qint64 bytes = 0;
    };
    struct Entry {
        QString key;
        std::vector<Variant> variants;   // the most recently used first
        qint64 bytes = 0;
    };

    void keep(const QString &key, Variant variant);

    ReadShapeSettings limits_;
    mutable std::mutex mutex_;
    std::list<Entry> entries_;   // the most recently used first
    QHash<QString, std::list<Entry>::iterator> index_;
    qint64 bytes_ = 0;
};
