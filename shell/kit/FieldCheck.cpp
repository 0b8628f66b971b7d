/*
 * Checks the date boxes in the given order; Refused demands a valid date-time, Allowed only
 * readable text.
 */
#include "FieldCheck.h"

#include "DateBox.h"

std::optional<MissingField> FirstUnreadableDate(std::initializer_list<DateBox *> dates, EmptyDate empty)
{
    for (DateBox *date : dates)
        if (empty == EmptyDate::Refused ? !date->dateTime().isValid() : !date->isReadable())
            return MissingField{date->unreadableText(), date};
    return std::nullopt;
}
