#pragma once

class MemTable;

// Makes every field of table editable (false) or locked against editors (true),
// whatever the payload said of each column.
void SetFieldsReadOnly(MemTable &table, bool readOnly);
