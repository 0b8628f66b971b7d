#pragma once

#include "Dictionaries.h"
#include "ListWindow.h"

#include <memory>

namespace Ui { class Frm_AA_BaseList; }
class QTreeWidget;

// "系统字典": one dictionary at a time, chosen in the tree on the left, with its entries in a
// read-only grid; adds and edits them in the entry editor, deletes the ticked rows in one
// batch (the refused ones listed in the result box) and exports them. Shown modally.
class TFrm_AA_BaseList : public ListWindow {
    Q_OBJECT
public:
    explicit TFrm_AA_BaseList(QWidget *owner = nullptr);
    ~TFrm_AA_BaseList() override;

    // Creates the list over owner, runs it modally and destroys it.
    static void ShowModal(QWidget *owner);

    QTreeWidget *TreeView1() const;
    Dictionary CurrentDictionary() const;

    void SelectDictionary(int node);   // a tree click
    void SpBtAddClick();
    void SpBtEditClick();               // also a double click on the grid
    void SpBtDeleteClick();
    void ExportClick();

signals:
    void Closed();
    void DeleteFinished();              // after the result box of a delete batch

protected:
    RowsQuery ListRowsQuery() const override;
    void closeEvent(QCloseEvent *event) override;

private:
    void OpenEditor(int editMode);

    std::unique_ptr<Ui::Frm_AA_BaseList> ui;
    Dictionary dictionary_;
};
