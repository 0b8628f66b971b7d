/*
 * Holds the ReportTemplate being designed and the index of the current page, and routes edits
 * through the undo stack. Most edits call edit(): a lambda changes a copy of the current page, and
 * if it reports a change, a PageEditCommand with the whole page before and after is pushed, and
 * its redo applies it at once through replacePage. The lambda returns nullopt when nothing
 * changed, so nothing is pushed. It returns an empty string to accept the edit, or a message that
 * refuses it and leaves the document untouched. Adding, deleting and moving pages push their
 * commands directly. Each applied change emits changed() so views rebuild, and object lookups
 * search the current page only.
 */
#include "DesignerDocument.h"

#include "DesignerBandRules.h"
#include "DesignerProperties.h"

#include "TemplateFile.h"

#include <QSet>

// One edit of one page: the page before and after (none: the page does not exist).
class PageEditCommand : public QUndoCommand {
public:
    // A missing before page means the command inserts the page; a missing after page means it
    // removes it. This is why redo and undo pass whether the other side exists as the replaces
    // flag.
    PageEditCommand(DesignerDocument &document, int page, std::optional<ReportPage> before,
                    std::optional<ReportPage> after, const QString &label)
        : QUndoCommand(label), document_(document), page_(page), before_(std::move(before)), after_(std::move(after))
    {
    }
    void redo() override { document_.replacePage(page_, after_, before_.has_value()); }
    void undo() override { document_.replacePage(page_, before_, after_.has_value()); }

private:
    DesignerDocument &document_;
    int page_;
    std::optional<ReportPage> before_, after_;
};

// A page moved to another place in the page order.
class PageMoveCommand : public QUndoCommand {
public:
    // undo moves the page from to back to from, the exact inverse of redo.
    PageMoveCommand(DesignerDocument &document, int from, int to)
        : QUndoCommand(QStringLiteral("移动页")), document_(document), from_(from), to_(to)
    {
    }
    void redo() override { document_.shiftPage(from_, to_); }
    void undo() override { document_.shiftPage(to_, from_); }

private:
    DesignerDocument &document_;
    int from_, to_;
};

namespace {

constexpr double kPxPerMm = 96.0 / 25.4;
// Pasted objects step diagonally by this amount until they cover no existing object exactly.
constexpr double kPasteStep = 8;   // pixels a pasted copy moves off the original

QString objectPrefix(ObjectKind kind)
{
    switch (kind) {
    case ObjectKind::Memo: return QStringLiteral("Memo");
    case ObjectKind::SysMemo: return QStringLiteral("SysMemo");
    case ObjectKind::Picture: return QStringLiteral("Picture");
    case ObjectKind::Barcode: return QStringLiteral("BarCode");
    case ObjectKind::Line: return QStringLiteral("Line");
    case ObjectKind::Shape: return QStringLiteral("Shape");
    case ObjectKind::CheckBox: return QStringLiteral("CheckBox");
    case ObjectKind::RichText: return QStringLiteral("Rich");
    }
    return QStringLiteral("Object");
}

QString bandPrefix(BandKind kind) { return QString::fromLatin1(bandTag(kind)).mid(4); }   // "TfrxMasterData"

// Lines have zero height. Every kind not listed gets the text size.
QSizeF defaultSize(ObjectKind kind)
{
    switch (kind) {
    case ObjectKind::Picture: return {96, 96};
    case ObjectKind::Barcode: return {160, 56};
    case ObjectKind::Line: return {120, 0};
    case ObjectKind::Shape: return {96, 48};
    case ObjectKind::CheckBox: return {16, 16};
    default: return {120, 20};
    }
}

QVector<ReportObject> &objectsOf(ReportPage &page, int band)
{
    // -1 selects the page's own objects. Callers check the band against the band count first.
    return band < 0 ? page.objects : page.bands[band].objects;
}

void collectNames(const ReportTemplate &report, QSet<QString> &names)
{
    // Names are gathered lowercase from every page, so uniqueness holds across the whole template
    // without regard to case.
    for (const auto &page : report.pages) {
        names.insert(page.name.toLower());
        for (const auto &o : page.objects)
            names.insert(o.name.toLower());
        for (const auto &band : page.bands) {
            names.insert(band.name.toLower());
            for (const auto &o : band.objects)
                names.insert(o.name.toLower());
        }
    }
}

} // namespace

