#include "AA_GoodsEdit1.h"

#include "CategoryTree.h"
#include "DataSetHelpers.h"
#include "EnterChain.h"
#include "GoodsNumbers.h"
#include "GridView.h"
#include "HttpClient.h"
#include "LoginState.h"
#include "MaterialLines.h"
#include "MemTable.h"
#include "Messages.h"
#include "RecordEditor.h"
#include "PopupEdit.h"
#include "Requests.h"
#include "Rights.h"
#include "Services.h"
#include "WaitStep.h"
#include "Worker.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QDate NoDate(1900, 1, 1);
const QString MaterialsGrid = QStringLiteral("样品目录明细1");

// The drop-downs: id column, name column, caption, lookup table (empty: the category tree).
struct DropDownField {
    const char *idColumn;
    const char *nameColumn;
    const char *caption;
    const char *table;
};
const DropDownField Boxes[] = {
    {"goodstypeid", "by_goodstype", "类别：", ""},      {"textureid", "by_texture", "材质：", "aa_texture"},
    {"pareaid", "by_parea", "产地：", "aa_parea"},        {"unitid", "by_goodsunit", "单位：", "aa_unit"},
    {"brandid", "by_goodsbrand", "品牌：", "aa_brand"},   {"colorid", "by_goodscolor", "颜色：", "aa_color"},
    {"companyid", "by_company", "客户名称：", "aa_company"}, {"storeid", "by_store", "默认仓库：", "aa_store"},
};

// Edit1 … Edit12: column, caption, maximum length.
struct TextField {
    const char *column;
    const char *caption;
    int maxLength;
};
const TextField Edits[] = {
    {"name", "样品名称：", 200},     {"namecode", "助记码：", 200},  {"tablecode", "样品编号：", 50},
    {"goodsmodal", "规格型号：", 100}, {"providerno", "原厂编号：", 50}, {"pdays", "保质期：", 50},
    {"barcode", "条码：", 50},        {"maxstock", "最大库存：", 200}, {"minstock", "最小库存：", 200},
    {"inprice", "入库价：", 200},     {"outprice", "出库价：", 200},   {"costprice", "成本价：", 200},
};

// The line grid's own columns, used until an operator's configuration replaces them.
QList<GridColumn> DesignMaterialColumns()
{
    auto col = [](const char *field, const char *caption, int width, bool readOnly = false) {
        GridColumn c;
        c.field = QString::fromLatin1(field);
        c.caption = QString::fromUtf8(caption);
        c.width = width;
        c.readOnly = readOnly;
        return c;
    };
    return {col("tablecode", "产品编号", 100), col("name", "产品名称", 160), col("goodsmodal", "规格型号", 100),
            col("by_goodsunit", "单位", 70),   col("by_goodsbrand", "品牌", 90), col("by_goodscolor", "颜色", 70),
            col("qty", "数量", 70),            col("price", "单价", 80),         col("amt", "金额", 80, true),
            col("d_remark", "说明", 160)};
}

int idOf(const PopupEdit &box) { return box.key().toInt(); }

}  // namespace

QDateEdit *NewNullableDateEdit(QWidget *parent)
{
    auto *edit = new QDateEdit(parent);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setCalendarPopup(true);
    edit->setMinimumDate(NoDate);
    edit->setSpecialValueText(QStringLiteral(" "));
    edit->setDate(NoDate);
    return edit;
}

QDate NullableDate(const QDateEdit &edit) { return edit.date() == NoDate ? QDate() : edit.date(); }

void SetNullableDate(QDateEdit &edit, const QDate &date) { edit.setDate(date.isValid() ? date : NoDate); }

struct TFrm_AA_GoodsEdit1::Private {
    std::array<QLineEdit *, 12> edits{};
    std::array<QLineEdit *, 18> editS{};
    std::array<QLineEdit *, 6> editF{};
    std::array<QDateEdit *, 3> editD{};
    QHash<QString, PopupEdit *> boxes;
    QCheckBox *CheckBox1 = nullptr;
    QTextEdit *Memo1 = nullptr;
    QLabel *LB_UpdateLog = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QPushButton *BitBtn3 = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    GridView *cxGrid2 = nullptr;
    MemTable FDM_Edit1;
    MemTable FDM_Detail1;
    MemTable FDM_Treeview;
    std::unique_ptr<MaterialLineStamp> stamp;
    bool shown = false;
};

