/*
 * Edits one notice of oa_callboard: it builds the form, fills it from a loaded record or clears it
 * for a new one, finds the first missing or unreadable field, and builds the write.
 * CallboardInsert and CallboardUpdate work only on CallboardFields, an operator id and a time, so
 * they need no widgets. Loaded reads the editor's table and Edited reads the widgets. Both give
 * dates in one format so that unchanged dates compare equal. An update holds only the fields that
 * differ, plus the update stamps.
 */
#include "Clt_CallboardEdit1.h"

#include "DateBox.h"
#include "EnterChain.h"
#include "LoginState.h"
#include "MemTable.h"
#include "TextHelpers.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QToolButton>

namespace {

// The table, its view, its key field and the module code of the notice records.
const RecordTable CallboardTable{QStringLiteral("oa_callboard"), QStringLiteral("v_oa_callboard"),
                                 QStringLiteral("callboardid"), QStringLiteral("01021")};

// The same format is used both to show dates and to send them.
const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

QString nowText(const QDateTime &now)
{
    return now.toString(DateTimeFormat);
}

// The text of a date-time value as the editor shows and sends it; empty for null.
QString DateTimeValueText(const QVariant &value)
{
    // Invalid or null values give empty text. A value that does not convert to a valid date-time
    // is passed on as its own text.
    if (!value.isValid() || value.isNull())
        return QString();
    const QDateTime moment = value.toDateTime();
    return moment.isValid() ? moment.toString(DateTimeFormat) : value.toString();
}

// A date-and-time box with the buttons "清除" and "现在" beside it.
DateBox *DateTimeRow(const QString &name, QWidget *&row)
{
    auto *box = new DateBox(DateBox::Kind::DateTime);
    box->setObjectName(name);
    auto *clear = new QToolButton;
    clear->setObjectName(name + QStringLiteral("Clear"));
    clear->setText(QStringLiteral("清除"));
    auto *now = new QToolButton;
    now->setObjectName(name + QStringLiteral("Now"));
    now->setText(QStringLiteral("现在"));
    QObject::connect(clear, &QToolButton::clicked, box, &QLineEdit::clear);
    QObject::connect(now, &QToolButton::clicked, box, [box] { box->setDateTime(QDateTime::currentDateTime()); });
    row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box, 1);
    layout->addWidget(clear);
    layout->addWidget(now);
    return box;
}

}  // namespace

QString CharCountText(const QString &text)
{
    return QStringLiteral("字符数：") + QString::number(text.size());
}

RecordInsert CallboardInsert(const CallboardFields &f, int opId, const QDateTime &now)
{
    // One stamp and one operator id fill both the publish and the update fields of a new notice.
    const QString stamp = QuotedSqlText(nowText(now));
    const QString op = QString::number(opId);
    RecordInsert insert;
    insert.fldname = QStringLiteral("title,content,opdate,opid,startdate,enddate,updatetime,updateopid");
    insert.fldcontent = QStringList{QuotedSqlText(f.title), QuotedSqlText(f.content), stamp, op,
                                    QuotedSqlText(f.startdate), QuotedSqlText(f.enddate), stamp, op}
                            .join(u',');
    // The condition selects notices with the same title, and repeat names that field as "标题".
    insert.condition = QStringLiteral("title=") + QuotedSqlText(f.title);
    insert.repeat = QStringLiteral("标题");
    return insert;
}

std::optional<RecordUpdate> CallboardUpdate(const CallboardFields &loaded, const CallboardFields &edited, int opId,
                                            const QDateTime &now)
{
    QString assignments;
    // Each differing field appends "field='after',". For example, a changed title with operator 7
    // gives "title='X',updatetime='…',updateopid=7".
    auto changed = [&](const char *field, const QString &before, const QString &after) {
        if (before != after)
            assignments += QLatin1String(field) + u'=' + QuotedSqlText(after) + u',';
    };
    changed("title", loaded.title, edited.title);
    changed("startdate", loaded.startdate, edited.startdate);
    changed("enddate", loaded.enddate, edited.enddate);
    changed("content", loaded.content, edited.content);
    // When nothing differs, no update is built and the stamps are not touched.
    if (assignments.isEmpty())
        return std::nullopt;
    assignments += QStringLiteral("updatetime=") + QuotedSqlText(nowText(now)) + QStringLiteral(",updateopid=")
                   + QString::number(opId);
    // The check condition looks for the new title only when the title changed. Otherwise it is
    // "callboardid<0", which no key of zero or above meets.
    const QString checkfld = loaded.title != edited.title ? QStringLiteral("title=") + QuotedSqlText(edited.title)
                                                          : QStringLiteral("callboardid<0");
    return RecordUpdate{assignments, checkfld};
}

