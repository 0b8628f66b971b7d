/*
 * Draws the document's current page and turns mouse, key, wheel and drag-and-drop input into edits
 * on DesignerDocument. Whenever the document changes, rebuild() makes a new DesignerLayout and one
 * PlacedItem per object, keyed by id in items_, with order_ giving the drawing order that hit
 * tests walk backwards. A press starts a gesture (Move, Resize or Rubber). While it runs,
 * dragged() shows the selection offset by the snapped delta_, and finishGesture() commits it as
 * one placeObjects call, so one drag is one undo step. Geometry is kept in paper units, and
 * toPaper/fromPaper convert through kBorder and zoom_. Refused edits come back as strings and
 * leave through the message signal.
 */
#include "DesignerCanvas.h"

#include "Barcode.h"
#include "DesignerBandRules.h"
#include "FontMapper.h"
#include "PagePainter.h"
#include "RichText.h"

#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSet>

#include <cmath>

namespace {

// The same margin is used by toPaper/fromPaper, by the painter translation and twice per axis in
// sizeHint, so all of these stay in step.
constexpr double kBorder = 16;     // widget pixels around the paper
// The handle size is divided by zoom_ wherever it is used in paper units, so handles keep the same
// screen size at every zoom.
constexpr double kHandle = 6;      // widget pixels
const QColor kSelection(0, 90, 200);

// Sample values that every listed type encodes, so that a barcode fed from the data shows as bars.
QString sampleBarcodeValue(const QString &barType)
{
    // EAN-13 and EAN-8 take digit strings of fixed length, so each gets a value of its own length.
    // Every other type gets the shorter generic value.
    if (barType == QLatin1String("bcCodeEAN13"))
        return QStringLiteral("4006381333931");
    if (barType == QLatin1String("bcCodeEAN8"))
        return QStringLiteral("96385074");
    return QStringLiteral("12345678");
}

QVector<QPointF> handlePoints(const QRectF &r)
{
    // The eight handles run clockwise from the top-left: 0 top-left, 1 top middle, 2 top-right, 3
    // right middle, 4 bottom-right, 5 bottom middle, 6 bottom-left, 7 left middle. dragged(),
    // handleAt() and the cursor choice in mouseMoveEvent depend on this numbering.
    return {r.topLeft(), QPointF(r.center().x(), r.top()), r.topRight(), QPointF(r.right(), r.center().y()),
            r.bottomRight(), QPointF(r.center().x(), r.bottom()), r.bottomLeft(), QPointF(r.left(), r.center().y())};
}

} // namespace

DesignerCanvas::DesignerCanvas(DesignerDocument &document, QWidget *parent)
    : QWidget(parent), document_(document), layout_(document.page())
{
    // StrongFocus lets arrow keys reach keyPressEvent. Mouse tracking makes mouseMoveEvent run
    // with no button held, which the resize cursors need. The opaque flag is set because
    // paintEvent fills the whole exposed rectangle itself.
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // After any change, such as an undo or a page switch, the canvas rebuilds and then drops
    // selected ids that are no longer on the current page. It emits selectionChanged only if that
    // pruning altered the list.
    connect(&document_, &DesignerDocument::changed, this, [this] {
        rebuild();
        QList<quint64> kept;
        for (quint64 id : selection_)
            if (document_.findObject(id))
                kept.append(id);
        if (kept != selection_) {
            selection_ = kept;
            emit selectionChanged();
        }
    });
    rebuild();
}

void DesignerCanvas::setZoom(double zoom)
{
    // For example, setZoom(5) becomes 4, and a value equal to the current zoom does nothing. The
    // widget is resized to its new size hint so that an enclosing scroll area follows.
    zoom = qBound(0.25, zoom, 4.0);
    if (qFuzzyCompare(zoom, zoom_))
        return;
    zoom_ = zoom;
    updateGeometry();
    resize(sizeHint());
    update();
    emit zoomChanged(zoom_);
}

void DesignerCanvas::setSelection(const QList<quint64> &ids)
{
    selection_ = ids;
    // The current band follows the first selected object. An object placed on the page itself
    // (band -1) leaves band_ unchanged.
    if (!ids.isEmpty())
        if (const auto ref = document_.findObject(ids.first()); ref && ref->band >= 0)
            band_ = document_.page().bands[ref->band].id;
    update();
    emit selectionChanged();
}