TFrm_AA_GoodsEdit1::TFrm_AA_GoodsEdit1(QWidget *owner) : QDialog(owner), d(std::make_unique<Private>())
{
    setWindowTitle(QStringLiteral("样品资料"));
    setObjectName(QStringLiteral("Frm_AA_GoodsEdit1"));
    BuildLayout();
    d->stamp = std::make_unique<MaterialLineStamp>(d->FDM_Detail1, [] { return QDateTime::currentDateTime(); });
    PlaceLookups();
}

TFrm_AA_GoodsEdit1::~TFrm_AA_GoodsEdit1()
{
    d->cxGrid2->setTable(nullptr);
}

QLineEdit *TFrm_AA_GoodsEdit1::Edit(int n) const { return d->edits[size_t(n - 1)]; }
QLineEdit *TFrm_AA_GoodsEdit1::EditS(int n) const { return d->editS[size_t(n - 1)]; }
QLineEdit *TFrm_AA_GoodsEdit1::EditF(int n) const { return d->editF[size_t(n - 1)]; }
QDateEdit *TFrm_AA_GoodsEdit1::EditD(int n) const { return d->editD[size_t(n - 1)]; }
PopupEdit *TFrm_AA_GoodsEdit1::Box(const QString &column) const { return d->boxes.value(column); }
QCheckBox *TFrm_AA_GoodsEdit1::CheckBox1() const { return d->CheckBox1; }
QTextEdit *TFrm_AA_GoodsEdit1::Memo1() const { return d->Memo1; }
QPushButton *TFrm_AA_GoodsEdit1::BitBtn1() const { return d->BitBtn1; }
QPushButton *TFrm_AA_GoodsEdit1::BitBtn2() const { return d->BitBtn2; }
MemTable &TFrm_AA_GoodsEdit1::FDM_Edit1() const { return d->FDM_Edit1; }
MemTable &TFrm_AA_GoodsEdit1::FDM_Detail1() const { return d->FDM_Detail1; }
GridView *TFrm_AA_GoodsEdit1::cxGrid2() const { return d->cxGrid2; }

