// The imports. "AA_InputData/": one row of an imported sheet per request. The client sends the captions of
// its mapped fields and the row's texts; each caption names one column here, names of
// dictionaries, categories and customers are looked up (never created), and every value is
// bound. A row is stored whole or not at all, in a transaction of its own.
#include "ActionRegistry.h"
#include "ActionSupport.h"
#include "BillNumbers.h"
#include "ColumnValues.h"
#include "Database.h"
#include "DomainActions.h"
#include "FileStore.h"
#include "PinyinInitials.h"
#include "SqlGrammar.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <optional>
#include <stdexcept>

namespace {

// boundValue turns a cell's text into the bound value according to its kind, and emptyValue
// decides what an empty cell becomes.
enum class ValueKind { Text, Number, OptionalNumber, Date, Lookup };

// For a Lookup, the cell text is matched against lookupTable's name and the found lookupKey is
// stored in column. The char pointers must live as long as the program, since targets are static.
struct ImportColumn {
    const char *caption;
    const char *column;
    ValueKind kind = ValueKind::Text;
    const char *lookupTable = nullptr;   // its name column is "name", its key the column itself
    const char *lookupKey = nullptr;
};

// byCaption points into this->columns. It is filled after the list is moved in, and copying is
// deleted because a copy's map would still point into the original list.
struct ImportTarget {
    ImportTarget(const char *table, const char *key, qint64 series, QString right, QList<ImportColumn> columns)
        : table(table), key(key), series(series), right(std::move(right)), columns(std::move(columns))
    {
        for (const ImportColumn &c : this->columns)
            byCaption.insert(QString::fromUtf8(c.caption), &c);
    }

    const char *table;
    const char *key;
    // Passed to nextBillNumber when a new row, or a sample made for a picture, has no code.
    qint64 series;   // the numbering series of a row sent without a code
    QString right;
    QList<ImportColumn> columns;
    QHash<QString, const ImportColumn *> byCaption;   // every row looks its captions up