DesignerDocument::DesignerDocument(ReportTemplate report, QObject *parent) : QObject(parent), report_(std::move(report))
{
    // The constructor makes sure a page always exists, so page() stays valid. deletePage refuses
    // to remove the last one.
    if (report_.pages.isEmpty()) {
        ReportPage page;
        page.id = report_.newId();
        page.name = QStringLiteral("Page1");
        report_.pages.append(page);
    }
}

void DesignerDocument::setPageIndex(int index)
{
    // Switching pages is not an undo step. An out-of-range or unchanged index is ignored.
    if (index < 0 || index >= report_.pages.size() || index == page_)
        return;
    page_ = index;
    emit changed();
}

std::optional<DesignerDocument::ObjectRef> DesignerDocument::findObject(quint64 id) const
{
    const ReportPage &p = page();
    // Page-level objects are searched first. Their ObjectRef has band -1.
    for (int i = 0; i < p.objects.size(); ++i)
        if (p.objects[i].id == id)
            return ObjectRef{-1, i};
    for (int b = 0; b < p.bands.size(); ++b)
        for (int i = 0; i < p.bands[b].objects.size(); ++i)
            if (p.bands[b].objects[i].id == id)
                return ObjectRef{b, i};
    return std::nullopt;
}

const ReportObject *DesignerDocument::object(quint64 id) const
{
    const auto ref = findObject(id);
    if (!ref)
        return nullptr;
    return ref->band < 0 ? &page().objects[ref->index] : &page().bands[ref->band].objects[ref->index];
}

int DesignerDocument::bandIndex(quint64 bandId) const
{
    for (int b = 0; b < page().bands.size(); ++b)
        if (page().bands[b].id == bandId)
            return b;
    return -1;
}

// For example, with Memo1 and memo2 present, the result is Memo3. Each call scans the whole
// template.
QString DesignerDocument::uniqueName(const QString &prefix) const
{
    QSet<QString> names;
    collectNames(report_, names);
    for (int n = 1;; ++n) {
        const QString name = prefix + QString::number(n);
        if (!names.contains(name.toLower()))
            return name;
    }
}

QString DesignerDocument::edit(const QString &label, const Change &change)
{
    ReportPage after = page();
    const std::optional<QString> error = change(after);
    // An error or a no-change result returns without pushing. The lambda receives a copy, so a
    // refused edit leaves the page as it was.
    if (!error || !error->isEmpty())
        return error.value_or(QString());
    undo_.push(new PageEditCommand(*this, page_, page(), std::move(after), label));
    return {};
}

void DesignerDocument::replacePage(int index, const std::optional<ReportPage> &page, bool replaces)
{
    // Inserting a page makes it current. After a removal, page_ is clamped into range.
    if (page && replaces) {
        report_.pages[index] = *page;
    } else if (page) {
        report_.pages.insert(index, *page);
        page_ = index;
    } else {
        report_.pages.remove(index);
    }
    page_ = qBound(0, page_, int(report_.pages.size()) - 1);
    emit changed();
}

QString DesignerDocument::placeObjects(const QVector<Placement> &placements, const QString &label)
{
    return edit(label, [&](ReportPage &p) -> std::optional<QString> {
        QVector<ReportObject> moving;
        for (const auto &place : placements) {
            const auto ref = findObject(place.id);
            // Every placement is checked before anything moves, so one bad entry refuses the whole
            // edit.
            if (!ref || place.band >= p.bands.size() || place.rect.width() < 0 || place.rect.height() < 0)
                return QStringLiteral("无法放置对象");
            const ReportObject &o = objectsOf(p, ref->band)[ref->index];
            // Unchanged placements are skipped. If none changes, no undo step is made.
            if (ref->band == place.band && o.rect == place.rect)
                continue;
            moving.append(o);
            moving.last().rect = place.rect;
        }
        if (moving.isEmpty())
            return std::nullopt;   // nothing to undo
        // Objects that change band leave their old one and go last in the new one;
        // the others keep their place in their band.
        for (const auto &place : placements) {
            const auto it = std::find_if(moving.begin(), moving.end(), [&](const auto &o) { return o.id == place.id; });
            if (it == moving.end())
                continue;
            // findObject reads the unmodified current page, whose band indices match p. An object
            // that changes band is found in its old list by id.
            const auto ref = findObject(place.id);
            auto &from = objectsOf(p, ref->band);
            if (ref->band == place.band) {
                from[ref->index] = *it;
                continue;
            }
            from.erase(std::find_if(from.begin(), from.end(), [&](const auto &o) { return o.id == place.id; }));
            objectsOf(p, place.band).append(*it);
        }
        return QString();
    });
}

