#pragma once

#include <QString>

// First pinyin letters of the GB2312 characters ("样品" -> "YP", "A4纸" -> "A4Z").
// ASCII stays as it is; every other character (GB2312 signs, characters outside
// GB2312) is kept unchanged.
QString PinyinInitials(const QString &text);
