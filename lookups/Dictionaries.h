#pragma once

#include <QList>
#include <QString>

#include <optional>

// One system dictionary: the table it lives in, its key, the word that names one entry and
// the condition that picks its rows out of a shared table (the two halves of aa_inouttype).
struct Dictionary {
    QString listCaption;     // "材质列表"
    QString table;           // "aa_texture"
    QString keyField;        // "textureid"
    QString entityCaption;   // "材质"
    QString condition;       // "typeflag=0"; empty for a table of its own
};

// The nine dictionaries in the order of the dictionary list's tree.
const QList<Dictionary> &SystemDictionaries();
std::optional<Dictionary> DictionaryOfListCaption(const QString &listCaption);
// The dictionary that a one-column lookup of table adds its new entries to; none for a table
// that is no dictionary (departments) and for aa_inouttype without its typeflag condition.
std::optional<Dictionary> DictionaryOfLookup(const QString &table, const QString &extraCondition);
// The typeflag an entry of the dictionary is stored with; -1 for a table without one.
int DictionaryTypeFlag(const Dictionary &dictionary);
