/*
 * Provides the camera source backed by the camera plugin, and helpers that pick a device by name
 * and instance. When the plugin's create function cannot be found, the source still works but is
 * empty: no devices, no frames, and Open fails with a message. CameraSourceFactory is a
 * replaceable function set to MakeSystemCameraSource.
 */
#include "CameraSource.h"

#include "Messages.h"

#include <QtDebug>

#include <memory>

namespace {

// The cameras of the camera plugin, its frames passed on as they come; with no plugin, none.
class SystemCameraSource : public CameraSource {
public:
    SystemCameraSource()
    {
        const auto create = reinterpret_cast<CreateCameraBackendFunction>(
            PluginFunction(CameraPlugin, CreateCameraBackendName, &missing_));
        // Each frame the backend reports is re-emitted as FrameArrived; when create is null,
        // missing_ holds the loader's reason.
        if (create)
            backend_.reset(create([this](const QImage &frame) { emit FrameArrived(frame); }));
        else
            qWarning("The cameras cannot be used: %s", qPrintable(missing_));
    }

    QList<CameraDevice> Devices() const override { return backend_ ? backend_->Devices() : QList<CameraDevice>(); }
    bool Open(const CameraDevice &device, const QSize &size, QString *error) override
    {
        if (backend_)
            return backend_->Open(device, size, error);
        *error = QStringLiteral("摄像头组件无法加载");
        LogFailureDetail(*error, missing_);   // the loader's own, English, words
        return false;
    }
    void Close() override
    {
        if (backend_)
            backend_->Close();
    }
    bool IsOpen() const override { return backend_ && backend_->IsOpen(); }
    QImage CurrentFrame() const override { return backend_ ? backend_->CurrentFrame() : QImage(); }

private:
    QString missing_;
    std::unique_ptr<CameraBackend> backend_;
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
    // Instance counts among same-named devices only: with devices [A, B, A], name A instance 1
    // gives index 2.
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
