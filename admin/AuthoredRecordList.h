#pragma once

#include "EditDialog.h"

#include "GridColumn.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>

class GridView;
class MemTable;
class QTextBrowser;
class RecordSink;

// What one list of authored records (notices, notes) shows and writes.
struct AuthoredListSetup {
    QString caption;         // "内部公告"
    QString previewCaption;  // "公告内容"
    QString view;            // "v_oa_callboard"
    QString table;           // "oa_callboard"
    QString keyField;        // "callboardid"
    QString module;          // "01021": + "03" add, "04" edit, "05" delete, "08" export
    QString moduleWord;      // the module in the refusal texts
    QString notOwnEdit;      // "该公告信息不是由您所新增，不能修改！"
    QString notOwnDelete;    // "该公告信息不是由您所新增，不能删除！"
    QList<GridColumn> columns;
};

// The refusal of a list's own command (action "新增", "修改", "删除", "导出").
QString AuthoredListRefusal(const AuthoredListSetup &setup, const QString &action);

// Plain text as HTML with its links underlined and clickable; line breaks kept.
QString PlainTextWithLinks(const QString &text);

// A modal list of records that their authors alone change and delete: a grid with a preview
// of the current record's content, "新增", "修改" (also a double click), a batch "删除" over
// the ticked rows, "刷新" (F5) and "导出数据". The list is read once on show and then changed
// only by its editor and its deletions.
class AuthoredRecordList : public WriteGuardedDialog {
    Q_OBJECT
public:
    AuthoredRecordList(AuthoredListSetup setup, QWidget *owner = nullptr);
    ~AuthoredRecordList() override;

    GridView *Grid() const;        // cxGrid1
    MemTable &Rows() const;        // FDM_Master1
    QString PreviewText() const;   // cxRichEdit1's plain text

    void SpBtAddClick();
    void SpBtEditClick();
    // Asks first; ask is replaced in tests.
    void SpBtDeleteClick();
    void LoadRows();               // "刷新"
    void ExportRows();             // "导出数据"

signals:
    void RowsLoadFinished();
    void DeleteFinished(const QString &failures);

protected:
    // The condition of the rows request.
    virtual QString ListCondition() const = 0;
    // Creates, runs and destroys the editor (edit mode 0 new, 1 the current row) on sink.
    virtual void RunEditor(int editMode, RecordSink &sink) = 0;

    void showEvent(QShowEvent *event) override;

private:
    void ShowPreview();

    struct Private;
    std::unique_ptr<Private> d;
};
