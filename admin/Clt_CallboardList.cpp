/*
 * Supplies the notice list's setup and editor to AuthoredRecordList.
 */
#include "Clt_CallboardList.h"

#include "Clt_CallboardEdit1.h"

const AuthoredListSetup &CallboardListSetup()
{
    // Built once on the first call. Each column gives the field, the header and the width. The
    // module "01021" gives the rights "0102103", "0102104", "0102105" and "0102108".
    static const AuthoredListSetup setup{
        QStringLiteral("内部公告"),
        QStringLiteral("公告内容"),
        QStringLiteral("v_oa_callboard"),
        QStringLiteral("oa_callboard"),
        QStringLiteral("callboardid"),
        QStringLiteral("01021"),
        QStringLiteral("内部公告"),
        QStringLiteral("该公告信息不是由您所新增，不能修改！"),
        QStringLiteral("该公告信息不是由您所新增，不能删除！"),
        {{QStringLiteral("title"), QStringLiteral("标题"), 200},
         {QStringLiteral("opdate"), QStringLiteral("发布时间"), 140},
         {QStringLiteral("by_op"), QStringLiteral("发布人"), 80},
         {QStringLiteral("startdate"), QStringLiteral("起始时间"), 140},
         {QStringLiteral("enddate"), QStringLiteral("截止时间"), 140},
         {QStringLiteral("viewcnt"), QStringLiteral("浏览次数"), 70},
         {QStringLiteral("updatetime"), QStringLiteral("更新时间"), 140},
         {QStringLiteral("by_updateop"), QStringLiteral("更新人"), 80}},
    };
    return setup;
}

TFrm_Clt_CallboardList::TFrm_Clt_CallboardList(QWidget *owner) : AuthoredRecordList(CallboardListSetup(), owner) {}

void TFrm_Clt_CallboardList::RunEditor(int editMode, RecordSink &sink)
{
    // The editor is modal on the stack and writes its result through the list's sink.
    TFrm_Clt_CallboardEdit1 editor(editMode, &sink, this);
    editor.exec();
}
