// Writes the import templates into a program folder: one workbook per kind whose header row
// names the system's fields, so that a sheet made from it maps itself.
#include "ExportSheet.h"
#include "ImportMapping.h"
#include "XlsWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

// Has captions and no rows, so WriteXls writes only the header row, with every column 90 wide and
// no number format.
class HeaderSheet : public ExportSheet {
public:
    explicit HeaderSheet(QStringList captions) : captions_(std::move(captions)) {}
    int rowCount() const override { return 0; }
    int columnCount() const override { return int(captions_.size()); }
    QString caption(int column) const override { return captions_[column]; }
    int width(int) const override { return 90; }
    QString numberFormat(int) const override { return {}; }
    ExportCell cell(int, int) const override { return {}; }
    QString text(int, int) const override { return {}; }

private:
    QStringList captions_;
};

// Takes the import field keys of the kind and removes every '*' from them.
QStringList plainCaptions(int importKind)
{
    QStringList captions = ImportFieldKeys(importKind);
    for (QString &c : captions)
        c.remove(u'*');
    return captions;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Exactly one argument, the program folder, is required. Any other count exits with code 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_import_templates PROGRAM_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    try {
        for (int kind : {ImportKinds::Samples, ImportKinds::Customers}) {
            const QString path = ImportTemplatePath(folder, kind);
            // The template's folder is created, with any parents, before the workbook is written.
            QDir().mkpath(QFileInfo(path).path());
            WriteXls(HeaderSheet(plainCaptions(kind)), path);
        }
    } catch (const ExportError &e) {
        std::fprintf(stderr, "make_import_templates: %s\n", qPrintable(e.reason()));
        return 1;
    }
    return 0;
}
