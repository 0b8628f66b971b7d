#pragma once

#include "DesignerLayout.h"
#include "ReportTemplate.h"

#include <QObject>
#include <QUndoStack>

#include <functional>
#include <optional>

// The template being designed and every change to it, each one a step of the undo
// stack. Elements are addressed by their ids (stable across edits, undo and redo),
// bands also by their index in the current page. No widgets: the designer's window
// and the tests drive it alike.
class DesignerDocument : public QObject {
    Q_OBJECT
public:
    explicit DesignerDocument(ReportTemplate report, QObject *parent = nullptr);

    const ReportTemplate &report() const { return report_; }
    int pageIndex() const { return page_; }
    void setPageIndex(int index);
    const ReportPage &page() const { return report_.pages[page_]; }
    QUndoStack *undoStack() { return &undo_; }
    bool isModified() const { return !undo_.isClean(); }
    void setSaved() { undo_.setClean(); }

    struct ObjectRef {
        int band = -1;      // -1: placed on the page, outside the bands
        int index = -1;
    };
    std::optional<ObjectRef> findObject(quint64 id) const;
    const ReportObject *object(quint64 id) const;
    int bandIndex(quint64 bandId) const;   // -1 when not on the current page

    // An object's new band and rectangle (relative to that band, or to the margins for band -1).
    struct Placement {
        quint64 id = 0;
        int band = -1;
        QRectF rect;
    };
    QString placeObjects(const QVector<Placement> &placements, const QString &label);

    // Edits. An empty text means done; otherwise nothing changed and the text says why.
    QString setObjectProperty(const QList<quint64> &ids, const QString &key, const QVariant &value);
    QString setBandProperty(quint64 bandId, const QString &key, const QVariant &value);
    QString setPageProperty(const QString &key, const QVariant &value);
    quint64 addObject(ObjectKind kind, int band, const QPointF &at);
    // A text showing the field: [frxDBDataset1."col"].
    quint64 addDataField(int band, const QPointF &at, const QString &dataSet, const QString &field);
    void deleteObjects(const QList<quint64> &ids);
    // `dataBand`: the master data band (index) a header, footer, detail or group band belongs to.
    quint64 addBand(BandKind kind, int dataBand, QString *error);
    QString deleteBand(quint64 bandId);
    void align(const QList<quint64> &ids, Alignment how);
    void distribute(const QList<quint64> &ids, Spacing how);
    void addPage();   // A4 portrait, 10 mm margins
    QString deletePage(int index);   // the last page stays
    void movePage(int from, int to);

    // Objects of the current page as a template fragment, for the clipboard (also of another
    // designer); pasting gives them new ids and free names and puts them into `band` (-1: on
    // the page), a step down and right while one would cover an object of the band exactly.
    // Gives the new objects' ids; none when the bytes hold none.
    QByteArray copyObjects(const QList<quint64> &ids) const;
    QList<quint64> pasteObjects(const QByteArray &copied, int band);
    static const char *objectsMimeType() { return "application/x-mox-report-objects"; }

    // Drawing order within their bands: last drawn is on top.
    void bringToFront(const QList<quint64> &ids);
    void sendToBack(const QList<quint64> &ids);
    QList<quint64> allObjectIds() const;   // of the current page

    QString uniqueName(const QString &prefix) const;

signals:
    void changed();   // after every edit, undo and redo

private:
    friend class PageEditCommand;
    friend class PageMoveCommand;
    // Gives the error that refuses the edit, an empty text when done, none when nothing changed.
    using Change = std::function<std::optional<QString>(ReportPage &)>;
    QString edit(const QString &label, const Change &change);
    // `replaces`: the page takes the place of the one at index; else it is inserted there (or,
    // when none, the one at index goes).
    void replacePage(int index, const std::optional<ReportPage> &page, bool replaces);
    QVector<QRectF> rectsOf(const QList<quint64> &ids) const;
    void setRects(const QList<quint64> &ids, const QVector<QRectF> &rects, const QString &label);
    void restack(const QList<quint64> &ids, bool toFront);
    void shiftPage(int from, int to);

    ReportTemplate report_;
    int page_ = 0;
    QUndoStack undo_;
};
