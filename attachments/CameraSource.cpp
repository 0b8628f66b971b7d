#include "CameraSource.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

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

    QStringList Cameras() const override
    {
        QStringList names;
        for (const QCameraDevice &d : QMediaDevices::videoInputs())
            names << d.description();
        return names;
    }

    QList<QSize> Formats(int camera) const override
    {
        QList<QSize> sizes;
        const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
        if (camera < 0 || camera >= devices.size())
            return sizes;
        for (const QCameraFormat &f : devices[camera].videoFormats())
            if (!sizes.contains(f.resolution()))
                sizes << f.resolution();
        return sizes;
    }

    bool Open(int camera, const QSize &size, QString *error) override
    {
        const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
        if (camera < 0 || camera >= devices.size()) {
            *error = QStringLiteral("未找到摄像头");
            return false;
        }
        Close();
        camera_ = std::make_unique<QCamera>(devices[camera]);
        for (const QCameraFormat &f : devices[camera].videoFormats())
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

std::unique_ptr<CameraSource> MakeSystemCameraSource()
{
    return std::make_unique<SystemCameraSource>();
}

std::function<std::unique_ptr<CameraSource>()> CameraSourceFactory = MakeSystemCameraSource;