void TFrm_AA_GoodsEdit1::BuildLayout()
{
    resize(844, 521);
    auto *main = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    main->addLayout(left, 1);

    auto newEdit = [](const TextField &field) {
        auto *e = new QLineEdit;
        e->setObjectName(QStringLiteral("Edit_") + QLatin1String(field.column));
        e->setMaxLength(field.maxLength);
        return e;
    };
    for (size_t i = 0; i < d->edits.size(); ++i)
        d->edits[i] = newEdit(Edits[i]);
    d->edits[2]->setPlaceholderText(QStringLiteral("样品编号为空，保存新增时系统自动编号"));
    for (const DropDownField &b : Boxes) {
        auto *box = new PopupEdit;
        box->setObjectName(QStringLiteral("Box_") + QLatin1String(b.idColumn));
        box->setReadOnly(true);
        box->setPlaceholderText(QStringLiteral("下拉选择或双击删除"));
        d->boxes.insert(QLatin1String(b.idColumn), box);
    }

    auto *top = new QGridLayout;
    for (int i = 0; i < 4; ++i) {
        top->addWidget(new QLabel(QString::fromUtf8(Edits[i].caption)), i / 2, (i % 2) * 2);
        top->addWidget(d->edits[size_t(i)], i / 2, (i % 2) * 2 + 1);
    }
    left->addLayout(top);

    d->PageControl1 = new QTabWidget;
    left->addWidget(d->PageControl1, 1);

    auto *basic = new QWidget;
    auto *grid = new QGridLayout(basic);
    QList<QPair<QString, QWidget *>> rows = {{QString::fromUtf8(Edits[4].caption), d->edits[4]}};
    for (int b = 0; b < 7; ++b)
        rows.push_back({QString::fromUtf8(Boxes[b].caption), d->boxes.value(QLatin1String(Boxes[b].idColumn))});
    rows.push_back({QString::fromUtf8(Edits[5].caption), d->edits[5]});
    rows.push_back({QString::fromUtf8(Edits[6].caption), d->edits[6]});
    rows.push_back({QString::fromUtf8(Boxes[7].caption), d->boxes.value(QStringLiteral("storeid"))});
    for (int i = 7; i < 12; ++i)
        rows.push_back({QString::fromUtf8(Edits[i].caption), d->edits[size_t(i)]});
    for (int i = 0; i < rows.size(); ++i) {
        grid->addWidget(new QLabel(rows[i].first), i / 2, (i % 2) * 2);
        grid->addWidget(rows[i].second, i / 2, (i % 2) * 2 + 1);
    }
    const int next = int(rows.size() + 1) / 2;
    d->Memo1 = new QTextEdit;
    d->Memo1->setAcceptRichText(false);
    grid->addWidget(new QLabel(QStringLiteral("备注：")), next, 0);
    grid->addWidget(d->Memo1, next, 1, 1, 3);
    d->CheckBox1 = new QCheckBox(QStringLiteral("停用标志："));
    grid->addWidget(d->CheckBox1, next + 1, 1);
    d->LB_UpdateLog = new QLabel;
    grid->addWidget(d->LB_UpdateLog, next + 1, 3);
    d->PageControl1->addTab(basic, QStringLiteral("基本信息"));

    auto *custom = new QWidget;
    auto *customGrid = new QGridLayout(custom);
    int at = 0;
    auto place = [&](const QString &caption, QWidget *w) {
        customGrid->addWidget(new QLabel(caption), at / 3, (at % 3) * 2);
        customGrid->addWidget(w, at / 3, (at % 3) * 2 + 1);
        ++at;
    };
    for (size_t i = 0; i < d->editS.size(); ++i) {
        d->editS[i] = new QLineEdit;
        d->editS[i]->setMaxLength(50);
        place(QStringLiteral("字符型%1：").arg(i + 1), d->editS[i]);
    }
    for (size_t i = 0; i < d->editF.size(); ++i) {
        d->editF[i] = new QLineEdit;
        d->editF[i]->setMaxLength(200);
        place(QStringLiteral("数字型%1：").arg(i + 1), d->editF[i]);
    }
    for (size_t i = 0; i < d->editD.size(); ++i) {
        d->editD[i] = NewNullableDateEdit();
        place(QStringLiteral("日期型%1：").arg(i + 1), d->editD[i]);
    }
    auto *scroll = new QScrollArea;
    scroll->setWidget(custom);
    scroll->setWidgetResizable(true);
    d->PageControl1->addTab(scroll, QStringLiteral("自定义信息"));

    auto *materials = new QWidget;
    auto *materialsLayout = new QVBoxLayout(materials);
    auto *bar = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("添加(&A)"));
    auto *remove = new QPushButton(QStringLiteral("删除(&D)"));
    auto *config = new QPushButton(QStringLiteral("*点击表格列配置"));
    config->setFlat(true);
    config->setToolTip(QStringLiteral("点击表格列配置"));
    bar->addWidget(add);
    bar->addWidget(remove);
    bar->addStretch();
    bar->addWidget(config);
    materialsLayout->addLayout(bar);
    d->cxGrid2 = new GridView;
    d->cxGrid2->setObjectName(QStringLiteral("cxGrid2"));
    d->cxGrid2->setTable(&d->FDM_Detail1);
    d->cxGrid2->setColumns(DesignMaterialColumns());
    d->cxGrid2->setEditable(true);
    d->cxGrid2->setIndicatorVisible(true);
    d->cxGrid2->setIndicatorWidth(35);
    materialsLayout->addWidget(d->cxGrid2, 1);
    d->PageControl1->addTab(materials, QStringLiteral("原料明细"));
    connect(add, &QPushButton::clicked, this, &TFrm_AA_GoodsEdit1::SpeedButton1Click);
    connect(remove, &QPushButton::clicked, this, &TFrm_AA_GoodsEdit1::SpeedButton3Click);
    connect(config, &QPushButton::clicked, this, &TFrm_AA_GoodsEdit1::Label49Click);

    auto *right = new QVBoxLayout;
    d->BitBtn1 = new QPushButton(QStringLiteral("保存新增(&S)"));
    d->BitBtn2 = new QPushButton(QStringLiteral("保存退出(&A)"));
    d->BitBtn3 = new QPushButton(QStringLiteral("取消退出(&C)"));
    right->addStretch();
    for (QPushButton *b : {d->BitBtn1, d->BitBtn2, d->BitBtn3}) {
        b->setAutoDefault(false);
        right->addWidget(b);
    }
    main->addLayout(right);
    connect(d->BitBtn1, &QPushButton::clicked, this, &TFrm_AA_GoodsEdit1::BitBtn1Click);
    connect(d->BitBtn2, &QPushButton::clicked, this, &TFrm_AA_GoodsEdit1::BitBtn2Click);
    connect(d->BitBtn3, &QPushButton::clicked, this, &QDialog::reject);

    // The category drop-down: the tree with "清空数据" and "退出".
    auto *treePanel = new QWidget;
    auto *treeLayout = new QVBoxLayout(treePanel);
    d->TreeView1 = new QTreeWidget;
    d->TreeView1->setHeaderHidden(true);
    d->TreeView1->setToolTip(QStringLiteral("双击或回车选择类别......"));
    treeLayout->addWidget(d->TreeView1);
    auto *treeButtons = new QHBoxLayout;
    auto *clear = new QPushButton(QStringLiteral("清空数据"));
    clear->setToolTip(QStringLiteral("清空已选数据"));
    auto *close = new QPushButton(QStringLiteral("退出"));
    treeButtons->addWidget(clear);
    treeButtons->addWidget(close);
    treeLayout->addLayout(treeButtons);
    PopupEdit *types = Box(QStringLiteral("goodstypeid"));
    types->setPopupWidget(treePanel);
    types->setPopupSize(QSize(300, 260));
    connect(types, &PopupEdit::popupRequested, types, &PopupEdit::showPopup);
    connect(d->TreeView1, &QTreeWidget::itemActivated, this, [this] { PickTreeNode(); });
    connect(clear, &QPushButton::clicked, this, [types] {
        types->setValue(0, QString());
        types->hidePopup();
    });
    connect(close, &QPushButton::clicked, types, &PopupEdit::hidePopup);

    BindMnemonicCode(d->edits[0], d->edits[1]);

    QList<QWidget *> chain = {d->edits[0], d->edits[1], d->edits[2], d->edits[3], d->edits[4]};
    for (const char *c : {"goodstypeid", "textureid", "pareaid", "unitid", "brandid", "colorid", "companyid"})
        chain << Box(QLatin1String(c));
    chain << d->edits[5] << d->edits[6] << Box(QStringLiteral("storeid"));
    for (int i = 7; i < 12; ++i)
        chain << d->edits[size_t(i)];
    chain << d->Memo1;
    new EnterChain(chain);
    QList<QWidget *> customChain;
    for (QLineEdit *e : d->editS)
        customChain << e;
    for (QLineEdit *e : d->editF)
        customChain << e;
    for (QDateEdit *e : d->editD)
        customChain << e;
    new EnterChain(customChain, [this] {
        for (QPushButton *b : {d->BitBtn1, d->BitBtn2, d->BitBtn3})
            if (b->isEnabled()) {
                b->setFocus();
                return;
            }
    });
    connect(d->edits[3], &QLineEdit::returnPressed, this, [this] { d->PageControl1->setCurrentIndex(0); });
}

