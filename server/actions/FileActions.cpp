/*
 * Serves stored files and keeps the attachment rows of aa_picfile together with their files.
 * getFile sends a whole backup, attachment or template by "fileflag", and getFileRange sends an
 * attachment's Base64 text in slices; both go through the same name and right checks and answer a
 * refused or unknown name with empty content. postFile dispatches on "editflag" to upload, edit or
 * delete. Each of those rechecks the row and its module right inside a transaction. An upload's
 * file is staged before the row is inserted and committed only once the row exists, and a delete
 * removes the rows first and the freed files after the transaction.
 */
#include "ActionRegistry.h"
#include "ActionSupport.h"
#include "Database.h"
#include "DomainActions.h"
#include "FileStore.h"
#include "SqlGrammar.h"

#include <QDir>

using sqlg::SqlError;

namespace {

const QString ConfidentialRight = QStringLiteral("0102502");
const QString MissingAttachmentText = QStringLiteral("图文不存在！");

// Only administrators get backups, and only names listed in sys_backup. The base name is what
// follows the last slash or backslash; lastIndexOf gives -1 for a missing separator, so with none
// the whole text is kept (max(-1,-1)+1 = 0), and "a/b\\c.bak" gives "c.bak". Every refusal is an
// empty array.
QByteArray backupFile(ActionContext &ctx, const QString &fileUid)
{
    if (!ctx.session->administrator)
        return QByteArray();
    QString name = fileNameOrEmpty(fileUid.mid(std::max(fileUid.lastIndexOf(u'/'), fileUid.lastIndexOf(u'\\')) + 1));
    auto db = ctx.server.pool().acquire();
    if (name.isEmpty()
        || db->scalar(QStringLiteral("SELECT count(*) FROM sys_backup WHERE backupname=?"), {name}).toInt() == 0)
        return QByteArray();
    return fileAsBase64(ctx.room, QDir(ctx.server.settings().backupDir).filePath(name));
}

// The path of a stored attachment or thumbnail the session may read; empty for any other name
// and for a confidential attachment without 查看保密图文.
QString attachmentPath(ActionContext &ctx, const QString &fileUid)
{
    if (!isStoredOrThumbnailName(fileUid))
        return QString();
    // A thumbnail's confidentiality is looked up under its stored name without the two-letter
    // prefix, so "s_abc.jpg" is checked as "abc.jpg" and shares that attachment's flag. The
    // returned path keeps the prefix.
    const bool thumbnail = fileUid.startsWith(QLatin1String("s_")) || fileUid.startsWith(QLatin1String("l_"));
    const QString stored = thumbnail ? fileUid.mid(2) : fileUid;
    auto db = ctx.server.pool().acquire();
    const bool confidential =
        db->scalar(QStringLiteral("SELECT count(*) FROM aa_picfile WHERE filename=? AND bm<>0"), {stored}).toInt() > 0;
    if (confidential && !hasRight(*ctx.session, ConfidentialRight))
        return QString();
    return QDir(ctx.server.settings().filesDir).filePath(fileUid);
}

Reply getFile(ActionContext &ctx)
{
    QString fileUid = ctx.text("fileuid");
    QByteArray content;
    // Any other "fileflag", and any refused or unknown name, leaves content empty, so the reply
    // carries an empty filecontent and no error.
    switch (ctx.integer("fileflag")) {
    case 0:
        content = backupFile(ctx, fileUid);
        break;
    case 1:
        if (const QString path = attachmentPath(ctx, fileUid); !path.isEmpty())
            content = fileAsBase64(ctx.room, path);
        break;
    case 2:
        if (QString name = fileNameOrEmpty(fileUid); !name.isEmpty())
            content = fileAsBase64(ctx.room, QDir(ctx.server.settings().templatesDir).filePath(name));
        break;
    default:
        break;
    }
    return Reply::message(QString()).addBase64(QStringLiteral("filecontent"), std::move(content));
}

// "getflag" 0: the length of the file's Base64 text; 1: its characters [startpos, endpos).
Reply getFileRange(ActionContext &ctx)
{
    // Only attachments (fileflag 1) have ranges here; for any other flag the length is 0 and the
    // content empty.
    const QString path = ctx.integer("fileflag") == 1 ? attachmentPath(ctx, ctx.text("fileuid")) : QString();
    const qint64 length = path.isEmpty() ? 0 : storedBase64Length(path);
    if (ctx.integer("getflag") == 0)
        return Reply::message(QString()).add(QStringLiteral("filesize"), length);
    const qint64 start = ctx.integer("startpos");
    // The end is clipped to the text's length: with length 1000, startpos 900 and endpos 1200, end
    // is 1000 and 100 characters are sent. The reply's room grows only for a non-empty range.
    const qint64 end = std::min(ctx.integer("endpos"), length);
    if (start >= 0 && start < end)
        ctx.room.grow(base64ReplyRoom(end - start));
    QByteArray content = path.isEmpty() ? QByteArray() : storedBase64Range(path, start, end);
    return Reply::message(QString()).addBase64(QStringLiteral("filecontent"), std::move(content));
}

// ---- uploads, edits and deletes of attachments ---------------------------------------------

// The rights of attachments are those of their owner's module: 010 样品图文, 004 员工图文.
QString attachmentRight(int referBillType, const char *action)
{
    // Type 0 maps to module "010", type 1 to "004", and the right is "01" + module + action, so
    // type 0 with action "03" gives "0101003". Any other type gives an empty right, which
    // addAttachment refuses as a wrong type.
    const char *module = referBillType == 0 ? "010" : referBillType == 1 ? "004" : nullptr;
    return module ? QStringLiteral("01") + QLatin1String(module) + QLatin1String(action) : QString();
}

// A negative number parses as a unary minus over an integer literal, so -5 is taken from that
// shape; any other expression is refused.
qint64 integerLiteral(const sqlg::Expr &e)
{
    if (e.kind == sqlg::Expr::Kind::Integer)
        return e.value.toLongLong();
    if (e.kind == sqlg::Expr::Kind::Unary && e.op == u'-' && e.args.size() == 1
        && e.args[0]->kind == sqlg::Expr::Kind::Integer)
        return -e.args[0]->value.toLongLong();
    throw SqlError(QStringLiteral("图文字段的值不是整数"));
}

// A NULL literal reads as an empty string.
QString textLiteral(const sqlg::Expr &e)
{
    if (e.kind == sqlg::Expr::Kind::Text)
        return e.value.toString();
    if (e.kind == sqlg::Expr::Kind::Null)
        return QString();
    throw SqlError(QStringLiteral("图文字段的值不是文本"));
}

const QStringList UploadFields = QStringLiteral("opid,opdate,referbilltype,refermasterid,referdetailid,defaultflag,bm,"
                                                "username,filename,remark,filetype,filesize,filepath,upstatus,showflag")
                                     .split(u',');

// The row of an upload: the fifteen fields in their order, literals only.
AttachmentRow uploadedRow(const ActionContext &ctx)
{
    const std::vector<QString> names = sqlg::parseColumnNames(ctx.text("fldname"));
    // The list must equal UploadFields exactly, in order and case-sensitively.
    if (QStringList(names.begin(), names.end()) != UploadFields)
        throw SqlError(QStringLiteral("图文字段列表不正确"));
    const std::vector<sqlg::ExprPtr> v = sqlg::parseValueList(ctx.text("fldcontent"));
    if (v.size() != size_t(UploadFields.size()))
        throw SqlError(QStringLiteral("图文字段的值数目不正确"));
    AttachmentRow row;
    // The opid value the client sent (v[0]) is parsed as part of the list but never read.
    row.opId = ctx.session->opId;   // the uploading operator is the session's
    row.opDate = textLiteral(*v[1]);
    row.referBillType = int(integerLiteral(*v[2]));
    row.referMasterId = integerLiteral(*v[3]);
    row.referDetailId = integerLiteral(*v[4]);
    row.defaultFlag = integerLiteral(*v[5]) != 0;
    row.confidential = integerLiteral(*v[6]) != 0;
    row.userName = textLiteral(*v[7]);
    row.fileName = textLiteral(*v[8]);
    row.remark = textLiteral(*v[9]);
    row.fileType = textLiteral(*v[10]);
    row.fileSize = textLiteral(*v[11]);
    row.filePath = textLiteral(*v[12]);
    row.upStatus = int(integerLiteral(*v[13]));
    row.showFlag = int(integerLiteral(*v[14]));
    return row;
}

bool ownerExists(Database &db, const AttachmentRow &row)
{
    // Type 0 owners are goods rows and every other type a staff row; only types 0 and 1 get this
    // far, because addAttachment refuses an empty right first.
    const QString sql = row.referBillType == 0 ? QStringLiteral("SELECT count(*) FROM aa_goods WHERE goodsid=?")
                                               : QStringLiteral("SELECT count(*) FROM aa_staff WHERE staffid=?");
    return db.scalar(sql, {row.referMasterId}).toInt() > 0;
}

Reply addAttachment(ActionContext &ctx)
{
    const AttachmentRow row = uploadedRow(ctx);
    const QString right = attachmentRight(row.referBillType, "03");
    if (right.isEmpty())
        return Reply::message(QStringLiteral("图文类型不正确！")).add(QStringLiteral("tbid"), 0);
    if (!hasRight(*ctx.session, right))
        return Reply::message(NoRightText).add(QStringLiteral("tbid"), 0);
    // The name in the row must equal the request's "filename" and have the stored-attachment form
    // that attachmentPath later accepts.
    if (row.fileName != ctx.text("filename") || !isStoredAttachmentName(row.fileName))
        return Reply::message(QStringLiteral("图文文件名称不正确！")).add(QStringLiteral("tbid"), 0);
    const std::optional<QByteArray> bytes = ctx.base64("filedata");
    if (!bytes)
        return Reply::message(NotBase64Text).add(QStringLiteral("tbid"), 0);
    if (bytes->isEmpty())
        return Reply::message(QStringLiteral("图文文件内容为空！")).add(QStringLiteral("tbid"), 0);
    auto db = ctx.server.pool().acquire();
    // The name is checked before staging, so no file is written for a taken name, and again inside
    // the transaction, where another upload may have taken it meanwhile.
    const auto nameTaken = [&] {
        return db->scalar(QStringLiteral("SELECT count(*) FROM aa_picfile WHERE filename=?"), {row.fileName}).toInt() > 0;
    };
    const Reply taken = Reply::message(QStringLiteral("图文文件名称已存在！")).add(QStringLiteral("tbid"), 0);
    if (nameTaken())
        return taken;
    std::optional<StagedAttachment> staged;
    try {
        staged.emplace(ctx.server.settings().filesDir, ctx.server.settings().fileModes, row, *bytes, ctx.room,
                       ctx.server.pictureDecoders());
    } catch (const std::invalid_argument &) {
        return taken;   // a file of that name is there without its row
    }
    qint64 id = 0;
    QString msg;
    db->transaction([&] {
        // The owner is checked in the same transaction as the insert, so the row is never added to
        // an owner that is already gone.
        if (!ownerExists(*db, row))
            msg = QStringLiteral("图文所属的记录不存在！");
        else if (nameTaken())
            msg = taken.text(QStringLiteral("msg"));
        else
            id = insertAttachmentRow(*db, row);
    });
    // The staged file is committed only when a row was inserted (id not 0).
    if (id != 0)
        staged->commit();
    return Reply::message(msg).add(QStringLiteral("tbid"), id);
}

struct StoredAttachment {
    int referBillType = 0;
    bool confidential = false;
    QString fileName;
};

// The attachment of "tbid" when it exists under "filename" and the session may see it.
std::optional<StoredAttachment> namedAttachment(Database &db, const ActionContext &ctx)
{
    // ifnull turns a NULL filename into an empty string, so it can be compared with the request's
    // name.
    Statement s = db.query(QStringLiteral("SELECT referbilltype, bm, ifnull(filename,'') FROM aa_picfile WHERE picfileid=?"),
                           {ctx.integer("tbid")});
    if (!s.step())
        return std::nullopt;
    StoredAttachment a{int(s.integer(0)), s.integer(1) != 0, s.text(2)};
    // A name mismatch and a confidential row without the right both read as a missing attachment,
    // so the reply does not tell them apart.
    if (a.fileName != ctx.text("filename") || (a.confidential && !hasRight(*ctx.session, ConfidentialRight)))
        return std::nullopt;
    return a;
}

// An edit changes the default and confidential flags, the name and the remark only.
Reply editAttachment(ActionContext &ctx)
{
    // The names are matched case-sensitively, and a.column goes into the SQL as written, so only
    // these four lowercase names ever reach it.
    static const QStringList editable = {QStringLiteral("defaultflag"), QStringLiteral("bm"),
                                         QStringLiteral("username"), QStringLiteral("remark")};
    QStringList sets;
    QVariantList params;
    for (const sqlg::Assignment &a : sqlg::parseAssignments(ctx.text("fldcontent"))) {
        if (!editable.contains(a.column))
            throw SqlError(QStringLiteral("不能修改图文字段：") + a.column);
        sets << a.column + QStringLiteral("=?");   // one of the four names above
        const bool flag = a.column == QLatin1String("defaultflag") || a.column == QLatin1String("bm");
        // The flags are stored as 0 or 1, so bm=5 writes 1. The other fields must be text or NULL.
        params << (flag ? QVariant(integerLiteral(*a.value) != 0 ? 1 : 0) : QVariant(textLiteral(*a.value)));
    }
    if (sets.isEmpty())
        throw SqlError(QStringLiteral("图文的修改内容为空"));
    auto db = ctx.server.pool().acquire();
    QString msg;
    db->transaction([&] {
        const std::optional<StoredAttachment> a = namedAttachment(*db, ctx);
        if (!a) {
            msg = MissingAttachmentText;
            return;
        }
        if (!hasRight(*ctx.session, attachmentRight(a->referBillType, "04"))) {
            msg = NoRightText;
            return;
        }
        // The key is appended after the SET values, matching the final placeholder.
        db->run(QStringLiteral("UPDATE aa_picfile SET ") + sets.join(u',') + QStringLiteral(" WHERE picfileid=?"),
                params << ctx.integer("tbid"));
    });
    // A refusal answers tbid 0; success echoes the edited id.
    return Reply::message(msg).add(QStringLiteral("tbid"), msg.isEmpty() ? ctx.integer("tbid") : 0);
}

Reply deleteAttachment(ActionContext &ctx)
{
    auto db = ctx.server.pool().acquire();
    QString msg;
    QStringList freed;
    // The freed file names are collected inside the transaction, and the files are removed only
    // after it, using that list (empty on refusal).
    db->transaction([&] {
        const std::optional<StoredAttachment> a = namedAttachment(*db, ctx);
        if (!a) {
            msg = MissingAttachmentText;
            return;
        }
        if (!hasRight(*ctx.session, attachmentRight(a->referBillType, "05"))) {
            msg = NoRightText;
            return;
        }
        freed = removeAttachment(*db, ctx.integer("tbid"));
    });
    removeAttachmentFiles(ctx.server.settings().filesDir, freed);
    return Reply::message(msg);
}

// "editflag" 0 uploads a new attachment, 1 edits one, 2 deletes one with its file.
Reply postFile(ActionContext &ctx)
{
    // NoRoom is caught only around uploads, the one path that decodes file content here.
    switch (ctx.integer("editflag")) {
    case 0:
        try {
            return addAttachment(ctx);
        } catch (const NoRoom &e) {   // no room to decode the file or its picture: told as its other refusals
            return Reply::message(noRoomText(e)).add(QStringLiteral("tbid"), 0);
        }
    case 1:
        return editAttachment(ctx);
    case 2:
        return deleteAttachment(ctx);
    default:
        return Reply::message(QStringLiteral("图文操作不正确！"));
    }
}

}  // namespace

// All three actions need a logged-in session.
void registerFileActions(ActionRegistry &registry)
{
    registry.add(QStringLiteral("AA_GetFile"), getFile, SessionPolicy::Required);
    registry.add(QStringLiteral("AA_GetFile_Thread"), getFileRange, SessionPolicy::Required);
    registry.add(QStringLiteral("AA_PostFile"), postFile, SessionPolicy::Required);
}
