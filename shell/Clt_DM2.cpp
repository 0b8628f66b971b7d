/*
 * Builds the shared data module at start-up. The constructor runs its steps in a fixed order: it
 * deletes any updater left by an earlier run, derives the update addresses from the client
 * version, points the local stores at ExeDir, and opens the print-style connection, throwing when
 * that fails. It then paints the image lists, installs the INI-based translator and binds the five
 * print tables to the report. The update globals defined here are written again later by the
 * online update. The destructor closes the print query before its connection, then this thread's
 * local connections.
 */
#include "Clt_DM2.h"

#include "ReportSetup.h"

#include "LocalStore.h"
#include "LoginState.h"
#include "PC_UpdateVer.h"
#include "TextHelpers.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QSettings>
#include <QTranslator>
#include <QPainter>
#include <QSqlError>
#include <QSqlQuery>

#include <stdexcept>

bool UpdateCancelled = true;
QString UpgraderPath;
int LocalUpdateNo = 2;
QString UpdaterUrl;
QString UpdateManifestUrl;

TClt_DM1 *Clt_DM1 = nullptr;

TClt_DM1::TClt_DM1(QObject *parent)
    : QObject(parent)
{
    UpdateCancelled = true;
    RemoveStaleUpgrader();
    LocalUpdateNo = 2;
    SetUpdateAddresses();
    // Must come before OpenPrintConnection, because LocalStore::database opens its files in the
    // folder set here.
    RegisterConnectionDefs();
    // When this throws, the steps after it never run and the constructor exits by exception.
    OpenPrintConnection();
    MakeImageLists();
    ApplyLocalizer();
    SetUpReport();
}

TClt_DM1::~TClt_DM1()
{
    CloseLocalConnections();
}

void TClt_DM1::SetUpReport()
{
    // Index i is bound to FDM_Print(i+1), so 0 gets FDM_Print1 and 4 gets FDM_Print5; the loop
    // count of 5 must match this array.
    const MemTable *sets[] = {&FDM_Print1, &FDM_Print2, &FDM_Print3, &FDM_Print4, &FDM_Print5};
    for (int i = 0; i < 5; ++i)
        frxReport1.data().bind(i, sets[i]);
    RegisterReportFunctions(frxReport1.functions());
}

// An updater downloaded in an earlier run is never started by a later one.
void TClt_DM1::RemoveStaleUpgrader()
{
    // Also sets the path the online update later downloads to. Both the updater and its signature
    // file are removed; a file that cannot be removed only logs a warning and does not stop
    // start-up.
    UpgraderPath = ExeDir + "/MoxUpgrader.exe";
    for (const QString &stale : {UpgraderPath, UpdaterSignaturePath(UpgraderPath)})
        if (QFile::exists(stale) && !QFile::remove(stale))
            qWarning("Could not remove the stale updater file %s", qPrintable(stale));
}

void TClt_DM1::SetUpdateAddresses()
{
    // The updater and its manifest share this prefix, so both always come from the folder of the
    // same client version.
    const QString prefix = MakerWebUrl + "/down/upload/soft/x86/" + FormatOneDecimal(ClientVersion);
    UpdaterUrl = prefix + "/c/cltupdate.exe";
    UpdateManifestUrl = prefix + "/c/clt.ini";
}

void TClt_DM1::RegisterConnectionDefs()
{
    LocalStore::setFolder(ExeDir);
}

void TClt_DM1::OpenPrintConnection()
{
    Con_Print = LocalStore::database(LocalFile::PrintCfg);
    if (!Con_Print.isOpen())
        throw std::runtime_error(Con_Print.lastError().text().toStdString());
    Query_Print = std::make_unique<QSqlQuery>(Con_Print);
}

void TClt_DM1::CloseLocalConnections()
{
    // The query is released before its connection is closed, because the query runs on that
    // connection.
    Query_Print.reset();
    if (Con_Print.isOpen())
        Con_Print.close();
    // Assigning an empty handle drops this copy's hold on the connection before LocalStore closes
    // the thread's connections.
    Con_Print = QSqlDatabase();
    LocalStore::closeThreadConnections();
}

namespace {

QPixmap Picture(const std::function<void(QPainter &)> &draw)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return pixmap;
}

