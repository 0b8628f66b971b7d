/*
 * Builds the record editor's SQL pieces for a dictionary entry: the field and value lists of an
 * insert, the set list of an update, and the name-duplicate test used by both. Each text goes
 * through QuoteSqlText before it is put between single quotes. The typeflag column appears only
 * when DictionaryTypeFlag gives a flag.
 */
#include "DictionaryRequests.h"

#include "TextHelpers.h"

#include <QStringList>

namespace {

QString flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

// name='N', within the dictionary's half of a shared table.
QString nameTest(const Dictionary &dictionary, const QString &name)
{
    // For example, the name 红 in 出库类型 gives "name='红' and typeflag=1".
    QString test = QStringLiteral("name='") + QuoteSqlText(name) + QStringLiteral("'");
    if (!dictionary.condition.isEmpty())
        test += QStringLiteral(" and ") + dictionary.condition;
    return test;
}

} // namespace

RecordInsert DictionaryInsert(const Dictionary &dictionary, const DictionaryEntry &entry)
{
    const int typeFlag = DictionaryTypeFlag(dictionary);
    // texts ends with a comma so that the numeric values can follow it directly.
    const QString texts = QStringLiteral("'") + QuoteSqlText(entry.name) + QStringLiteral("','")
                          + QuoteSqlText(entry.namecode) + QStringLiteral("',");
    RecordInsert insert;
    insert.repeat = dictionary.entityCaption;
    insert.condition = nameTest(dictionary, entry.name);
    if (typeFlag >= 0) {
        insert.fldname = QStringLiteral("name,namecode,typeflag,defaultflag,useflag");
        // For example, name A, code B, default on and use off in 入库类型 give "'A','B',0,1,0".
        insert.fldcontent = texts + QString::number(typeFlag) + QStringLiteral(",") + flag(entry.defaultFlag)
                            + QStringLiteral(",") + flag(entry.useFlag);
    } else {
        insert.fldname = QStringLiteral("name,namecode,defaultflag,useflag");
        insert.fldcontent = texts + flag(entry.defaultFlag) + QStringLiteral(",") + flag(entry.useFlag);
    }
    return insert;
}

std::optional<RecordUpdate> DictionaryUpdate(const Dictionary &dictionary, const DictionaryEntry &loaded,
                                             const DictionaryEntry &entry)
{
    // The defaulted operator== compares all four fields, so an unchanged entry sends nothing.
    if (entry == loaded)
        return std::nullopt;
    QStringList parts;
    if (entry.name != loaded.name)
        parts << QStringLiteral("name='") + QuoteSqlText(entry.name) + QStringLiteral("'");
    if (entry.namecode != loaded.namecode)
        parts << QStringLiteral("namecode='") + QuoteSqlText(entry.namecode) + QStringLiteral("'");
    if (entry.defaultFlag != loaded.defaultFlag)
        parts << QStringLiteral("defaultflag=") + flag(entry.defaultFlag);
    if (entry.useFlag != loaded.useFlag)
        parts << QStringLiteral("useflag=") + flag(entry.useFlag);
    RecordUpdate update;
    // Only the changed columns are joined; for example, only useflag turning on gives "useflag=1".
    update.fldcontent = parts.join(u',');
    // The name test is sent only when the name changed; otherwise a test on the key being below
    // zero takes its place.
    update.checkfld = entry.name != loaded.name ? nameTest(dictionary, entry.name)
                                                : dictionary.keyField + QStringLiteral("<0");
    return update;
}
