#pragma once

#include <QByteArray>
#include <QFunctionPointer>
#include <QImage>
#include <QList>
#include <QSize>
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

// A PDF view on bytes: a whole page at first, then at 100 %.
class PdfPane {
public:
    virtual ~PdfPane() = default;
    // The view, a child of the parent the pane was made for.
    virtual QWidget *Widget() const = 0;
    // Why the bytes cannot be shown (no PDF, a damaged or locked one, no pages), in words for
    // the user; empty when they are. The view is empty after a failure.
    virtual QString Load(const QByteArray &bytes) = 0;
    virtual void Clear() = 0;
    virtual int PageCount() const = 0;
};
using CreatePdfPaneFunction = PdfPane *(*)(QWidget *parent);
inline constexpr char PdfPlugin[] = "mox_pdf";
inline constexpr char CreatePdfPaneName[] = "MoxCreatePdfPane";

// A function of a plugin, the plugin loaded on the first call (from the program's folder, else
// the build's); null with the reason in error when the plugin or the function is missing.
QFunctionPointer PluginFunction(const char *plugin, const char *function, QString *error);