void TFrm_AA_GoodsEdit1::PlaceLookups()
{
    LookupServices &lookups = Services().lookups;
    for (const DropDownField &b : Boxes) {
        const QString table = QLatin1String(b.table);
        PopupEdit *box = Box(QLatin1String(b.idColumn));
        if (table.isEmpty())
            continue;
        if (table == QLatin1String("aa_company")) {
            if (lookups.PlaceTwoColumnLookup) {
                TwoColumnLookup l;
                l.editor = box;
                l.table = table;
                l.keyField = QLatin1String(b.idColumn);
                l.fields = QStringLiteral("companyid,tablecode,name,linkman,phone,adr");
                lookups.PlaceTwoColumnLookup(l);
            }
        } else if (lookups.PlaceOneColumnLookup) {
            OneColumnLookup l;
            l.editor = box;
            l.table = table;
            l.keyField = QLatin1String(b.idColumn);
            lookups.PlaceOneColumnLookup(l);
        }
    }
    if (!lookups.PlaceOneColumnLookup)
        return;
    for (const auto &[name, table, key] : {std::tuple{"by_goodsunit", "aa_unit", "unitid"},
                                           std::tuple{"by_goodsbrand", "aa_brand", "brandid"},
                                           std::tuple{"by_goodscolor", "aa_color", "colorid"}}) {
        OneColumnLookup l;
        l.table = QLatin1String(table);
        l.keyField = QLatin1String(key);
        l.view = d->cxGrid2;
        l.rows = &d->FDM_Detail1;
        l.nameField = QLatin1String(name);
        lookups.PlaceOneColumnLookup(l);
    }
}

