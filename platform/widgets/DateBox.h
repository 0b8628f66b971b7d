#pragma once

#include "PopupEdit.h"

#include <QDateTime>

class QCalendarWidget;

// A date, or a date and time, that may be empty, typed as "yyyy-MM-dd" ("yyyy-MM-dd HH:mm:ss"
// for the time variant, whose seconds or time may be left out) or picked from the calendar
// that drops down (Down or the arrow), which opens on the date shown, else on today. Only
// digits and the separators can be typed; what was typed stays as it is, so that a date that
// cannot be read is refused by its form rather than changed unseen. Tab leaves it as it leaves
// any edit.
class DateBox : public PopupEdit {
    Q_OBJECT
public:
    enum class Kind { Date, DateTime };
    explicit DateBox(QWidget *parent = nullptr);
    explicit DateBox(Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return kind_; }
    // The value shown; invalid when the box is empty or its text cannot be read.
    QDate date() const;
    QDateTime dateTime() const;
    // An invalid value empties the box.
    void setDate(const QDate &date);
    void setDateTime(const QDateTime &moment);
    // The value as "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss"; empty when the box is empty or unreadable.
    QString valueText() const;
    bool isEmpty() const;
    // Empty, or a value that can be read.
    bool isReadable() const;
    // What the form says of a text that cannot be read, with an example of the form it takes.
    QString unreadableText() const;

private:
    void showCalendar();
    void pick(QDate picked);

    Kind kind_;
    QCalendarWidget *calendar_;
};
