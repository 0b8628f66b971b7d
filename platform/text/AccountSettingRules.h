#pragma once

#include <QString>

#include <QList>

#include <optional>

// The account settings that the client's start reads as integers, with the smallest value
// each may hold; nullopt for a setting kept as text.
std::optional<int> IntegerSettingMinimum(const QString &cfgkey);

// Empty when value may be stored under cfgkey; else the message naming the setting by name.
QString AccountSettingProblem(const QString &cfgkey, const QString &name, const QString &value);

// The values a setting offers, when it offers choices: the flags "否"/"是", the print
// pictures none, full pictures or thumbnails (as the print engine reads them). Empty for a
// setting of free text or number.
struct SettingChoice {
    QString value;
    QString text;
};
QList<SettingChoice> AccountSettingChoices(const QString &cfgkey);
// How value reads among the setting's choices: a flag other than 0 is on, a picture setting
// above 1 the thumbnails; value itself when the setting has no choices.
QString AccountSettingText(const QString &cfgkey, const QString &value);