    ImportTarget(const ImportTarget &) = delete;
    ImportTarget &operator=(const ImportTarget &) = delete;
};

// The first entry must be the code and the second the name: codeName and storeRow's messages use
// columns.first() and at(1).
QList<ImportColumn> sampleColumns()
{
    QList<ImportColumn> c = {
        {"*样品编号", "tablecode"},
        {"*样品名称", "name"},
        {"规格型号", "goodsmodal"},
        {"原厂编号", "providerno"},
        {"类别", "goodstypeid", ValueKind::Lookup, "aa_goodstype", "goodstypeid"},
        {"材质", "textureid", ValueKind::Lookup, "aa_texture", "textureid"},
        {"产地", "pareaid", ValueKind::Lookup, "aa_parea", "pareaid"},
        {"单位", "unitid", ValueKind::Lookup, "aa_unit", "unitid"},
        {"品牌", "brandid", ValueKind::Lookup, "aa_brand", "brandid"},
        {"颜色", "colorid", ValueKind::Lookup, "aa_color", "colorid"},
        {"客户名称", "companyid", ValueKind::Lookup, "aa_company", "companyid"},
        {"保质期", "pdays"},
        {"条码", "barcode"},
        {"默认仓库", "storeid", ValueKind::Lookup, "aa_store", "storeid"},
        {"最大库存", "maxstock", ValueKind::Number},
        {"最小库存", "minstock", ValueKind::Number},
        {"入库价", "inprice", ValueKind::Number},
        {"出库价", "outprice", ValueKind::Number},
        {"成本价", "costprice", ValueKind::Number},
        {"备注", "remark"},
    };
    // The captions and column names of the numbered user fields live as long as the program.
    static const auto numbered = [] {
        // The list is static because ImportColumn keeps raw constData pointers into these
        // QByteArrays; a local list would free them when the function returned.
        QList<std::pair<QByteArray, QByteArray>> names;
        for (int i = 1; i <= 18; ++i)
            names.append({QStringLiteral("字符型%1").arg(i).toUtf8(), "suserdef" + QByteArray::number(i)});
        for (int i = 1; i <= 6; ++i)
            names.append({QStringLiteral("数字型%1").arg(i).toUtf8(), "fuserdef" + QByteArray::number(i)});
        for (int i = 1; i <= 3; ++i)
            names.append({QStringLiteral("日期型%1").arg(i).toUtf8(), "duserdef" + QByteArray::number(i)});
        return names;
    }();
    for (const auto &[caption, column] : numbered) {
        // The kind follows the column's first letter: "fuserdef3" is OptionalNumber, "duserdef1"
        // is Date, and "suserdef7" is Text.
        const ValueKind kind = column.startsWith('f') ? ValueKind::OptionalNumber
                               : column.startsWith('d') ? ValueKind::Date
                                                        : ValueKind::Text;
        c.append({caption.constData(), column.constData(), kind});
    }
    return c;
}

const ImportTarget &samples()
{
    // Built on first use and kept.
    static const ImportTarget t{"aa_goods", "goodsid", 1, QStringLiteral("0101103"), sampleColumns()};
    return t;
}

const ImportTarget &customers()
{
    // The code comes first and the name second, as storeRow and codeName require.
    static const ImportTarget t{"aa_company", "companyid", 2, QStringLiteral("0100703"),
                                {{"*客户编号", "tablecode"},
                                 {"*客户名称", "name"},
                                 {"联系电话", "phone"},
                                 {"类别", "companytypeid", ValueKind::Lookup, "aa_companytype", "companytypeid"},
                                 {"联系人", "linkman"},
                                 {"微信", "wxcode"},
                                 {"邮编", "zip"},
                                 {"地址", "adr"},
                                 {"网址", "url"},
                                 {"邮箱", "e_mail"},
                                 {"QQ", "qq"},
                                 {"传真", "fax"},
                                 {"税号", "taxno"},
                                 {"开户帐号", "bankno"},
                                 {"开户行", "bank"},
                                 {"备注", "remark"}}};
    return t;
}

// Any element that is not a string refuses the request. An empty array passes here, and rowValues
// then refuses it.
QStringList stringArray(const QString &json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    if (!doc.isArray())
        throw ActionRefusal(QStringLiteral("导入数据格式不正确！"));
    QStringList out;
    for (const QJsonValue &v : doc.array()) {
        if (!v.isString())
            throw ActionRefusal(QStringLiteral("导入数据格式不正确！"));
        out << v.toString();
    }
    return out;
}

struct RowValue {
    const ImportColumn *column;
    QString text;
};

// The mapped values of the row, each caption known and used once.
QList<RowValue> rowValues(const ImportTarget &target, const QStringList &captions, const QStringList &texts)
{
    // Captions and texts are paired by position. An unknown or repeated caption refuses the row.
    // Every text is trimmed, the code and the name included.
    if (captions.size() != texts.size() || captions.isEmpty())
        throw ActionRefusal(QStringLiteral("导入数据格式不正确！"));
    QList<RowValue> values;
    for (int i = 0; i < captions.size(); ++i) {
        const ImportColumn *column = target.byCaption.value(captions[i]);
        if (!column)
            throw ActionRefusal(QStringLiteral("未知的导入字段：") + captions[i]);
        for (const RowValue &v : values)
            if (v.column == column)
                throw ActionRefusal(QStringLiteral("导入字段重复：") + captions[i]);
        values.append({column, texts[i].trimmed()});
    }
    return values;
}

QString fieldName(const ImportColumn &c)
{
    // Strips the leading "*" that marks required captions, for use in messages.
    QString caption = QString::fromUtf8(c.caption);
    return caption.startsWith(u'*') ? caption.mid(1) : caption;
}

// An empty cell: an empty text, 0 for the amounts the table requires, else nothing.
QVariant emptyValue(ValueKind kind)
{
    // An empty maximum stock becomes 0.0. An empty user number, date or lookup becomes null.
    switch (kind) {
    case ValueKind::Text:
        return QString();
    case ValueKind::Number:
        return 0.0;
    default:
        return QVariant();
    }
}

QVariant boundValue(Database &db, const RowValue &v)
{
    if (v.text.isEmpty())
        return emptyValue(v.column->kind);
    switch (v.column->kind) {
    case ValueKind::Text:
        return v.text;
    case ValueKind::Number:
    case ValueKind::OptionalNumber: {
        bool ok = false;
        const double number = v.text.toDouble(&ok);
        if (!ok)
            throw ActionRefusal(fieldName(*v.column) + QStringLiteral("【") + v.text + QStringLiteral("】不是有效的数字！"));
        return number;
    }
    case ValueKind::Date: {
        // Tries the first ten characters as yyyy-MM-dd, then the part before the first space as
        // yyyy/M/d; either way the result is stored as ISO text.
        QDate date = QDate::fromString(v.text.left(10), QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid())
            date = QDate::fromString(v.text.section(u' ', 0, 0), QStringLiteral("yyyy/M/d"));
        if (!date.isValid())
            throw ActionRefusal(fieldName(*v.column) + QStringLiteral("【") + v.text + QStringLiteral("】不是有效的日期！"));
        return date.toString(Qt::ISODate);
    }
    case ValueKind::Lookup: {
        // Takes the lowest key among exact name matches. A name that is not found refuses the row;
        // nothing is created.
        const QString table = QString::fromLatin1(v.column->lookupTable);
        const QVariant id = db.scalar(QStringLiteral("SELECT ") + QString::fromLatin1(v.column->lookupKey)
                                          + QStringLiteral(" FROM ") + table
                                          + QStringLiteral(" WHERE name=? ORDER BY 1 LIMIT 1"),
                                      {v.text});
        if (id.isNull())
            throw ActionRefusal(fieldName(*v.column) + QStringLiteral("【") + v.text + QStringLiteral("】不存在！"));
        return id;
    }
    }
    return {};
}

// The value as the table's column stores it, refused as a write of it through the other actions
// would be: of the wrong kind (an infinite number), or a text longer than the column.
QVariant storedValue(const Relation &table, const QString &column, const QVariant &value)
{
    // The import columns are fixed in this file, so a column the schema lacks raises
    // std::logic_error rather than refusing the request.
    const FieldDef *field = table.column(column);
    if (!field)
        throw std::logic_error("an import column the schema does not have: " + column.toStdString());
    sqlg::ColumnFit fit = sqlg::fitColumn(*field, value);
    if (!fit.value)
        throw ActionRefusal(fit.refusal);
    return *std::move(fit.value);
}

QString codeName(const ImportTarget &target)
{
    return fieldName(target.columns.first());
}

qint64 rowWithCode(Database &db, const ImportTarget &target, const QString &code)
{
    // Returns 0 when no row has the code, so callers test the result as true or false. If several
    // rows share the code, the lowest key is returned.
    const QVariant id = db.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE tablecode=? ORDER BY 1 LIMIT 1")
                                      .arg(QString::fromLatin1(target.key), QString::fromLatin1(target.table)),
                                  {code});
    return id.isNull() ? 0 : id.toLongLong();
}

