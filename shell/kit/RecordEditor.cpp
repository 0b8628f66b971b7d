#include "RecordEditor.h"

#include "ui_RecordEditor.h"

#include "EnterChain.h"
#include "FormContent.h"
#include "HttpClient.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Messages.h"
#include "RecordSink.h"
#include "GridView.h"
#include "Requests.h"
#include "Rights.h"
#include "Services.h"
#include "PinyinInitials.h"
#include "TextHelpers.h"
#include "TextLimit.h"
#include "WaitStep.h"
#include "WindowHelpers.h"
#include "Worker.h"
#include "WriteStep.h"

#include <QLineEdit>
#include <algorithm>
#include <QPointer>

#include <exception>
#include <utility>

namespace {

const QString SaveFailedText = QStringLiteral("保存失败！");

using SaveRequest = RecordSaveRequest;

// A save's result that counts as done ("no": there was nothing to send).
bool IsSaved(const QString &result)
{
    return result.isEmpty() || result == QLatin1String("no");
}

// Over the opener's row of the record when it has one (the repeat of an unanswered save may
// have written it), else as a new row.
bool WriteSavedIntoOpener(RecordSink *sink, const RecordTable &table, const QStringList &kept, const MemTable &saved,
                          bool editorGoesOn)
{
    MemTable *records = sink ? sink->records() : nullptr;
    if (!records)
        return true;
    try {
        const int rowsBefore = records->rowCount();
        const qint64 key = saved.hasField(table.keyField) ? saved.fieldValue(table.keyField).toLongLong() : 0;
        const int row = WriteSavedRow(saved, *records, table.keyField, key, kept);
        if (row >= 0)
            sink->showWrittenRow(row, records->rowCount() > rowsBefore, editorGoesOn);
        return true;
    } catch (const MemTableError &e) {
        qWarning("The saved record of %s does not fit its opener: %s", qPrintable(table.table), e.what());
        return false;
    }
}

// The record is no longer on the server (another operator deleted it): its row leaves the opener
// too, rather than stay there until the list is read again. Key 0: no record of the opener.
void RemoveGoneRecord(RecordSink *sink, const RecordTable &table, qint64 key)
{
    if (sink && key > 0)
        sink->removeRecord(table.keyField, key);
}

} // namespace

// The answer of a save: the server's message and the record as the server re-read it.
struct RecordEditor::SaveAnswer {
    QString result;
    std::shared_ptr<MemTable> saved;
};

struct RecordEditor::Private {
    Ui::RecordEditor ui;
    RecordTable table;
    int editMode = 0;
    RecordSink *sink = nullptr;
    qint64 recordId = 0;
    int saveKind = 0;
    bool shown = false;
    bool stampChecked = false;   // the save under way has read the update stamp again
    QStringList keptFields;
    QString labelGrid;
    QList<QPointer<QWidget>> labelContainers;
    std::shared_ptr<MemTable> edit = std::make_shared<MemTable>();   // FDM_Edit1
    HttpClient client;                                                // NHP_Edit1

    QString keyCondition() const { return table.keyField + QStringLiteral("=") + QString::number(recordId); }
};

RecordEditor::RecordEditor(const RecordTable &table, int editMode, RecordSink *sink, QWidget *owner)
    : EditDialog(owner), d(std::make_unique<Private>())
{
    d->ui.setupUi(this);
    UseFixedFrame();
    PressOnlyFocusedButtonOnEnter(this);
    d->table = table;
    d->editMode = editMode == 1 ? 1 : 0;
    d->sink = sink;
    connect(d->ui.BitBtn1, &QPushButton::clicked, this, [this] { StartSave(0); });
    connect(d->ui.BitBtn2, &QPushButton::clicked, this, [this] { StartSave(d->editMode + 1); });
    connect(d->ui.BitBtn3, &QPushButton::clicked, this, [this] { CloseUnasked(); });
}

RecordEditor::~RecordEditor() = default;

