// libFuzzer harness of the data-set stream reader: any bytes are either refused
// with DataSetStreamError or read into a table that the writer puts back into a
// stream reading the same again.

#include "DataSetStream.h"

#include <cstdio>
#include <cstdlib>

namespace {

void mustEqual(const MemTable &a, const MemTable &b)
{
    bool same = a.fieldCount() == b.fieldCount() && a.rowCount() == b.rowCount();
    for (int col = 0; same && col < a.fieldCount(); ++col)
        same = a.field(col).name == b.field(col).name && a.field(col).type == b.field(col).type;
    for (int row = 0; same && row < a.rowCount(); ++row)
        for (int col = 0; same && col < a.fieldCount(); ++col)
            same = a.value(row, col) == b.value(row, col);
    if (!same) {
        std::fprintf(stderr, "the written stream reads differently\n");
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    MemTable table;
    try {
        readDataSetStream(bytes, table);
    } catch (const DataSetStreamError &) {
        if (table.isOpen()) {
            std::fprintf(stderr, "a refused stream left the table open\n");
            std::abort();
        }
        return 0;
    }
    MemTable again;
    readDataSetStream(writeDataSetStream(table), again);
    mustEqual(table, again);
    return 0;
}
