#pragma once

#include "RecordEditor.h"

#include <QDateTime>
#include <QString>

class DateBox;
class QLabel;
class QLineEdit;
class QTextEdit;

// A notice as the editor holds it: the date-time texts as the edits show them.
struct CallboardFields {
    QString title;
    QString startdate;
    QString enddate;
    QString content;
};

// The values of the insert of a new notice by opId at now.
RecordInsert CallboardInsert(const CallboardFields &fields, int opId, const QDateTime &now);
// The changed fields and the update stamps; nullopt when nothing differs from loaded.
std::optional<RecordUpdate> CallboardUpdate(const CallboardFields &loaded, const CallboardFields &edited, int opId,
                                            const QDateTime &now);

// "字符数：" and the number of characters of text.
QString CharCountText(const QString &text);

// "公告资料": one notice of oa_callboard.
class TFrm_Clt_CallboardEdit1 : public RecordEditor {
    Q_OBJECT
public:
    TFrm_Clt_CallboardEdit1(int editMode, RecordSink *sink, QWidget *owner = nullptr);

    QLineEdit *Edit1 = nullptr;
    DateBox *StartOrder = nullptr;   // date and time, with "清除" and "现在" beside
    DateBox *EndOrder = nullptr;
    QTextEdit *Memo1 = nullptr;
    QLabel *LB_CharCnt = nullptr;
    QLabel *LB_UpdateLog = nullptr;
    using RecordEditor::BitBtn1;
    using RecordEditor::BitBtn2;

protected:
    void ShowRecord(bool fill) override;
    std::optional<MissingField> FirstMissingField() const override;
    RecordInsert BuildInsert() const override;
    std::optional<RecordUpdate> BuildUpdate() const override;
    QLineEdit *NameField() const override { return Edit1; }

private:
    CallboardFields Edited() const;
    CallboardFields Loaded() const;
};
