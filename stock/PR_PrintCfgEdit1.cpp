/*
 * Dialog that adds a print style or edits the current one in the local print configuration. The
 * constructor fills the kind combo and the fields from the list's current row in mode 1, or the
 * name from the import file. Save writes through EditPrintStyle or AddPrintStyle. A non-empty
 * message is shown and keeps the dialog open; an empty one accepts, with SavedRecId set.
 */
#include "PR_PrintCfgEdit1.h"

#include "ui_PR_PrintCfgEdit1.h"

#include "EnterChain.h"
#include "LocalStore.h"
#include "MemTable.h"
#include "Messages.h"

#include <QSqlDatabase>

TFrm_PR_PrintCfgEdit1::TFrm_PR_PrintCfgEdit1(QWidget *owner, int mode, const PrintKind &kind,
                                             const QString &importFile, const MemTable &styles)
    : EditDialog(owner)
    , ui(std::make_unique<Ui::Frm_PR_PrintCfgEdit1>())
    , mode_(mode)
    , kind_(kind)
    , importFile_(importFile)
    , styles_(styles)
{
    ui->setupUi(this);
    PressOnlyFocusedButtonOnEnter(this);
    UseFixedFrame();
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TFrm_PR_PrintCfgEdit1::BitBtn2Click);
    connect(ui->BitBtn3, &QPushButton::clicked, this, [this] { CloseUnasked(); });
    new EnterChain({ui->ComboBox1, ui->Edit1, ui->Edit2, ui->Edit4, ui->Edit3, ui->BitBtn2});
    ShowStyle();
}

TFrm_PR_PrintCfgEdit1::~TFrm_PR_PrintCfgEdit1() = default;

void TFrm_PR_PrintCfgEdit1::ShowStyle()
{
    ui->ComboBox1->clear();
    for (const PrintKind &kind : PrintKinds())
        ui->ComboBox1->addItem(QString::fromUtf8(kind.defaultName));
    ui->ComboBox1->setCurrentText(QString::fromUtf8(kind_.defaultName));
    // The title defaults to the kind's name; mode 1 overwrites it with the stored title.
    ui->Edit2->setText(ui->ComboBox1->currentText());
    // Mode 1 needs a current row; with recNo below 0 it falls through to the import case or leaves
    // the name empty.
    if (mode_ == 1 && styles_.recNo() >= 0) {
        const int row = styles_.recNo();
        editedRecId_ = styles_.value(row, u"RecID").toInt();
        const int item = ui->ComboBox1->findText(styles_.value(row, u"DefaultName").toString());
        // findText gives -1 when the stored kind name is not in the combo, which leaves the combo
        // with no selection.
        ui->ComboBox1->setCurrentIndex(item);
        ui->Edit1->setText(styles_.value(row, u"stylename").toString());
        ui->Edit2->setText(styles_.value(row, u"MydefineName").toString());
        ui->Edit3->setText(styles_.value(row, u"PrintFile").toString());
        ui->Edit4->setText(styles_.value(row, u"remark").toString());
        ui->CheckBox1->setChecked(styles_.value(row, u"defaultstyle").toBool());
    } else if (!importFile_.isEmpty()) {
        ui->Edit1->setText(ImportedStyleName(importFile_));
    }
    ui->Edit1->setFocus();
}

// The dialog gives its focus widget a focus-in of the Tab key once shown, which selects the whole
// name; the caret goes to its end after that, so that a key typed adds to the name.
void TFrm_PR_PrintCfgEdit1::showEvent(QShowEvent *event)
{
    EditDialog::showEvent(event);
    QMetaObject::invokeMethod(
        this, [this] { ui->Edit1->end(false); }, Qt::QueuedConnection);
}

void TFrm_PR_PrintCfgEdit1::Refuse(const QString &message)
{
    ShowTip(message, this);
    // Only the two name errors send focus back to the name field; other messages leave the focus
    // where it was.
    if (message == QLatin1String("样式名称不能为空！") || message == QLatin1String("样式名称重复！"))
        ui->Edit1->setFocus();
}

void TFrm_PR_PrintCfgEdit1::BitBtn2Click()
{
    const PrintStyleFields fields{ui->Edit1->text(), ui->Edit2->text(), ui->Edit4->text(), ui->CheckBox1->isChecked()};
    QString message;
    try {
        QSqlDatabase db = LocalStore::database(LocalFile::PrintCfg);
        if (mode_ == 1) {
            message = EditPrintStyle(db, editedRecId_, fields);
            if (message.isEmpty())
                savedRecId_ = editedRecId_;
        } else {
            // For an add, the returned id is stored as given; the list uses it only when the
            // message is empty and the dialog accepts.
            const NewStyle added = AddPrintStyle(db, kind_, fields, importFile_);
            message = added.message;
            savedRecId_ = added.recId;
        }
    } catch (const std::exception &error) {
        // A database error becomes a failure message and is handled like a refusal, so the dialog
        // stays open.
        message = LoggedFailureText(QStringLiteral("保存失败！"), QString::fromUtf8(error.what()));
    }
    if (!message.isEmpty()) {
        Refuse(message);
        return;
    }
    accept();
}