// For example, at zoom 2 the widget point (36, 16) maps to the paper point (10, 0).
QPointF DesignerCanvas::toPaper(const QPointF &w) const { return (w - QPointF(kBorder, kBorder)) / zoom_; }
QPointF DesignerCanvas::fromPaper(const QPointF &p) const { return p * zoom_ + QPointF(kBorder, kBorder); }

QRect DesignerCanvas::widgetRect(const QRectF &paper) const
{
    // The rectangle is padded by 8 pixels on each side, so a repaint also covers the selection
    // outline and the handles, which reach 3 pixels outside the object.
    return QRectF(fromPaper(paper.topLeft()), paper.size() * zoom_).toAlignedRect().adjusted(-8, -8, 8, 8);
}

QSize DesignerCanvas::sizeHint() const
{
    // For example, a paper of 794 by 1123 at zoom 0.5 gives 397 + 32 by about 561 + 32.
    return (layout_.paperSize() * zoom_ + QSizeF(2 * kBorder, 2 * kBorder)).toSize();
}

void DesignerCanvas::rebuild()
{
    // The layout is rebuilt first because objectRect() turns each object's stored rectangle into
    // paper coordinates through it. Band objects are added in band order and page objects come
    // last, so page objects are drawn on top and objectAt finds them first.
    layout_ = DesignerLayout(document_.page());
    items_.clear();
    order_.clear();
    const ReportPage &page = document_.page();
    QSet<quint64> present;
    const auto add = [&](int band, const ReportObject &o) {
        items_.insert(o.id, designItem(o, layout_.objectRect(band, o.rect)));
        order_.append(o.id);
        present.insert(o.id);
    };
    for (const auto &place : layout_.bands())
        for (const auto &o : page.bands[place.index].objects)
            add(place.index, o);
    for (const auto &o : page.objects)
        add(-1, o);
    // Cached pictures of objects that are gone are dropped. erase() returns the next iterator, so
    // the loop steps only when it keeps an entry.
    for (auto it = pictures_.begin(); it != pictures_.end();)
        it = present.contains(it.key()) ? std::next(it) : pictures_.erase(it);
    updateGeometry();
    resize(sizeHint());
    update();
}

PlacedItem DesignerCanvas::designItem(const ReportObject &o, const QRectF &rect)
{
    PlacedItem item;
    item.name = o.name;
    item.rect = rect;
    item.font = o.font;
    item.frame = o.frame;
    item.fill = o.fill;
    item.hAlign = o.hAlign;
    item.vAlign = o.vAlign;
    item.wordWrap = o.wordWrap;
    item.gap = o.gap;
    item.rotation = o.rotation;
    item.keepAspect = o.keepAspect;
    item.stretched = o.pictureStretched;
    item.diagonal = o.diagonal;
    item.shape = o.shape;
    item.checked = o.checked;
    switch (o.kind) {
    case ObjectKind::Memo:
    case ObjectKind::SysMemo:
        item.text = o.text;
        break;
    case ObjectKind::RichText:
        item.kind = PlacedKind::RichText;
        // The RTF is parsed and drawn as HTML.
        item.text = richRunsToHtml(parseRtf(o.rtf));
        break;
    case ObjectKind::Picture: {
        item.kind = PlacedKind::Picture;
        // The cache is keyed by object id. A picture is decoded again only when the bytes or the
        // object's size differ from the cached ones.
        CachedPicture &cached = pictures_[o.id];
        if (cached.bytes != o.picture || cached.size != o.rect.size()) {
            cached = {o.picture, o.rect.size(), {}};
            if (!o.picture.isEmpty())
                cached.picture = decodePicture(o.picture, o.rect.size(), o.keepAspect, o.pictureStretched);
        }
        item.picture = cached.picture;
        // With no embedded image there is nothing to draw, so the item is shown as centred text in
        // the default font: the field name, or the generic caption.
        if (o.picture.isEmpty()) {   // a picture from a data field: its name stands in
            item.kind = PlacedKind::Text;
            item.text = o.dataField.isEmpty() ? QStringLiteral("图片") : o.dataField;
            item.hAlign = HAlign::Center;
            item.vAlign = VAlign::Center;
            item.font = FontStyle();
        }
        break;
    }
    case ObjectKind::Barcode:
        item.kind = PlacedKind::Barcode;
        item.barType = o.barType;
        item.showText = o.showText;
        // A value that comes from the data is not known yet: sample bars stand in for it.
        item.text = o.dataField.isEmpty() && o.expression.isEmpty() ? o.text
            : isSupportedBarType(o.barType)                          ? sampleBarcodeValue(o.barType)
                                                                     : o.expression;
        break;
    case ObjectKind::Line: item.kind = PlacedKind::Line; break;
    case ObjectKind::Shape: item.kind = PlacedKind::Shape; break;
    case ObjectKind::CheckBox: item.kind = PlacedKind::CheckBox; break;
    }
    return item;
}

