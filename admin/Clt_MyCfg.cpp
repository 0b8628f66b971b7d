/*
 * Edits the logged-in operator's own settings: the idle lock in minutes and the print way, stored
 * in aa_staff under staffid = OpId. On first show the field takes LeaveMin and the combo is filled
 * from the print ways in use, with an empty entry of data 0 first. Saving checks the minutes and
 * sends one update through a write step. Only on a saved answer are the values copied into
 * LeaveMin, PrintWayId and PrintWayName, and only the first handler also closes the dialog.
 */
#include "Clt_MyCfg.h"

#include "ui_Clt_MyCfg.h"

#include "EnterChain.h"
#include "HttpClient.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Messages.h"
#include "Requests.h"
#include "WaitStep.h"
#include "WriteOnce.h"
#include "WriteStep.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QString SaveFailedText = QStringLiteral("保存失败！");

bool IsSavedAnswer(const QString &result)
{
    // An empty result or "no" counts as saved; any other text is shown to the user as the answer.
    return result.isEmpty() || result == QLatin1String("no");
}

// The session takes the settings the server stored: the idle lock and the print way.
void TakeSavedSettings(int minutes, int wayId, const QString &wayName)
{
    LeaveMin = minutes;
    PrintWayId = wayId;
    PrintWayName = wayName;
}

}  // namespace

std::optional<int> IdleMinutes(const QString &typed)
{
    bool ok = false;
    const int minutes = typed.trimmed().toInt(&ok);
    // For example, " 15 " gives 15, "-1" and "abc" give nothing, and "0" is allowed.
    return ok && minutes >= 0 ? std::optional<int>(minutes) : std::nullopt;
}

QString IdleMinutesText(const QString &typed)
{
    // Text that is not a whole number of 0 or more becomes "0"; for example, "abc" gives "0" and "
    // 15 " gives "15".
    return QString::number(IdleMinutes(typed).value_or(0));
}

QString MyCfgAssignments(int idleMinutes, int printWayId)
{
    // Print way 0 is written as null. For example, (10, 0) gives idlemin=10,printwayid=null, and
    // (10, 4) gives idlemin=10,printwayid=4.
    return QStringLiteral("idlemin=") + QString::number(idleMinutes) + QStringLiteral(",printwayid=")
           + (printWayId == 0 ? QStringLiteral("null") : QString::number(printWayId));
}

struct TFrm_Clt_MyCfg::Private {
    Ui::Frm_Clt_MyCfg ui;
    std::shared_ptr<MemTable> printWays = std::make_shared<MemTable>();   // FDM_Master1
    HttpClient listClient;   // NHP_Master1
    bool shown = false;
};

TFrm_Clt_MyCfg::TFrm_Clt_MyCfg(QWidget *owner) : EditDialog(owner), d(std::make_unique<Private>())
{
    d->ui.setupUi(this);
    PressOnlyFocusedButtonOnEnter(this);
    UseFixedFrame();
    Edit1 = d->ui.Edit1;
    ComboBox1 = d->ui.ComboBox1;
    // The filter lets eventFilter see Edit1 losing focus.
    Edit1->installEventFilter(this);
    connect(d->ui.BitBtn1, &QPushButton::clicked, this, &TFrm_Clt_MyCfg::BitBtn1Click);
    connect(d->ui.BitBtn2, &QPushButton::clicked, this, [this] { CloseUnasked(); });
    // Enter in the combo saves.
    new EnterChain(QList<QWidget *>{Edit1, ComboBox1}, [this] { BitBtn1Click(); });
}

TFrm_Clt_MyCfg::~TFrm_Clt_MyCfg() = default;

bool TFrm_Clt_MyCfg::eventFilter(QObject *watched, QEvent *event)
{
    // Leaving the field repairs its text; a message box or menu over it is no leaving.
    if (watched == Edit1 && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            Edit1->setText(IdleMinutesText(Edit1->text()));
    }
    return EditDialog::eventFilter(watched, event);
}

void TFrm_Clt_MyCfg::showEvent(QShowEvent *event)
{
    EditDialog::showEvent(event);
    if (d->shown)
        return;
    d->shown = true;
    // The field shows the session's current value before the print ways arrive.
    Edit1->setText(QString::number(LeaveMin));
    StartLoad();
}

void TFrm_Clt_MyCfg::StartLoad()
{
    StartWaitStep(
        this, WaitLoadText,
        [ways = d->printWays, client = d->listClient](const QPointer<QWidget> &) mutable {
            PostGetPackData(*ways, client, 0, QStringLiteral("aa_printway"), QStringLiteral("printwayid,name"),
                            QStringLiteral("name asc"), 1, QStringLiteral("useflag=0"));
        },
        [this] {
            ComboBox1->clear();
            // The empty first entry carries data 0, which is saved as null.
            ComboBox1->addItem(QString(), 0);
            const MemTable &ways = *d->printWays;
            for (int row = 0; row < ways.rowCount(); ++row)
                ComboBox1->addItem(ways.value(row, u"name").toString(), ways.value(row, u"printwayid").toInt());
            // If PrintWayId is not among the ways in use, findData gives -1 and nothing is chosen,
            // which BitBtn1Click reads as 0.
            ComboBox1->setCurrentIndex(ComboBox1->findData(PrintWayId));
            Edit1->setFocus();
            Edit1->end(false);
            // Called only once the field and the combo hold the loaded values.
            KeepContent();
            emit PrintWaysLoaded();
        });
}

void TFrm_Clt_MyCfg::BitBtn1Click()
{
    // A save from inside the field (its accelerator) finds the text as typed.
    const std::optional<int> typed = IdleMinutes(Edit1->text());
    if (!typed) {
        ShowTip(QStringLiteral("离开锁定时间必须是不小于0的整数！"), this);
        Edit1->setFocus();
        Edit1->selectAll();
        return;
    }
    const int minutes = *typed;
    // The field shows the parsed number; for example, " 15 " becomes "15".
    Edit1->setText(QString::number(minutes));
    // Nothing chosen (a print way no longer in use) counts as no print way.
    const int wayId = ComboBox1->currentIndex() < 0 ? 0 : ComboBox1->currentData().toInt();
    // The name is kept only with a way; no way gives an empty name.
    const QString wayName = wayId == 0 ? QString() : ComboBox1->currentText();
    const QString assignments = MyCfgAssignments(minutes, wayId);
    // The condition picks the operator's own row in aa_staff.
    const QString own = QStringLiteral("staffid=") + QString::number(OpId);
    StartWriteStep(
        this,
        {WaitSaveText, {QStringLiteral("aa_staff"), {OpId}}, {}, {}, [this] { emit SaveFinished(UnknownOutcomeText); }},
        [assignments, own](HttpClient &client) {
            MemTable unused;
            return PostUpdate1(0, unused, client, QStringLiteral("aa_staff"), assignments, own, QStringLiteral("staffid=0"),
                               own, QStringLiteral("aa_staff"), QStringLiteral("staffid"));
        },
        [this, minutes, wayId, wayName](const QString &result) {
            Edit1->setFocus();
            Edit1->end(false);
            emit SaveFinished(result);
            if (!IsSavedAnswer(result)) {
                ShowTip(result, this);
                return;
            }
            TakeSavedSettings(minutes, wayId, wayName);
            accept();
        },
        [minutes, wayId, wayName](const QString &result) {
            if (IsSavedAnswer(result))
                TakeSavedSettings(minutes, wayId, wayName);
            else
                ShowTip(result);
        });
}
