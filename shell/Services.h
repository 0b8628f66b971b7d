#pragma once

#include "PendingWrites.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

struct ConfiguredGrids;
class GridView;
class HttpClient;
class ListLayoutSteps;
class MemTable;
class PopupEdit;
class QLineEdit;
class RecordSink;
class QWidget;

// The calls between subsystems, in one typed place: one struct per subsystem, filled by that
// subsystem's own registration function before the main window is created. An entry point
// of a subsystem not built yet is declared disabled instead; the commands that need it stay
// disabled, and nothing may be left empty by mistake (UnboundServiceEntries).

// What an entry point knows of itself, so that all of them can be checked in one pass.
class ServiceEntryState {
public:
    explicit ServiceEntryState(const char *name);
    ServiceEntryState(const ServiceEntryState &) = delete;
    ServiceEntryState &operator=(const ServiceEntryState &) = delete;
    virtual ~ServiceEntryState() = default;

    QString name() const { return QString::fromLatin1(name_); }
    virtual bool filled() const = 0;
    // Left empty on purpose: its subsystem is not built yet.
    bool disabled() const { return disabled_; }
    void disable() { disabled_ = true; }

private:
    const char *name_;
    bool disabled_ = false;
};

template <class Signature>
class ServiceEntry;

// The call takes the signature's own parameters, so that a braced argument such as
// PlaceOneColumnLookup({editor, "aa_unit", "unitid"}) names its struct.
template <class Result, class... Params>
class ServiceEntry<Result(Params...)> : public ServiceEntryState {
public:
    using ServiceEntryState::ServiceEntryState;

    void set(std::function<Result(Params...)> call) { call_ = std::move(call); }
    bool filled() const override { return bool(call_); }
    explicit operator bool() const { return filled(); }
    Result operator()(Params... args) const { return call_(std::forward<Params>(args)...); }

private:
    std::function<Result(Params...)> call_;
};

// A report job of the print engine: the bill prints and the label prints take the same values.
struct ReportJob {
    int designFlag = 0;          // 1 opens the designer instead of the preview or print
    int recordId = 0;
    QString condition;
    QString keyField;            // e.g. "inoutid"
    MemTable *list = nullptr;    // the list whose marked rows are printed; none for one record
    int markFlag = 0;
    int styleId = 0;             // the print style (printcfg RecID)
    // Label jobs: the samples this job prints, each counted once in the list's "printqty".
    QList<qint64> labelIds;
    // The window that asked, which owns list: the job's messages and output go over it, and
    // when it closes before the output the job ends without a word. Held as its object, the
    // window types being out of this header's reach.
    QPointer<QObject> owner;
};

// Client shell and server access.
struct ShellServices {
    // A server of a newer build: the online update in its start-up mode, else a tip.
    ServiceEntry<void()> OpenUpdateDialog{"shell.OpenUpdateDialog"};
    // The client's end: a downloaded updater takes over once the local files are closed.
    ServiceEntry<void()> StartWaitingUpdater{"shell.StartWaitingUpdater"};
    // A login dialog given up in the lock and account-set modes ends the client.
    ServiceEntry<void()> QuitClient{"shell.QuitClient"};
    // The system settings were saved: the main window reads the account's settings again.
    ServiceEntry<void()> ReloadSettings{"shell.ReloadSettings"};
};

// A drop-down lookup of a server table placed on an editor: what its panel reads and where the
// pick goes. The editor shows the picked name and keeps its id as its key (0: nothing picked).
struct OneColumnLookup {
    PopupEdit *editor = nullptr;
    QString table;                              // e.g. "aa_unit"
    QString keyField;                           // e.g. "unitid"
    QString fields = QStringLiteral("*");
    QString extraCondition;                     // e.g. "typeflag=0"
    // Grid mode (no editor): the pick goes into the current row of rows, into nameField and
    // keyField, and the view's editor moves on to the next column.
    GridView *view = nullptr;
    MemTable *rows = nullptr;
    QString nameField;
};

// The lookup of customers and staff; the optional targets receive the picked row's contact
// fields (customers) or department (staff).
struct TwoColumnLookup {
    PopupEdit *editor = nullptr;
    QString table;                              // "aa_company" or "v_aa_stafflist"
    QString keyField;
    QString fields;
    QString extraCondition;                     // e.g. "ywy_flag=1"
    QLineEdit *contactPerson = nullptr;
    QLineEdit *phone = nullptr;
    QLineEdit *address = nullptr;
    PopupEdit *departmentEditor = nullptr;
};

// A category picked from a category tree.
struct CategoryPick {
    int id = -1;
    QString name;
    QString levelcode;
    QString tablecode;
};

