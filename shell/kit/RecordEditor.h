#pragma once

#include "EditDialog.h"
#include "FieldCheck.h"
#include "FormContent.h"
#include "UpdateStamp.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class HttpClient;
class MemTable;
class QLineEdit;
class QPushButton;
class RecordSink;

// What a record editor saves: the server table, the table or view it reads the record from,
// the key field and the module of its right codes (module + "03" adds, + "04" changes).
struct RecordTable {
    QString table;
    QString readView;
    QString keyField;
    QString module;     // five digits, e.g. "01001"
};

// The values of an insert (see PostInsert1): field names, values, the duplicate test and the
// caption that the server's duplicate message names.
struct RecordInsert {
    QString fldname;
    QString fldcontent;
    QString condition;
    QString repeat;
    int billflag = 0;   // 1: the server numbers the record
    int billid = 0;     // its numbering series
};

// The values of an update of the edited record: the assignments and the duplicate test
// (the key field + "<0" when the unique field did not change).
struct RecordUpdate {
    QString fldcontent;
    QString checkfld;
};

// A save that an editor sends with a request of its own: runs on the worker, leaves the saved
// record as the server re-read it in saved and returns the server's message (empty: saved).
using RecordSaveRequest = std::function<QString(MemTable &saved, HttpClient &client)>;

// The base of the record editors: a modal dialog that adds a record to a server table
// (EditMode 0) or changes the opener's current record (EditMode 1), saves it through the
// generic insert or update, reads the saved record back and writes it into the opener.
// "保存新增(&S)" adds the form's content as a new record and clears the form for the next one
// (the dialog then goes on as a new record, also when it was opened for editing); "保存退出(&A)"
// saves and closes; "取消退出(&C)" closes without saving or asking. Esc and the close box pass
// the close guard of EditDialog: nothing closes it while a save waits, and it asks when the
// form differs from the record shown or last saved. A record that could not be read for editing
// says why, stays empty and cannot be saved. Before an update of a record with an update stamp
// (updatetime, by_updateop) the stamp is read again (StartStampCheck): when another save changed
// it meanwhile, the editor asks before it saves over it; a read without an answer sends no save.
// A refused or failed save
// shows the server's message or "保存失败！", keeps everything typed and writes nothing into
// the opener. Saves go through the write step: one that got no answer says UnknownOutcomeText,
// keeps what was typed and its request ids (saving the unchanged form again gets the server's
// first reply, never a second record), and is repeated until the server answers; that answer is
// taken as a save's answer is, and when the editor has closed meanwhile the saved record still
// goes into the opener; an editor changed meanwhile becomes the saved record (the next save
// updates it) with the later changes kept, and says so. The opener destroys the dialog after its
// modal loop.
class RecordEditor : public EditDialog {
    Q_OBJECT
public:
    // editMode 0 new, 1 edit sink's current record. sink is not owned and must outlive the dialog.
    RecordEditor(const RecordTable &table, int editMode, RecordSink *sink, QWidget *owner = nullptr);
    ~RecordEditor() override;

    int EditMode() const;
    qint64 RecordId() const;
    int SaveKind() const;           // 0 save and go on, 1 save new and close, 2 save edited and close
    const MemTable &FDM_Edit1() const;   // the loaded record; after a save, as the server re-read it

    // The labels of containers take their captions from gridName's label configuration, read
    // at the first show beside the record. Before the dialog is shown.
    void SetLabelCaptions(const QString &gridName, const QList<QWidget *> &containers);

signals:
    void RecordLoaded();            // the load's hide step has run and the form is filled
    void LabelsApplied();           // the label captions of the configuration are in place
    void SaveFinished(bool saved);  // a save attempt, or the repeat of one without an answer, has been handled

protected:
    // The editor's own parts, all on the UI thread.
    // fill: the controls from FDM_Edit1's current row; else cleared, with the editor's presets.
    virtual void ShowRecord(bool fill) = 0;
    // The first field that stops a save, in the editor's order: a required one that is empty or
    // one whose value cannot be read. Nothing is sent then.
    virtual std::optional<MissingField> FirstMissingField() const = 0;
    virtual RecordInsert BuildInsert() const = 0;
    // Against FDM_Edit1's row; nullopt when nothing differs (nothing is sent, the save counts as done).
    virtual std::optional<RecordUpdate> BuildUpdate() const = 0;
    // The field that gets the focus, with the caret after its text.
    virtual QLineEdit *NameField() const = 0;
    // An editor whose save is not the generic insert or update builds it here (UI thread);
    // empty: BuildInsert and BuildUpdate are used.
    virtual RecordSaveRequest OwnSaveRequest(int saveKind);
    // What the user is told of a refused save: message itself, unless the editor names what it
    // refers to in the user's terms (a line of its grid).
    virtual QString SaveRefusalText(const QString &message) const { return message; }

    QWidget *Body() const;          // the editor's fields go here
    QPushButton *BitBtn1() const;
    QPushButton *BitBtn2() const;
    QPushButton *BitBtn3() const;
    // Fields of the opener's rows that a saved row leaves as they are (a list's thumbnail).
    void KeepOpenerFields(const QStringList &fields);
    // The end of an Enter chain: the first enabled of BitBtn1 and BitBtn2, else BitBtn3.
    void FocusSaveButton();

    void showEvent(QShowEvent *event) override;

private:
    void RecordShown(bool fill);
    void StartLoad();
    void RecordNotRead(const QString &reason);
    // Saving over a record changed elsewhere since it was shown asks first; true: go on.
    bool StampAllowsSave(int saveKind);
    void StartLabelLoad();
    struct SaveAnswer;
    void StartSave(int saveKind);
    void TakeSaveAnswer(const SaveAnswer &answer);
    void TakeEarlierSave(const SaveAnswer &answer, const FieldInputs &sent);
    void FinishSave(const QString &result);
    void SaveFailed(const QString &message);
    bool WriteIntoSink();
    bool WriteSavedIntoSink(const MemTable &saved);
    void FocusNameField();

    struct Private;
    std::unique_ptr<Private> d;
};

// Fills the 助记码 field from the name on leaving either field and before every save of the
// record editor holding them, when it is empty (and the name is not); a 助记码 that is not empty
// is never replaced.
void BindMnemonicCode(QLineEdit *name, QLineEdit *code);
