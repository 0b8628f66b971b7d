#pragma once

#include <QString>

#include <optional>

// The account settings that the client's start reads as integers, with the smallest value
// each may hold; nullopt for a setting kept as text.
std::optional<int> IntegerSettingMinimum(const QString &cfgkey);

// Empty when value may be stored under cfgkey; else the message naming the setting by name.
QString AccountSettingProblem(const QString &cfgkey, const QString &name, const QString &value);
