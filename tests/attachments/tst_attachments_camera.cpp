// The camera window's choice of a device: a camera name and an instance index among the
// cameras of that name, their formats and stream, and an index past the last camera. Grabbed
// pictures take the close guard.

#include "CloseGuard.h"
#include "Clt_PicFile5.h"
#include "FakeCameraSource.h"
#include "ModalDriver.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

const QString Usb = QStringLiteral("USB 摄像头");
const QString BuiltIn = QStringLiteral("内置摄像头");

// Two cameras of one model around another one.
const QList<CameraDevice> Devices = {{Usb, QStringLiteral("/dev/video0"), {QSize(640, 480)}},
                                     {BuiltIn, QStringLiteral("/dev/video1"), {QSize(1280, 720)}},
                                     {Usb, QStringLiteral("/dev/video2"), {QSize(320, 240), QSize(160, 120)}}};

// The item texts of a combo box, in list order.
QStringList Lines(const QComboBox *box)
{
    QStringList lines;
    for (int i = 0; i < box->count(); ++i)
        lines << box->itemText(i);
    return lines;
}

}  // namespace

// Each test builds its own camera window over a fresh fake source. The one driver_ answers message
// boxes for all tests.
class TestAttachmentsCamera : public QObject {
    Q_OBJECT

private slots:
    // Each window gets a new FakeCameraSource over Devices, so OpenedId starts empty in every
    // test.
    void init() { CameraSourceFactory = [] { return std::make_unique<FakeCameraSource>(Devices); }; }
    void eachNameIsListedOnce();
    void theInstanceIndexPicksTheDevice_data();
    void theInstanceIndexPicksTheDevice();
    void grabbedPicturesTakeTheCloseGuard();

private:
    ModalDriver driver_;
};

void TestAttachmentsCamera::eachNameIsListedOnce()
{
    TFrm_Clt_PicFile5 camera;
    camera.show();
    // The USB name, which appears twice in Devices, is listed once. With instance 0, the formats
    // and id are those of /dev/video0.
    QCOMPARE(Lines(child<QComboBox>(&camera, "ComboBox1")), QStringList({Usb, BuiltIn}));
    QCOMPARE(Lines(child<QComboBox>(&camera, "ComboBox3")), QStringList({"640x480"}));
    QCOMPARE(Lines(child<QComboBox>(&camera, "ComboBox2")), QStringList({"/dev/video0"}));
    // An empty note means that the chosen name and instance found a device.
    QVERIFY(child<QLabel>(&camera, "CameraNote")->text().isEmpty());
}

// Device -1: none is opened and the operator is told why.
void TestAttachmentsCamera::theInstanceIndexPicksTheDevice_data()
{
    // device is an index into Devices, or -1 when no camera matches. For example, USB instance 1
    // skips the built-in camera at index 1 and lands on index 2, /dev/video2.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("instance");
    QTest::addColumn<int>("device");

    QTest::newRow("first of two") << Usb << "0" << 0;
    QTest::newRow("second of two") << Usb << "1" << 2;
    QTest::newRow("not a number reads as 0") << Usb << "一" << 0;
    QTest::newRow("the only one of its name") << BuiltIn << "0" << 1;
    QTest::newRow("past the last of two") << Usb << "2" << -1;
    QTest::newRow("past the only one") << BuiltIn << "1" << -1;
    QTest::newRow("negative") << Usb << "-1" << -1;
}

