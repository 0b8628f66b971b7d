#include "DateBox.h"

#include <QCalendarWidget>
#include <QRegularExpressionValidator>

namespace {

const QString DateFormat = QStringLiteral("yyyy-MM-dd");

} // namespace

DateBox::DateBox(QWidget *parent) : PopupEdit(parent), calendar_(new QCalendarWidget)
{
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9-]{0,10}")), this));
    setPopupWidget(calendar_);
    connect(this, &PopupEdit::popupRequested, this, &DateBox::showCalendar);
    connect(calendar_, &QCalendarWidget::activated, this, [this](QDate picked) {
        setDate(picked);
        hidePopup();
    });
    connect(calendar_, &QCalendarWidget::clicked, this, [this](QDate picked) {
        setDate(picked);
        hidePopup();
    });
}

QDate DateBox::date() const
{
    return QDate::fromString(text().trimmed(), DateFormat);
}

void DateBox::setDate(const QDate &date)
{
    setText(date.isValid() ? date.toString(DateFormat) : QString());
}

bool DateBox::isEmpty() const
{
    return text().trimmed().isEmpty();
}

bool DateBox::isReadable() const
{
    return isEmpty() || date().isValid();
}

void DateBox::showCalendar()
{
    const QDate shown = date();
    calendar_->setSelectedDate(shown.isValid() ? shown : QDate::currentDate());
    showPopup();
}
