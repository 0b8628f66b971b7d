/*
 * Keeps an ini file as its list of lines and edits that list in place, so lines it never touches,
 * comments included, go back out as they came. load fills m_lines, value and intValue search it,
 * setValue rewrites or inserts one line, and save writes the list out. Every lookup goes through
 * findSection, sectionEnd and findKey, which work on line indexes. error() holds the text of the
 * last failure of load or save.
 */
#include "IniFile.h"

#include <QFile>
#include <QSaveFile>

namespace {

bool isSectionLine(const QString &line) {
    QString t = line.trimmed();
    return t.startsWith(u'[') && t.endsWith(u']');
}

QString sectionName(const QString &line) {
    QString t = line.trimmed();
    return t.mid(1, t.size() - 2).trimmed();
}

// Key of a "key=value" line; empty for comments and other lines.
QString keyOf(const QString &line) {
    QString t = line.trimmed();
    if (t.startsWith(u';') || t.startsWith(u'#'))
        return QString();
    qsizetype eq = t.indexOf(u'=');
    return eq > 0 ? t.left(eq).trimmed() : QString();
}

} // namespace

bool IniFile::load(const QString &path) {
    m_lines.clear();
    m_error.clear();
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = file.errorString();
        return false;
    }
    QByteArray bytes = file.readAll();
    // A leading UTF-8 byte order mark is dropped so that it does not become part of the first line
    // or of the first section's name.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QString text = QString::fromUtf8(bytes);
    // Line ends become "\n" for the split, and a file ending in a line break leaves a last empty
    // piece that is dropped: "a\r\nb\r\n" loads as two lines, not three.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_lines = text.split(u'\n');
    if (!m_lines.isEmpty() && m_lines.last().isEmpty())
        m_lines.removeLast();
    return true;
}

bool IniFile::save(const QString &path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = file.errorString();
        return false;
    }
    // Every line gets "\r\n", the last one included, so a file that ended with a line break saves
    // the same way.
    for (const QString &line : std::as_const(m_lines))
        file.write((line + QStringLiteral("\r\n")).toUtf8());
    if (!file.commit()) {
        m_error = file.errorString();
        return false;
    }
    m_error.clear();
    return true;
}

qsizetype IniFile::findSection(const QString &section) const {
    for (qsizetype i = 0; i < m_lines.size(); ++i)
        if (isSectionLine(m_lines[i]) && sectionName(m_lines[i]).compare(section, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Returns the index of the next section header, or the line count when none follows, so a
// section's entries are the lines strictly between the two.
qsizetype IniFile::sectionEnd(qsizetype sectionLine) const {
    qsizetype i = sectionLine + 1;
    while (i < m_lines.size() && !isSectionLine(m_lines[i]))
        ++i;
    return i;
}

qsizetype IniFile::findKey(qsizetype sectionLine, const QString &key) const {
    for (qsizetype i = sectionLine + 1, end = sectionEnd(sectionLine); i < end; ++i)
        if (keyOf(m_lines[i]).compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString IniFile::value(const QString &section, const QString &key, const QString &fallback) const {
    qsizetype s = findSection(section);
    qsizetype k = s < 0 ? -1 : findKey(s, key);
    if (k < 0)
        return fallback;
    const QString &line = m_lines[k];
    // Everything after the first '=' is the value, trimmed: "k = a=b" gives "a=b".
    return line.mid(line.indexOf(u'=') + 1).trimmed();
}

int IniFile::intValue(const QString &section, const QString &key, int fallback) const {
    bool ok = false;
    // A missing key gives an empty string, which fails toInt just as text that is not a number
    // does, so both cases return fallback.
    int n = value(section, key).toInt(&ok);
    return ok ? n : fallback;
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value) {
    QString clean = value;
    clean.replace(u'\r', u' ').replace(u'\n', u' ');
    const QString line = key + u'=' + clean;
    qsizetype s = findSection(section);
    if (s < 0) {
        m_lines.append(u'[' + section + u']');
        m_lines.append(line);
        return;
    }
    qsizetype k = findKey(s, key);
    if (k >= 0) {
        m_lines[k] = line;
        return;
    }
    // After the section's last entry, before any blank lines that separate it from the next.
    qsizetype at = sectionEnd(s);
    // Example: with "[A]", "x=1", "", "[B]", sectionEnd is 3 and the blank line moves at back to
    // 2, so the new key lands after "x=1". The loop stops at s + 1, so a header followed only by
    // blank lines gets the key directly below it.
    while (at - 1 > s && m_lines[at - 1].trimmed().isEmpty())
        --at;
    m_lines.insert(at, line);
}
