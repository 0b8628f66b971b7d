#pragma once

#include <QString>

#include <initializer_list>
#include <optional>

class DateBox;
class QWidget;

// A field that stops a save or a search: its message and the field to focus.
struct MissingField {
    QString message;
    QWidget *field = nullptr;
};

// The first of dates whose text cannot be read, with the box's message. An empty box passes
// unless empty is refused (a period to search by needs both its ends).
enum class EmptyDate { Allowed, Refused };
std::optional<MissingField> FirstUnreadableDate(std::initializer_list<DateBox *> dates,
                                                EmptyDate empty = EmptyDate::Allowed);