void DesignerCanvas::paintBands(QPainter &p) const
{
    const ReportPage &page = document_.page();
    QFont caption = font();
    caption.setPixelSize(11);
    p.setFont(caption);
    for (const auto &place : layout_.bands()) {
        const ReportBand &band = page.bands[place.index];
        const bool current = band.id == band_;
        // The band that holds the current band id gets the highlighted caption. Pens of width 0
        // are cosmetic, so lines stay one pixel wide at every zoom.
        p.fillRect(place.caption, current ? QColor(200, 220, 245) : QColor(228, 233, 240));
        p.setPen(QColor(90, 100, 120));
        QString title = QStringLiteral("%1: %2").arg(bandKindLabel(band.kind), band.name);
        if (!band.dataSet.isEmpty() && (band.kind == BandKind::MasterData || band.kind == BandKind::DetailData))
            title += QStringLiteral(" [%1]").arg(band.dataSet);
        if (!band.visible)
            title += QStringLiteral(" (隐藏)");
        p.drawText(place.caption.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, title);
        p.setPen(QPen(QColor(190, 196, 206), 0));
        p.drawLine(place.area.bottomLeft(), place.area.bottomRight());
    }
}

void DesignerCanvas::paintPlaceholders(QPainter &p) const
{
    const QColor grey(150, 150, 150);
    QFont label = font();
    label.setPixelSize(10);
    p.setFont(label);
    for (const DesignPlaceholder &place : layout_.placeholders()) {
        // A placeholder with a caption is drawn like a band, with a hatched body. One without a
        // caption is a dashed box, and its wrapped label is clipped to the box; save/restore
        // undoes the clip.
        if (!place.caption.isEmpty()) {
            p.fillRect(place.caption, QColor(222, 222, 222));
            p.setPen(QColor(110, 110, 110));
            p.drawText(place.caption.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, place.label);
            p.fillRect(place.area, QBrush(QColor(235, 235, 235)));
            p.fillRect(place.area, QBrush(QColor(205, 205, 205), Qt::BDiagPattern));
            continue;
        }
        p.fillRect(place.area, QColor(238, 238, 238));
        p.setPen(QPen(grey, 0, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(place.area);
        p.setPen(QColor(120, 120, 120));
        p.save();
        p.setClipRect(place.area);
        p.drawText(place.area.adjusted(2, 1, -2, -1), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, place.label);
        p.restore();
    }
}

void DesignerCanvas::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.fillRect(event->rect(), QColor(150, 156, 166));
    p.translate(kBorder, kBorder);
    p.scale(zoom_, zoom_);
    // After translate and scale everything is drawn in paper units. The exposed widget rectangle
    // is converted the same way, with a margin of 2, to skip objects that lie wholly outside it.
    const QRectF exposed = QRectF(toPaper(event->rect().topLeft()), event->rect().size() / zoom_).adjusted(-2, -2, 2, 2);
    const QRectF paper(QPointF(), layout_.paperSize());
    // The shadow offset of 3/zoom keeps it 3 screen pixels wide at any zoom.
    p.fillRect(paper.translated(3 / zoom_, 3 / zoom_), QColor(110, 114, 122));
    p.fillRect(paper, Qt::white);
    p.setPen(QPen(QColor(170, 180, 200), 0, Qt::DashLine));
    p.drawRect(layout_.printableArea());
    paintBands(p);
    paintPlaceholders(p);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QPen outline(QColor(175, 175, 175), 0, Qt::DotLine);
    for (quint64 id : order_) {
        const PlacedItem &stored = items_[id];
        // Selected objects follow a running Move or Resize. They are drawn from a copy with the
        // dragged rectangle, so items_ keeps the stored geometry until the gesture is committed.
        const bool moving = gesture_ != Gesture::None && gesture_ != Gesture::Rubber && selection_.contains(id);
        const QRectF rect = moving ? dragged(stored.rect) : stored.rect;
        if (!rect.adjusted(-2, -2, 2, 2).intersects(exposed))
            continue;
        if (moving) {
            PlacedItem item = stored;
            item.rect = rect;
            paintItem(p, item);
        } else {
            paintItem(p, stored);
        }
        // Objects without a frame get a dotted outline so they can be seen and grabbed. Lines and
        // shapes are left out because they draw their own outline.
        if (stored.frame.sides == 0 && stored.kind != PlacedKind::Line && stored.kind != PlacedKind::Shape) {
            p.setPen(outline);
            p.setBrush(Qt::NoBrush);
            p.drawRect(rect);
        }
    }
    // Antialiasing is switched off before the selection is drawn, so its one-pixel lines stay
    // sharp.
    p.setRenderHint(QPainter::Antialiasing, false);
    paintSelection(p);
}

void DesignerCanvas::paintSelection(QPainter &p) const
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kSelection, 0));
    for (quint64 id : selection_)
        p.drawRect(dragged(paperRect(id)));
    // Handles are shown only for a single selection, matching handleAt.
    if (selection_.size() == 1) {
        const double side = kHandle / zoom_;
        for (const QPointF &h : handlePoints(dragged(paperRect(selection_.first()))))
            p.fillRect(QRectF(h - QPointF(side / 2, side / 2), QSizeF(side, side)), kSelection);
    }
    if (gesture_ == Gesture::Rubber) {
        p.setPen(QPen(kSelection, 0, Qt::DashLine));
        p.drawRect(rubber_);
    }
}