// The row's record: new (kinds 0 and 2) under a code nobody has, or the sample of that code
// changed (kind 1). A row without a code is numbered as the editors' new records are.
void storeRow(ActionContext &ctx, Database &db, const ImportTarget &target, bool update, const QList<RowValue> &values)
{
    const QString table = QString::fromLatin1(target.table);
    const Relation &relation = writableTable(ctx.server.schema(), table);
    QString code, name;
    bool hasName = false;
    QStringList columns;
    QVariantList params;
    // Every value, the code included, goes through storedValue, so a code too long for its column
    // is refused too. The code is kept out of the column list: an update finds the row by it, and
    // an insert adds it last.
    for (const RowValue &v : values) {
        const QString column = QString::fromLatin1(v.column->column);
        const QVariant value = storedValue(relation, column, boundValue(db, v));
        if (column == u"tablecode") {
            code = v.text;
            continue;
        }
        if (column == u"name") {
            name = v.text;
            hasName = true;
        }
        columns << column;
        params << value;
    }
    // A name sent empty is refused in both modes. A name not sent at all is allowed for updates
    // only, and then namecode is left as it was.
    if (hasName && name.isEmpty())
        throw ActionRefusal(fieldName(target.columns.at(1)) + QStringLiteral("不能为空！"));
    if (hasName) {
        columns << QStringLiteral("namecode");
        params << PinyinInitials(name);
    }
    columns << QStringLiteral("updatetime") << QStringLiteral("updateopid");
    params << dateTimeText(ctx.now) << ctx.session->opId;

    // Only inflag "1" updates, and only samples. With name, namecode, updatetime and updateopid
    // the statement reads "UPDATE aa_goods SET name=?, namecode=?, updatetime=?, updateopid=?
    // WHERE goodsid=?", which is why the id is appended last.
    if (update) {
        if (code.isEmpty())
            throw ActionRefusal(codeName(target) + QStringLiteral("不能为空！"));
        const qint64 id = rowWithCode(db, target, code);
        if (!id)
            throw ActionRefusal(codeName(target) + QStringLiteral("【") + code + QStringLiteral("】不存在！"));
        params << id;
        db.run(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + columns.join(QStringLiteral("=?, "))
                   + QStringLiteral("=? WHERE ") + QString::fromLatin1(target.key) + QStringLiteral("=?"),
               params);
        return;
    }
    if (!hasName)
        throw ActionRefusal(fieldName(target.columns.at(1)) + QStringLiteral("不能为空！"));
    if (!code.isEmpty() && rowWithCode(db, target, code))
        throw ActionRefusal(codeName(target) + QStringLiteral("【") + code + QStringLiteral("】已存在！"));
    // Numbered before the insert, in the same transaction: the row is written once, code and all.
    if (code.isEmpty())
        code = nextBillNumber(db, target.series, table, ctx.now);
    // n columns give n placeholders; for 6 columns the text ends "?,?,?,?,?,?)".
    columns << QStringLiteral("tablecode") << QStringLiteral("startdate") << QStringLiteral("useflag");
    params << code << ctx.now.date().toString(Qt::ISODate) << 0;
    db.run(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns.join(u',') + QStringLiteral(") VALUES (")
               + QStringLiteral("?,").repeated(columns.size() - 1) + QStringLiteral("?)"),
           params);
}

