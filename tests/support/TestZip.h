#pragma once

#include <QByteArray>
#include <QList>

// Zip archives that the tests write themselves, so that a reader meets no file of ours. Each
// entry is deflated: its bytes, or that many zero bytes, made without holding them (a zip bomb).
struct TestZipEntry {
    QByteArray name;   // UTF-8
    QByteArray bytes;
    qint64 zeros = 0;
};

QByteArray TestZip(const QList<TestZipEntry> &entries);
