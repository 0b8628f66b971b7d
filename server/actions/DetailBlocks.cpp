/*
 * Reads a bill request's detail blocks from flat JSON fields. Each block n has a table name and
 * counts of inserts, edits and deletes, and each entry is a JSON array of strings. A missing
 * member, a bad count or a short entry refuses the whole request with the same message.
 * keyConditionId recognises a condition only in the form key=number.
 */
#include "DetailBlocks.h"

#include "ActionRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

const QString BadBlockText = QStringLiteral("明细数据格式不正确！");

QString member(const JsonFields &body, const QString &key)
{
    std::optional<QString> text = body.text(key);
    if (!text)
        throw ActionRefusal(BadBlockText);
    return *text;
}

// Accepts only a non-negative integer after trimming: " 3 " gives 3, while "-1" or "x" is refused.
int count(const JsonFields &body, const QString &key)
{
    bool ok = false;
    const int n = member(body, key).trimmed().toInt(&ok);
    if (!ok || n < 0)
        throw ActionRefusal(BadBlockText);
    return n;
}

// An entry's texts: a JSON array of strings with at least minSize members.
QStringList entry(const JsonFields &body, const QString &key, qsizetype minSize)
{
    // Text that is not a JSON array yields no members, so it fails the size test below. Members
    // that are not strings become empty texts.
    const QJsonDocument doc = QJsonDocument::fromJson(member(body, key).toUtf8());
    QStringList texts;
    if (doc.isArray())
        for (const QJsonValue &v : doc.array())
            texts << v.toString();
    if (texts.size() < minSize)
        throw ActionRefusal(BadBlockText);
    return texts;
}

}  // namespace

std::vector<DetailBlock> readDetailBlocks(const JsonFields &body, int blockCount)
{
    std::vector<DetailBlock> blocks;
    // Entry numbers run on across blocks, not within each block: with insertcnt0=2 and
    // insertcnt1=1, block 1 reads insertdata2.
    int insertSeq = 0, editSeq = 0, deleteSeq = 0;
    for (int n = 0; n < blockCount; ++n) {
        const QString N = QString::number(n);
        DetailBlock block;
        block.table = member(body, QStringLiteral("detailtbname") + N).trimmed();
        for (int i = count(body, QStringLiteral("insertcnt") + N); i > 0; --i) {
            const QStringList t = entry(body, QStringLiteral("insertdata") + QString::number(insertSeq++), 2);
            block.inserts.push_back({t[0], t[1]});
        }
        for (int i = count(body, QStringLiteral("editcnt") + N); i > 0; --i) {
            const QStringList t = entry(body, QStringLiteral("editdata") + QString::number(editSeq++), 4);
            // An edit keeps only its first and fourth texts; the second and third need only exist.
            block.edits.push_back({t[0], t[3]});
        }
        for (int i = count(body, QStringLiteral("delcnt") + N); i > 0; --i)
            block.deletes << entry(body, QStringLiteral("deldata") + QString::number(deleteSeq++), 1).first();
        blocks.push_back(std::move(block));
    }
    return blocks;
}

qint64 keyConditionId(const QString &condition, const QString &keyColumn)
{
    static const QRegularExpression form(QStringLiteral("^\\s*(\\w+)\\s*=\\s*(\\d+)\\s*$"));
    const QRegularExpressionMatch m = form.match(condition);
    // The whole condition must be one word equal to digits, and that word must be keyColumn in any
    // case. For key "id", "ID = 42" gives 42, but "id=42 or 1=1" gives -1.
    if (!m.hasMatch() || m.captured(1).compare(keyColumn, Qt::CaseInsensitive) != 0)
        return -1;
    bool ok = false;
    const qint64 id = m.captured(2).toLongLong(&ok);
    // Also -1 when the digits overflow qint64.
    return ok ? id : -1;
}