void TFrm_AA_GoodsEdit1::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (d->shown)
        return;
    d->shown = true;
    d->BitBtn1->setEnabled(HasRight(QStringLiteral("0100903")));
    d->BitBtn2->setEnabled(HasRight(QStringLiteral("0100904")));
    LoadGoodsTypeTree();
    MemTable *listRows = GoodsEditView ? GoodsEditView->table() : nullptr;
    GoodsRecordId = 0;
    if (GoodsEditMode != 0 && listRows && listRows->isOpen() && !listRows->isEmpty()) {
        const int row = GoodsEditView->currentRow();
        GoodsRecordId = (row >= 0 ? listRows->value(row, u"goodsid") : listRows->fieldValue(u"goodsid")).toLongLong();
    }
    StartGoodsLoad();
    StartMaterialsLoad();
}

void TFrm_AA_GoodsEdit1::StartGoodsLoad()
{
    const QString condition = QStringLiteral("goodsid=") + QString::number(GoodsRecordId);
    const int mode = GoodsEditMode;
    StartWaitStep(
        this, WaitLoadText,
        [condition, mode](const QPointer<QWidget> &form) {
            HttpClient NHP_Edit1;
            auto row = std::make_shared<MemTable>();
            PostGetPackData(*row, NHP_Edit1, 0, QStringLiteral("v_aa_goodslist a"), QStringLiteral("*"),
                            QStringLiteral("goodsid asc"), 1, condition);
            Synchronize(form, [&](QWidget *w) {
                auto *editor = static_cast<TFrm_AA_GoodsEdit1 *>(w);
                if (row->isOpen())
                    editor->d->FDM_Edit1.copyFrom(*row);
                else
                    editor->d->FDM_Edit1.close();
                editor->ShowGoodsRow(mode);
            });
        },
        [self = QPointer<TFrm_AA_GoodsEdit1>(this)] {
            if (!self)
                return;
            self->d->edits[0]->setFocus();
            self->d->edits[0]->end(false);
            emit self->GoodsLoaded();
        });
}

void TFrm_AA_GoodsEdit1::StartMaterialsLoad()
{
    QPointer<TFrm_AA_GoodsEdit1> self(this);
    const QString condition = QStringLiteral("goodsid=") + QString::number(GoodsRecordId);
    d->cxGrid2->beginUpdate();
    StartWorker([self, condition] {
        HttpClient NHP_Detail1;
        MemTable lines;
        PostGetPackData(lines, NHP_Detail1, 0, QStringLiteral("v_aa_goodsmaterialslist a"), QStringLiteral("*"),
                        QStringLiteral("goodsmaterialsid asc"), 1, condition);
        Synchronize(self, [&lines](TFrm_AA_GoodsEdit1 *editor) {
            MemTable &target = editor->d->FDM_Detail1;
            if (lines.isOpen()) {
                target.copyFrom(lines);
                SetFieldsReadOnly(target, false);
            } else {
                target.close();
            }
            editor->d->cxGrid2->endUpdate();
            emit editor->MaterialsLoaded();
        });
    });
}