TFrm_Clt_CallboardEdit1::TFrm_Clt_CallboardEdit1(int editMode, RecordSink *sink, QWidget *owner)
    : RecordEditor(CallboardTable, editMode, sink, owner)
{
    setWindowTitle(QStringLiteral("公告资料"));
    Edit1 = new QLineEdit;
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // Titles are limited to 50 characters.
    Edit1->setMaxLength(50);
    QWidget *startRow = nullptr, *endRow = nullptr;
    StartOrder = DateTimeRow(QStringLiteral("StartOrder"), startRow);
    EndOrder = DateTimeRow(QStringLiteral("EndOrder"), endRow);
    Memo1 = new QTextEdit;
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // Rich text is refused, so the content and its character count are plain text.
    Memo1->setAcceptRichText(false);
    LB_CharCnt = new QLabel(CharCountText(QString()));
    LB_CharCnt->setObjectName(QStringLiteral("LB_CharCnt"));
    LB_UpdateLog = new QLabel;
    LB_UpdateLog->setObjectName(QStringLiteral("LB_UpdateLog"));
    LB_UpdateLog->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The update log stays hidden until ShowUpdateStamp is called for a loaded record.
    LB_UpdateLog->hide();

    auto *form = new QFormLayout(Body());
    form->addRow(QStringLiteral("标题："), Edit1);
    form->addRow(QStringLiteral("起始时间："), startRow);
    form->addRow(QStringLiteral("截止时间："), endRow);
    form->addRow(QStringLiteral("内容："), Memo1);
    form->addRow(LB_CharCnt, LB_UpdateLog);
    connect(Memo1, &QTextEdit::textChanged, this, [this] { LB_CharCnt->setText(CharCountText(Memo1->toPlainText())); });
    // Enter moves through the title, the start date, the end date and then the content.
    new EnterChain(QList<QWidget *>{Edit1, StartOrder, EndOrder, Memo1});
    resize(560, 460);
}

void TFrm_Clt_CallboardEdit1::ShowRecord(bool fill)
{
    if (!fill) {
        // The dates keep what they hold, so a series of notices shares its period.
        Edit1->clear();
        Memo1->clear();
        LB_UpdateLog->hide();
        return;
    }
    const MemTable &t = FDM_Edit1();
    Edit1->setText(t.fieldText(u"title"));
    // A date is set only when the stored value gives text. For a null date the box keeps whatever
    // it held.
    if (!DateTimeValueText(t.fieldValue(u"startdate")).isEmpty())
        StartOrder->setDateTime(t.fieldValue(u"startdate").toDateTime());
    if (!DateTimeValueText(t.fieldValue(u"enddate")).isEmpty())
        EndOrder->setDateTime(t.fieldValue(u"enddate").toDateTime());
    Memo1->setPlainText(t.fieldValue(u"content").toString());
    // ShowUpdateStamp is given the loaded table for the update log label.
    ShowUpdateStamp(*LB_UpdateLog, &t);
}

std::optional<MissingField> TFrm_Clt_CallboardEdit1::FirstMissingField() const
{
    // Checks run in form order, so the first empty field is reported and focused. Only when all
    // are filled are the two dates checked for readability.
    if (Edit1->text().isEmpty())
        return MissingField{QStringLiteral("标题不能为空，请重新输入！"), Edit1};
    if (StartOrder->isEmpty())
        return MissingField{QStringLiteral("起始时间不能为空，请重新输入！"), StartOrder};
    if (EndOrder->isEmpty())
        return MissingField{QStringLiteral("截止时间不能为空，请重新输入！"), EndOrder};
    if (Memo1->toPlainText().isEmpty())
        return MissingField{QStringLiteral("内容不能为空，请重新输入！"), Memo1};
    return FirstUnreadableDate({StartOrder, EndOrder});
}

CallboardFields TFrm_Clt_CallboardEdit1::Edited() const
{
    // valueText gives the boxes' dates in the format that DateTimeValueText gives for the loaded
    // ones, so that the two can be compared.
    return {Edit1->text(), StartOrder->valueText(), EndOrder->valueText(), Memo1->toPlainText()};
}

CallboardFields TFrm_Clt_CallboardEdit1::Loaded() const
{
    const MemTable &t = FDM_Edit1();
    return {t.fieldText(u"title"), DateTimeValueText(t.fieldValue(u"startdate")),
            DateTimeValueText(t.fieldValue(u"enddate")), t.fieldValue(u"content").toString()};
}

RecordInsert TFrm_Clt_CallboardEdit1::BuildInsert() const
{
    // OpId and the clock are read when the write is built, not when the editor opened.
    return CallboardInsert(Edited(), OpId, QDateTime::currentDateTime());
}

std::optional<RecordUpdate> TFrm_Clt_CallboardEdit1::BuildUpdate() const
{
    return CallboardUpdate(Loaded(), Edited(), OpId, QDateTime::currentDateTime());
}
