// 200 labels with thumbnails to PDF through the label job (style, template, "PR_Print/", one
// "AA_GetFile/" per label, title, marking, layout and export) against a local appserver --demo,
// beside the report engine's PDF export alone of the same filled data, best of three runs each
// taken in turns.
// The job should cost at most twice the export.

#include "AttachmentsRegistration.h"
#include "HttpClient.h"
#include "LabelJobs.h"
#include "LocalStore.h"
#include "LoggedInClient.h"
#include "LoginState.h"
#include "MemTable.h"
#include "PrintEngine.h"
#include "Report.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int Labels = 200;
constexpr int Runs = 3;

// Exports the report to PDF whenever a job outputs it.
class PdfSurface : public PrintSurface {
public:
    explicit PdfSurface(QString path) : path_(std::move(path)) {}
    void design(Report &, const ReportData &, const QString &) override {}
    bool output(Report &report) override
    {
        report.prepare();
        ok = report.exportPdf(path_);
        return ok;
    }
    void tell(const QString &text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    bool ok = false;

private:
    QString path_;
};

int AddLabelStyle()
{
    const QDir factory(QStringLiteral(TEST_SOURCE_DIR "/resources/Print_bak"));
    QDir().mkpath(QDir(ExeDir).filePath(QStringLiteral("Print")));
    QFile::copy(factory.filePath(QStringLiteral("Sample_barcode.fr3")), PrintTemplatePath(QStringLiteral("bench.fr3")));
    QSqlQuery q(LocalStore::database(LocalFile::PrintCfg));
    q.exec(QStringLiteral("insert into printcfg (PrintFile, stylename, MydefineName, flag1, flag2, qty) "
                          "values ('bench.fr3', 'bench', '样品标签', 0, 0, 1)"));
    return q.lastInsertId().toInt();
}

template <class Step>
double Ms(Step step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LoggedInClient client;
    if (!client.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(client.error()));
        return 1;
    }
    RegisterAttachments();
    CfgPrintPicFlag = 2;
    const int style = AddLabelStyle();
    QTemporaryDir out;
    PdfSurface surface(out.filePath(QStringLiteral("labels.pdf")));
    Report report;
    MemTable sets[5];
    HttpClient print, file;
    PrintEngine engine(report, {&sets[0], &sets[1], &sets[2], &sets[3], &sets[4]}, print, file, surface);

    QList<qint64> ids;
    MemTable list;
    list.addField(FieldDef{QStringLiteral("goodsid"), FieldType::Int32});
    list.addField(FieldDef{QStringLiteral("printqty"), FieldType::Int32});
    list.open();
    for (qint64 id = 1; id <= Labels; ++id) {
        ids << id;
        list.appendLoadedRow({id, 0});
    }
    const std::vector<ReportJob> jobs = LabelJobs(0, style, ids, &list);

    // Taken in turns, so that a busy machine weighs on both alike.
    double jobMs = 1e300, exportMs = 1e300;
    for (int run = 0; run < Runs; ++run) {
        jobMs = std::min(jobMs, Ms([&] { engine.PrintLabelReports(jobs); }));
        if (!surface.ok || sets[0].rowCount() != Labels) {
            std::fprintf(stderr, "the label job printed %d labels\n", sets[0].rowCount());
            return 1;
        }
        exportMs = std::min(exportMs, Ms([&] { surface.output(report); }));
    }
    std::printf("%d labels with thumbnails to PDF\n", Labels);
    std::printf("  label job (data, pictures, layout, PDF): %8.1f ms\n", jobMs);
    std::printf("  report engine's PDF export alone:        %8.1f ms\n", exportMs);
    std::printf("  ratio: %.2f (at most 2)\n", jobMs / exportMs);
    return 0;
}