void TFrm_AA_GoodsEdit1::LoadGoodsTypeTree()
{
    LoadCategoryTree(d->TreeView1, QStringLiteral("aa_goodstype"), QStringLiteral("goodstypeid"));
}

void TFrm_AA_GoodsEdit1::PickTreeNode()
{
    PopupEdit *types = Box(QStringLiteral("goodstypeid"));
    const std::optional<CategoryNode> node = CategoryNodeOf(*d->TreeView1);
    if (node && node->id > 0)
        types->setValue(node->id, node->name);
    else if (node)
        types->setValue(0, QString());
    types->hidePopup();
    Box(QStringLiteral("textureid"))->setFocus();
}

void TFrm_AA_GoodsEdit1::ShowGoodsRow(int mode)
{
    const MemTable &row = d->FDM_Edit1;
    if (mode != 0) {
        if (!row.isOpen() || row.isEmpty())
            return;
        for (size_t i = 0; i < d->edits.size(); ++i)
            d->edits[i]->setText(row.fieldText(QString::fromLatin1(Edits[i].column)));
        for (const DropDownField &b : Boxes)
            Box(QLatin1String(b.idColumn))
                ->setValue(row.fieldValue(QString::fromLatin1(b.idColumn)).toInt(), row.fieldText(QString::fromLatin1(b.nameColumn)));
        d->Memo1->setPlainText(row.fieldText(u"remark"));
        d->CheckBox1->setChecked(row.fieldValue(u"useflag").toBool());
        for (size_t i = 0; i < d->editS.size(); ++i)
            d->editS[i]->setText(row.fieldText(QStringLiteral("suserdef%1").arg(i + 1)));
        for (size_t i = 0; i < d->editF.size(); ++i)
            d->editF[i]->setText(row.fieldText(QStringLiteral("fuserdef%1").arg(i + 1)));
        for (size_t i = 0; i < d->editD.size(); ++i)
            SetNullableDate(*d->editD[i], row.fieldValue(QStringLiteral("duserdef%1").arg(i + 1)).toDate());
        d->LB_UpdateLog->setText(row.fieldText(u"by_updateop") + QStringLiteral("最后更新于") + row.fieldText(u"updatetime"));
        d->LB_UpdateLog->show();
        return;
    }
    for (size_t i = 0; i < d->edits.size(); ++i)
        d->edits[i]->setText(i >= 7 ? QStringLiteral("0") : QString());
    for (QLineEdit *e : d->editS)
        e->clear();
    for (QLineEdit *e : d->editF)
        e->setText(QStringLiteral("0"));
    for (QDateEdit *e : d->editD)
        SetNullableDate(*e, QDate());
    d->Memo1->clear();
    d->CheckBox1->setChecked(false);
    Box(QStringLiteral("textureid"))->setValue(DefTextureId, DefTextureName);
    Box(QStringLiteral("pareaid"))->setValue(DefPareaId, DefPareaName);
    Box(QStringLiteral("unitid"))->setValue(DefUnitId, DefUnitName);
    Box(QStringLiteral("brandid"))->setValue(DefBrandId, DefBrandName);
    Box(QStringLiteral("colorid"))->setValue(DefColorId, DefColorName);
    Box(QStringLiteral("storeid"))->setValue(DefStoreId, DefStoreName);
    Box(QStringLiteral("companyid"))->setValue(0, QString());
    Box(QStringLiteral("goodstypeid"))->setValue(DefaultGoodsTypeId, DefaultGoodsTypeName);
    d->LB_UpdateLog->hide();
}

