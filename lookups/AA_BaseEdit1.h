#pragma once

#include "Dictionaries.h"
#include "DictionaryRequests.h"
#include "RecordEditor.h"

#include <memory>

namespace Ui { class Frm_AA_BaseEdit1; }

// The editor of one dictionary entry (name, 助记码, default and disabled flags), for any of
// the nine dictionaries: the dictionary list's "新增" and "修改" and the one-column lookup
// panel's "新增" open it. The saved entry lands in the opener's rows (sink).
class TFrm_AA_BaseEdit1 : public RecordEditor {
    Q_OBJECT
public:
    // editMode 0 new entry, 1 the current row of sink's rows.
    TFrm_AA_BaseEdit1(const Dictionary &dictionary, int editMode, RecordSink *sink, QWidget *owner = nullptr);
    ~TFrm_AA_BaseEdit1() override;

    QString BaseTable() const;
    QString BaseListCaption() const;
    QString BaseCaption() const;
    DictionaryEntry Entry() const;   // what the controls hold

protected:
    void ShowRecord(bool fill) override;
    std::optional<MissingField> FirstMissingField() const override;
    RecordInsert BuildInsert() const override;
    std::optional<RecordUpdate> BuildUpdate() const override;
    QLineEdit *NameField() const override;

private:
    DictionaryEntry Loaded() const;   // the entry as FDM_Edit1 holds it

    Dictionary dictionary_;
    std::unique_ptr<Ui::Frm_AA_BaseEdit1> ui;
};