Reply inputData(ActionContext &ctx)
{
    // Kinds 0 and 1 target samples and kind 2 customers. A missing right gives a message reply,
    // not a refusal.
    const QString kind = ctx.text("inflag").trimmed();
    if (kind != u"0" && kind != u"1" && kind != u"2")
        throw ActionRefusal(QStringLiteral("导入类别不正确：") + kind);
    const ImportTarget &target = kind == u"2" ? customers() : samples();
    if (!hasRight(*ctx.session, target.right))
        return Reply::message(NoRightText);
    // The row is parsed and checked before a connection is taken.
    const QList<RowValue> values =
        rowValues(target, stringArray(ctx.text("inputfld")), stringArray(ctx.text("inputdata")));
    const Reply done = Reply::message(QString());
    auto db = ctx.server.pool().acquire();
    db->transaction([&] {
        storeRow(ctx, *db, target, kind == u"1", values);
        replyWithTheWrites(done);
    });
    return done;
}

// "AA_InputFile/": one picture or document attached to the sample its name identifies, or to a
// sample made for it. The match condition comes only in the form field='literal' over four
// columns; the literal and the key are bound, never pasted.
const QString EmptyPictureKeyText = QStringLiteral("图片名称为空，不能新增样品！");

// column is one of the four lowercased names the pattern allows; literal has its doubled quotes
// undone.
struct FileMatch {
    QString column;
    QString literal;
};

