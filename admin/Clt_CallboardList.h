#pragma once

#include "AuthoredRecordList.h"

// "内部公告": every notice; each operator changes and deletes only the notices he published.
class TFrm_Clt_CallboardList : public AuthoredRecordList {
    Q_OBJECT
public:
    explicit TFrm_Clt_CallboardList(QWidget *owner = nullptr);

    QString ListCondition() const override { return QString(); }

protected:
    void RunEditor(int editMode, RecordSink &sink) override;
};

const AuthoredListSetup &CallboardListSetup();
