#pragma once

#include <QString>
#include <QStringList>

// A plain Windows-style ini file: "[Section]" lines and "key=value" lines, UTF-8, values
// written as they are (no quoting or escapes), sections and keys matched case-insensitively.
// Lines it does not change are written back unchanged.
class IniFile {
public:
    // A missing file reads as empty; an unreadable one sets error().
    bool load(const QString &path);
    // Written to a temporary file and renamed into place, so a failed write leaves the old file.
    bool save(const QString &path);
    QString error() const { return m_error; }

    QString value(const QString &section, const QString &key, const QString &fallback = QString()) const;
    int intValue(const QString &section, const QString &key, int fallback = 0) const;
    // Line breaks in a value would start new lines in the file: they become blanks.
    void setValue(const QString &section, const QString &key, const QString &value);

private:
    qsizetype findSection(const QString &section) const;
    qsizetype findKey(qsizetype sectionLine, const QString &key) const;
    qsizetype sectionEnd(qsizetype sectionLine) const;

    QStringList m_lines;
    QString m_error;
};
