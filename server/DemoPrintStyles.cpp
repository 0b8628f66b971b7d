#include "DemoPrintStyles.h"

#include "Database.h"
#include "FileModes.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace {

struct DemoPrintStyle {
    const char *printFile;
    const char *name;       // style name, template name and report title alike
    int curno, flag1, flag2, qty;
    bool defaultStyle;
    const char *remark;
    const char *madeFrom;   // factory template it is a retitled copy of; null: it is one itself
};

// The factory rows match the client's own cltprintcfg.mdb, so a synchronisation changes
// nothing but their upload stamp there.
const DemoPrintStyle DemoPrintStyles[] = {
    {"Sample_barcode.fr3", "样品标签", 1, 0, 0, 1, true, "出厂样式", nullptr},
    {"Sample_otherin.fr3", "入库单", 1, 1, 0, 2, true, "出厂样式", nullptr},
    {"Sample_otherout.fr3", "出库单", 1, 1, 1, 2, true, "出厂样式", nullptr},
    {"Sample_quotation.fr3", "报价单", 1, 1, 2, 2, true, "出厂样式", nullptr},
    {"Sample_otherin_yp.fr3", "样品入库单", 2, 1, 0, 2, false, "演示样式：标题为“样品入库单”的入库单",
     "Sample_otherin.fr3"},
};

QByteArray factoryTemplate(const QString &printFile)
{
    QFile file(QStringLiteral(":/demo_templates/") + printFile);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("no factory template " + printFile.toStdString());
    return file.readAll();
}

// The template with another text in its memo "Title"; the rest stays byte for byte.
QByteArray retitled(const QByteArray &report, const QByteArray &title)
{
    const QByteArray textStart = " Text=\"";
    const qsizetype memo = report.indexOf("Name=\"Title\"");
    const qsizetype memoEnd = memo < 0 ? -1 : report.indexOf("/>", memo);
    const qsizetype text = memoEnd < 0 ? -1 : report.indexOf(textStart, memo);
    const qsizetype value = text + textStart.size();
    const qsizetype valueEnd = text < 0 ? -1 : report.indexOf('"', value);
    if (text < 0 || valueEnd < 0 || valueEnd > memoEnd)
        throw std::runtime_error("the template has no title to change");
    return QByteArray(report).replace(value, valueEnd - value, title);
}

QByteArray templateOf(const DemoPrintStyle &style)
{
    if (!style.madeFrom)
        return factoryTemplate(QString::fromUtf8(style.printFile));
    return retitled(factoryTemplate(QString::fromUtf8(style.madeFrom)), style.name);
}

// A template already in the folder is the operator's own and stays.
void writeTemplateIfMissing(const QString &path, const FileModes &modes, const QByteArray &bytes)
{
    if (!QFile::exists(path))
        modes.writeFile(path, bytes);
}

}  // namespace

void fillDemoPrintStyles(Database &db, const QString &templatesDir, const FileModes &modes, const QDateTime &now)
{
    const QDir folder(templatesDir);
    for (const DemoPrintStyle &style : DemoPrintStyles) {
        const QString name = QString::fromUtf8(style.name);
        db.run(QStringLiteral("INSERT INTO pr_printcfg (PrintFile, stylename, DefaultName, MydefineName, curno, flag1, "
                              "flag2, qty, defaultstyle, remark, postop, postaccountid, postdatetime) "
                              "VALUES (?,?,?,?,?,?,?,?,?,?,'管理员',1,?)"),
               {QString::fromUtf8(style.printFile), name, name, name, style.curno, style.flag1, style.flag2, style.qty,
                style.defaultStyle ? 1 : 0, QString::fromUtf8(style.remark), dateTimeText(now)});
        writeTemplateIfMissing(folder.filePath(QString::fromUtf8(style.printFile)), modes, templateOf(style));
    }
}
