#pragma once

#include "RecordEditor.h"

#include <QDateTime>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTextEdit;

struct NoteFields {
    QString title;
    QString content;
    bool privateNote = true;   // flag 1
};

RecordInsert NoteInsert(const NoteFields &fields, int opId, const QDateTime &now);
// The changed fields and the update stamps; nullopt when nothing differs from loaded.
std::optional<RecordUpdate> NoteUpdate(const NoteFields &loaded, const NoteFields &edited, int opId, const QDateTime &now);

// "记事本资料": one note of oa_note, private unless its author says otherwise.
class TFrm_Clt_NoteEdit1 : public RecordEditor {
    Q_OBJECT
public:
    TFrm_Clt_NoteEdit1(int editMode, RecordSink *sink, QWidget *owner = nullptr);

    QLineEdit *Edit1 = nullptr;
    QTextEdit *Memo1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QLabel *LB_CharCnt = nullptr;
    QLabel *LB_UpdateLog = nullptr;

protected:
    void ShowRecord(bool fill) override;
    std::optional<MissingField> FirstMissingField() const override;
    RecordInsert BuildInsert() const override;
    std::optional<RecordUpdate> BuildUpdate() const override;
    QLineEdit *NameField() const override { return Edit1; }

private:
    NoteFields Edited() const;
    NoteFields Loaded() const;
};
