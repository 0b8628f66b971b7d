/*
 * Caches translated reads under a key made of the reader, table, field list, sort and the
 * condition's tokens, where each literal is replaced by a marker for its kind. read() looks the
 * key up under the mutex and picks the first variant whose inspected literals equal this
 * request's. It then moves that variant and its entry to the front and binds this request's values
 * into a copy of the kept query. On a miss it translates under LiteralTracking, records which
 * literal slots the translation looked at, and keeps the result through keep(), which keeps the
 * lists in most-recent-first order and trims them by variant count, entry count and estimated
 * bytes.
 */
#include "ReadShapes.h"

#include "CommittedCache.h"
#include "SqlGrammar.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Variants of one shape kept: the lists of a day differ in the literals the translation looks at
// (search patterns) only now and then.
constexpr size_t VariantsPerShape = 8;

// A literal token as a variant compares it: its kind and its text.
QString literalText(const sqlg::Token &t)
{
    // The kind prefix keeps a number and a string with the same text apart: the number 5 compares
    // as "n5".
    return (t.kind == sqlg::TokenKind::String ? u's' : u'n') + t.text;
}

// The condition's tokens with each literal as its kind alone: the integers, reals and texts
// the grammar reads them as.
void appendShape(QString &key, const std::vector<sqlg::Token> &tokens)
{
    for (const sqlg::Token &t : tokens) {
        switch (t.kind) {
        case sqlg::TokenKind::Number: key += sqlg::isRealLiteral(t) ? QStringLiteral("\x01r") : QStringLiteral("\x01i"); break;
        case sqlg::TokenKind::String: key += QStringLiteral("\x01s"); break;
        default: key += t.text; break;
        }
        // The separator keeps neighbouring tokens from running together, so the tokens "a" "b" and
        // the single token "ab" give different keys.
        key += u' ';
    }
}

// Each value that literalOfSlot reports as a slot marker is replaced by literals[slot], and other
// values are kept as they are; literals must hold an entry for every slot a marker names.
QVariantList bound(const QVariantList &params, const std::vector<QVariant> &literals)
{
    QVariantList out = params;
    for (QVariant &p : out)
        if (const std::optional<int> slot = sqlg::literalOfSlot(p))
            p = literals[size_t(*slot)];
    return out;
}

// The kept read with this request's literals in place of their markers.
ReadQuery withLiterals(const ReadQuery &kept, const std::vector<QVariant> &literals)
{
    ReadQuery q = kept;
    q.params = bound(kept.params, literals);
    q.countParams = bound(kept.countParams, literals);
    q.keysParams = bound(kept.keysParams, literals);
    // The read by the text index, and its check, carry markers of the same literals.
    if (kept.indexed)
        q.indexed = std::make_shared<const ReadQuery>(withLiterals(*kept.indexed, literals));
    q.indexedWhenParams = bound(kept.indexedWhenParams, literals);
    return q;
}

qint64 textBytes(const QString &s)
{
    // Estimates UTF-16 storage at two bytes per QChar, so "abc" counts as 6.
    return 2 * s.size();
}

// Bound values hold texts as long as a condition's literals: a search's pattern, or the phrase
// made of it.
qint64 paramBytes(const QVariantList &params)
{
    qint64 bytes = 0;
    for (const QVariant &p : params)
        bytes += 32 + (p.typeId() == QMetaType::QString ? textBytes(p.toString()) : 0);
    return bytes;
}

// About what a kept read holds.
qint64 keptBytes(const QString &key, const ReadQuery &q)
{
    // The 256 covers the fixed part of a ReadQuery. The nested indexed read is added with an empty
    // key, so the key is counted only once.
    qint64 bytes = 256 + textBytes(key);
    for (const QString *s : {&q.relationSql, &q.fromSql, &q.rowKeySql, &q.selectList, &q.orderBy, &q.reversedOrderBy,
                             &q.countFromSql, &q.keysFromSql, &q.keySql, &q.keysOrderBy, &q.keysReversedOrderBy})
        bytes += textBytes(*s);
    for (const FieldDef &f : q.fields)
        bytes += 96 + textBytes(f.name);
    bytes += textBytes(q.indexedWhen) + paramBytes(q.indexedWhenParams);
    if (q.indexed)
        bytes += keptBytes(QString(), *q.indexed);
    return bytes + paramBytes(q.params) + paramBytes(q.countParams) + paramBytes(q.keysParams);
}

// Only the inspected slots must match, so a request that differs in literals the translation never
// looked at still reuses the variant.
bool fits(const std::vector<int> &inspected, const std::vector<QString> &values, const std::vector<sqlg::Token> &literals)
{
    for (size_t i = 0; i < inspected.size(); ++i)
        if (literalText(literals[size_t(inspected[i])]) != values[i])
            return false;
    return true;
}

}  // namespace

