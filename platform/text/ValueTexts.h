#pragma once

#include <QString>

// The refusal of a value that is not of its column's type, as the server and the grids say it:
// "【" column "】的值类型不正确：" and the value as it was typed or sent, a long one cut short.
QString MisfitValueText(const QString &column, const QString &value);
