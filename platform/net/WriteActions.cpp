/*
 * Answers whether an action name is one of a fixed set of data-changing actions, built once on
 * first use.
 */
#include "WriteActions.h"

#include <QSet>

bool IsWriteAction(const QString &action)
{
    static const QSet<QString> writes = {
        QStringLiteral("AA_Insert1"),   QStringLiteral("AA_Update1"),     QStringLiteral("AA_Delete1"),
        QStringLiteral("AA_EditMulit"), QStringLiteral("AA_EditBill"),    QStringLiteral("AA_YesNoDelBill"),
        QStringLiteral("AA_PostFile"),  QStringLiteral("AA_InputData"),   QStringLiteral("AA_InputFile"),
        QStringLiteral("XT_ColCfg"),    QStringLiteral("XT_ColCopy"),     QStringLiteral("AA_Tree1"),
        QStringLiteral("PR_File"),      QStringLiteral("PR_Print"),       QStringLiteral("XT_Refresh"),
        QStringLiteral("XT_LoginPWD"),  QStringLiteral("XT_BakMyData"),
    };
    // Only one trailing slash is removed before the case-sensitive lookup, so "AA_Insert1/"
    // matches but "aa_insert1" does not.
    return writes.contains(action.endsWith(u'/') ? action.chopped(1) : action);
}
