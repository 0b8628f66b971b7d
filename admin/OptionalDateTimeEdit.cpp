/*
 * Wraps a QDateTimeEdit so that its minimum, 1900-01-01 00:00, stands for no value. At that value
 * the edit shows a blank, text returns empty, and clear sets it back. DateTimeValueText formats
 * stored values with the same pattern.
 */
#include "OptionalDateTimeEdit.h"

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QToolButton>

namespace {

// The value that stands for "empty": shown as a blank.
const QDateTime EmptyValue(QDate(1900, 1, 1), QTime(0, 0));
const QString TextFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

}  // namespace

OptionalDateTimeEdit::OptionalDateTimeEdit(QWidget *parent)
    : QWidget(parent), edit_(new QDateTimeEdit), clear_(new QToolButton), now_(new QToolButton)
{
    edit_->setDisplayFormat(TextFormat);
    edit_->setMinimumDateTime(EmptyValue);
    // With the empty value as the minimum, this blank text is shown in its place, and nothing
    // earlier can be entered.
    edit_->setSpecialValueText(QStringLiteral(" "));
    edit_->setCalendarPopup(true);
    clear_->setText(QStringLiteral("清除"));
    now_->setText(QStringLiteral("现在"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit_, 1);
    layout->addWidget(clear_);
    layout->addWidget(now_);
    setFocusProxy(edit_);
    connect(clear_, &QToolButton::clicked, this, &OptionalDateTimeEdit::clear);
    connect(now_, &QToolButton::clicked, this, [this] { setDateTime(QDateTime::currentDateTime()); });
    // Without this call the edit would keep QDateTimeEdit's own default instead of starting empty.
    clear();
}

QString OptionalDateTimeEdit::text() const
{
    return isEmpty() ? QString() : edit_->dateTime().toString(TextFormat);
}

bool OptionalDateTimeEdit::isEmpty() const
{
    return edit_->dateTime() == EmptyValue;
}

void OptionalDateTimeEdit::setDateTime(const QDateTime &value)
{
    // Invalid values and any moment not after the empty value are stored as the empty value.
    edit_->setDateTime(value.isValid() && value > EmptyValue ? value : EmptyValue);
}

void OptionalDateTimeEdit::clear()
{
    edit_->setDateTime(EmptyValue);
}

QString DateTimeValueText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    const QDateTime moment = value.toDateTime();
    // A value that does not convert to a valid date-time is returned as its own text rather than
    // dropped.
    return moment.isValid() ? moment.toString(TextFormat) : value.toString();
}
