#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>

class QDateTimeEdit;
class QToolButton;

// A date-and-time edit that may be empty, with the buttons "清除" and "现在".
class OptionalDateTimeEdit : public QWidget {
    Q_OBJECT
public:
    explicit OptionalDateTimeEdit(QWidget *parent = nullptr);

    // "yyyy-MM-dd hh:mm:ss", or empty.
    QString text() const;
    bool isEmpty() const;
    void setDateTime(const QDateTime &value);   // an invalid value empties the edit
    void clear();
    QDateTimeEdit *editor() const { return edit_; }
    QToolButton *clearButton() const { return clear_; }
    QToolButton *nowButton() const { return now_; }

private:
    QDateTimeEdit *edit_;
    QToolButton *clear_;
    QToolButton *now_;
};

// The text of a date-time value as the editors show and send it; empty for null.
QString DateTimeValueText(const QVariant &value);