QRectF DesignerCanvas::paperRect(quint64 id) const
{
    const auto it = items_.constFind(id);
    // An unknown id gives a null rectangle.
    return it == items_.constEnd() ? QRectF() : it->rect;
}

QRectF DesignerCanvas::selectionBounds() const
{
    QRectF bounds;
    for (quint64 id : selection_)
        bounds = bounds.united(dragged(paperRect(id)).adjusted(-0.5, -0.5, 0.5, 0.5));
    return bounds;
}

QRectF DesignerCanvas::dragged(const QRectF &rect) const
{
    // A move shifts the rectangle by delta_. A resize moves only the edges that the grabbed handle
    // owns: handles 0, 6 and 7 move the left edge, 2 to 4 the right, 0 to 2 the top, and 4 to 6
    // the bottom. For example, handle 0 with delta (5, -3) moves the left edge 5 right and the top
    // 3 up. The min/max clamps stop an edge from crossing the opposite one, so width and height
    // never go negative.
    if (gesture_ == Gesture::Move)
        return rect.translated(delta_);
    if (gesture_ != Gesture::Resize)
        return rect;
    QRectF r = rect;
    const double dx = delta_.x(), dy = delta_.y();
    if (handle_ == 0 || handle_ == 6 || handle_ == 7)
        r.setLeft(std::min(r.left() + dx, r.right()));
    if (handle_ >= 2 && handle_ <= 4)
        r.setRight(std::max(r.right() + dx, r.left()));
    if (handle_ <= 2)
        r.setTop(std::min(r.top() + dy, r.bottom()));
    if (handle_ >= 4 && handle_ <= 6)
        r.setBottom(std::max(r.bottom() + dy, r.top()));
    return r;
}

quint64 DesignerCanvas::objectAt(const QPointF &paper) const
{
    // The hit area is widened by 3 screen pixels so zero-width lines can be clicked. Walking
    // order_ backwards returns the topmost object. 0 means no hit, so 0 is never used as an object
    // id here.
    const double slop = 3 / zoom_;   // lines have no area
    for (auto it = order_.crbegin(); it != order_.crend(); ++it)
        if (items_[*it].rect.adjusted(-slop, -slop, slop, slop).contains(paper))
            return *it;
    return 0;
}

