#pragma once

#include "LookupPanel.h"
#include "Services.h"

#include <QLineEdit>

// The two-column lookup panel: customers and staff, in columns that depend on the table. A
// pick can also fill the host's contact fields (customers) or department editor (staff).
class TFrm_AA_TwoQuery : public LookupPanel {
    Q_OBJECT
public:
    explicit TFrm_AA_TwoQuery(QWidget *host);

    // OnInitPopup of an editor: the columns, the drop-down's width and the targets.
    void OpenTwoColumnLookup(const TwoColumnLookup &lookup);

protected:
    void PickedRow(const MemTable &row) override;
    void AddEntry(QWidget *owner, RecordSink &sink) override;
    bool CanAdd(const Source &source) const override;

private:
    QPointer<QLineEdit> contactPerson_;
    QPointer<QLineEdit> phone_;
    QPointer<QLineEdit> address_;
    QPointer<PopupEdit> departmentEditor_;
};
