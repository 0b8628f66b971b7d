#pragma once

#include "JsonWriter.h"
#include "OrgRecordTexts.h"

class MemTable;

// The body of the staff save ("AA_EditMulit/"): the record as insert (updateflag 1) or update
// (updateflag 2) texts of aa_staff, numbered in series 3 when a new member has no number, and
// the rights rows of delta as the change lists of the detail table xt_authoritydetail.
JsonObject StaffSaveBody(const SaveTexts &texts, bool insert, qint64 recordId, const MemTable &delta);