int DesignerCanvas::handleAt(const QPointF &paper) const
{
    // handleAt tests the stored, undragged rectangle. A handle is hit within kHandle screen pixels
    // on each axis, and the first matching handle in 0–7 order wins.
    if (selection_.size() != 1)
        return -1;
    const auto points = handlePoints(paperRect(selection_.first()));
    const double reach = kHandle / zoom_;
    for (int i = 0; i < points.size(); ++i)
        if (std::abs(points[i].x() - paper.x()) <= reach && std::abs(points[i].y() - paper.y()) <= reach)
            return i;
    return -1;
}

void DesignerCanvas::report(const QString &error)
{
    // An empty string means the document accepted the edit.
    if (!error.isEmpty())
        emit message(error);
}

void DesignerCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        // The context menu acts on what was clicked.
        const quint64 hit = objectAt(toPaper(event->position()));
        // A right click on an object outside the selection selects it alone. A click inside the
        // selection keeps the group for the context menu.
        if (hit && !selection_.contains(hit))
            setSelection({hit});
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    setFocus();
    const QPointF at = toPaper(event->position());
    // A click outside every band keeps the previous current band.
    const int band = layout_.bandAt(at);
    if (band >= 0)
        band_ = document_.page().bands[band].id;
    if (insert_) {
        // In insert mode the click point is turned into the band's own coordinates, as objects are
        // stored, and snapped. Insert mode lasts for one click only. band may be -1, which places
        // the object on the page itself.
        const QPointF own = layout_.objectRectAt(band, QRectF(at, QSizeF())).topLeft();
        const QPointF place(snapped(own.x(), grid_), snapped(own.y(), grid_));
        const quint64 id = document_.addObject(*insert_, band, place);
        insert_.reset();
        if (id)
            setSelection({id});
        return;
    }
    pressAt_ = at;
    delta_ = QPointF();
    // Handles are tested before objects, so a handle on top of another object wins.
    handle_ = handleAt(at);
    if (handle_ >= 0) {
        gesture_ = Gesture::Resize;
        return;
    }
    const quint64 hit = objectAt(at);
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    if (!hit) {
        // Shift keeps the current selection, so the rubber band adds to it.
        if (!extend)
            setSelection({});
        gesture_ = Gesture::Rubber;
        rubber_ = QRectF(at, at);
        update();
        return;
    }
    QList<quint64> chosen = selection_;
    // Shift toggles the clicked object. A plain click on an unselected object replaces the
    // selection. A plain click on a selected object keeps the group, so it can be dragged as a
    // whole.
    if (extend && chosen.contains(hit))
        chosen.removeAll(hit);
    else if (extend)
        chosen.append(hit);
    else if (!chosen.contains(hit))
        chosen = {hit};
    setSelection(chosen);
    // Shift-clicking removes the object from the selection, which gives no gesture, so nothing is
    // dragged.
    gesture_ = chosen.contains(hit) ? Gesture::Move : Gesture::None;
    // A click that does not drag picks the object alone out of the selection.
    singleOut_ = !extend && chosen.size() > 1 ? hit : 0;
}

void DesignerCanvas::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF at = toPaper(event->position());
    if (gesture_ == Gesture::None) {
        const int handle = handleAt(at);
        // Handles 1 and 5 get a vertical cursor and 3 and 7 a horizontal one. Handles 0 and 4
        // share one diagonal; 2 and 6 share the other.
        setCursor(handle < 0 ? Qt::ArrowCursor
                  : handle == 1 || handle == 5 ? Qt::SizeVerCursor
                  : handle == 3 || handle == 7 ? Qt::SizeHorCursor
                  : handle == 0 || handle == 4 ? Qt::SizeFDiagCursor
                                               : Qt::SizeBDiagCursor);
        return;
    }
    // Only the union of the old and new areas is repainted.
    const QRect before = widgetRect(gesture_ == Gesture::Rubber ? rubber_ : selectionBounds());
    if (gesture_ == Gesture::Rubber) {
        rubber_ = QRectF(pressAt_, at).normalized();
    } else {
        // The grid catches the first selected object's corner; the others keep their distances.
        const QRectF lead = paperRect(selection_.first());
        // The delta always starts from the stored lead rectangle, so it does not build up between
        // moves. The point is snapped relative to the origin of the band under the lead's top-left
        // corner, so the grid lines up with each band, and is then turned back into an offset from
        // the lead's top-left or grabbed handle.
        const QPointF corner = (gesture_ == Gesture::Move ? lead.topLeft() : handlePoints(lead)[handle_]) + at - pressAt_;
        const QPointF origin = layout_.bandOrigin(layout_.bandAt(lead.topLeft()));
        delta_ = QPointF(snapped(corner.x() - origin.x(), grid_), snapped(corner.y() - origin.y(), grid_)) + origin
            - (gesture_ == Gesture::Move ? lead.topLeft() : handlePoints(lead)[handle_]);
    }
    const QRect after = widgetRect(gesture_ == Gesture::Rubber ? rubber_ : selectionBounds());
    update(before.united(after));
}

void DesignerCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    // Only the left button ends a gesture.
    if (event->button() == Qt::LeftButton)
        finishGesture();
}

void DesignerCanvas::finishGesture()
{
    if (gesture_ == Gesture::Rubber) {
        gesture_ = Gesture::None;
        QList<quint64> chosen = selection_;
        for (quint64 id : order_)
            if (rubber_.intersects(items_[id].rect.adjusted(-0.5, -0.5, 0.5, 0.5)) && !chosen.contains(id))
                chosen.append(id);
        setSelection(chosen);
        return;
    }
    // singleOut_ is cleared on every release, so it never affects a later gesture.
    const quint64 alone = std::exchange(singleOut_, 0);
    // A click on a member of a multiple selection that was not dragged leaves that object selected
    // alone.
    if (gesture_ == Gesture::Move && delta_.isNull() && alone) {
        gesture_ = Gesture::None;
        setSelection({alone});
        return;
    }
    const bool moved = gesture_ == Gesture::Move;
    QVector<DesignerDocument::Placement> places;
    // With a zero delta the list is empty, so a click without a drag makes no edit and no undo
    // step.
    for (quint64 id : delta_.isNull() ? QList<quint64>() : selection_) {
        const auto ref = document_.findObject(id);
        if (!ref)
            continue;
        const QRectF target = dragged(paperRect(id));
        // A moved object joins the band its top-left corner lands on; one on the page stays there.
        int band = ref->band;
        if (moved && band >= 0) {
            const int landed = layout_.bandAt(target.topLeft());
            band = landed >= 0 ? landed : band;
        }
        // The paper rectangle is turned back into the band's own coordinates for storage.
        places.append({id, band, layout_.objectRectAt(band, target)});
    }
    // The gesture is reset only now, because dragged() above still needs gesture_ and delta_.
    gesture_ = Gesture::None;
    delta_ = QPointF();
    if (!places.isEmpty())
        report(document_.placeObjects(places, moved ? QStringLiteral("移动") : QStringLiteral("改变大小")));
    update();
}

void DesignerCanvas::moveSelection(const QPointF &delta, bool resize)
{
    QVector<DesignerDocument::Placement> places;
    for (quint64 id : selection_) {
        const auto ref = document_.findObject(id);
        if (!ref)
            continue;
        // The stored rectangle in band coordinates is used, not the paper rectangle from items_.
        // Keyboard steps are not snapped. A resize clamps width and height at 0.
        QRectF r = document_.object(id)->rect;
        if (resize)
            r.setSize(QSizeF(std::max(0.0, r.width() + delta.x()), std::max(0.0, r.height() + delta.y())));
        else
            r.translate(delta);
        places.append({id, ref->band, r});
    }
    report(document_.placeObjects(places, resize ? QStringLiteral("改变大小") : QStringLiteral("移动")));
}

void DesignerCanvas::keyPressEvent(QKeyEvent *event)
{
    // Each step is one unit without a grid, otherwise one grid step. Shift turns a move into a
    // resize.
    const double step = grid_ == SnapGrid::None ? 1 : snapStep(grid_);
    QPointF delta;
    switch (event->key()) {
    case Qt::Key_Left: delta = {-step, 0}; break;
    case Qt::Key_Right: delta = {step, 0}; break;
    case Qt::Key_Up: delta = {0, -step}; break;
    case Qt::Key_Down: delta = {0, step}; break;
    case Qt::Key_Escape:
        insert_.reset();
        setSelection({});
        return;
    default:
        // Other keys go to QWidget, so parent widgets can handle them.
        QWidget::keyPressEvent(event);
        return;
    }
    if (!selection_.isEmpty())
        moveSelection(delta, event->modifiers() & Qt::ShiftModifier);
}