void TestAttachmentsCamera::theInstanceIndexPicksTheDevice()
{
    QFETCH(QString, name);
    QFETCH(QString, instance);
    QFETCH(int, device);
    TFrm_Clt_PicFile5 camera;
    camera.show();
    child<QComboBox>(&camera, "ComboBox1")->setCurrentText(name);
    auto *edit = child<QLineEdit>(&camera, "Edit4");
    edit->setText(instance);
    // setText alone does not emit editingFinished, so the signal is emitted by hand, as leaving
    // the field would.
    emit edit->editingFinished();
    auto *toggle = child<QPushButton>(&camera, "SpeedButton1");
    // The cast holds because init's factory creates only FakeCameraSource.
    auto &source = static_cast<FakeCameraSource &>(camera.Source());
    const QString note = child<QLabel>(&camera, "CameraNote")->text();

    if (device >= 0) {
        const CameraDevice &chosen = Devices[device];
        QStringList formats;
        // Formats are listed as "WxH"; for device 2 that gives "320x240" and "160x120".
        for (const QSize &size : chosen.Formats)
            formats << QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        QCOMPARE(Lines(child<QComboBox>(&camera, "ComboBox3")), formats);
        QCOMPARE(Lines(child<QComboBox>(&camera, "ComboBox2")), QStringList({chosen.Id}));
        QVERIFY(note.isEmpty());
        // Turning the camera on opens the chosen device at its first format, so device 2's frame
        // is 320x240.
        toggle->setChecked(true);
        QCOMPARE(source.OpenedId, chosen.Id);
        QCOMPARE(source.CurrentFrame().size(), chosen.Formats[0]);
        QVERIFY(toggle->isChecked());
        return;
    }
    QVERIFY(Lines(child<QComboBox>(&camera, "ComboBox3")).isEmpty());
    QVERIFY(Lines(child<QComboBox>(&camera, "ComboBox2")).isEmpty());
    // The note numbers the instance through toInt(), so "-1" shows -1. "2" for the USB name gives
    // "没有序号为 2 的摄像头“USB 摄像头”".
    QVERIFY2(note.contains(QStringLiteral("没有序号为 %1 的摄像头“%2”").arg(instance.toInt()).arg(name)), qPrintable(note));
    QStringList seen;
    driver_.answerMessage(QStringLiteral("确定"), &seen);
    toggle->setChecked(true);
    // Polled for up to 10 seconds, since the failure message is raised through the event loop.
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 1, 10000);
    // The failure message is the fixed prefix followed by the note. Nothing was opened, and the
    // toggle springs back off.
    QCOMPARE(seen[0], QStringLiteral("开启摄像头失败！详细信息：") + note);
    QVERIFY(source.OpenedId.isEmpty());
    QVERIFY(!toggle->isChecked());
}

// Esc (reject) and the close box ask before grabbed pictures go, "否" keeping the window; "退出"
// drops them at once; a window without pictures closes at once, whatever its settings.
void TestAttachmentsCamera::grabbedPicturesTakeTheCloseGuard()
{
    QStringList seen;
    {
        // The camera is on and the speed is changed but no picture is grabbed, so reject closes
        // without asking; seen stays empty, as the later size checks show.
        TFrm_Clt_PicFile5 settingsOnly;
        settingsOnly.show();
        child<QPushButton>(&settingsOnly, "SpeedButton1")->setChecked(true);
        settingsOnly.TrackBar1Change(250);
        settingsOnly.reject();
        QVERIFY(!settingsOnly.isVisible());
    }
    TFrm_Clt_PicFile5 camera;
    camera.show();
    child<QPushButton>(&camera, "SpeedButton1")->setChecked(true);
    // Grabs one picture into the strip, which arms the close guard.
    camera.Button1Click();
    QCOMPARE(camera.Strip()->count(), 1);
    driver_.answerMessage(QStringLiteral("否"), &seen);
    camera.reject();
    QCOMPARE(seen, QStringList{DiscardChangesQuestion});
    QVERIFY(camera.isVisible());
    QCOMPARE(camera.Strip()->count(), 1);
    driver_.answerMessage(QStringLiteral("是"), &seen);
    // The close box asks the same question again, and "是" lets the window go without saving the
    // picture.
    camera.close();
    QCOMPARE(seen.size(), 2);
    QVERIFY(!camera.isVisible());
    QVERIFY(!camera.CaptureSaved);

    TFrm_Clt_PicFile5 dropped;
    dropped.show();
    child<QPushButton>(&dropped, "SpeedButton1")->setChecked(true);
    dropped.Button1Click();
    // The close button drops the grabbed picture without a question, so seen still holds two
    // entries.
    child<QToolButton>(&dropped, "SpBtClose")->click();
    QVERIFY(!dropped.isVisible());
    QCOMPARE(seen.size(), 2);
    // driver_ is shared by the tests, so a message that nothing prepared for would stay listed
    // here.
    QCOMPARE(driver_.unexpected, QStringList());
}

QTEST_MAIN(TestAttachmentsCamera)
#include "tst_attachments_camera.moc"
