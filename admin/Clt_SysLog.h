#pragma once

#include "HttpClient.h"
#include "ListWindow.h"

#include <QString>

class QLineEdit;
class QTreeWidget;

// The condition of a node of the period tree ("全部" and unknown texts: every entry).
QString SysLogPeriodCondition(const QString &nodeText);
// The condition of a search for text (apostrophes doubled, not trimmed); empty text: every entry.
QString SysLogSearchCondition(const QString &text);

// "系统日志": the server's event log, newest first, page by page, for administrators.
class TFrm_Clt_SysLog : public ListWindow {
    Q_OBJECT
public:
    explicit TFrm_Clt_SysLog(QWidget *owner = nullptr);

    QTreeWidget *TreeView1() const { return tree_; }
    QLineEdit *Edit1() const { return edit_; }
    QString Condition() const { return condition_; }

    void TreeView1Click();
    void Search();               // "查询" and Enter in Edit1
    void SpBtDelClick();         // asks first

signals:
    void DeleteFinished(const QString &failures);

protected:
    RowsQuery ListRowsQuery() const override;

private:

    QTreeWidget *tree_ = nullptr;
    QLineEdit *edit_ = nullptr;
    QString condition_;
};
