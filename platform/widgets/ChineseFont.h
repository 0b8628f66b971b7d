#pragma once

#include <QFont>
#include <QString>

// The face Chinese text is drawn in whatever the locale (fonts-noto-cjk). Without it named,
// the system's fallback for Han characters under a non-Chinese locale is a Japanese face.
inline const QString ChineseFontFamily = QStringLiteral("Noto Sans CJK SC");

// font with the Chinese face as the first fallback after the families it names.
QFont WithChineseFallback(QFont font);
// font with the Chinese face first: the application font.
QFont ChineseFirst(QFont font);
