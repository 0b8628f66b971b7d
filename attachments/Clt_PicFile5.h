#pragma once

#include "CameraSource.h"

#include "EditDialog.h"

#include <QStringList>

#include <memory>

class QListWidget;
namespace Ui { class Frm_Clt_PicFile5; }

// "图像采集": still pictures from a camera into a strip of up to 100, saved as JPEG files under
// the program folder's "MyCamera" for the attachment editor. Esc and the close box ask before
// grabbed pictures are dropped; "退出" drops them at once.
class TFrm_Clt_PicFile5 : public EditDialog {
    Q_OBJECT
public:
    static constexpr int MaxPictures = 100;

    explicit TFrm_Clt_PicFile5(QWidget *owner = nullptr);
    ~TFrm_Clt_PicFile5() override;

    QStringList CapturedFiles;   // 100 entries; after a save the first ones name the pictures
    bool CaptureSaved = false;

    QListWidget *Strip() const;
    CameraSource &Source() const { return *source_; }

    void RefreshCaptureFormats();
    void SpeedButton1Click(bool down);   // open or close the camera
    void Button1Click();                 // grab
    void SpeedButton2Click();            // save
    void TrackBar1Change(int position);

protected:
    void showEvent(QShowEvent *event) override;
    // Only the grabbed pictures are work: the camera, its format and the zoom are settings.
    bool ConfirmClose() override;

private:
    int InstanceIndex() const;
    ChosenDevice ChooseDevice() const;

    std::unique_ptr<Ui::Frm_Clt_PicFile5> ui;
    std::unique_ptr<CameraSource> source_;
    QList<CameraDevice> devices_;   // as the source listed them on show
    QList<QImage> pictures_;   // the strip's pictures, in strip order
    bool shown_ = false;
};