ReadQuery ReadShapes::read(const QString &readerKey, QStringView table, QStringView fields, QStringView sort,
                           QStringView condition, const std::function<ReadQuery()> &translate)
{
    // A limit of zero or fewer entries turns the cache off, and every call translates.
    if (limits_.entries <= 0)
        return translate();
    std::vector<sqlg::Token> literals;
    std::vector<QVariant> values;
    QString key;
    appendKeyPart(key, readerKey);
    appendKeyPart(key, table);
    appendKeyPart(key, fields);
    appendKeyPart(key, sort);
    const std::vector<sqlg::Token> tokens = sqlg::tokenize(condition);
    appendShape(key, tokens);
    for (const sqlg::Token &t : tokens) {
        // Only literal tokens carry a slot. literals and values grow in token order, and later
        // code indexes them by slot number.
        if (t.slot < 0)
            continue;
        const QVariant value = sqlg::tokenValue(t);
        // A non-finite real is never cached, so the translator's own refusal of it is what the
        // caller sees.
        if (value.typeId() == QMetaType::Double && !std::isfinite(value.toDouble()))
            return translate();   // which refuses it as the translator does
        literals.push_back(t);
        values.push_back(value);
    }
    {
        std::lock_guard lock(mutex_);
        if (const auto it = index_.constFind(key); it != index_.constEnd()) {
            std::vector<Variant> &variants = (*it)->variants;
            const auto found = std::find_if(variants.begin(), variants.end(),
                                            [&](const Variant &v) { return fits(v.inspected, v.values, literals); });
            if (found != variants.end()) {
                // splice moves the node without invalidating list iterators, so the iterators
                // stored in index_ stay valid.
                entries_.splice(entries_.begin(), entries_, *it);
                // rotate brings the matching variant to the front and keeps the others in their
                // order, which preserves most-recent-first.
                std::rotate(variants.begin(), found, found + 1);
                const std::shared_ptr<const ReadQuery> kept = variants.front().query;
                return withLiterals(*kept, values);
            }
        }
    }
    // Translation runs outside the mutex, so two concurrent misses on one key may both translate
    // and both keep a variant. If translate throws, nothing is kept.
    std::optional<ReadQuery> marked;
    Variant variant;
    {
        sqlg::LiteralTracking tracking(condition);
        marked = translate();
        variant.inspected = tracking.inspected();
        // Once a literal has gone into another text, any change to it could change the result, so
        // every slot becomes inspected.
        if (tracking.otherCondition())   // the literals went into another text: they all decide
            for (size_t i = 0; i < literals.size(); ++i)
                variant.inspected.push_back(int(i));
    }
    // Sorting and removing duplicates lines values up with the slots in ascending order, each slot
    // once.
    std::sort(variant.inspected.begin(), variant.inspected.end());
    variant.inspected.erase(std::unique(variant.inspected.begin(), variant.inspected.end()), variant.inspected.end());
    for (int slot : variant.inspected)
        variant.values.push_back(literalText(literals[size_t(slot)]));
    ReadQuery q = withLiterals(*marked, values);
    // A read that bound the current time holds only for that moment, so it is returned but not
    // kept.
    if (!marked->usesNow) {
        variant.bytes = keptBytes(key, *marked);
        for (const QString &value : variant.values)
            variant.bytes += 32 + textBytes(value);
        variant.query = std::make_shared<const ReadQuery>(std::move(*marked));
        keep(key, std::move(variant));
    }
    return q;
}

void ReadShapes::keep(const QString &key, Variant variant)
{
    const qint64 bytes = variant.bytes;
    std::lock_guard lock(mutex_);
    auto it = index_.find(key);
    if (it == index_.end()) {
        // A new shape starts empty at the front, and index_ stores the iterator to its node.
        entries_.push_front(Entry{key, {}, 0});
        it = index_.insert(key, entries_.begin());
    } else {
        entries_.splice(entries_.begin(), entries_, *it);
    }
    Entry &entry = **it;
    entry.variants.insert(entry.variants.begin(), std::move(variant));
    entry.bytes += bytes;
    bytes_ += bytes;
    // A ninth variant pushes out the one used longest ago, and its bytes leave both totals.
    if (entry.variants.size() > VariantsPerShape) {
        entry.bytes -= entry.variants.back().bytes;
        bytes_ -= entry.variants.back().bytes;
        entry.variants.pop_back();
    }
    // Entries are evicted from the back, the least recently used, until both limits hold. The
    // entry just kept may go too, when its bytes alone exceed the limit.
    while (!entries_.empty() && (qsizetype(entries_.size()) > limits_.entries || bytes_ > limits_.bytes)) {
        bytes_ -= entries_.back().bytes;
        index_.remove(entries_.back().key);
        entries_.pop_back();
    }
}

qsizetype ReadShapes::entries() const
{
    std::lock_guard lock(mutex_);
    return qsizetype(entries_.size());
}

qint64 ReadShapes::bytes() const
{
    std::lock_guard lock(mutex_);
    return bytes_;
}
