#pragma once

#include "Dictionaries.h"
#include "RecordEditor.h"

#include <QString>

#include <optional>

// An entry of a dictionary as the entry editor shows it.
struct DictionaryEntry {
    QString name;
    QString namecode;
    bool defaultFlag = false;
    bool useFlag = false;   // disabled
    bool operator==(const DictionaryEntry &) const = default;
};

// The insert of a new entry: its fields, values, the duplicate test on its name (within its
// half of aa_inouttype) and the word the server's duplicate message names.
RecordInsert DictionaryInsert(const Dictionary &dictionary, const DictionaryEntry &entry);
// The update of loaded to entry: only what changed; the duplicate test only when the name
// changed. nullopt when nothing changed (nothing is sent).
std::optional<RecordUpdate> DictionaryUpdate(const Dictionary &dictionary, const DictionaryEntry &loaded,
                                             const DictionaryEntry &entry);
