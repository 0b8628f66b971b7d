#pragma once

#include <QByteArray>
#include <QFunctionPointer>
#include <QImage>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <functional>

class QWidget;

// Qt Multimedia and Qt Pdf are loaded only when the camera or the PDF window first opens, from
// plugins of our own beside the program: launch does without their libraries. What crosses over
// is plain C++ on Qt's own types, so that a plugin needs nothing of the program.

// One camera as the machine lists it. Cameras of one model share a description; the id tells
// them apart (on Linux the device node).
struct CameraDevice {
    QString Description;
    QString Id;
    QList<QSize> Formats;   // the frame sizes it offers, each once
};

// The machine's cameras: listing, opening one in a size, the current frame.
class CameraBackend {
public:
    virtual ~CameraBackend() = default;
    virtual QList<CameraDevice> Devices() const = 0;
    // Opens and runs the camera; false with the reason in error.
    virtual bool Open(const CameraDevice &device, const QSize &size, QString *error) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual QImage CurrentFrame() const = 0;
};
// onFrame is called on the thread that made the backend, with every frame as it comes.
using CreateCameraBackendFunction = CameraBackend *(*)(std::function<void(const QImage &)> onFrame);
inline constexpr char CameraPlugin[] = "mox_camera";
inline constexpr char CreateCameraBackendName[] = "MoxCreateCameraBackend";

// What a PDF's bytes gave: why they cannot be shown (empty when they can), the number of pages
// and the size of the first page in points.
struct PdfRead {
    QString Failure;
    int PageCount = 0;
    QSizeF FirstPageSize;
    quint64 Generation = 0;   // which read of the pane this is
};

// A PDF view on bytes, at 100 %. The document lives on a thread of its own and its pages are
// rendered there: a PDF of many pages never holds up the UI thread.
class PdfPane {
public:
    virtual ~PdfPane() = default;
    // The view, a child of the parent the pane was made for.
    virtual QWidget *Widget() const = 0;
    // Reads bytes into the pane's document on its thread, blocking the caller until done. Call
    // it from a worker, never the UI thread; it stays valid after the pane is gone.
    virtual std::function<PdfRead(const QByteArray &bytes)> Reader() const = 0;
    // Shows what a read gave, from page 1 (UI thread). A read that failed, or one older than the
    // last Clear, leaves the view empty.
    virtual void Show(const PdfRead &read) = 0;
    virtual void Clear() = 0;
    virtual int PageCount() const = 0;
    virtual qreal ZoomFactor() const = 0;
    // The picture of a page the view holds now; null while it is being rendered or out of view.
    virtual QImage PageImage(int page) const = 0;
};
using CreatePdfPaneFunction = PdfPane *(*)(QWidget *parent);
inline constexpr char PdfPlugin[] = "mox_pdf";
inline constexpr char CreatePdfPaneName[] = "MoxCreatePdfPane";

// A function of a plugin, the plugin loaded on the first call (from the program's folder, else
// the build's); null with the reason in error when the plugin or the function is missing.
QFunctionPointer PluginFunction(const char *plugin, const char *function, QString *error);
