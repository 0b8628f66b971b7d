// 30 sample labels with 4032 x 3024 photos exported to PDF: time, peak memory of the export
// and the size of the file (aims: under 2 s, under 200 MB, under 10 MB).
#include "BenchSupport.h"
#include "PdfExport.h"
#include "PrintFixture.h"
#include "Report.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <cstdio>

namespace {

// A photo-like picture: soft gradients with some grain, as a phone camera stores it.
QByteArray cameraPhoto()
{
    QImage image(4032, 3024, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 4032, 3024);
    sky.setColorAt(0, QColor(120, 170, 220));
    sky.setColorAt(1, QColor(200, 120, 60));
    painter.fillRect(image.rect(), sky);
    // Seed 7 draws the same rectangles and grain on every run, so the JPEG size, and with it the
    // PDF size and timings, compare from one run to the next.
    QRandomGenerator random(7);
    // 400 opaque rectangles of 40 to 439 pixels a side; OR-ing 0xff000000 sets the alpha byte, so
    // no colour comes out transparent.
    for (int i = 0; i < 400; ++i)
        painter.fillRect(QRect(random.bounded(4032), random.bounded(3024), 40 + random.bounded(400), 40 + random.bounded(400)),
                         QColor::fromRgb(random.generate() | 0xff000000));
    // The painter is ended before the pixels are written directly through scanLine below.
    painter.end();
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // bounded(24) gives 0 to 23, so the grain runs from -12 to 11 per pixel; qBound clips
            // each channel, e.g. blue 250 + 11 gives 255. The noise keeps JPEG from squeezing the
            // gradients to almost nothing, much as with a real photo.
            const int grain = int(random.bounded(24)) - 12;
            const QRgb p = line[x];
            line[x] = qRgb(qBound(0, qRed(p) + grain, 255), qBound(0, qGreen(p) + grain, 255), qBound(0, qBlue(p) + grain, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG at quality 90 from a 4032 x 3024 RGB32 image of 48 771 072 bytes.
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    // A platform given by the caller is kept; otherwise offscreen, so the bench needs no display.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int labels = 30;

    PrintFixture fixture;
    Report report;
    if (!loadPrintFixture(QStringLiteral("label"), fixture)
        || !report.loadFromFile(factoryTemplatePath(QStringLiteral("Sample_barcode.fr3")))) {
        std::fprintf(stderr, "fixture or template not found\n");
        return 1;
    }
    const QByteArray photo = cameraPhoto();
    repeatDetailLines(fixture.master, labels);
    for (int row = 0; row < labels; ++row) {
        fixture.master.setRecNo(row);
        fixture.master.edit();
        // Each label its own copy, as every row brings its own file: nothing is shared by chance.
        fixture.master.setFieldValue(u"图片", QByteArray(photo.constData(), photo.size()));
        fixture.master.post();
    }
    report.data().bind(0, &fixture.master);
    std::printf("%d labels, photos 4032 x 3024, %.1f MB each as JPEG\n", labels, photo.size() / 1e6);

    // This peak covers everything so far, the photo's making and the 30 copies included; the reset
    // then makes the later readings cover only layout and export.
    const double before = peakMemoryMb();
    resetPeakMemory();
    QElapsedTimer timer;
    timer.start();
    // One timer spans both steps: the first figure is layout alone, ms below is layout plus PDF.
    const PreparedReport &prepared = report.prepare();
    std::printf("layout              %8.1f ms, peak %.1f MB\n", double(timer.nsecsElapsed()) / 1e6, peakMemoryMb());
    QString error;
    const QByteArray pdf = renderPdf(prepared, &error);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    // An empty result is taken as failure, with renderPdf's message in error.
    if (pdf.isEmpty()) {
        std::fprintf(stderr, "PDF export failed: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("pages %zu, PDF %.2f MB (aim < 10 MB)\n", prepared.pages.size(), pdf.size() / 1e6);
    std::printf("layout and PDF      %8.1f ms (aim < 2000 ms)\n", ms);
    std::printf("peak memory         %8.1f MB during the export (%.1f MB before it, photos included; aim < 200 MB)\n",
                peakMemoryMb(), before);
    return 0;
}