GoodsForm TFrm_AA_GoodsEdit1::CurrentForm() const
{
    GoodsForm f;
    f.name = d->edits[0]->text();
    f.namecode = d->edits[1]->text();
    f.tablecode = d->edits[2]->text();
    f.goodsmodal = d->edits[3]->text();
    f.providerno = d->edits[4]->text();
    f.pdays = d->edits[5]->text();
    f.barcode = d->edits[6]->text();
    f.goodstypeid = idOf(*Box(QStringLiteral("goodstypeid")));
    f.textureid = idOf(*Box(QStringLiteral("textureid")));
    f.pareaid = idOf(*Box(QStringLiteral("pareaid")));
    f.unitid = idOf(*Box(QStringLiteral("unitid")));
    f.brandid = idOf(*Box(QStringLiteral("brandid")));
    f.colorid = idOf(*Box(QStringLiteral("colorid")));
    f.companyid = idOf(*Box(QStringLiteral("companyid")));
    f.storeid = idOf(*Box(QStringLiteral("storeid")));
    for (size_t i = 0; i < f.stockAndPrices.size(); ++i)
        f.stockAndPrices[i] = ZeroIfNegativeOrInvalid(d->edits[7 + i]->text());
    f.remark = d->Memo1->toPlainText();
    for (size_t i = 0; i < f.suserdef.size(); ++i)
        f.suserdef[i] = d->editS[i]->text();
    for (size_t i = 0; i < f.fuserdef.size(); ++i)
        f.fuserdef[i] = ZeroIfInvalid(d->editF[i]->text());
    for (size_t i = 0; i < f.duserdef.size(); ++i)
        f.duserdef[i] = NullableDate(*d->editD[i]);
    f.useflag = d->CheckBox1->isChecked();
    return f;
}

void TFrm_AA_GoodsEdit1::BitBtn1Click()
{
    GoodsSaveMode = 0;
    SaveGoods();
}

void TFrm_AA_GoodsEdit1::BitBtn2Click()
{
    GoodsSaveMode = GoodsEditMode + 1;
    SaveGoods();
}

void TFrm_AA_GoodsEdit1::SaveGoods()
{
    d->cxGrid2->commitEdit();
    if (d->FDM_Detail1.isEditing())
        d->FDM_Detail1.post();
    if (d->edits[0]->text().trimmed().isEmpty()) {
        ShowTip(QStringLiteral("样品名称不能为空！"), this);
        d->edits[0]->setFocus();
        return;
    }
    if (d->edits[2]->text().trimmed().isEmpty() && GoodsSaveMode == 2) {
        ShowTip(QStringLiteral("样品编号不能为空！"), this);
        d->edits[2]->setFocus();
        return;
    }
    const GoodsForm form = CurrentForm();
    for (size_t i = 0; i < form.stockAndPrices.size(); ++i)
        d->edits[7 + i]->setText(form.stockAndPrices[i]);
    for (size_t i = 0; i < form.fuserdef.size(); ++i)
        d->editF[i]->setText(form.fuserdef[i]);
    const GoodsSaveKind kind{GoodsSaveMode, GoodsRecordId, QDateTime::currentDateTime(), OpId};
    const bool inserting = GoodsSaveMode != 2;
    auto body = std::make_shared<JsonObject>(BuildGoodsSaveBody(form, d->FDM_Edit1, d->FDM_Detail1, kind));
    auto result = std::make_shared<QString>(QStringLiteral("保存失败！"));
    StartWaitStep(
        this, WaitSaveText,
        [body, result, inserting, recordId = GoodsRecordId](const QPointer<QWidget> &form) {
            HttpClient NHP_Edit1;
            qint64 savedId = recordId;
            if (const std::optional<JsonFields> reply = PostJson(NHP_Edit1, QStringLiteral("AA_EditMulit/"), *body)) {
                if (const std::optional<QString> msg = reply->text(u"msg")) {
                    *result = *msg;
                    // A new id only from a save that succeeded.
                    if (msg->isEmpty() && inserting)
                        savedId = ReplyDecimal(reply->text(u"tbid")).value_or(0);
                }
            }
            if (result->isEmpty() && savedId <= 0)
                *result = QStringLiteral("保存失败！");
            if (savedId <= 0)
                return;
            MemTable row;
            PostGetPackData(row, NHP_Edit1, 0, QStringLiteral("v_aa_goodslist a"), QStringLiteral("*"),
                            QStringLiteral("goodsid asc"), 1, QStringLiteral("goodsid=") + QString::number(savedId));
            Synchronize(form, [&](QWidget *w) {
                auto *editor = static_cast<TFrm_AA_GoodsEdit1 *>(w);
                if (result->isEmpty())
                    editor->GoodsRecordId = savedId;
                if (row.isOpen())
                    editor->d->FDM_Edit1.copyFrom(row);
            });
        },
        [self = QPointer<TFrm_AA_GoodsEdit1>(this), result] {
            if (self)
                self->FinishSave(*result);
        });
}