void DesignerCanvas::dragEnterEvent(QDragEnterEvent *event)
{
    // Only drags that carry a data field are accepted. dragMoveEvent then narrows the drop to
    // points over a band.
    if (event->mimeData()->hasFormat(QLatin1String(kFieldMimeType)))
        event->acceptProposedAction();
}

void DesignerCanvas::dragMoveEvent(QDragMoveEvent *event)
{
    if (layout_.bandAt(toPaper(event->position())) >= 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

void DesignerCanvas::dropEvent(QDropEvent *event)
{
    const QStringList parts = QString::fromUtf8(event->mimeData()->data(QLatin1String(kFieldMimeType))).split(QLatin1Char('\n'));
    const QPointF at = toPaper(event->position());
    const int band = layout_.bandAt(at);
    // The payload must split into exactly a dataset and a field.
    if (parts.size() != 2 || band < 0) {
        report(QStringLiteral("字段要拖到一个区上"));
        return;
    }
    const QPointF origin = layout_.bandOrigin(band);
    // The position is taken relative to the band's origin. y is clamped at 0, so the field never
    // starts above that origin.
    const QPointF place(snapped(at.x() - origin.x(), grid_), snapped(std::max(0.0, at.y() - origin.y()), grid_));
    if (const quint64 id = document_.addDataField(band, place, parts[0], parts[1])) {
        setSelection({id});
        event->acceptProposedAction();
    }
}

void DesignerCanvas::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The press of a double click may have started a gesture. Clearing it means the release that
    // follows commits nothing.
    gesture_ = Gesture::None;
    if (const quint64 hit = objectAt(toPaper(event->position())))
        editTextInPlace(hit);
}

void DesignerCanvas::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        event->ignore();   // the scroll area scrolls
        return;
    }
    // One wheel notch is 120 units and scales the zoom by 1.25; for example, one notch up at zoom
    // 1 asks for 1.25. The canvas only emits a request, and setZoom applies the 0.25–4 bounds.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        emit zoomRequested(zoom_ * std::pow(1.25, steps));
    event->accept();
}

bool DesignerCanvas::editTextInPlace(quint64 id)
{
    const ReportObject *o = document_.object(id);
    if (!o || (o->kind != ObjectKind::Memo && o->kind != ObjectKind::SysMemo))
        return false;
    setSelection({id});
    // Any earlier editor is replaced.
    delete inPlace_;
    inPlace_ = new QPlainTextEdit(o->text, this);
    inPlace_->setObjectName(QStringLiteral("inPlaceText"));
    QFont font = reportFont(o->font);
    // The font is scaled to the zoom, with at least one pixel. The box is at least 160 by 48
    // pixels, so small objects can still be edited.
    font.setPixelSize(qMax(1, qRound(reportFontEm(o->font) * zoom_)));
    inPlace_->setFont(font);
    const QRect box = QRectF(fromPaper(paperRect(id).topLeft()), paperRect(id).size() * zoom_).toAlignedRect();
    inPlace_->setGeometry(QRect(box.topLeft(), box.size().expandedTo(QSize(160, 48))));
    inPlace_->installEventFilter(this);
    // The id is stored on the editor, so the edit is written to this object even if the selection
    // changes meanwhile.
    inPlace_->setProperty("objectId", id);
    inPlace_->show();
    inPlace_->setFocus();
    inPlace_->selectAll();
    return true;
}

bool DesignerCanvas::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != inPlace_)
        return QWidget::eventFilter(watched, event);
    const auto finish = [this](bool keep) {
        // inPlace_ is cleared before hide() and setFocus(). The FocusOut those calls cause then no
        // longer matches watched and cannot commit a second time. deleteLater is used because this
        // runs inside one of the editor's own events.
        QPlainTextEdit *editor = std::exchange(inPlace_, nullptr);
        const quint64 id = editor->property("objectId").toULongLong();
        const QString text = editor->toPlainText();
        editor->hide();
        editor->deleteLater();
        setFocus();
        if (keep)
            report(document_.setObjectProperty({id}, QStringLiteral("text"), text));
    };
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape) {
            finish(false);
            return true;
        }
        // Only Ctrl+Enter commits. A plain Enter reaches the editor and inserts a line break.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
            finish(true);
            return true;
        }
    } else if (event->type() == QEvent::FocusOut) {
        // Losing focus keeps the text.
        finish(true);
    }
    return QWidget::eventFilter(watched, event);
}
