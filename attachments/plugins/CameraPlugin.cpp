// The machine's cameras through Qt Multimedia, loaded when the camera window first opens.
#include "MediaPlugins.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <memory>

namespace {

// Holds at most one QCamera, fed through a capture session into a video sink. Each frame the sink
// reports is converted to a QImage, kept as the current frame and passed to onFrame_.
class SystemCameraBackend : public CameraBackend {
public:
    explicit SystemCameraBackend(std::function<void(const QImage &)> onFrame) : onFrame_(std::move(onFrame))
    {
        session_.setVideoSink(&sink_);
        // The image is stored before the callback runs, so CurrentFrame returns the same picture
        // the callback last received.
        QObject::connect(&sink_, &QVideoSink::videoFrameChanged, &sink_, [this](const QVideoFrame &frame) {
            frame_ = frame.toImage();
            onFrame_(frame_);
        });
    }
    // The camera is stopped and detached from the session before the members holding the session
    // and sink are destroyed.
    ~SystemCameraBackend() override { Close(); }

    QList<CameraDevice> Devices() const override
    {
        QList<CameraDevice> devices;
        for (const QCameraDevice &d : QMediaDevices::videoInputs()) {
            CameraDevice device{d.description(), QString::fromUtf8(d.id()), {}};
            // Formats lists each distinct resolution once, in the order the device reports them.
            // Formats that differ only in frame rate or pixel format collapse into one entry.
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
        // The old camera is closed only after the new device is found, so a failed lookup leaves
        // the camera already open running.
        Close();
        camera_ = std::make_unique<QCamera>(*found);
        // When no format has exactly the requested size, the camera keeps whatever format it
        // starts with.
        for (const QCameraFormat &f : found->videoFormats())
            if (f.resolution() == size) {
                camera_->setCameraFormat(f);
                break;
            }
        session_.setCamera(camera_.get());
        camera_->start();
        // The error is read right after start(). On failure the half-opened camera is released, so
        // IsOpen reports false and the caller gets the message.
        if (camera_->error() != QCamera::NoError) {
            qWarning("The camera %s did not start: %s", qPrintable(device.Id), qPrintable(camera_->errorString()));
            *error = QStringLiteral("摄像头“%1”无法开启（可能正被其他程序使用）").arg(device.Description);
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
    std::function<void(const QImage &)> onFrame_;
    QMediaCaptureSession session_;
    QVideoSink sink_;
    std::unique_ptr<QCamera> camera_;
    QImage frame_;
};

} // namespace

// Exported with C linkage so the symbol name stays unmangled. The backend is created on the heap
// and returned to the caller.
extern "C" Q_DECL_EXPORT CameraBackend *MoxCreateCameraBackend(std::function<void(const QImage &)> onFrame)
{
    return new SystemCameraBackend(std::move(onFrame));
}