QString DesignerDocument::setObjectProperty(const QList<quint64> &ids, const QString &key, const QVariant &value)
{
    return edit(QStringLiteral("修改属性"), [&](ReportPage &p) -> std::optional<QString> {
        bool changed = false;
        for (quint64 id : ids) {
            const auto ref = findObject(id);
            if (!ref)
                continue;
            ReportObject &o = objectsOf(p, ref->band)[ref->index];
            // Ids that are not found, and properties this kind lacks, are skipped. An error from
            // any setter refuses the whole edit.
            if (!objectValue(o, key).isValid())
                continue;   // a property this kind does not have
            const QVariant before = objectValue(o, key);
            if (QString error = setObjectValue(o, key, value); !error.isEmpty())
                return error;
            changed = changed || objectValue(o, key) != before;
        }
        return changed ? std::optional<QString>(QString()) : std::nullopt;
    });
}

QString DesignerDocument::setBandProperty(quint64 bandId, const QString &key, const QVariant &value)
{
    // The band is looked up on the current page. The lambda's copy has the same order, so index b
    // is valid there too.
    const int b = bandIndex(bandId);
    if (b < 0)
        return QStringLiteral("没有这个区");
    return edit(QStringLiteral("修改区属性"), [&](ReportPage &p) -> std::optional<QString> {
        const QVariant before = bandValue(p.bands[b], key);
        if (const QString error = setBandValue(p.bands[b], key, value); !error.isEmpty())
            return error;
        if (bandValue(p.bands[b], key) == before)
            return std::nullopt;   // nothing to undo
        // A new height moves the bands below it through restackBands.
        if (key == QLatin1String("height"))
            restackBands(p);
        return QString();
    });
}

QString DesignerDocument::setPageProperty(const QString &key, const QVariant &value)
{
    return edit(QStringLiteral("修改页面属性"), [&](ReportPage &p) -> std::optional<QString> {
        const QVariant before = pageValue(p, key);
        if (const QString error = setPageValue(p, key, value); !error.isEmpty())
            return error;
        return pageValue(p, key) == before ? std::nullopt : std::optional<QString>(QString());
    });
}

quint64 DesignerDocument::addObject(ObjectKind kind, int band, const QPointF &at)
{
    // band -1 adds to the page itself. An index past the last band returns 0.
    if (band >= page().bands.size())
        return 0;
    ReportObject o;
    o.kind = kind;
    o.id = report_.newId();
    o.name = uniqueName(objectPrefix(kind));
    o.rect = QRectF(at, defaultSize(kind));
    // A new barcode gets a fixed value, so it shows bars straight away.
    if (kind == ObjectKind::Barcode)
        o.text = QStringLiteral("12345678");
    const QString error = edit(QStringLiteral("添加 %1").arg(o.name), [&](ReportPage &p) {
        objectsOf(p, band).append(o);
        return QString();
    });
    // The id is allocated before the edit, and 0 is returned when the edit fails.
    return error.isEmpty() ? o.id : 0;
}

quint64 DesignerDocument::addDataField(int band, const QPointF &at, const QString &dataSet, const QString &field)
{
    if (band >= page().bands.size())
        return 0;
    ReportObject o;
    o.id = report_.newId();
    o.name = uniqueName(objectPrefix(ObjectKind::Memo));
    o.rect = QRectF(at, defaultSize(ObjectKind::Memo));
    o.text = dataFieldText(dataSet, field);
    const QString error = edit(QStringLiteral("添加字段 %1").arg(field), [&](ReportPage &p) {
        objectsOf(p, band).append(o);
        return QString();
    });
    return error.isEmpty() ? o.id : 0;
}

void DesignerDocument::deleteObjects(const QList<quint64> &ids)
{
    edit(QStringLiteral("删除对象"), [&](ReportPage &p) -> std::optional<QString> {
        const QSet<quint64> gone(ids.begin(), ids.end());
        // The ids are removed from the page and every band. If none was found, no undo step is
        // made.
        qsizetype removed = p.objects.removeIf([&](const auto &o) { return gone.contains(o.id); });
        for (auto &band : p.bands)
            removed += band.objects.removeIf([&](const auto &o) { return gone.contains(o.id); });
        return removed ? std::optional<QString>(QString()) : std::nullopt;
    });
}

