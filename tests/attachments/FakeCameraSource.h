#pragma once

#include "CameraSource.h"

#include <utility>

// Cameras of a given list whose frames are one colour in the opened size; it keeps the id of
// the device it opened last.
class FakeCameraSource : public CameraSource {
public:
    explicit FakeCameraSource(QList<CameraDevice> devices) : devices_(std::move(devices)) {}

    QList<CameraDevice> Devices() const override { return devices_; }
    bool Open(const CameraDevice &device, const QSize &size, QString *) override
    {
        OpenedId = device.Id;
        frame_ = QImage(size, QImage::Format_RGB32);
        frame_.fill(Qt::darkYellow);
        return true;
    }
    void Close() override { frame_ = QImage(); }
    bool IsOpen() const override { return !frame_.isNull(); }
    QImage CurrentFrame() const override { return frame_; }

    QString OpenedId;

private:
    QList<CameraDevice> devices_;
    QImage frame_;
};