int RecordEditor::EditMode() const { return d->editMode; }
qint64 RecordEditor::RecordId() const { return d->recordId; }
int RecordEditor::SaveKind() const { return d->saveKind; }
const MemTable &RecordEditor::FDM_Edit1() const { return *d->edit; }
QWidget *RecordEditor::Body() const { return d->ui.Body; }
QPushButton *RecordEditor::BitBtn1() const { return d->ui.BitBtn1; }
QPushButton *RecordEditor::BitBtn2() const { return d->ui.BitBtn2; }
QPushButton *RecordEditor::BitBtn3() const { return d->ui.BitBtn3; }

void RecordEditor::KeepOpenerFields(const QStringList &fields) { d->keptFields = fields; }

void RecordEditor::FocusSaveButton()
{
    for (QPushButton *button : {d->ui.BitBtn1, d->ui.BitBtn2})
        if (button->isEnabled()) {
            button->setFocus();
            return;
        }
    d->ui.BitBtn3->setFocus();
}

void RecordEditor::SetLabelCaptions(const QString &gridName, const QList<QWidget *> &containers)
{
    d->labelGrid = gridName;
    d->labelContainers.clear();
    for (QWidget *container : containers)
        d->labelContainers << container;
}

void RecordEditor::showEvent(QShowEvent *event)
{
    EditDialog::showEvent(event);
    if (d->shown)
        return;
    d->shown = true;
    // The memos' limits stand in their form files beside those of the line edits.
    LimitMemos(*Body());
    d->ui.BitBtn1->setEnabled(HasRight(d->table.module + QStringLiteral("03")));
    d->ui.BitBtn2->setEnabled(HasRight(d->table.module + QStringLiteral("04")));
    d->recordId = 0;
    const MemTable *records = d->sink ? d->sink->records() : nullptr;
    if (d->editMode == 1 && records && records->recNo() >= 0 && records->hasField(d->table.keyField))
        d->recordId = records->fieldValue(d->table.keyField).toLongLong();
    StartLoad();
    StartLabelLoad();
}

void RecordEditor::StartLoad()
{
    const QString view = d->table.readView, sort = d->table.keyField + QStringLiteral(" asc");
    auto failure = std::make_shared<QString>();
    StartWaitStep(
        this, WaitLoadText,
        [edit = d->edit, client = d->client, view, sort, condition = d->keyCondition(),
         failure](const QPointer<QWidget> &) mutable {
            *failure = PostGetPackData(*edit, client, 0, view, QStringLiteral("*"), sort, 1, condition).failure;
        },
        [this, failure] {
            if (d->editMode == 1 && d->edit->recNo() < 0) {
                if (failure->isEmpty())
                    RemoveGoneRecord(d->sink, d->table, d->recordId);
                RecordNotRead(failure->isEmpty() ? MissingRecordText : *failure);
            } else
                RecordShown(d->editMode == 1);
            FocusNameField();
            emit RecordLoaded();
        });
}

// Never shown as a new record, whose defaults a save would add: the controls stay as they are,
// empty, and nothing can be saved.
void RecordEditor::RecordNotRead(const QString &reason)
{
    d->ui.BitBtn1->setEnabled(false);
    d->ui.BitBtn2->setEnabled(false);
    KeepContent();
    ShowTip(reason, this);
}

// Without the grid configuration the labels keep their designed captions.
void RecordEditor::StartLabelLoad()
{
    if (d->labelGrid.isEmpty() || !Services().lookups.ReadLabelCaptions)
        return;
    QPointer<RecordEditor> self(this);
    StartWorker([self, gridName = d->labelGrid] {
        const std::function<void(QWidget &)> apply = Services().lookups.ReadLabelCaptions(gridName);
        Synchronize(self, [&](RecordEditor *editor) {
            for (const QPointer<QWidget> &container : editor->d->labelContainers)
                if (container)
                    apply(*container);
            emit editor->LabelsApplied();
        });
    });
}

namespace {
// Every empty 助记码 bound under form, filled from its name now.
void FillMnemonicCodes(const QWidget &form);
} // namespace

