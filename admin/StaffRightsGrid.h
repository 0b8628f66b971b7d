#pragma once

#include "StaffRights.h"

#include <QTableWidget>

class QMenu;

// The rights grid of the staff editor: 26 module rows, the number and caption columns, then
// one column per action holding "√" when ticked; the cells follow every change of Rights(). A left click toggles an action cell (and
// selects it); a right click opens the batch menu without toggling, and the row and column
// commands act on the cell selected last (nothing before one was selected).
class StaffRightsGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit StaffRightsGrid(QWidget *parent = nullptr);

    StaffRights &Rights() { return rights_; }
    const StaffRights &Rights() const { return rights_; }

    void SetAllRights(bool ticked);
    void SetRowRights(bool ticked);
    void SetColumnRights(bool ticked);
    QMenu *PopupMenu2() const { return menu_; }

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void ShowStaffRights();   // every action cell from the rights

    StaffRights rights_;
    QMenu *menu_ = nullptr;
    int selectedModule_ = 0;   // 0: no body cell selected yet
    int selectedAction_ = 0;
};
