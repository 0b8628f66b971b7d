#pragma once

#include "LookupPanel.h"
#include "Services.h"

// The one-column lookup panel: the dictionaries and the departments, by name and 助记码.
// Editor mode, or grid mode into the current row of a grid's rows. "新增" opens the entry
// editor of the dictionary (or the department editor) for the panel's table.
class TFrm_AA_OneQuery : public LookupPanel {
    Q_OBJECT
public:
    explicit TFrm_AA_OneQuery(QWidget *host);

    // OnInitPopup of an editor, or of a grid column's cell editor (lookup.editor null).
    void OpenOneColumnLookup(const OneColumnLookup &lookup);

protected:
    void AddEntry(QWidget *owner, RecordSink &sink) override;
    bool CanAdd(const Source &source) const override;
};
