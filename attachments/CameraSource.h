#pragma once

#include "MediaPlugins.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QStringList>

#include <functional>
#include <memory>

// What the camera window needs of a camera: the cameras, opening one in a size, its frames as
// they come and the current one on demand.
class CameraSource : public QObject {
    Q_OBJECT
public:
    virtual QList<CameraDevice> Devices() const = 0;
    // Opens and runs the camera; false with the reason in error.
    virtual bool Open(const CameraDevice &device, const QSize &size, QString *error) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual QImage CurrentFrame() const = 0;

signals:
    void FrameArrived(const QImage &frame);
};

// The camera names, each once, in the order of their first device.
QStringList CameraNames(const QList<CameraDevice> &devices);

// The device that a name and an instance index pick: the instance-th (from 0) of the devices
// with that description. Index is -1 and Error says why when there is no such device.
struct ChosenDevice {
    int Index = -1;
    QString Error;
};
ChosenDevice DeviceOfInstance(const QList<CameraDevice> &devices, const QString &name, int instance);

// The machine's cameras through Qt Multimedia, loaded now; without the camera plugin, no cameras.
std::unique_ptr<CameraSource> MakeSystemCameraSource();
// The source every new camera window takes; tests put a fake one here.
extern std::function<std::unique_ptr<CameraSource>()> CameraSourceFactory;
