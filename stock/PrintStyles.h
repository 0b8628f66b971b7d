#pragma once

#include "JsonWriter.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <array>

class HttpClient;
class MemTable;

// The print styles: rows of the local table printcfg ("cltprintcfg.mdb") and their templates
// in ExeDir + "/Print/". Every statement binds its values. A database failure throws
// std::runtime_error with the database's reason.

// One kind of printout.
struct PrintKind {
    int flag1;                // 0 sample label, 1 bill
    int flag2;                // 0 stock-in, 1 stock-out, 2 quotation
    const char *treeCaption;  // "标签", "入库单", ...
    const char *defaultName;  // "样品标签", "入库单", ...
    const char *filePrefix;   // "aa_barcode", "st_otherin", ...
    const char *factoryFile;  // in "Print_bak/"
    int newQty;               // data sets of a new style
};

const std::array<PrintKind, 4> &PrintKinds();
// The kind of (flag1, flag2); the sample label kind for any pair that is none.
const PrintKind &PrintKindOf(int flag1, int flag2);
QString FactoryTemplatePath(const PrintKind &kind);

// The typed fields of a style.
struct PrintStyleFields {
    QString stylename;
    QString MydefineName;
    QString remark;
    bool defaultstyle = false;
};

// The styles of a kind in list order (default styles first, then by curno) into target,
// with the columns of printcfg; defaultstyle as a boolean.
void LoadPrintStyles(QSqlDatabase db, int flag1, int flag2, MemTable &target);

// The kind's highest curno + 1 (1 for a kind without styles).
int NextStyleNumber(QSqlDatabase db, int flag1, int flag2);
// True when the kind has a style of that name.
bool StyleNameTaken(QSqlDatabase db, const QString &name, int flag1, int flag2);

// A new style of kind from its factory template or from importFile: its file is the kind's
// prefix + number + ".fr3". Returns the message that ends it ("" when saved).
struct NewStyle {
    QString message;
    int recId = 0;
};
NewStyle AddPrintStyle(QSqlDatabase db, const PrintKind &kind, const PrintStyleFields &fields,
                       const QString &importFile = QString());
// Changes name, title, remark and default flag; the name is tested only when it changed.
QString EditPrintStyle(QSqlDatabase db, int recId, const PrintStyleFields &fields);
// The template file first, then the row.
void DeletePrintStyle(QSqlDatabase db, int recId, const QString &printFile);

// Copies source over target through a temporary file renamed at the end: a failed copy leaves
// target as it was. False with the reason in error.
bool CopyFileOver(const QString &source, const QString &target, QString *error = nullptr);
// "恢复默认样式": the factory template of kind over the style's file, which db then keeps as
// installed; the message to show.
QString RestoreFactoryTemplate(QSqlDatabase db, const QString &printFile, const PrintKind &kind);
// "导出样式": the template copied to target; the message to show.
QString ExportPrintTemplate(const QString &printFile, const QString &target);
// The style name an imported file suggests: its name without folder and extension.
QString ImportedStyleName(const QString &path);

// ---- upload ----------------------------------------------------------------------------------

// The row values an upload sends.
struct StyleUpload {
    QString stylename, DefaultName, MydefineName, PrintFile, remark;
    int flag1 = 0, flag2 = 0, qty = 0, curno = 0;
    bool defaultstyle = false;
};
StyleUpload StyleUploadOf(const MemTable &styles, int row);

// Base64 in lines of 76 characters separated by CR LF.
QString Base64Lines(const QByteArray &bytes);
// The "PR_File/" body with its members in the wire's order.
JsonObject StyleUploadBody(const StyleUpload &style, const QByteArray &templateBytes);

struct StyleUploadResult {
    bool uploaded = false;
    QString message;        // what the operator is shown
    QString postdatetime;   // the server's stamp of an upload, "yyyy-MM-dd HH:mm:ss"
    QString filedigest;     // of the template bytes uploaded (LocalStore::printFileDigest)
};
// Reads the template and posts it; may run on any thread.
StyleUploadResult UploadPrintStyle(HttpClient &client, const StyleUpload &style);
// The upload's stamp and digest and the operator written to the local row.
void StoreUploadStamp(QSqlDatabase db, int recId, const QString &postop, const StyleUploadResult &upload);
