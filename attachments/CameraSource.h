#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QStringList>

#include <functional>
#include <memory>

// What the camera window needs of a camera: the cameras, their frame sizes, opening one in a
// size, its frames as they come and the current one on demand.
class CameraSource : public QObject {
    Q_OBJECT
public:
    virtual QStringList Cameras() const = 0;
    virtual QList<QSize> Formats(int camera) const = 0;
    // Opens and runs the camera; false with the reason in error.
    virtual bool Open(int camera, const QSize &size, QString *error) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual QImage CurrentFrame() const = 0;

signals:
    void FrameArrived(const QImage &frame);
};

// The machine's cameras through Qt Multimedia.
std::unique_ptr<CameraSource> MakeSystemCameraSource();
// The source every new camera window takes; tests put a fake one here.
extern std::function<std::unique_ptr<CameraSource>()> CameraSourceFactory;