void DrawPrinter(QPainter &p, const QColor &body)
{
    p.setPen(QPen(QColor(60, 60, 60), 1.2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(7, 3, 10, 6));          // paper in
    p.setBrush(body);
    p.drawRoundedRect(QRectF(3, 9, 18, 8), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(7, 14, 10, 7));         // paper out
}

} // namespace

void TClt_DM1::MakeImageLists()
{
    // The order is the index the grids use: 0 for 待打印 and 1 for printed, as the header states.
    cxImgs_PrintStatus = {
        Picture([](QPainter &p) { DrawPrinter(p, QColor(230, 140, 30)); }),   // 待打印
        Picture([](QPainter &p) { DrawPrinter(p, QColor(70, 160, 70)); }),    // printed
    };
    cxImgs_BillSource = {
        Picture([](QPainter &p) {   // 电脑端: a monitor on its stand
            p.setPen(QPen(QColor(40, 70, 120), 1.5));
            p.setBrush(QColor(170, 205, 240));
            p.drawRoundedRect(QRectF(2.5, 3.5, 19, 13), 1.5, 1.5);
            p.drawLine(QPointF(12, 16.5), QPointF(12, 20));
            p.drawLine(QPointF(7, 20.5), QPointF(17, 20.5));
        }),
        Picture([](QPainter &p) {   // 手机端: a phone
            p.setPen(QPen(QColor(40, 70, 120), 1.5));
            p.setBrush(QColor(170, 205, 240));
            p.drawRoundedRect(QRectF(7, 2.5, 10, 19), 2, 2);
            p.drawLine(QPointF(10.5, 18.5), QPointF(13.5, 18.5));
        }),
    };
    cxImgs_BillStatus = {
        Picture([](QPainter &p) {   // 待审核: a clock face
            p.setPen(QPen(QColor(190, 110, 20), 1.6));
            p.setBrush(QColor(255, 236, 190));
            p.drawEllipse(QRectF(3, 3, 18, 18));
            p.drawLine(QPointF(12, 12), QPointF(12, 6.5));
            p.drawLine(QPointF(12, 12), QPointF(16, 14));
        }),
    };
}

namespace {

// Texts of the widgets from "Res_DevChs.ini": one section per translation context, each key a
// text as the widget has it and its value the text shown instead.
class IniTranslator : public QTranslator {
public:
    // Each INI group becomes a translation context, and each key under it a source text mapped to
    // its replacement, stored as UTF-8 to match the char pointers Qt passes to translate. Any read
    // error reported by QSettings makes the load fail.
    bool loadFile(const QString &path)
    {
        QSettings file(path, QSettings::IniFormat);
        for (const QString &context : file.childGroups()) {
            file.beginGroup(context);
            for (const QString &key : file.childKeys())
                texts_[context.toUtf8()].insert(key.toUtf8(), file.value(key).toString());
            file.endGroup();
        }
        return file.status() == QSettings::NoError;
    }

    // A missing context or key yields a null QString, which Qt takes as "not translated", so that
    // widget keeps its own text.
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        const auto section = texts_.constFind(QByteArray(context));
        if (section == texts_.constEnd())
            return {};
        return section->value(QByteArray(sourceText));
    }

    bool isEmpty() const override { return texts_.isEmpty(); }

private:
    QHash<QByteArray, QHash<QByteArray, QString>> texts_;
};

} // namespace

void TClt_DM1::ApplyLocalizer()
{
    const QString path = ExeDir + "/Res_DevChs.ini";
    if (!QFile::exists(path) || !QCoreApplication::instance())
        return;
    // The translator is deleted here when loading fails; it passes to the data module only after a
    // successful load.
    auto *translator = new IniTranslator;
    if (!translator->loadFile(path)) {
        qWarning("%s could not be read; the widgets keep their own texts.", qPrintable(path));
        delete translator;
        return;
    }
    // The parent keeps the translator alive as long as the data module, because installTranslator
    // does not take ownership.
    translator->setParent(this);
    QCoreApplication::installTranslator(translator);
    // Set only after installation, so an empty LocalizerFile means the widgets show their own
    // texts.
    LocalizerFile = path;
}
