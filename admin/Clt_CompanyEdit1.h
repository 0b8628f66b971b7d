#pragma once

#include "OrgRecordTexts.h"
#include "RecordEditor.h"

#include <memory>

class PopupEdit;
class QCheckBox;
class QLabel;
class QTabWidget;
class QTextEdit;
class QTreeWidget;

namespace Ui {
class Clt_CompanyEdit1;
}

// "客户资料": the record editor of one customer (aa_company read through v_aa_companylist),
// numbered by the server in series 2 when its number is left empty.
class TFrm_Clt_CompanyEdit1 : public RecordEditor {
    Q_OBJECT
public:
    TFrm_Clt_CompanyEdit1(int editMode, RecordSink *sink, QWidget *owner = nullptr);
    ~TFrm_Clt_CompanyEdit1() override;

    // The category of a new or cleared record (0 and "" for none).
    int DefaultTypeId = 0;
    QString DefaultTypeName;

    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr;
    PopupEdit *Box_Goodstype = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    QList<QLineEdit *> Edits5to15;   // linkman, wxcode, zip, adr, url, e_mail, qq, fax, taxno, bankno, bank
    QTextEdit *Memo1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QLabel *LB_UpdateLog = nullptr;

    CompanyRecord Record() const;

signals:
    void TypesLoaded();

protected:
    void ShowRecord(bool fill) override;
    std::optional<MissingField> FirstMissingField() const override;
    RecordInsert BuildInsert() const override;
    std::optional<RecordUpdate> BuildUpdate() const override;
    QLineEdit *NameField() const override { return Edit1; }
    void showEvent(QShowEvent *event) override;

private:
    void PickTreeNode();
    void LoadCompanyTypes();

    std::unique_ptr<Ui::Clt_CompanyEdit1> ui;
    bool typesStarted_ = false;
};

