#include "CameraSource.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>

namespace {

class SystemCameraSource : public CameraSource {
public:
    SystemCameraSource()
    {
        session_.setVideoSink(&sink_);
        connect(&sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
            frame_ = frame.toImage();
            emit FrameArrived(frame_);
        });
    }
    ~SystemCameraSource() override { Close(); }

    QList<CameraDevice> Devices() const override
    {
        QList<CameraDevice> devices;
        for (const QCameraDevice &d : QMediaDevices::videoInputs()) {
            CameraDevice device{d.description(), QString::fromUtf8(d.id()), {}};
            for (const QCameraFormat &f : d.videoFormats())
                if (!device.Formats.contains(f.resolution()))
                    device.Formats << f.resolution();
            devices << device;
        }
        return devices;
    }

    // By id, not by position: the list may have changed since the window read it.
    bool Open(const CameraDevice &device, const QSize &size, QString *error) override
    {
        const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
        const auto found = std::find_if(devices.begin(), devices.end(),
                                        [&](const QCameraDevice &d) { return QString::fromUtf8(d.id()) == device.Id; });
        if (found == devices.end()) {
            *error = QStringLiteral("摄像头“%1”（%2）已不在这台电脑上").arg(device.Description, device.Id);
            return false;
        }
        Close();
        camera_ = std::make_unique<QCamera>(*found);
        for (const QCameraFormat &f : found->videoFormats())
            if (f.resolution() == size) {
                camera_->setCameraFormat(f);
                break;
            }
        session_.setCamera(camera_.get());
        camera_->start();
        if (camera_->error() != QCamera::NoError) {
            *error = camera_->errorString();
            Close();
            return false;
        }
        return true;
    }

    void Close() override
    {
        if (!camera_)
            return;
        camera_->stop();
        session_.setCamera(nullptr);
        camera_.reset();
    }

    bool IsOpen() const override { return camera_ != nullptr; }
    QImage CurrentFrame() const override { return frame_; }

private:
    QMediaCaptureSession session_;
    QVideoSink sink_;
    std::unique_ptr<QCamera> camera_;
    QImage frame_;
};

} // namespace

QStringList CameraNames(const QList<CameraDevice> &devices)
{
    QStringList names;
    for (const CameraDevice &d : devices)
        if (!names.contains(d.Description))
            names << d.Description;
    return names;
}

ChosenDevice DeviceOfInstance(const QList<CameraDevice> &devices, const QString &name, int instance)
{
    QList<int> named;
    for (int i = 0; i < devices.size(); ++i)
        if (devices[i].Description == name)
            named << i;
    if (instance >= 0 && instance < named.size())
        return {named[instance], QString()};
    // Never another camera instead: the operator could not tell it from the wanted one.
    return {-1, QStringLiteral("没有序号为 %1 的摄像头“%2”：这个名称的摄像头有 %3 个，序号从 0 起。")
                    .arg(instance)
                    .arg(name)
                    .arg(named.size())};
}

std::unique_ptr<CameraSource> MakeSystemCameraSource()
{
    return std::make_unique<SystemCameraSource>();
}

std::function<std::unique_ptr<CameraSource>()> CameraSourceFactory = MakeSystemCameraSource;
