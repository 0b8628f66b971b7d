/*
 * The editor of one dictionary entry, built on RecordEditor, which calls its overrides: ShowRecord
 * fills the controls from the loaded row or clears them, FirstMissingField checks the name, and
 * BuildInsert and BuildUpdate turn the controls into requests. Entry reads the controls and Loaded
 * reads the current row of FDM_Edit1. An update is built from both, the entry as loaded and the
 * entry as edited.
 */
#include "AA_BaseEdit1.h"

#include "ui_AA_BaseEdit1.h"

#include "EnterChain.h"
#include "MemTable.h"

#include <QVBoxLayout>

TFrm_AA_BaseEdit1::TFrm_AA_BaseEdit1(const Dictionary &dictionary, int editMode, RecordSink *sink, QWidget *owner)
    : RecordEditor(RecordTable{dictionary.table, dictionary.table, dictionary.keyField, QStringLiteral("01001")},
                   editMode, sink, owner),
      dictionary_(dictionary), ui(std::make_unique<Ui::Frm_AA_BaseEdit1>())
{
    // The generated form goes into Body() under a zero-margin layout, so it fills the body with no
    // extra border.
    auto *form = new QWidget(Body());
    ui->setupUi(form);
    auto *layout = new QVBoxLayout(Body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);
    setObjectName(QStringLiteral("Frm_AA_BaseEdit1"));
    setWindowTitle(dictionary.entityCaption);
    resize(347, 163);
    ui->Label4->setText(dictionary.entityCaption + QStringLiteral("："));
    BindMnemonicCode(ui->Edit1, ui->Edit2);
    // Edit1 and Edit2 are chained, with FocusSaveButton as the step after the last one.
    new EnterChain({ui->Edit1, ui->Edit2}, [this] { FocusSaveButton(); });
}

TFrm_AA_BaseEdit1::~TFrm_AA_BaseEdit1() = default;

QString TFrm_AA_BaseEdit1::BaseTable() const { return dictionary_.table; }
QString TFrm_AA_BaseEdit1::BaseListCaption() const { return dictionary_.listCaption; }
QString TFrm_AA_BaseEdit1::BaseCaption() const { return dictionary_.entityCaption; }
QLineEdit *TFrm_AA_BaseEdit1::NameField() const { return ui->Edit1; }

DictionaryEntry TFrm_AA_BaseEdit1::Entry() const
{
    return {ui->Edit1->text(), ui->Edit2->text(), ui->CheckBox2->isChecked(), ui->CheckBox1->isChecked()};
}

DictionaryEntry TFrm_AA_BaseEdit1::Loaded() const
{
    const MemTable &row = FDM_Edit1();
    // A negative recNo means there is no current row, so the entry is empty and ShowRecord(true)
    // clears the controls.
    if (row.recNo() < 0)
        return {};
    // Same order as Entry(): name, namecode, the default flag (CheckBox2), then useflag
    // (CheckBox1).
    return {row.fieldText(u"name"), row.fieldText(u"namecode"), row.fieldValue(u"defaultflag").toBool(),
            row.fieldValue(u"useflag").toBool()};
}

void TFrm_AA_BaseEdit1::ShowRecord(bool fill)
{
    // With fill false, a default entry blanks every control, as a new entry needs.
    const DictionaryEntry entry = fill ? Loaded() : DictionaryEntry{};
    ui->Edit1->setText(entry.name);
    ui->Edit2->setText(entry.namecode);
    ui->CheckBox2->setChecked(entry.defaultFlag);
    ui->CheckBox1->setChecked(entry.useFlag);
}

std::optional<MissingField> TFrm_AA_BaseEdit1::FirstMissingField() const
{
    // Only the name is required. The message joins the entity caption to a fixed text and carries
    // Edit1.
    if (ui->Edit1->text().isEmpty())
        return MissingField{dictionary_.entityCaption + QStringLiteral("不能为空，请重新输入！"), ui->Edit1};
    return std::nullopt;
}

RecordInsert TFrm_AA_BaseEdit1::BuildInsert() const
{
    return DictionaryInsert(dictionary_, Entry());
}

std::optional<RecordUpdate> TFrm_AA_BaseEdit1::BuildUpdate() const
{
    // The result is optional, so DictionaryUpdate may return no update for this pair of entries.
    return DictionaryUpdate(dictionary_, Loaded(), Entry());
}
