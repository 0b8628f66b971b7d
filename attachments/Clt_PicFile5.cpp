/*
 * The camera dialog lists the source's devices on its first show, fills the instance and format
 * boxes for the chosen one, and lets the user open that camera, grab its current frame into a
 * strip and save every grabbed frame as a JPEG file. pictures_ and the strip's items are kept in
 * the same order: a grab appends to both, and a double-click removes the same row from both.
 * Frames the source emits go only to the live preview, while a grab reads the source's current
 * frame. Saving fills CapturedFiles index by index, sets CaptureSaved and closes without asking.
 */
#include "Clt_PicFile5.h"

#include "ui_Clt_PicFile5.h"

#include "LoginState.h"
#include "Messages.h"
#include "PictureView.h"
#include "TextHelpers.h"
#include "WindowHelpers.h"

#include <QDir>
#include <QListWidget>

namespace {

// ChooseDevice returns this note with index -1 when the source listed no devices, so both the
// format refresh and the opening of a camera stop there.
const QString NoCameraText = QStringLiteral("未找到摄像头：这台电脑没有可用的摄像头。");

// The bit count a strip's caption shows: 32 with alpha, 8 for grey, else 24.
int BitCount(const QImage &image)
{
    // Alpha is tested first, so a grey frame that has an alpha channel still shows 32.
    return image.hasAlphaChannel() ? 32 : image.isGrayscale() ? 8 : 24;
}

// Parses the "640x480" text that RefreshCaptureFormats writes into ComboBox3: two parts give
// QSize(640, 480), while an empty box splits into one part and gives an invalid QSize.
QSize SizeOfFormat(const QString &text)
{
    const QStringList parts = text.split(u'x');
    return parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
}

} // namespace

// CapturedFiles starts as 100 empty strings, because saving writes each path by index into an
// existing slot.
TFrm_Clt_PicFile5::TFrm_Clt_PicFile5(QWidget *owner)
    : EditDialog(owner), CapturedFiles(MaxPictures), ui(std::make_unique<Ui::Frm_Clt_PicFile5>()),
      source_(CameraSourceFactory())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("Frm_Clt_PicFile5"));
    setMinimumSize(620, 400);   // a resize never makes it smaller
    QListWidget *strip = ui->ImageEnMView1;
    strip->setViewMode(QListView::IconMode);
    strip->setIconSize(QSize(256, 256));
    strip->setMovement(QListView::Static);
    strip->setStyleSheet(QStringLiteral("QListWidget::item:selected { border: 3px solid red; }"));
    // A double-click drops the item and the picture at the same row, which keeps pictures_ in
    // strip order; currentRow is -1 when no item is current.
    connect(strip, &QListWidget::itemDoubleClicked, this, [this, strip] {
        const int r = strip->currentRow();
        if (r < 0)
            return;
        delete strip->takeItem(r);
        pictures_.removeAt(r);
    });
    connect(ui->ComboBox1, &QComboBox::currentIndexChanged, this, &TFrm_Clt_PicFile5::RefreshCaptureFormats);
    // The formats listed are the chosen instance's own.
    connect(ui->Edit4, &QLineEdit::editingFinished, this, &TFrm_Clt_PicFile5::RefreshCaptureFormats);
    // The toggled signal passes whether the button is down, so one handler both opens and closes
    // the camera.
    connect(ui->SpeedButton1, &QPushButton::toggled, this, &TFrm_Clt_PicFile5::SpeedButton1Click);
    connect(ui->Button1, &QPushButton::clicked, this, &TFrm_Clt_PicFile5::Button1Click);
    connect(ui->SpeedButton2, &QToolButton::clicked, this, &TFrm_Clt_PicFile5::SpeedButton2Click);
    // "退出" closes without the question that ConfirmClose would ask about grabbed pictures.
    connect(ui->SpBtClose, &QToolButton::clicked, this, [this] { CloseUnasked(); });
    connect(ui->TrackBar1, &QSlider::valueChanged, this, &TFrm_Clt_PicFile5::TrackBar1Change);
    // Every frame the source emits is shown in the preview; these frames are never stored.
    connect(source_.get(), &CameraSource::FrameArrived, this,
            [this](const QImage &frame) { ui->ImageEnView1->ShowFrame(frame); });
}

TFrm_Clt_PicFile5::~TFrm_Clt_PicFile5()
{
    // The camera is closed in the body, while ui and its preview still exist, before the members
    // are destroyed.
    source_->Close();
}

QListWidget *TFrm_Clt_PicFile5::Strip() const
{
    return ui->ImageEnMView1;
}

void TFrm_Clt_PicFile5::showEvent(QShowEvent *event)
{
    EditDialog::showEvent(event);
    // Only the first show lists the devices and fits the form, so showing the dialog again keeps
    // the user's choices.
    if (shown_)
        return;
    shown_ = true;
    // devices_ is the snapshot that ChooseDevice's indexes point into; a camera plugged in later
    // is not listed in this dialog.
    devices_ = source_->Devices();
    {
        const QSignalBlocker quiet(ui->ComboBox1);   // one refresh below, not one per line
        ui->ComboBox1->addItems(CameraNames(devices_));
    }
    // Signals were blocked while the names were added, so the first name's formats are listed here
    // once.
    RefreshCaptureFormats();
    FitFormToMainWindow(this);
}

