// The report designer: time until a factory template is ready for input (aim: under 300 ms),
// and the repaint per move event while dragging an object on a template of 120 objects
// (aim: within one frame, 16 ms), from a timed series of synthetic mouse events.
#include "DesignerCanvas.h"
#include "DesignerDocument.h"
#include "PrintFixture.h"
#include "ReportDesigner.h"
#include "TemplateFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Counts the canvas's paint events, so that a timed move is known to have repainted.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false lets every event, paints included, still reach the canvas.
        return false;
    }
};

// Shows the designer and handles events until the canvas has painted once.
void showAndPaint(ReportDesigner &designer, PaintCounter &counter)
{
    // The filter is installed before show, so the first paint is counted too.
    designer.canvas()->installEventFilter(&counter);
    designer.show();
    // Each pass of the event loop lasts at most 5 ms before the count is checked again.
    while (counter.paints == 0)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

double openMs(const QString &path, const ReportData &data, const ReportFunctions &functions)
{
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        TemplateLoadResult loaded = loadTemplateFile(path);
        // A template that fails to load ends the timing at once with -1, which main reports as an
        // error.
        if (!loaded.report)
            return -1;
        // The designer is built and destroyed within each run, so each of the three runs starts
        // from a new window; the timer covers load, construction, show and first paint.
        ReportDesigner designer(std::move(*loaded.report), path, data, functions);
        PaintCounter counter;
        showAndPaint(designer, counter);
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

// The bill with texts added to its data band and header until it holds `count` objects.
ReportTemplate crowdedBill(int count)
{
    ReportTemplate report = *loadTemplateFile(factoryTemplatePath(QStringLiteral("Sample_otherin.fr3"))).report;
    ReportPage &page = report.pages[0];
    // Band objects are counted along with the page's own, and nothing is added when the bill
    // already holds count objects.
    int objects = int(page.objects.size());
    for (const auto &band : page.bands)
        objects += int(band.objects.size());
    for (int i = 0; objects < count; ++i, ++objects) {
        // Extras go to the bands in turn, by i modulo the band count.
        ReportBand &band = page.bands[i % page.bands.size()];
        ReportObject o;
        o.id = report.newId();
        o.name = QStringLiteral("Extra%1").arg(i);
        // Example: i = 13 gives x = 8 + 689 % 640 = 57 and y = 2 + 1 * 6 = 8; y takes three values
        // 6 apart, changing every 12 objects.
        o.rect = QRectF(8 + (i * 53) % 640, 2 + (i / 12) % 3 * 6, 50, 16);
        // Odd extras hold a data field expression, even ones a fixed text with their number.
        o.text = i % 2 ? QStringLiteral("[frxDBDataset2.\"goodsname\"]") : QStringLiteral("合计金额 %1").arg(i);
        o.font.name = QStringLiteral("宋体");
        o.frame.sides = FrameLeft | FrameRight | FrameTop | FrameBottom;
        band.objects.append(o);
    }
    return report;
}

void dragBench(const ReportData &data, const ReportFunctions &functions)
{
    ReportDesigner designer(crowdedBill(120), QStringLiteral("/nonexistent/crowded.fr3"), data, functions);
    designer.resize(1600, 900);
    PaintCounter counter;
    showAndPaint(designer, counter);
    DesignerCanvas *canvas = designer.canvas();
    const ReportPage &page = designer.document().page();
    // The last MasterData band is chosen; with none, band 0.
    int master = 0;
    for (int b = 0; b < page.bands.size(); ++b)
        if (page.bands[b].kind == BandKind::MasterData)
            master = b;
    const ReportObject &target = page.bands[master].objects.first();
    // The drag starts at the centre of that band's first object, mapped from paper to canvas
    // coordinates.
    const QPointF start = canvas->fromPaper(DesignerLayout(page).objectRect(master, target.rect).center());

    const auto send = [&](QEvent::Type type, const QPointF &at, Qt::MouseButtons buttons) {
        // Left is always the button that caused the event, and buttons tells which are held, so
        // the release passes Qt::NoButton.
        QMouseEvent event(type, at, canvas->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    // The press is handled before paintsBefore is read, so its repaint counts in neither the
    // timings nor the repaint total.
    QApplication::processEvents();
    const int moves = 300;
    std::vector<double> ms;
    const int paintsBefore = counter.paints;
    for (int i = 1; i <= moves; ++i) {
        // Example: moves 1 to 149 go 2 to 298 px right on the start row, move 150 comes back to
        // the start x 9 px down, and move 300 ends 18 px down.
        const QPointF at = start + QPointF(i % 150 * 2.0, (i / 150) * 9.0);   // across the band and back
        QElapsedTimer timer;
        timer.start();
        send(QEvent::MouseMove, at, Qt::LeftButton);
        QApplication::processEvents();   // the repaint the move asked for
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    send(QEvent::MouseButtonRelease, start + QPointF(20, 0), Qt::NoButton);
    // Once sorted, the 300 times give the median at index 150, the 95th percentile at index 285
    // and the worst last.
    std::sort(ms.begin(), ms.end());
    int objects = int(page.objects.size());
    for (const auto &band : page.bands)
        objects += int(band.objects.size());
    std::printf("drag on %d objects, %d move events, %d repaints\n", objects, moves, counter.paints - paintsBefore);
    std::printf("  per move and repaint: median %.2f ms, 95th percentile %.2f ms, worst %.2f ms (aim < 16 ms)\n",
                ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back());
}

} // namespace

int main(int argc, char **argv)
{
    // The caller's platform is kept; otherwise offscreen is used.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    PrintFixture fixture;
    if (!loadPrintFixture(QStringLiteral("otherin"), fixture)) {
        std::fprintf(stderr, "print fixture not found\n");
        return 1;
    }
    ReportData data;
    data.bind(0, &fixture.master);
    data.bind(1, &fixture.detail);
    const ReportFunctions functions;
    std::printf("designer ready for input (load, window, first paint; best of 3, aim < 300 ms)\n");
    // Each factory template is timed in turn; the first one that does not load ends the run with
    // exit code 1.
    for (const char *name : {"Sample_barcode.fr3", "Sample_otherin.fr3", "Sample_otherout.fr3", "Sample_quotation.fr3"}) {
        const double ms = openMs(factoryTemplatePath(QString::fromLatin1(name)), data, functions);
        if (ms < 0) {
            std::fprintf(stderr, "%s does not load\n", name);
            return 1;
        }
        std::printf("  %-22s %8.1f ms\n", name, ms);
    }
    dragBench(data, functions);
    return 0;
}
