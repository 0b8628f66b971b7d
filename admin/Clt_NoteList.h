#pragma once

#include "AuthoredRecordList.h"

// The operator's own notes and the other operators' shared ones.
QString NoteListCondition(int opId);

// "记事本": the notebook; each operator changes and deletes only his own notes.
class TFrm_Clt_NoteList : public AuthoredRecordList {
    Q_OBJECT
public:
    explicit TFrm_Clt_NoteList(QWidget *owner = nullptr);

    QString ListCondition() const override;

protected:
    void RunEditor(int editMode, RecordSink &sink) override;
};

const AuthoredListSetup &NoteListSetup();