// A whole number; 0 when the text is none.
int TFrm_Clt_PicFile5::InstanceIndex() const
{
    return ui->Edit4->text().trimmed().toInt();
}

ChosenDevice TFrm_Clt_PicFile5::ChooseDevice() const
{
    // With no devices, index -1 and NoCameraText come back before the name or instance is looked
    // at.
    if (devices_.isEmpty())
        return {-1, NoCameraText};
    return DeviceOfInstance(devices_, ui->ComboBox1->currentText(), InstanceIndex());
}

void TFrm_Clt_PicFile5::RefreshCaptureFormats()
{
    // Both boxes are cleared first, so a failed choice leaves them empty while the note shows why.
    ui->ComboBox2->clear();
    ui->ComboBox3->clear();
    const ChosenDevice chosen = ChooseDevice();
    // An empty Error clears any note left from an earlier choice.
    ui->CameraNote->setText(chosen.Error);
    if (chosen.Index < 0)
        return;
    const CameraDevice &device = devices_[chosen.Index];
    for (const QSize &size : device.Formats)
        ui->ComboBox3->addItem(QString::number(size.width()) + u'x' + QString::number(size.height()));
    // Selecting the first format makes it the size that Open receives when the camera is switched
    // on.
    if (ui->ComboBox3->count() > 0)
        ui->ComboBox3->setCurrentIndex(0);
    // Qt offers no input sources of a camera: its own stream is the one line.
    ui->ComboBox2->addItem(device.Id);
    ui->ComboBox2->setCurrentIndex(0);
}

void TFrm_Clt_PicFile5::SpeedButton1Click(bool down)
{
    // Releasing the button closes the camera and repaints the preview.
    if (!down) {
        source_->Close();
        ui->ImageEnView1->viewport()->update();
        return;
    }
    const ChosenDevice chosen = ChooseDevice();
    QString error = chosen.Error;
    // The choice's error comes first, and Open is tried only when there is none. If Open fails
    // without giving a reason, the fixed text stands in, so a failure always reaches the tip. If
    // Open succeeds, error stays empty and the button stays down.
    if (error.isEmpty() && !source_->Open(devices_[chosen.Index], SizeOfFormat(ui->ComboBox3->currentText()), &error)
        && error.isEmpty())
        error = QStringLiteral("摄像头没有响应");
    if (error.isEmpty())
        return;
    ShowTip(QStringLiteral("开启摄像头失败！详细信息：") + error, this);
    const QSignalBlocker quiet(ui->SpeedButton1);
    ui->SpeedButton1->setChecked(false);   // no camera runs: the toggle comes back up
}

void TFrm_Clt_PicFile5::Button1Click()
{
    // The limit is checked before a frame is taken, and it matches the 100 slots of CapturedFiles.
    if (pictures_.size() >= MaxPictures) {
        ShowTip(QStringLiteral("不能超过100张图像！"), this);
        return;
    }
    const QImage frame = source_->CurrentFrame();
    // With the camera closed, or before any frame has arrived, a grab does nothing and shows no
    // tip.
    if (frame.isNull())
        return;
    ui->ImageEnView1->ShowFrame(frame);
    pictures_.append(frame);
    // The icon is scaled into 256×256 keeping its aspect, and the caption reads, for example,
    // "1280 x 720 x 24".
    auto *item = new QListWidgetItem(QIcon(QPixmap::fromImage(frame.scaled(256, 256, Qt::KeepAspectRatio))),
                                     QString::number(frame.width()) + QStringLiteral(" x ")
                                         + QString::number(frame.height()) + QStringLiteral(" x ")
                                         + QString::number(BitCount(frame)));
    ui->ImageEnMView1->addItem(item);
}

void TFrm_Clt_PicFile5::SpeedButton2Click()
{
    if (pictures_.isEmpty()) {
        ShowTip(QStringLiteral("当前无图像！"), this);
        return;
    }
    const QString folder = ExeDir + QStringLiteral("/MyCamera/");
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        ShowTip(QStringLiteral("不能创建文件夹：") + folder, this);
        return;
    }
    // Each picture gets a new GUID name, so earlier captures are never overwritten. On a failed
    // save, the files already written keep their paths in CapturedFiles, but CaptureSaved stays
    // false and the dialog stays open.
    for (int i = 0; i < pictures_.size(); ++i) {
        const QString path = folder + NewGuidText() + QStringLiteral(".jpg");
        if (!pictures_[i].save(path, "JPG")) {
            ShowTip(QStringLiteral("保存图像失败：") + path, this);
            return;
        }
        CapturedFiles[i] = path;
    }
    CaptureSaved = true;
    CloseUnasked();
}

bool TFrm_Clt_PicFile5::ConfirmClose()
{
    // An empty strip closes without asking.
    return pictures_.isEmpty() || AskQuestion(DiscardChangesQuestion, this);
}

void TFrm_Clt_PicFile5::TrackBar1Change(int position)
{
    ui->ImageEnView1->SetZoomPercent(position);
    // The label shows the view's ZoomPercent read back, not the slider's position.
    ui->Label2->setText(QStringLiteral("Zoom (") + QString::number(ui->ImageEnView1->ZoomPercent()) + QStringLiteral("%)"));
}