// " Name = 'a''b' " gives {name, a'b}. Only these four column names can reach the SQL text, which
// is built from the match.
std::optional<FileMatch> parseFileMatch(const QString &condition)
{
    static const QRegularExpression form(QStringLiteral("^\\s*(tablecode|name|goodsmodal|barcode)\\s*=\\s*'((?:[^']|'')*)'\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(condition);
    if (!m.hasMatch())
        return std::nullopt;
    return FileMatch{m.captured(1).toLower(), m.captured(2).replace(QStringLiteral("''"), QStringLiteral("'"))};
}

// The literal of one value of the list: a number, a text, or a negative number.
QVariant literalValue(const sqlg::Expr &e)
{
    using K = sqlg::Expr::Kind;
    // Plain literals pass through unchanged.
    if (e.kind == K::Integer || e.kind == K::Real || e.kind == K::Text || e.kind == K::Null)
        return e.value;
    // "-3" parses as unary minus applied to 3 and becomes -3.0, a double even for an integer. Any
    // other expression refuses the upload.
    if (e.kind == K::Unary && e.op == u"-" && e.args.size() == 1
        && (e.args[0]->kind == K::Integer || e.args[0]->kind == K::Real))
        return -e.args[0]->value.toDouble();
    throw ActionRefusal(QStringLiteral("文件内容格式不正确！"));
}

// This order fixes the indexes v[0] to v[12] in uploadedRow. The comparison ignores spaces and
// case.
const char *const FileFields = "opid,opdate,referbilltype,defaultflag,bm,username,filename,remark,filetype,filesize,filepath,upstatus,showflag";

AttachmentRow uploadedRow(const ActionContext &ctx)
{
    // v[0], v[1] and v[11] are ignored: the operator, the date and the status are set here.
    if (ctx.text("fldname").remove(u' ').compare(QLatin1String(FileFields), Qt::CaseInsensitive) != 0)
        throw ActionRefusal(QStringLiteral("文件字段不正确！"));
    const std::vector<sqlg::ExprPtr> values = sqlg::parseValueList(ctx.text("fldcontent"));
    if (values.size() != 13)
        throw ActionRefusal(QStringLiteral("文件内容格式不正确！"));
    QVariantList v;
    for (const sqlg::ExprPtr &e : values)
        v << literalValue(*e);
    AttachmentRow row;
    row.opId = ctx.session->opId;    // the session's operator, whatever the list says
    row.opDate = dateTimeText(ctx.now);
    row.referBillType = v[2].toInt();
    row.defaultFlag = v[3].toInt() != 0;
    row.confidential = v[4].toInt() != 0;
    row.userName = v[5].toString();
    row.fileName = ctx.text("filename");
    row.remark = v[7].toString();
    row.fileType = v[8].toString();
    row.fileSize = v[9].toString();
    row.filePath = v[10].toString();
    row.upStatus = 1;
    row.showFlag = v[12].toInt();
    // The name inside the list must equal the "filename" field and be a stored name, so the staged
    // file and the row agree.
    if (v[6].toString() != row.fileName || !isStoredAttachmentName(row.fileName))
        throw ActionRefusal(QStringLiteral("文件名称不正确！"));
    if (row.referBillType != 0)
        throw ActionRefusal(QStringLiteral("只能导入样品的图文！"));
    return row;
}

// The sample the match names, or a new one whose code (addflag 0) or name (1) is the key. An
// empty key names no sample: it would match the samples whose field is empty.
qint64 matchedSample(ActionContext &ctx, Database &db, const FileMatch &match, const QString &key, bool keyAsName)
{
    // Both texts are checked for blanks, but they are used untrimmed afterwards.
    if (match.literal.trimmed().isEmpty() || key.trimmed().isEmpty())
        throw ActionRefusal(EmptyPictureKeyText);
    // Takes the lowest sample key among the matches.
    const QVariant id = db.scalar(QStringLiteral("SELECT goodsid FROM aa_goods WHERE ") + match.column
                                      + QStringLiteral("=? ORDER BY goodsid LIMIT 1"),
                                  {match.literal});
    if (!id.isNull())
        return id.toLongLong();
    // With addflag 0 the key becomes both the new sample's name and its code, so a code already in
    // use is refused first.
    if (!keyAsName && rowWithCode(db, samples(), key))
        throw ActionRefusal(QStringLiteral("样品编号【") + key + QStringLiteral("】已存在！"));
    // The sample is inserted without a code and numbered afterwards in the same transaction. With
    // addflag 1 it takes the next number of the samples' series.
    db.run(QStringLiteral("INSERT INTO aa_goods (name, namecode, startdate, useflag, updatetime, updateopid) "
                          "VALUES (?,?,?,0,?,?)"),
           {key, PinyinInitials(key), ctx.now.date().toString(Qt::ISODate), dateTimeText(ctx.now), ctx.session->opId});
    const qint64 newId = db.lastInsertId();
    db.run(QStringLiteral("UPDATE aa_goods SET tablecode=? WHERE goodsid=?"),
           {keyAsName ? nextBillNumber(db, samples().series, QStringLiteral("aa_goods"), ctx.now) : key, newId});
    return newId;
}

Reply inputFile(ActionContext &ctx)
{
    // The order is: right, add-only flag, match condition, row fields, then the file bytes. Any
    // refusal comes before a file is written.
    if (!hasRight(*ctx.session, QStringLiteral("0101203")))
        return Reply::message(NoRightText);
    if (ctx.text("editflag").trimmed() != u"0")
        throw ActionRefusal(QStringLiteral("导入图文只能新增！"));
    const std::optional<FileMatch> match = parseFileMatch(ctx.text("checkcontent"));
    if (!match)
        throw ActionRefusal(QStringLiteral("匹配条件不正确！"));
    AttachmentRow row = uploadedRow(ctx);
    const std::optional<QByteArray> bytes = ctx.base64("filedata");
    if (!bytes)
        throw ActionRefusal(NotBase64Text);
    // Bytes that are not valid Base64 and empty contents get separate refusals.
    if (bytes->isEmpty())
        throw ActionRefusal(QStringLiteral("文件内容为空！"));
    const bool keyAsName = ctx.text("addflag").trimmed() == u"1";
    const QString key = ctx.text("checkuser");
    // The file, and for a picture (showflag 1) its thumbnails, are written before the transaction.
    // If the transaction throws, the destructor removes them.
    StagedAttachment staged(ctx.server.settings().filesDir, ctx.server.settings().fileModes, row, *bytes, ctx.room,
                            ctx.server.pictureDecoders());
    auto db = ctx.server.pool().acquire();
    db->transaction([&] {
        row.referMasterId = matchedSample(ctx, *db, *match, key, keyAsName);
        // As every other opener of attachments stores it: the browser's condition compares it.
        row.referDetailId = row.referMasterId;
        insertAttachmentRow(*db, row);
    });
    // The files are moved into place only after the transaction has returned.
    staged.commit();
    return Reply::message(QString());
}

}  // namespace

// No right is given here: inputData checks the right of its target, and inputFile checks its own.
void registerImportActions(ActionRegistry &registry)
{
    registry.add(QStringLiteral("AA_InputData"), inputData, SessionPolicy::Required);
    registry.add(QStringLiteral("AA_InputFile"), inputFile, SessionPolicy::Required);
}
