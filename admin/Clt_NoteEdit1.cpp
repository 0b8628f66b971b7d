/*
 * Edits one note record on top of RecordEditor. The constructor builds a title line, a plain-text
 * content box, a private check box, a character count and an update-stamp label. RecordEditor then
 * drives the overrides. ShowRecord copies the current FDM_Edit1 row into the widgets or clears
 * them, and FirstMissingField stops a save without title or content. BuildInsert and BuildUpdate
 * turn Edited(), and for updates also Loaded(), into the texts built by NoteInsert and NoteUpdate,
 * stamped with the current time and OpId.
 */
#include "Clt_NoteEdit1.h"
#include "TextHelpers.h"

#include "Clt_CallboardEdit1.h"
#include "EnterChain.h"
#include "LoginState.h"
#include "MemTable.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>

namespace {

// The note table, the view it is read through and its key field, with the code passed to
// RecordEditor as it stands.
const RecordTable NoteTable{QStringLiteral("oa_note"), QStringLiteral("v_oa_note"), QStringLiteral("noteid"),
                            QStringLiteral("01020")};

// Formats the time as yyyy-MM-dd hh:mm:ss and quotes it as SQL text; NoteInsert calls it twice
// with the same now, so opdate and updatetime come out equal.
QString stampText(const QDateTime &now)
{
    return QuotedSqlText(now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
}

}  // namespace

// Seven field names and seven values in the same order; the operator id fills both opid and
// updateopid, and a private note gets flag 1. For example, title A, private, by operator 7 gives
// the quoted title, the quoted content, stamp, 7, 1, stamp, 7. The condition and the repeat label
// describe the title clash used by the duplicate check.
RecordInsert NoteInsert(const NoteFields &f, int opId, const QDateTime &now)
{
    const QString op = QString::number(opId);
    RecordInsert insert;
    insert.fldname = QStringLiteral("title,content,opdate,opid,flag,updatetime,updateopid");
    insert.fldcontent = QStringList{QuotedSqlText(f.title), QuotedSqlText(f.content), stampText(now), op,
                                    f.privateNote ? QStringLiteral("1") : QStringLiteral("0"), stampText(now), op}
                            .join(u',');
    insert.condition = QStringLiteral("title=") + QuotedSqlText(f.title);
    insert.repeat = QStringLiteral("标题");
    return insert;
}

// Only changed fields are listed, each followed by a comma, so the stamps appended last close the
// list without a trailing comma. For example, clearing only the private box gives
// flag=0,updatetime=...,updateopid=7. With nothing changed no stamps are written and nullopt is
// returned.
std::optional<RecordUpdate> NoteUpdate(const NoteFields &loaded, const NoteFields &edited, int opId, const QDateTime &now)
{
    QString assignments;
    if (loaded.title != edited.title)
        assignments += QStringLiteral("title=") + QuotedSqlText(edited.title) + u',';
    if (loaded.content != edited.content)
        assignments += QStringLiteral("content=") + QuotedSqlText(edited.content) + u',';
    if (loaded.privateNote != edited.privateNote)
        assignments += edited.privateNote ? QStringLiteral("flag=1,") : QStringLiteral("flag=0,");
    if (assignments.isEmpty())
        return std::nullopt;
    assignments += QStringLiteral("updatetime=") + stampText(now) + QStringLiteral(",updateopid=") + QString::number(opId);
    // The check condition names the new title only when the title changed; an unchanged title
    // passes the fixed noteid<0 condition instead of a title condition.
    const QString checkfld = loaded.title != edited.title ? QStringLiteral("title=") + QuotedSqlText(edited.title)
                                                          : QStringLiteral("noteid<0");
    return RecordUpdate{assignments, checkfld};
}

// The widgets are created without a parent and are reparented by the form layout on Body(). The
// title is capped at 50 characters and the content accepts plain text only. The box starts
// checked, matching the NoteFields default of a private note.
TFrm_Clt_NoteEdit1::TFrm_Clt_NoteEdit1(int editMode, RecordSink *sink, QWidget *owner)
    : RecordEditor(NoteTable, editMode, sink, owner)
{
    setWindowTitle(QStringLiteral("记事本资料"));
    Edit1 = new QLineEdit;
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(50);
    Memo1 = new QTextEdit;
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAcceptRichText(false);
    CheckBox1 = new QCheckBox(QStringLiteral("私有"));
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(true);
    LB_CharCnt = new QLabel(CharCountText(QString()));
    LB_CharCnt->setObjectName(QStringLiteral("LB_CharCnt"));
    LB_UpdateLog = new QLabel;
    LB_UpdateLog->setObjectName(QStringLiteral("LB_UpdateLog"));
    LB_UpdateLog->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LB_UpdateLog->hide();

    auto *form = new QFormLayout(Body());
    form->addRow(QStringLiteral("标题："), Edit1);
    form->addRow(QStringLiteral("内容："), Memo1);
    form->addRow(QString(), CheckBox1);
    form->addRow(LB_CharCnt, LB_UpdateLog);
    // Keeps the count in step with every content change, including the setPlainText that
    // ShowRecord makes.
    connect(Memo1, &QTextEdit::textChanged, this, [this] { LB_CharCnt->setText(CharCountText(Memo1->toPlainText())); });
    new EnterChain(QList<QWidget *>{Edit1, Memo1});
    resize(520, 420);
}

// With fill false every field is cleared and the box checked, so a new note starts private; with
// fill true the flag value 1 checks it.
void TFrm_Clt_NoteEdit1::ShowRecord(bool fill)
{
    const MemTable &t = FDM_Edit1();
    Edit1->setText(fill ? t.fieldText(u"title") : QString());
    Memo1->setPlainText(fill ? t.fieldValue(u"content").toString() : QString());
    CheckBox1->setChecked(!fill || t.fieldValue(u"flag").toInt() == 1);
    ShowUpdateStamp(*LB_UpdateLog, fill ? &t : nullptr);
}

// The title is tested before the content, so an empty title is the one reported. Neither text is
// trimmed, so a title of spaces passes.
std::optional<MissingField> TFrm_Clt_NoteEdit1::FirstMissingField() const
{
    if (Edit1->text().isEmpty())
        return MissingField{QStringLiteral("标题不能为空，请重新输入！"), Edit1};
    if (Memo1->toPlainText().isEmpty())
        return MissingField{QStringLiteral("内容不能为空，请重新输入！"), Memo1};
    return std::nullopt;
}

NoteFields TFrm_Clt_NoteEdit1::Edited() const
{
    return {Edit1->text(), Memo1->toPlainText(), CheckBox1->isChecked()};
}

// Uses the same field mapping as ShowRecord, so an untouched form compares equal and NoteUpdate
// returns nullopt.
NoteFields TFrm_Clt_NoteEdit1::Loaded() const
{
    const MemTable &t = FDM_Edit1();
    return {t.fieldText(u"title"), t.fieldValue(u"content").toString(), t.fieldValue(u"flag").toInt() == 1};
}

// Reads the clock at the moment of the save.
RecordInsert TFrm_Clt_NoteEdit1::BuildInsert() const
{
    return NoteInsert(Edited(), OpId, QDateTime::currentDateTime());
}

// Compares the row as loaded with the widgets; nullopt means there is nothing to update.
std::optional<RecordUpdate> TFrm_Clt_NoteEdit1::BuildUpdate() const
{
    return NoteUpdate(Loaded(), Edited(), OpId, QDateTime::currentDateTime());
}
