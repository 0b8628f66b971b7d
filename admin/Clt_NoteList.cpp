/*
 * Configures the notebook list. NoteListSetup gives AuthoredRecordList its captions, tables, key,
 * refusal messages and five columns. ListCondition limits the rows to the operator's own and
 * shared notes, and RunEditor opens the note editor on the given sink.
 */
#include "Clt_NoteList.h"

#include "Clt_NoteEdit1.h"
#include "LoginState.h"

// For opId 7 this gives (opid=7) or (opid<>7 and flag=0): all of operator 7's notes, plus other
// operators' notes with flag 0.
QString NoteListCondition(int opId)
{
    const QString op = QString::number(opId);
    return QStringLiteral("(opid=") + op + QStringLiteral(") or (opid<>") + op + QStringLiteral(" and flag=0)");
}

// Built on the first call and then shared by every list.
const AuthoredListSetup &NoteListSetup()
{
    static const AuthoredListSetup setup{
        QStringLiteral("记事本"),
        QStringLiteral("记事内容"),
        QStringLiteral("v_oa_note"),
        QStringLiteral("oa_note"),
        QStringLiteral("noteid"),
        QStringLiteral("01020"),
        QStringLiteral("记事本"),
        QStringLiteral("该记事信息不是由您所新增，不能修改！"),
        QStringLiteral("该记事信息不是由您所新增，不能删除！"),
        {{QStringLiteral("title"), QStringLiteral("标题"), 240},
         {QStringLiteral("opdate"), QStringLiteral("记事时间"), 140},
         {QStringLiteral("by_op"), QStringLiteral("记事人"), 80},
         {QStringLiteral("updatetime"), QStringLiteral("更新时间"), 140},
         {QStringLiteral("by_updateop"), QStringLiteral("更新人"), 80}},
    };
    return setup;
}

TFrm_Clt_NoteList::TFrm_Clt_NoteList(QWidget *owner) : AuthoredRecordList(NoteListSetup(), owner) {}

QString TFrm_Clt_NoteList::ListCondition() const
{
    return NoteListCondition(OpId);
}

void TFrm_Clt_NoteList::RunEditor(int editMode, RecordSink &sink)
{
    // The editor lives on the stack and exec blocks until it closes, so sink is only used while it
    // is open.
    TFrm_Clt_NoteEdit1 editor(editMode, &sink, this);
    editor.exec();
}