quint64 DesignerDocument::addBand(BandKind kind, int dataBand, QString *error)
{
    // The data band is taken as an index into the current order and stored as an id.
    // sortBandsByTop may reorder the bands, so the index is found again after sorting.
    const quint64 dataBandId = dataBand >= 0 && dataBand < page().bands.size() ? page().bands[dataBand].id : 0;
    ReportBand band;
    band.id = report_.newId();
    band.kind = kind;
    band.name = uniqueName(bandPrefix(kind));
    band.height = 24;
    band.width = DesignerLayout(page()).printableArea().width();
    const QString failure = edit(QStringLiteral("添加 %1").arg(band.name), [&](ReportPage &p) -> std::optional<QString> {
        sortBandsByTop(p);
        int master = -1;
        for (int b = 0; b < p.bands.size(); ++b)
            if (p.bands[b].id == dataBandId)
                master = b;
        const BandPlacement place = placeNewBand(p, kind, master);
        if (place.index < 0)
            return place.error;
        if (kind == BandKind::MasterData || kind == BandKind::DetailData) {
            QStringList used;
            for (const auto &b : p.bands)
                used.append(b.dataSet);
            const QStringList names = designerDataSetNames();
            const auto free = std::find_if(names.begin(), names.end(), [&](const auto &n) { return !used.contains(n); });
            // Data bands get the first dataset name that no band uses yet, or else the first name.
            band.dataSet = free == names.end() ? names.first() : *free;
        }
        p.bands.insert(place.index, band);
        // The new band is inserted at its place in the order, and restacking gives it and the
        // bands below it new tops.
        restackBands(p);
        return QString();
    });
    if (error)
        *error = failure;
    return failure.isEmpty() ? band.id : 0;
}

QString DesignerDocument::deleteBand(quint64 bandId)
{
    return edit(QStringLiteral("删除区"), [&](ReportPage &p) -> std::optional<QString> {
        sortBandsByTop(p);
        int index = -1;
        // A band that is not found leaves index at -1, and bandDeletionError decides on that
        // value.
        for (int b = 0; b < p.bands.size(); ++b)
            if (p.bands[b].id == bandId)
                index = b;
        if (const QString error = bandDeletionError(p, index); !error.isEmpty())
            return error;
        p.bands.remove(index);
        restackBands(p);
        return QString();
    });
}

QVector<QRectF> DesignerDocument::rectsOf(const QList<quint64> &ids) const
{
    QVector<QRectF> rects;
    for (quint64 id : ids)
        if (const ReportObject *o = object(id))
            rects.append(o->rect);
    return rects;
}

void DesignerDocument::setRects(const QList<quint64> &ids, const QVector<QRectF> &rects, const QString &label)
{
    QVector<Placement> places;
    // Ids and rectangles are paired by position up to the shorter list. Each object keeps its
    // band, and all of them form one undo step.
    for (int i = 0; i < ids.size() && i < rects.size(); ++i)
        if (const auto ref = findObject(ids[i]))
            places.append({ids[i], ref->band, rects[i]});
    placeObjects(places, label);
}

void DesignerDocument::align(const QList<quint64> &ids, Alignment how)
{
    setRects(ids, aligned(rectsOf(ids), how), QStringLiteral("对齐"));
}

void DesignerDocument::distribute(const QList<quint64> &ids, Spacing how)
{
    setRects(ids, distributed(rectsOf(ids), how), QStringLiteral("等距"));
}

void DesignerDocument::addPage()
{
    ReportPage page;
    page.id = report_.newId();
    page.name = uniqueName(QStringLiteral("Page"));
    const int index = int(report_.pages.size());
    // Pushing the command runs its redo, which appends the page and makes it current.
    undo_.push(new PageEditCommand(*this, index, std::nullopt, page, QStringLiteral("添加页")));
    setPageIndex(index);
}

QString DesignerDocument::deletePage(int index)
{
    if (index < 0 || index >= report_.pages.size())
        return QStringLiteral("没有这一页");
    // The last page is never deleted.
    if (report_.pages.size() == 1)
        return QStringLiteral("模板至少要有一页");
    undo_.push(new PageEditCommand(*this, index, report_.pages[index], std::nullopt, QStringLiteral("删除页")));
    return {};
}

void DesignerDocument::movePage(int from, int to)
{
    const int count = int(report_.pages.size());
    // Invalid or equal indices push nothing.
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    undo_.push(new PageMoveCommand(*this, from, to));
}