// Shared lookups, dictionaries and grid configuration.
struct LookupServices {
    // The column configuration of a grid, over owner (the grid's window); true when it was changed.
    ServiceEntry<bool(QWidget *owner, const QString &gridName)> OpenGridCfgDialog{"lookups.OpenGridCfgDialog"};
    // The layout steps of a list whose grids take their columns and field lists, and whose
    // labels their captions, from the operator's grid configuration; its export writes files.
    ServiceEntry<std::unique_ptr<ListLayoutSteps>(const ConfiguredGrids &grids)> MakeListLayoutSteps{
        "lookups.MakeListLayoutSteps"};
    // One call places a lookup: the panel opens on every drop-down of the editor.
    ServiceEntry<void(const OneColumnLookup &lookup)> PlaceOneColumnLookup{"lookups.PlaceOneColumnLookup"};
    ServiceEntry<void(const TwoColumnLookup &lookup)> PlaceTwoColumnLookup{"lookups.PlaceTwoColumnLookup"};
    // The category tree ("aa_goodstype" or "aa_companytype") in pick mode; none when given up.
    ServiceEntry<std::optional<CategoryPick>(QWidget *owner, const QString &table)> PickCategory{
        "lookups.PickCategory"};
    // The grid's rows to a file the operator picks; true when a file was written.
    ServiceEntry<bool(QWidget *form, GridView &grid)> ExportGrid{"lookups.ExportGrid"};
    // Worker thread: reads the label configuration of a grid. The call it returns runs on the UI
    // thread and re-captions the labels of one container (and of the containers nested in it).
    ServiceEntry<std::function<void(QWidget &container)>(const QString &gridName)> ReadLabelCaptions{
        "lookups.ReadLabelCaptions"};
};

// Sample records.
struct SampleServices {
    // The sample picker (pick modes: 0 stock-in, 1 stock-out, 2 quotation); the picked rows go
    // into picked. True when the operator confirmed a pick.
    ServiceEntry<bool(QWidget *owner, int pickMode, MemTable &picked)> PickSamples{"samples.PickSamples"};
};

// Stock documents, quotations and printing.
struct StockServices {
    // The operation log of one record (log flags: 1 sample, 2 stock-in, 3 stock-out, 4 quotation),
    // over owner.
    ServiceEntry<void(QWidget *owner, int recordId, int logFlag)> ShowOpLog{"stock.ShowOpLog"};
    ServiceEntry<void(const ReportJob &job)> PrintBillReport{"stock.PrintBillReport"};
    // Several bills of one print command, in order; the first that does not reach its output (a
    // style or template that cannot be loaded, data that did not come whole, a bill gone, an
    // output that failed) is said once and ends the command.
    ServiceEntry<void(const QList<ReportJob> &jobs)> PrintBillReports{"stock.PrintBillReports"};
    // The sample list's "打印": the labels of the selected samples (goodsid, in the order shown)
    // in the label style, one job per sample or one for all as the style asks, each job output
    // before the next; list gets its "printqty" counted (none: nothing counted).
    ServiceEntry<void(QWidget *owner, int styleId, const QList<qint64> &goodsIds, MemTable *list)> PrintSampleLabels{
        "stock.PrintSampleLabels"};
    // The modal bill window of an existing bill (bill kinds: 0 stock-in, 1 stock-out, 2 quotation):
    // "修改单据" when changeable, else "单据明细" read-only. True when the bill was saved.
    ServiceEntry<bool(QWidget *owner, int billKind, int billId, bool changeable)> ShowBill{"stock.ShowBill"};
    // The stock movements of the rows that condition selects (" goodsid=" + id).
    ServiceEntry<void(QWidget *owner, const QString &condition)> ShowInOutDetail{"stock.ShowInOutDetail"};
};

// Attachments and data import.
struct AttachmentServices {
    // The attachments of one record (owner kinds: 0 sample, 1 staff).
    ServiceEntry<void(QWidget *owner, int referBillType, int referMasterId, int referDetailId)> ShowAttachments{
        "attachments.ShowAttachments"};
    // "AA_GetFile/" on the caller's own client (fileflag "0" backup, "1" attachment, "2" print
    // template); empty bytes mean no file.
    ServiceEntry<QByteArray(HttpClient &client, const QString &fileflag, const QString &fileuid)> FetchFileContent{
        "attachments.FetchFileContent"};
};

// Organisation and administration.
struct AdminServices {
    ServiceEntry<void(QWidget *owner, int callboardId)> ShowCallboard{"admin.ShowCallboard"};
    // The record editors that the lookups' "新增" and the lists open: edit mode 0 adds a
    // record, any other edits the current row of the sink's records; the saved row is written
    // into the sink, also when the answer comes after the editor closed, while the sink lives.
    ServiceEntry<void(QWidget *owner, int editMode, RecordSink &sink)> EditDepartment{"admin.EditDepartment"};
    ServiceEntry<void(QWidget *owner, int editMode, RecordSink &sink)> EditStaff{"admin.EditStaff"};
    ServiceEntry<void(QWidget *owner, int editMode, RecordSink &sink)> EditCompany{"admin.EditCompany"};
};

struct ClientServices {
    ShellServices shell;
    LookupServices lookups;
    SampleServices samples;
    StockServices stock;
    AttachmentServices attachments;
    AdminServices admin;
    // The writes of every window that got no answer, until the server answers them.
    PendingWrites pendingWrites;
};

ClientServices &Services();

// The names of the entry points that are neither filled nor disabled.
QStringList UnboundServiceEntries();
