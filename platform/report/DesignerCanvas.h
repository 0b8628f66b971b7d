#pragma once

#include "DesignerDocument.h"
#include "PreparedReport.h"

#include <QHash>
#include <QWidget>

#include <optional>

// The page as the designer shows it: bands stacked under their captions, objects
// drawn as they print (texts with their expressions), the selection with its handles.
// Click, Shift-click and a rubber band select; dragging moves (into another band too)
// or resizes on the snap grid; the arrow keys move (Shift: resize); fields dropped
// from the field list become texts.
class DesignerCanvas : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kFieldMimeType = "application/x-report-field";   // "dataset\nfield"

    explicit DesignerCanvas(DesignerDocument &document, QWidget *parent = nullptr);

    void setZoom(double zoom);
    double zoom() const { return zoom_; }
    void setSnapGrid(SnapGrid grid) { grid_ = grid; }
    SnapGrid snapGrid() const { return grid_; }

    QList<quint64> selection() const { return selection_; }
    void setSelection(const QList<quint64> &ids);
    quint64 currentBand() const { return band_; }   // id of the band last clicked or of the selection
    // The next click on a band places a new object of this kind there.
    void armInsert(std::optional<ObjectKind> kind) { insert_ = kind; }

    // Opens an editor over a text object, in its place; Enter with Ctrl or leaving it keeps
    // the text, Esc drops it. False for an object that has no text.
    bool editTextInPlace(quint64 id);

    QPointF toPaper(const QPointF &widgetPoint) const;
    QPointF fromPaper(const QPointF &paperPoint) const;
    QSize sizeHint() const override;

signals:
    void selectionChanged();
    void message(const QString &text);   // why an edit was refused
    void zoomChanged(double zoom);
    void zoomRequested(double zoom);      // Ctrl and the wheel

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Gesture { None, Move, Resize, Rubber };
    struct CachedPicture {
        QByteArray bytes;
        QSizeF size;
        DecodedPicture picture;
    };

    void rebuild();
    PlacedItem designItem(const ReportObject &object, const QRectF &paperRect);
    void paintBands(QPainter &p) const;
    void paintPlaceholders(QPainter &p) const;
    void paintSelection(QPainter &p) const;
    quint64 objectAt(const QPointF &paper) const;
    int handleAt(const QPointF &paper) const;   // resize handle of the single selection, -1 none
    QRectF paperRect(quint64 id) const;
    QRectF dragged(const QRectF &rect) const;   // a rectangle as the gesture puts it
    QRect widgetRect(const QRectF &paper) const;
    QRectF selectionBounds() const;
    void finishGesture();
    void moveSelection(const QPointF &delta, bool resize);
    void report(const QString &error);

    DesignerDocument &document_;
    DesignerLayout layout_;
    double zoom_ = 1;
    SnapGrid grid_ = SnapGrid::HalfMillimetre;
    QList<quint64> selection_;
    quint64 band_ = 0;
    std::optional<ObjectKind> insert_;

    QHash<quint64, PlacedItem> items_;          // design drawing of each object, on the paper
    QVector<quint64> order_;                    // drawing order
    QHash<quint64, CachedPicture> pictures_;

    Gesture gesture_ = Gesture::None;
    QPointF pressAt_;                           // paper
    QPointF delta_;                             // paper, snapped
    int handle_ = -1;
    quint64 singleOut_ = 0;                     // the object a click without a drag leaves selected alone
    QRectF rubber_;
    class QPlainTextEdit *inPlace_ = nullptr;
};
