/*
 * Runs the batch update's value dialog: the constructor sets the caption and PatchNameField from
 * PatchTargetOf for the mode, and the first show fills the box either with the two use-flag
 * entries or with the mode's dictionary read in the background. "确定(&O)" copies the chosen id and
 * text into PatchValueId, PatchValueName and PatchDone before accepting, and the opener reads
 * those public fields afterwards.
 */
#include "AA_PatchEdit1.h"

#include "EnterChain.h"
#include "GoodsBatch.h"
#include "HttpClient.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Requests.h"
#include "WaitStep.h"
#include "WindowHelpers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFrm_AA_PatchEdit1::TFrm_AA_PatchEdit1(int patchMode, QWidget *owner) : EditDialog(owner), PatchMode(patchMode)
{
    setWindowTitle(QStringLiteral("批量更新"));
    UseFixedFrame();
    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    label_ = new QLabel(QStringLiteral("名称："));
    box_ = new QComboBox;
    box_->setMaxVisibleItems(20);
    layout->addWidget(label_);
    layout->addWidget(box_);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("确定(&O)"));
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &TFrm_AA_PatchEdit1::BitBtn2Click);
    connect(cancel, &QPushButton::clicked, this, [this] { CloseUnasked(); });
    new EnterChain({box_, ok});   // Enter in the box only moves to "确定(&O)"
    // For the use flag (-10) nameField is empty, so PatchNameField is empty too.
    const PatchTarget target = PatchTargetOf(PatchMode);
    label_->setText(target.caption);
    PatchNameField = target.nameField;
}

void TFrm_AA_PatchEdit1::showEvent(QShowEvent *event)
{
    EditDialog::showEvent(event);
    // The box is filled on the first show only.
    if (shown_)
        return;
    shown_ = true;
    // The use flag needs no read: 启用 carries 0 and 停用 carries 1, with 停用 chosen at first.
    if (PatchMode == -10) {
        box_->addItem(QStringLiteral("启用"), 0);
        box_->addItem(QStringLiteral("停用"), 1);
        box_->setCurrentIndex(1);
        return;
    }
    LoadPatchList();
}

void TFrm_AA_PatchEdit1::LoadPatchList()
{
    const PatchTarget target = PatchTargetOf(PatchMode);
    auto rows = std::make_shared<MemTable>();
    StartReadStep(
        this,
        [rows, target](const QPointer<QWidget> &) {
            HttpClient NHP_Master1;
            // Reads the name and the mode's key column of the entries in use, ordered by name.
            return PostGetPackData(*rows, NHP_Master1, 0, target.table, QStringLiteral("name,") + target.keyField,
                                   QStringLiteral(" name asc"), 1, QStringLiteral("useflag=0"));
        },
        [self = QPointer<TFrm_AA_PatchEdit1>(this), rows, target] {
            if (!self)
                return;
            self->box_->clear();
            // The empty first entry carries id 0, which BatchValueText turns into null, so
            // choosing it empties the field.
            self->box_->addItem(QString(), 0);
            for (int r = 0; rows->isOpen() && r < rows->rowCount(); ++r)
                self->box_->addItem(rows->value(r, u"name").toString(), rows->value(r, target.keyField).toInt());
            // A failed read leaves nothing chosen, and "确定(&O)" then starts nothing.
            self->box_->setCurrentIndex(rows->isOpen() ? 0 : -1);
            self->KeepContent();
            emit self->ListLoaded();
        });
}

void TFrm_AA_PatchEdit1::BitBtn2Click()
{
    // Index -1 is left after a failed read, and then nothing is set.
    if (box_->currentIndex() < 0)
        return;
    PatchValueId = box_->currentData().toInt();
    PatchValueName = box_->currentText();
    PatchDone = true;
    accept();
}
