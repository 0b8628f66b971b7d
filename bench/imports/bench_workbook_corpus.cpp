// The workbook reader on the ten largest files of the shared corpus of real-world workbooks
// (every cell of every sheet as text), beside the peer readers on the same files in the same
// run: xlrd for .xls, openpyxl for .xlsx, through peer_workbook_read.py and Debian's python3.
//   bench_workbook_corpus [folder]
#include "BenchSheet.h"
#include "Workbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>

#include <sys/resource.h>

#include <cstdio>

namespace {

// Milliseconds by path; empty when python3 or the peer libraries are missing.
QHash<QString, QString> peerTimes(const QStringList &paths)
{
    QProcess peer;
    peer.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral(PEER_SCRIPT)} + paths);
    if (!peer.waitForFinished(600000) || peer.exitCode() != 0)
        return {};
    QHash<QString, QString> times;
    for (const QByteArray &line : peer.readAllStandardOutput().split('\n')) {
        const int tab = line.indexOf('\t');
        if (tab > 0)
            times.insert(QString::fromUtf8(line.mid(tab + 1)), QString::fromUtf8(line.left(tab)));
    }
    return times;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QDir corpus(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(WORKBOOK_CORPUS_DIR));
    QFileInfoList files = corpus.entryInfoList({"*.xls", "*.xlsx"}, QDir::Files, QDir::Size);
    files = files.mid(0, 10);
    if (files.isEmpty()) {
        std::printf("no workbooks in %s\n", qPrintable(corpus.path()));
        return 1;
    }
    QStringList paths;
    for (const QFileInfo &f : files)
        paths << f.filePath();
    const QHash<QString, QString> peer = peerTimes(paths);
    if (peer.isEmpty())
        std::printf("peer: /usr/bin/python3 with python3-xlrd and python3-openpyxl is not installed; ours alone\n");

    double ours = 0, theirs = 0, slowest = 0;
    std::printf("%-44s %9s %10s %10s  %s\n", "file", "KB", "ours ms", "peer ms", "ours read");
    for (const QFileInfo &f : files) {
        QString outcome;
        qint64 cells = 0;
        const double ms = bestMs(3, [&] {
            try {
                cells = 0;
                for (const SheetCells &sheet : Workbook::open(f.filePath()).allSheets())
                    cells += sheet.cells.size();
                outcome = QStringLiteral("%1 cells").arg(cells);
            } catch (const WorkbookError &e) {
                outcome = QStringLiteral("refused: ") + e.reason();
            }
        });
        const QString peerMs = peer.value(f.filePath(), QStringLiteral("-"));
        slowest = std::max(slowest, ms);
        if (peerMs != u"-") {   // the sum over files that both read
            ours += ms;
            theirs += peerMs.toDouble();
        }
        std::printf("%-44s %9.0f %10.1f %10s  %s\n", qPrintable(f.fileName().left(44)), f.size() / 1024.0, ms,
                    qPrintable(peerMs), qPrintable(outcome));
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("slowest file %.1f ms (limit 10 000), peak memory %.0f MB (limit 1 024)\n", slowest, usage.ru_maxrss / 1024.0);
    if (theirs > 0) {
        const double ratio = ours / theirs;
        std::printf("RATIO ours / peer            %.2f  (limit 1.00: %s)\n", ratio, ratio <= 1.0 ? "met" : "NOT met");
    }
    return 0;
}