void DesignerDocument::shiftPage(int from, int to)
{
    report_.pages.move(from, to);
    // Both redo and undo leave the page that was moved current.
    page_ = to;
    emit changed();
}

QByteArray DesignerDocument::copyObjects(const QList<quint64> &ids) const
{
    ReportTemplate fragment;
    ReportPage holder;
    for (quint64 id : ids)
        if (const ReportObject *o = object(id))
            holder.objects.append(*o);
    if (holder.objects.isEmpty())
        return {};
    fragment.pages.append(holder);
    // The objects are saved as a one-page template, with their stored rectangles, so pasteObjects
    // can read them back with loadTemplate. If none of the ids is found, the result is empty.
    return saveTemplate(fragment);
}

QList<quint64> DesignerDocument::pasteObjects(const QByteArray &copied, int band)
{
    if (band >= page().bands.size())
        return {};
    const TemplateLoadResult loaded = loadTemplate(copied);
    if (!loaded.report || loaded.report->pages.isEmpty() || loaded.report->pages.front().objects.isEmpty())
        return {};
    QVector<ReportObject> pasted = loaded.report->pages.front().objects;
    const QVector<ReportObject> &there = band < 0 ? page().objects : page().bands[band].objects;
    const auto covers = [&](const QPointF &offset) {
        return std::any_of(pasted.begin(), pasted.end(), [&](const ReportObject &o) {
            return std::any_of(there.begin(), there.end(), [&](const ReportObject &t) { return t.rect == o.rect.translated(offset); });
        });
    };
    QPointF offset;
    // For example, pasting into the band the copy came from matches the original at offset (0,0).
    // The paste then moves to (8,8), or to (16,16) if an earlier paste already sits at (8,8).
    while (covers(offset))
        offset += QPointF(kPasteStep, kPasteStep);
    QSet<QString> names;
    collectNames(report_, names);
    QList<quint64> ids;
    for (ReportObject &o : pasted) {
        o.id = report_.newId();
        // Each pasted object gets a new id. It keeps its name if that is free, otherwise it takes
        // the first free prefix+n. The set is updated so pasted objects do not clash with each
        // other either.
        for (int n = 1; o.name.isEmpty() || names.contains(o.name.toLower()); ++n)
            o.name = objectPrefix(o.kind) + QString::number(n);
        names.insert(o.name.toLower());
        o.rect.translate(offset);
        ids.append(o.id);
    }
    const QString error = edit(QStringLiteral("粘贴"), [&](ReportPage &p) {
        objectsOf(p, band).append(pasted);
        return QString();
    });
    return error.isEmpty() ? ids : QList<quint64>();
}

void DesignerDocument::restack(const QList<quint64> &ids, bool toFront)
{
    const QSet<quint64> moving(ids.begin(), ids.end());
    edit(toFront ? QStringLiteral("移到最前") : QStringLiteral("移到最后"), [&](ReportPage &p) -> std::optional<QString> {
        bool changed = false;
        // Each list is reordered on its own, so objects never change band. Picked objects and the
        // rest keep their relative order, and bringing to front puts the picked ones last, where
        // the canvas draws them on top.
        const auto reorder = [&](QVector<ReportObject> &objects) {
            QVector<ReportObject> picked, others;
            for (const auto &o : objects)
                (moving.contains(o.id) ? picked : others).append(o);
            QVector<ReportObject> ordered = toFront ? others + picked : picked + others;
            const bool same = std::equal(ordered.begin(), ordered.end(), objects.begin(),
                                         [](const auto &a, const auto &b) { return a.id == b.id; });
            if (!same) {
                objects = std::move(ordered);
                changed = true;
            }
        };
        reorder(p.objects);
        for (auto &b : p.bands)
            reorder(b.objects);
        return changed ? std::optional<QString>(QString()) : std::nullopt;
    });
}

void DesignerDocument::bringToFront(const QList<quint64> &ids)
{
    restack(ids, true);
}

void DesignerDocument::sendToBack(const QList<quint64> &ids)
{
    restack(ids, false);
}

QList<quint64> DesignerDocument::allObjectIds() const
{
    QList<quint64> ids;
    // Page-level objects come first, then each band's objects in band order.
    for (const auto &o : page().objects)
        ids.append(o.id);
    for (const auto &b : page().bands)
        for (const auto &o : b.objects)
            ids.append(o.id);
    return ids;
}