void RecordEditor::StartSave(int saveKind)
{
    d->saveKind = saveKind;
    // The field being typed in is left first, as a click on the button leaves it: what leaving
    // it fills in (a 助记码) belongs to the save, not to a later one that would then be new work.
    if (QWidget *typing = focusWidget(); typing && Body()->isAncestorOf(typing))
        typing->clearFocus();
    // Whatever key saved, and whether or not the focus left the name (a window that is not
    // active gets no focus-out): an empty 助记码 is filled from the name.
    FillMnemonicCodes(*Body());
    // A cell whose value was refused keeps its editor and its tip: nothing is saved meanwhile.
    const QList<GridView *> grids = Body()->findChildren<GridView *>();
    if (!std::all_of(grids.begin(), grids.end(), [](GridView *grid) { return grid->commitEdit(); }))
        return;
    if (const std::optional<MissingField> missing = FirstMissingField()) {
        ShowTip(missing->message, this);
        if (missing->field)
            missing->field->setFocus();
        return;
    }
    if (!StampAllowsSave(saveKind))
        return;
    const RecordTable &t = d->table;
    SaveRequest request;
    try {
        if (saveKind == 2 && d->edit->recNo() < 0) {   // the record never loaded: there is nothing to compare with
            SaveFailed(SaveFailedText);
            return;
        }
        request = OwnSaveRequest(saveKind);
        if (!request && saveKind == 2) {
            const std::optional<RecordUpdate> update = BuildUpdate();
            if (!update) {
                FinishSave(QStringLiteral("no"));
                return;
            }
            const QString condition = d->keyCondition();
            request = [t, update = *update, condition](MemTable &saved, HttpClient &client) {
                return PostUpdate1(1, saved, client, t.table, update.fldcontent, condition, update.checkfld, condition,
                                   t.readView, t.keyField);
            };
        } else if (!request) {
            const RecordInsert insert = BuildInsert();
            request = [t, insert](MemTable &saved, HttpClient &client) {
                return PostInsert1(1, saved, client, t.table, insert.fldname, insert.fldcontent, insert.condition,
                                   insert.repeat, t.keyField, insert.billflag, insert.billid, 0, t.readView);
            };
        }
    } catch (const std::exception &e) {
        qWarning("The save request of %s could not be built: %s", qPrintable(t.table), e.what());
        SaveFailed(SaveFailedText);
        return;
    }
    StartWriteStep(
        this,
        {WaitSaveText, {t.table, {d->recordId}}, FormContent(*d->ui.Body), {},
         [this] {
             FocusNameField();
             emit SaveFinished(false);
         }},
        [request](HttpClient &client) {
            SaveAnswer answer{SaveFailedText, std::make_shared<MemTable>()};
            answer.result = request(*answer.saved, client);
            return answer;
        },
        [this](const SaveAnswer &answer) { TakeSaveAnswer(answer); },
        [table = t, sink = d->sink, alive = d->sink ? d->sink->lifetime() : std::weak_ptr<const void>(),
         kept = d->keptFields, gone = saveKind == 2 ? d->recordId : 0](const SaveAnswer &answer) {
            if (alive.expired())
                return;
            if (IsSaved(answer.result))
                WriteSavedIntoOpener(sink, table, kept, *answer.saved, false);
            else if (IsMissingRecordAnswer(answer.result))
                RemoveGoneRecord(sink, table, gone);
        },
        [this, sent = FieldInputsOf(*Body())](const SaveAnswer &answer) { TakeEarlierSave(answer, sent); });
}

// The answer of a save that came after the user changed the form: a saved record is the form's
// record from now on (the next save updates it), with what the user changed since over it.
void RecordEditor::TakeEarlierSave(const SaveAnswer &answer, const FieldInputs &sent)
{
    if (!IsSaved(answer.result)) {
        SaveFailed(answer.result);
        return;
    }
    if (answer.saved->recNo() >= 0) {
        const FieldInputs now = FieldInputsOf(*Body());
        d->edit->copyFrom(*answer.saved);
        d->editMode = 1;
        d->recordId = d->edit->fieldValue(d->table.keyField).toLongLong();
        RecordShown(true);
        PutBackChanges(sent, now);
    }
    ShowTip(EarlierSaveDoneText, this);
    FocusNameField();
    emit SaveFinished(true);
}

