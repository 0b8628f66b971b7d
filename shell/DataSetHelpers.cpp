/*
 * Sets every field of a table read-only or editable, one column at a time.
 */
#include "DataSetHelpers.h"

#include "MemTable.h"

void SetFieldsReadOnly(MemTable &table, bool readOnly)
{
    for (int col = 0; col < table.fieldCount(); ++col)
        table.setFieldReadOnly(col, readOnly);
}
