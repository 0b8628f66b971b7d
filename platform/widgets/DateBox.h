#pragma once

#include "PopupEdit.h"

#include <QDate>

class QCalendarWidget;

// A date that may be empty, typed as "yyyy-MM-dd" or picked from the calendar that drops down
// (Down or the arrow). Only digits and "-" can be typed; what was typed stays as it is, so that
// a date that cannot be read is refused by its form rather than changed unseen.
class DateBox : public PopupEdit {
    Q_OBJECT
public:
    explicit DateBox(QWidget *parent = nullptr);

    // The date shown; invalid when the box is empty or its text is no date.
    QDate date() const;
    // An invalid date empties the box.
    void setDate(const QDate &date);
    bool isEmpty() const;
    // Empty, or a date that can be read.
    bool isReadable() const;

private:
    void showCalendar();

    QCalendarWidget *calendar_;
};
