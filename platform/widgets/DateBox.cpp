/*
 * The typed text is the box's only state. Reading parses it on each call, and writing formats a
 * value into it. The calendar popup reads the current text to open on it and writes the picked day
 * back through setDateTime. The validator limits only characters and length, so partial or
 * impossible dates can be typed; they read as an invalid value, which isReadable reports.
 */
#include "DateBox.h"

#include <QCalendarWidget>
#include <QRegularExpressionValidator>

namespace {

const QString DateFormat = QStringLiteral("yyyy-MM-dd");
const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QRegularExpression typedCharacters(DateBox::Kind kind)
{
    // Limits characters only: up to ten digits or hyphens, and for the time kind an optional space
    // and up to eight digits or colons; "2021-13-40" passes here and fails only when read.
    return QRegularExpression(kind == DateBox::Kind::Date ? QStringLiteral("[0-9-]{0,10}")
                                                          : QStringLiteral("[0-9-]{0,10}( [0-9:]{0,8})?"));
}

QDate readDate(const QString &text)
{
    // Month and day may have one or two digits, so "2021-2-8" reads as 8 February 2021.
    return QDate::fromString(text, QStringLiteral("yyyy-M-d"));
}

// "yyyy-M-d", then "H:m:s" or "H:m" after one space, or nothing.
QDateTime readDateTime(const QString &text)
{
    // Text with more than one space splits into more than two parts and is refused; a date alone
    // means midnight.
    const QStringList parts = text.split(u' ');
    const QDate day = readDate(parts.value(0));
    if (!day.isValid() || parts.size() > 2)
        return {};
    if (parts.size() == 1)
        return QDateTime(day, QTime(0, 0));
    QTime time = QTime::fromString(parts[1], QStringLiteral("H:m:s"));
    if (!time.isValid())
        time = QTime::fromString(parts[1], QStringLiteral("H:m"));
    return time.isValid() ? QDateTime(day, time) : QDateTime();
}

} // namespace

DateBox::DateBox(QWidget *parent) : DateBox(Kind::Date, parent) {}

DateBox::DateBox(Kind kind, QWidget *parent) : PopupEdit(parent), kind_(kind), calendar_(new QCalendarWidget)
{
    setValidator(new QRegularExpressionValidator(typedCharacters(kind), this));
    setPopupWidget(calendar_);
    connect(this, &PopupEdit::popupRequested, this, &DateBox::showCalendar);
    connect(calendar_, &QCalendarWidget::activated, this, &DateBox::pick);
    connect(calendar_, &QCalendarWidget::clicked, this, &DateBox::pick);
}

QDate DateBox::date() const
{
    return dateTime().date();
}

QDateTime DateBox::dateTime() const
{
    const QString typed = text().trimmed();
    if (kind_ == Kind::DateTime)
        return readDateTime(typed);
    const QDate day = readDate(typed);
    return day.isValid() ? QDateTime(day, QTime(0, 0)) : QDateTime();
}

void DateBox::setDate(const QDate &date)
{
    setDateTime(date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime());
}

void DateBox::setDateTime(const QDateTime &moment)
{
    setText(moment.isValid() ? moment.toString(kind_ == Kind::Date ? DateFormat : DateTimeFormat) : QString());
}

QString DateBox::valueText() const
{
    const QDateTime moment = dateTime();
    // Reformats through the parsed value, so "2021-2-8" comes back as "2021-02-08" and a time
    // typed without seconds gains ":00".
    return moment.isValid() ? moment.toString(kind_ == Kind::Date ? DateFormat : DateTimeFormat) : QString();
}

bool DateBox::isEmpty() const
{
    return text().trimmed().isEmpty();
}

bool DateBox::isReadable() const
{
    return isEmpty() || dateTime().isValid();
}

QString DateBox::unreadableText() const
{
    return kind_ == Kind::Date
               ? QStringLiteral("日期不正确，请按“年-月-日”输入，例如：2021-02-28")
               : QStringLiteral("时间不正确，请按“年-月-日 时:分:秒”输入，例如：2021-02-28 08:30:00");
}

void DateBox::showCalendar()
{
    const QDate shown = date();
    calendar_->setSelectedDate(shown.isValid() ? shown : QDate::currentDate());
    showPopup();
}

// A picked day keeps the time shown.
void DateBox::pick(QDate picked)
{
    const QDateTime shown = dateTime();
    setDateTime(QDateTime(picked, shown.isValid() ? shown.time() : QTime(0, 0)));
    hidePopup();
}