// The server's answer, to the save just sent or to its repeat: a saved record is what the editor
// now holds.
void RecordEditor::TakeSaveAnswer(const SaveAnswer &answer)
{
    if (IsSaved(answer.result))
        d->edit->copyFrom(*answer.saved);
    else if (d->saveKind == 2 && IsMissingRecordAnswer(answer.result))
        RemoveGoneRecord(d->sink, d->table, d->recordId);
    FinishSave(answer.result);
}

RecordSaveRequest RecordEditor::OwnSaveRequest(int)
{
    return {};
}

bool RecordEditor::StampAllowsSave(int saveKind)
{
    if (std::exchange(d->stampChecked, false) || saveKind != 2 || !HasUpdateStamp(*d->edit))
        return true;
    // The save goes on after the stamp's read, unless the user keeps the editor with everything typed.
    StartStampCheck(
        this, d->client, *d->edit, {d->table.readView, d->table.keyField, d->recordId, QStringLiteral("该记录")},
        [this, saveKind] {
            d->stampChecked = true;
            StartSave(saveKind);
        },
        [this](const QString &) {
            FocusNameField();
            emit SaveFinished(false);
        });
    return false;
}

void RecordEditor::RecordShown(bool fill)
{
    ShowRecord(fill);
    KeepContent();
}

void RecordEditor::FinishSave(const QString &result)
{
    if (!IsSaved(result)) {
        SaveFailed(result);
        return;
    }
    if (!WriteIntoSink())
        return;
    if (d->saveKind != 0) {
        accept();
        emit SaveFinished(true);
        return;
    }
    // The next record is a new one, whatever the dialog was opened for.
    d->editMode = 0;
    d->recordId = 0;
    RecordShown(false);
    FocusNameField();
    if (d->edit->recNo() >= 0)
        d->edit->deleteRow();
    emit SaveFinished(true);
}

// The saved record as the server re-read it goes into the opener; without it nothing does.
bool RecordEditor::WriteIntoSink()
{
    if (d->edit->recNo() < 0 || !WriteSavedIntoSink(*d->edit)) {
        SaveFailed(SaveFailedText);
        return false;
    }
    return true;
}

bool RecordEditor::WriteSavedIntoSink(const MemTable &saved)
{
    return WriteSavedIntoOpener(d->sink, d->table, d->keptFields, saved, d->saveKind == 0);
}

void RecordEditor::SaveFailed(const QString &message)
{
    ShowTip(SaveRefusalText(message), this);
    FocusNameField();
    emit SaveFinished(false);
}

void RecordEditor::FocusNameField()
{
    if (QLineEdit *name = NameField()) {
        name->setFocus();
        name->end(false);
    }
}

namespace {

// Fills code from name when code is empty and name is not, on leaving watched.
class MnemonicFiller : public QObject {
public:
    MnemonicFiller(QLineEdit *name, QLineEdit *code) : QObject(name), name_(name), code_(code)
    {
        name->installEventFilter(this);
        code->installEventFilter(this);
    }

    void fill()
    {
        if (code_ && name_ && code_->text().isEmpty() && !name_->text().isEmpty())
            code_->setText(PinyinInitials(name_->text()));
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusOut)
            fill();
        return false;
    }

private:
    QPointer<QLineEdit> name_;
    QPointer<QLineEdit> code_;
};

} // namespace

void BindMnemonicCode(QLineEdit *name, QLineEdit *code)
{
    new MnemonicFiller(name, code);
}

namespace {

void FillMnemonicCodes(const QWidget &form)
{
    for (QObject *child : form.findChildren<QObject *>())
        if (auto *filler = dynamic_cast<MnemonicFiller *>(child))
            filler->fill();
}

} // namespace