void TFrm_AA_GoodsEdit1::FinishSave(const QString &result)
{
    if (!result.isEmpty()) {
        ShowTip(result, this);
        d->edits[0]->setFocus();
        d->edits[0]->end(false);
        emit SaveFinished(false);
        return;
    }
    CopyGoodsToList();
    GoodsSaved = 1;
    emit SaveFinished(true);
    if (GoodsSaveMode != 0) {
        accept();
        return;
    }
    GoodsRecordId = 0;
    GoodsEditMode = 0;
    d->FDM_Detail1.close();
    StartMaterialsLoad();
    ShowGoodsRow(0);
    d->edits[0]->setFocus();
}

// The saved row into the list: appended for a new sample, over the current row for an edited
// one; the list's thumbnail and picture name stay.
void TFrm_AA_GoodsEdit1::CopyGoodsToList()
{
    MemTable *list = GoodsEditView ? GoodsEditView->table() : nullptr;
    const MemTable &saved = d->FDM_Edit1;
    if (!list || !list->isOpen() || !saved.isOpen() || saved.isEmpty())
        return;
    try {
        if (GoodsSaveMode == 2) {
            if (!list->locate(u"goodsid", GoodsRecordId))
                return;
            list->edit();
        } else {
            list->append();
        }
        for (int col = 0; col < list->fieldCount(); ++col) {
            const QString name = list->field(col).name;
            if (name == QLatin1String("picfile") || name == QLatin1String("by_filename") || !saved.hasField(name))
                continue;
            list->setFieldValue(col, saved.fieldValue(name));
        }
        list->post();
    } catch (const MemTableError &e) {
        if (list->isEditing())
            list->cancel();
        qWarning("The saved sample was not copied into the list: %s", e.what());
    }
}

void TFrm_AA_GoodsEdit1::SpeedButton1Click()
{
    MemTable &lines = d->FDM_Detail1;
    if (!lines.isOpen())
        return;
    d->cxGrid2->commitEdit();
    if (lines.isEditing())
        lines.post();
    lines.append();
    lines.setFieldValue(u"qty", 0.0);
    lines.setFieldValue(u"price", 0.0);
    lines.post();
    d->cxGrid2->setCurrentRow(lines.rowCount() - 1);
    d->cxGrid2->setFocus();
}

void TFrm_AA_GoodsEdit1::SpeedButton3Click()
{
    MemTable &lines = d->FDM_Detail1;
    if (!lines.isOpen() || lines.isEmpty())
        return;
    if (!AskQuestion(QStringLiteral("是否确定删除数据？"), this))
        return;
    const int row = d->cxGrid2->currentRow();
    if (row < 0)
        return;
    lines.setRecNo(row);
    lines.deleteRow();
}

bool TFrm_AA_GoodsEdit1::LinesHaveChanges() const
{
    return d->FDM_Detail1.isOpen() && (d->FDM_Detail1.hasChanges() || d->FDM_Detail1.isEditing());
}

// A new configuration reloads the lines: unsaved line changes are not dropped without asking.
void TFrm_AA_GoodsEdit1::Label49Click()
{
    if (!Services().lookups.OpenGridCfgDialog || !Services().lookups.OpenGridCfgDialog(MaterialsGrid))
        return;
    if (LinesHaveChanges()
        && !AskQuestion(QStringLiteral("原料明细有未保存的修改，重新加载将放弃这些修改，是否继续？"), this))
        return;
    StartMaterialsLoad();
}
