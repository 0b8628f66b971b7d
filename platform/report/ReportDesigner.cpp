/*
 * A modal dialog that edits one report template: a DesignerDocument holds the template and its
 * undo stack, a DesignerCanvas shows and selects on the document's current page inside a scroll
 * area with rulers, and a property panel and field list sit beside it, with page tabs below.
 * Toolbar and menu actions take the canvas's selection or current band and hand them to the
 * document; each change of the document then refreshes the title, the page tabs, the rulers and
 * the property panel. The template's script is only shown. Saving writes to the path the dialog
 * was opened with, and closing with changes asks first.
 */
#include "ReportDesigner.h"

#include "DesignerBandRules.h"
#include "DesignerCanvas.h"
#include "DesignerDocument.h"
#include "DesignerFieldList.h"
#include "DesignerPropertyPanel.h"
#include "DesignerRuler.h"
#include "Report.h"
#include "TemplateFile.h"
#include "TemplateSupport.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The kinds the toolbar can insert, with their captions; the kind's number also names each action,
// as insert_N.
const QVector<std::pair<ObjectKind, QString>> kInsertable = {
    {ObjectKind::Memo, QStringLiteral("文本")},       {ObjectKind::Picture, QStringLiteral("图片")},
    {ObjectKind::Barcode, QStringLiteral("条码")},    {ObjectKind::Line, QStringLiteral("线")},
    {ObjectKind::Shape, QStringLiteral("形状")},      {ObjectKind::CheckBox, QStringLiteral("复选框")},
};

// The band kinds in the order the add-band menu lists them.
const QVector<BandKind> kBandKinds = {
    BandKind::ReportTitle, BandKind::PageHeader,  BandKind::Header,      BandKind::GroupHeader, BandKind::MasterData,
    BandKind::DetailData,  BandKind::GroupFooter, BandKind::Footer,      BandKind::ReportSummary, BandKind::PageFooter,
};

const QVector<std::pair<Alignment, QString>> kAlignments = {
    {Alignment::Left, QStringLiteral("左对齐")},     {Alignment::HCenter, QStringLiteral("水平居中")},
    {Alignment::Right, QStringLiteral("右对齐")},    {Alignment::Top, QStringLiteral("顶端对齐")},
    {Alignment::VCenter, QStringLiteral("垂直居中")}, {Alignment::Bottom, QStringLiteral("底端对齐")},
};

// The zoom steps; the third, 1.0, is where the box starts.
const double kZooms[] = {0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};
// Negative, so no zoom step can be mistaken for them; applyZoomChoice turns them into a factor
// from the viewport's size.
constexpr double kFitWidth = -1;   // zoom choices that follow the window
constexpr double kFitPage = -2;

} // namespace

// A template that cannot be loaded returns its error and opens no dialog; otherwise the result
// says whether the designer saved at least once, with no error even when it never saved.
DesignerOutcome designReportFile(const QString &path, const ReportData &data, const ReportFunctions &functions,
                                 QWidget *parent)
{
    TemplateLoadResult loaded = loadTemplateFile(path);
    if (!loaded.report)
        return {false, loaded.error};
    // Worked out before the template is moved into the designer.
    const QString notice = templateNoticeText(unsupportedFeatures(*loaded.report), loaded.notes);
    ReportDesigner designer(std::move(*loaded.report), path, data, functions, parent);
    designer.setNotice(notice);
    designer.exec();
    return {designer.savedOnce(), {}};
}

ReportDesigner::ReportDesigner(ReportTemplate report, const QString &path, const ReportData &data,
                               const ReportFunctions &functions, QWidget *parent)
    : QDialog(parent), path_(path), data_(data), functions_(functions)
{
    setObjectName(QStringLiteral("ReportDesigner"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(1280, 820);
    // The document comes first: the canvas and the property panel are built on it, and the
    // toolbar's actions use both.
    document_ = new DesignerDocument(std::move(report), this);
    // Without a parent here; buildCanvasArea hands it to the scroll area.
    canvas_ = new DesignerCanvas(*document_);
    canvas_->setObjectName(QStringLiteral("designerCanvas"));
    properties_ = new DesignerPropertyPanel(*document_);
    properties_->setObjectName(QStringLiteral("designerProperties"));
    fields_ = new DesignerFieldList(data_, functions_);
    fields_->setObjectName(QStringLiteral("designerFields"));

    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Needs the canvas and the document already; it also makes zoom_, which showZoom and
    // applyZoomChoice rely on.
    buildToolBar(bar);

    auto *tabs = new QTabWidget(this);
    // Makes scroll_, pages_ and the rulers, which syncPages and updateRulers below need.
    tabs->addTab(buildCanvasArea(), QStringLiteral("设计"));
    // The template's script, read-only; the designer never runs it and nothing here changes it.
    auto *script = new QPlainTextEdit(document_->report().scriptText, this);
    script->setObjectName(QStringLiteral("scriptView"));
    script->setReadOnly(true);
    script->setPlaceholderText(QStringLiteral("此模板没有脚本"));
    script->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    tabs->addTab(script, QStringLiteral("脚本（只读，不执行）"));

    auto *side = new QSplitter(Qt::Vertical, this);
    side->addWidget(properties_);
    side->addWidget(fields_);
    side->setStretchFactor(0, 3);
    side->setStretchFactor(1, 2);
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(tabs);
    split->addWidget(side);
    split->setStretchFactor(0, 1);
    split->setSizes({940, 340});

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("designerStatus"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 4);
    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("designerNotice"));
    notice_->setWordWrap(true);
    notice_->setStyleSheet(QStringLiteral("QLabel { background: #fff4ce; padding: 4px; }"));
    // Hidden until setNotice receives a non-empty text.
    notice_->hide();
    box->addWidget(bar);
    box->addWidget(notice_);
    box->addWidget(split, 1);
    box->addWidget(status_);
    status_->setContentsMargins(8, 0, 8, 0);

    // The panel is given both the selection and the band last clicked.
    connect(canvas_, &DesignerCanvas::selectionChanged, this,
            [this] { properties_->showFor(canvas_->selection(), canvas_->currentBand()); });
    connect(canvas_, &DesignerCanvas::message, this, &ReportDesigner::showMessage);
    connect(properties_, &DesignerPropertyPanel::message, this, &ReportDesigner::showMessage);
    connect(fields_, &DesignerFieldList::insertRequested, properties_, &DesignerPropertyPanel::insertIntoText);
    // A change may rename pages, change their count or alter the shown objects, so title, tabs and
    // panel are all refreshed.
    connect(document_, &DesignerDocument::changed, this, [this] {
        updateTitle();
        syncPages();
        properties_->showFor(canvas_->selection(), canvas_->currentBand());
    });
    // The star in the title also follows the undo stack reaching or leaving its clean state.
    connect(document_->undoStack(), &QUndoStack::cleanChanged, this, &ReportDesigner::updateTitle);
    // The starting title and page tabs, before any change.
    updateTitle();
    syncPages();
    showMessage(QStringLiteral("就绪：单击选择对象，Shift 加选，拖动移动，方向键微调（Shift：改变大小）"));
    canvas_->setFocus();
}

ReportDesigner::~ReportDesigner() = default;

void ReportDesigner::buildToolBar(QToolBar *bar)
{
    QAction *saveAction = bar->addAction(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("保存"),
                                         this, &ReportDesigner::save);
    saveAction->setShortcut(QKeySequence::Save);
    bar->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QStringLiteral("预览"), this,
                   &ReportDesigner::preview);
    bar->addSeparator();
    // Fixed captions: the step's name goes into the tooltip, so that the buttons never move.
    QUndoStack *stack = document_->undoStack();
    // Undo and redo act on the stack itself, not through the dialog.
    QAction *undo = bar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("撤销"), stack, &QUndoStack::undo);
    undo->setShortcut(QKeySequence::Undo);
    QAction *redo = bar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("重做"), stack, &QUndoStack::redo);
    redo->setShortcut(QKeySequence::Redo);
    // Keeps the buttons' enabled state and tooltips in step with the stack; run on each index
    // change and once now for the starting state.
    const auto follow = [stack, undo, redo] {
        undo->setEnabled(stack->canUndo());
        redo->setEnabled(stack->canRedo());
        undo->setToolTip(stack->canUndo() ? QStringLiteral("撤销：%1").arg(stack->undoText()) : QStringLiteral("撤销"));
        redo->setToolTip(stack->canRedo() ? QStringLiteral("重做：%1").arg(stack->redoText()) : QStringLiteral("重做"));
    };
    connect(stack, &QUndoStack::indexChanged, this, follow);
    follow();
    bar->addSeparator();
    auto *editButton = new QToolButton(bar);
    editButton->setObjectName(QStringLiteral("designerEditMenu"));
    editButton->setText(QStringLiteral("编辑"));
    editButton->setMenu(buildEditMenu());
    editButton->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(editButton);
    bar->addSeparator();
    for (const auto &[kind, label] : kInsertable) {
        // A copy, because a structured binding cannot be captured by a lambda before C++20.
        const ObjectKind k = kind;
        QAction *a = bar->addAction(label, this, [this, k] {
            // The canvas waits for the next click on a band to place an object of this kind.
            canvas_->armInsert(k);
            showMessage(QStringLiteral("在一个区上单击，放置新对象"));
        });
        a->setObjectName(QStringLiteral("insert_%1").arg(int(k)));
    }
    auto *bands = new QMenu(this);
    for (BandKind kind : kBandKinds)
        bands->addAction(bandKindLabel(kind), this, [this, kind] { addBand(kind); });
    auto *bandButton = new QToolButton(bar);
    bandButton->setText(QStringLiteral("添加区"));
    bandButton->setMenu(bands);
    bandButton->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(bandButton);
    bar->addAction(QStringLiteral("删除区"), this, &ReportDesigner::deleteBand);
    QAction *remove = bar->addAction(style()->standardIcon(QStyle::SP_TrashIcon), QStringLiteral("删除"), this,
                                     &ReportDesigner::deleteSelection);
    // Delete belongs to this action alone; the edit menu's delete entry has no keys, since one key
    // on two actions would be ambiguous.
    remove->setShortcut(QKeySequence::Delete);
    bar->addSeparator();
    auto *align = new QMenu(this);
    for (const auto &[how, label] : kAlignments) {
        const Alignment h = how;
        // Each alignment acts on the canvas's selection as it is when chosen.
        align->addAction(label, this, [this, h] { document_->align(canvas_->selection(), h); });
    }
    align->addSeparator();
    align->addAction(QStringLiteral("水平等距"), this,
                     [this] { document_->distribute(canvas_->selection(), Spacing::Horizontal); });
    align->addAction(QStringLiteral("垂直等距"), this,
                     [this] { document_->distribute(canvas_->selection(), Spacing::Vertical); });
    auto *alignButton = new QToolButton(bar);
    alignButton->setText(QStringLiteral("对齐"));
    alignButton->setMenu(align);
    alignButton->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(alignButton);
    auto *pages = new QMenu(this);
    pages->addAction(QStringLiteral("添加页"), this, [this] { document_->addPage(); });
    // deletePage answers with a text for the status line, which may be empty.
    pages->addAction(QStringLiteral("删除本页"), this, [this] { showMessage(document_->deletePage(document_->pageIndex())); });
    // Whether a move past the first or last page happens is left to movePage.
    pages->addAction(QStringLiteral("本页前移"), this, [this] { document_->movePage(document_->pageIndex(), document_->pageIndex() - 1); });
    pages->addAction(QStringLiteral("本页后移"), this, [this] { document_->movePage(document_->pageIndex(), document_->pageIndex() + 1); });
    auto *pageButton = new QToolButton(bar);
    pageButton->setObjectName(QStringLiteral("designerPageMenu"));
    pageButton->setText(QStringLiteral("页"));
    pageButton->setMenu(pages);
    pageButton->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(pageButton);
    bar->addSeparator();
    bar->addWidget(new QLabel(QStringLiteral(" 缩放 "), bar));
    zoom_ = new QComboBox(bar);
    zoom_->setObjectName(QStringLiteral("designerZoom"));
    for (double z : kZooms)
        zoom_->addItem(QStringLiteral("%1%").arg(int(z * 100)), z);
    zoom_->addItem(QStringLiteral("页宽"), kFitWidth);
    zoom_->addItem(QStringLiteral("整页"), kFitPage);
    // 100%.
    zoom_->setCurrentIndex(2);
    // activated fires only on a user's choice, so choosing a fit entry again after resizing the
    // window fits again, and showZoom's own changes trigger nothing.
    connect(zoom_, &QComboBox::activated, this, [this](int i) { applyZoomChoice(zoom_->itemData(i).toDouble()); });
    bar->addWidget(zoom_);
    bar->addWidget(new QLabel(QStringLiteral(" 网格 "), bar));
    auto *grid = new QComboBox(bar);
    grid->setObjectName(QStringLiteral("designerGrid"));
    // Each entry carries its SnapGrid as an int, cast back when chosen.
    grid->addItem(QStringLiteral("0.5 mm"), int(SnapGrid::HalfMillimetre));
    grid->addItem(QStringLiteral("4 px"), int(SnapGrid::FourPixels));
    grid->addItem(QStringLiteral("不对齐"), int(SnapGrid::None));
    connect(grid, &QComboBox::activated, this,
            [this, grid](int i) { canvas_->setSnapGrid(SnapGrid(grid->itemData(i).toInt())); });
    bar->addWidget(grid);
}

// Cut, copy, paste, select all, the drawing order and the text: in the toolbar's menu, on
// the canvas's context menu and on their keys.
QMenu *ReportDesigner::buildEditMenu()
{
    auto *menu = new QMenu(this);
    // Each edit action sits in the menu and on the canvas; the shortcut context keeps its keys to
    // the canvas and its children, so the same keys in other widgets, such as the property panel's
    // editors, stay theirs.
    const auto add = [this, menu](const QString &label, const QKeySequence &keys, auto slot) {
        QAction *a = menu->addAction(label, this, slot);
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        canvas_->addAction(a);
        return a;
    };
    add(QStringLiteral("编辑文本"), QKeySequence(Qt::Key_F2), [this] {
        // Only one selected object whose text the canvas agrees to edit in place; anything else
        // gets a hint.
        if (canvas_->selection().size() != 1 || !canvas_->editTextInPlace(canvas_->selection().first()))
            showMessage(QStringLiteral("先选中一个文本对象"));
    });
    menu->addSeparator();
    add(QStringLiteral("剪切"), QKeySequence::Cut, [this] { cutSelection(); });
    add(QStringLiteral("复制"), QKeySequence::Copy, [this] { copySelection(); });
    add(QStringLiteral("粘贴"), QKeySequence::Paste, [this] { paste(); });
    // No keys here: Delete belongs to the toolbar's action.
    add(QStringLiteral("删除"), QKeySequence(), [this] { deleteSelection(); });
    menu->addSeparator();
    add(QStringLiteral("全选"), QKeySequence::SelectAll, [this] { canvas_->setSelection(document_->allObjectIds()); });
    add(QStringLiteral("移到最前"), QKeySequence(Qt::CTRL | Qt::Key_BracketRight),
        [this] { document_->bringToFront(canvas_->selection()); });
    add(QStringLiteral("移到最后"), QKeySequence(Qt::CTRL | Qt::Key_BracketLeft),
        [this] { document_->sendToBack(canvas_->selection()); });
    // The canvas's context menu lists the actions added to it above.
    canvas_->setContextMenuPolicy(Qt::ActionsContextMenu);
    return menu;
}

void ReportDesigner::copySelection()
{
    // Empty when nothing is selected.
    const QByteArray copied = document_->copyObjects(canvas_->selection());
    if (copied.isEmpty()) {
        showMessage(QStringLiteral("没有选中对象"));
        return;
    }
    // The clipboard takes ownership of the mime data.
    auto *mime = new QMimeData;
    mime->setData(QLatin1String(DesignerDocument::objectsMimeType()), copied);
    QGuiApplication::clipboard()->setMimeData(mime);
    showMessage(QStringLiteral("已复制 %1 个对象").arg(canvas_->selection().size()));
}

void ReportDesigner::cutSelection()
{
    // An empty selection stops here, before the copy and the delete.
    if (canvas_->selection().isEmpty()) {
        showMessage(QStringLiteral("没有选中对象"));
        return;
    }
    // Copy before delete: afterwards the selected objects no longer exist in the document.
    copySelection();
    document_->deleteObjects(canvas_->selection());
}

void ReportDesigner::paste()
{
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    // Empty when the clipboard holds no report objects; an empty paste ends in the message below.
    const QByteArray copied = mime ? mime->data(QLatin1String(DesignerDocument::objectsMimeType())) : QByteArray();
    // Into the band last clicked; on the page when the page has no bands.
    const int band = document_->bandIndex(canvas_->currentBand());
    // No band clicked: the page's first band, 0, or -1 for a page without bands.
    const int target = band >= 0 ? band : (document_->page().bands.isEmpty() ? -1 : 0);
    const QList<quint64> pasted = document_->pasteObjects(copied, target);
    if (pasted.isEmpty()) {
        showMessage(QStringLiteral("剪贴板里没有报表对象"));
        return;
    }
    // The pasted objects become the selection, ready to move.
    canvas_->setSelection(pasted);
}

void ReportDesigner::applyZoomChoice(double choice)
{
    // A 40 px margin on each axis. Paper 794×1123 in a 900×700 viewport gives 834×1163, so page
    // width is 900 / 834 ≈ 1.08 and whole page min(1.08, 700 / 1163 ≈ 0.60) = 0.60.
    const QSizeF paper = DesignerLayout(document_->page()).paperSize() + QSizeF(40, 40);
    const QSize room = scroll_->viewport()->size();
    if (choice == kFitWidth)
        choice = room.width() / paper.width();
    else if (choice == kFitPage)
        choice = std::min(room.width() / paper.width(), room.height() / paper.height());
    canvas_->setZoom(choice);
    // The box shows the zoom the canvas reports back, not the requested one.
    showZoom(canvas_->zoom());
}

// The zoom box names the zoom the canvas has, a step of the list or not.
void ReportDesigner::showZoom(double zoom)
{
    // No signal of the box fires while it is set.
    const QSignalBlocker block(zoom_);
    for (int i = 0; i < zoom_->count(); ++i)
        if (qFuzzyCompare(zoom_->itemData(i).toDouble(), zoom)) {
            zoom_->setCurrentIndex(i);
            return;
        }
    // With no item current the box shows the placeholder, such as 60%.
    zoom_->setCurrentIndex(-1);
    zoom_->setPlaceholderText(QStringLiteral("%1%").arg(qRound(zoom * 100)));
}

QWidget *ReportDesigner::buildCanvasArea()
{
    auto *area = new QWidget(this);
    auto *grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    pages_ = new QTabBar(area);
    pages_->setObjectName(QStringLiteral("designerPages"));
    pages_->setShape(QTabBar::RoundedSouth);
    pages_->setMovable(true);
    pages_->setExpanding(false);
    pages_->setDrawBase(false);
    // The selection names objects of the page being left, so it is emptied before the page
    // changes.
    connect(pages_, &QTabBar::currentChanged, this, [this](int i) {
        canvas_->setSelection({});
        document_->setPageIndex(i);
    });
    // A dragged tab moves the page in the document too, keeping tab and page order the same.
    connect(pages_, &QTabBar::tabMoved, this, [this](int from, int to) { document_->movePage(from, to); });
    hRuler_ = new DesignerRuler(Qt::Horizontal, area);
    vRuler_ = new DesignerRuler(Qt::Vertical, area);
    scroll_ = new QScrollArea(area);
    scroll_->setWidget(canvas_);
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll_->setBackgroundRole(QPalette::Dark);
    auto *corner = new QWidget(area);
    // As wide as the vertical ruler and as tall as the horizontal one, so both line up with the
    // scroll area.
    corner->setFixedSize(vRuler_->sizeHint().width(), hRuler_->sizeHint().height());
    corner->setAutoFillBackground(true);
    grid->addWidget(corner, 0, 0);
    grid->addWidget(hRuler_, 0, 1);
    grid->addWidget(vRuler_, 1, 0);
    grid->addWidget(scroll_, 1, 1);
    grid->addWidget(pages_, 2, 1);
    // Scrolling moves the paper under the rulers.
    for (QScrollBar *s : {scroll_->horizontalScrollBar(), scroll_->verticalScrollBar()})
        connect(s, &QScrollBar::valueChanged, this, &ReportDesigner::updateRulers);
    connect(canvas_, &DesignerCanvas::zoomChanged, this, &ReportDesigner::updateRulers);
    connect(canvas_, &DesignerCanvas::zoomRequested, this, [this](double zoom) {
        canvas_->setZoom(zoom);
        showZoom(canvas_->zoom());
    });
    // Moves and resizes of the canvas, as when the scroll area re-centres it, reach eventFilter
    // and move the rulers.
    canvas_->installEventFilter(this);
    connect(document_, &DesignerDocument::changed, this, &ReportDesigner::updateRulers);
    return area;
}

void ReportDesigner::updateRulers()
{
    // The rulers count from the paper's edge wherever the scroll area puts the canvas.
    const QPoint canvasAt = canvas_->mapTo(scroll_->viewport(), QPoint());
    // The paper's corner on the canvas plus the canvas's place in the viewport, then the
    // viewport's offset in the scroll area. Canvas scrolled to (-100, 0), paper at (20, 20) on it,
    // viewport at (1, 1): zero sits at x = -79, y = 21.
    const QPointF paper = canvas_->fromPaper(QPointF()) + QPointF(canvasAt);
    hRuler_->setPlacement(paper.x() + scroll_->viewport()->x(), canvas_->zoom());
    vRuler_->setPlacement(paper.y() + scroll_->viewport()->y(), canvas_->zoom());
}

bool ReportDesigner::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == canvas_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        updateRulers();
    // The event goes on; the filter only watches.
    return QDialog::eventFilter(watched, event);
}

void ReportDesigner::syncPages()
{
    // Without this, removing, adding and selecting tabs would emit currentChanged, clearing the
    // selection and switching pages.
    const QSignalBlocker block(pages_);
    const auto &pages = document_->report().pages;
    // Surplus tabs go from the end; the rest are renamed and missing ones added, so existing tabs
    // are reused.
    while (pages_->count() > pages.size())
        pages_->removeTab(pages_->count() - 1);
    for (int i = 0; i < pages.size(); ++i) {
        // An unnamed page is named by position: the third is Page3.
        const QString name = pages[i].name.isEmpty() ? QStringLiteral("Page%1").arg(i + 1) : pages[i].name;
        if (i < pages_->count())
            pages_->setTabText(i, name);
        else
            pages_->addTab(name);
    }
    pages_->setCurrentIndex(document_->pageIndex());
    // The grid gives the bar no height of its own accord once it has tabs.
    pages_->setFixedHeight(pages_->sizeHint().height());
}

void ReportDesigner::updateTitle()
{
    // The path, with a star while the document has unsaved changes.
    setWindowTitle(QStringLiteral("报表设计 - %1%2").arg(path_, document_->isModified() ? QStringLiteral(" *") : QString()));
    updateRulers();
}

void ReportDesigner::setNotice(const QString &text)
{
    notice_->setText(text);
    notice_->setVisible(!text.isEmpty());
}

void ReportDesigner::showMessage(const QString &text)
{
    status_->setText(text);
}

void ReportDesigner::addBand(BandKind kind)
{
    QString error;
    const int dataBand = document_->bandIndex(canvas_->currentBand());
    // The current band goes along as the data band; the error text replaces the status line, and
    // an empty one clears it.
    document_->addBand(kind, dataBand, &error);
    showMessage(error);
}

void ReportDesigner::deleteBand()
{
    const quint64 band = canvas_->currentBand();
    // A current band of 0 means none was clicked; deleteBand answers with the status text.
    showMessage(band ? document_->deleteBand(band) : QStringLiteral("先单击要删除的区"));
}

void ReportDesigner::deleteSelection()
{
    if (canvas_->selection().isEmpty()) {
        showMessage(QStringLiteral("没有选中对象"));
        return;
    }
    document_->deleteObjects(canvas_->selection());
}

bool ReportDesigner::save()
{
    QString error;
    if (!saveTemplateFile(document_->report(), path_, &error)) {
        QMessageBox::warning(this, QStringLiteral("保存"), error);
        return false;
    }
    // savedOnce_ becomes designReportFile's result, even when later edits go unsaved.
    document_->setSaved();
    savedOnce_ = true;
    showMessage(QStringLiteral("已保存到 %1").arg(path_));
    return true;
}

void ReportDesigner::preview()
{
    // A separate Report on a copy of the template being edited, so unsaved changes show in the
    // preview and the document stays as it is; the data sets keep pointing at the caller's tables.
    Report report;
    report.reportTemplate() = document_->report();
    report.data() = data_;
    report.functions() = functions_;
    // With the designer as parent, so the preview is modal over it and ends with it.
    report.showPreview(this);
}

// Esc and the window's close button both come here.
void ReportDesigner::reject()
{
    if (document_->isModified()) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("报表设计"), QStringLiteral("模板已修改，是否保存？"),
                        QMessageBox::NoButton, this);
        QPushButton *saveButton = box.addButton(QStringLiteral("保存"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("不保存"), QMessageBox::DestructiveRole);
        QPushButton *cancelButton = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
        box.setDefaultButton(saveButton);
        box.setEscapeButton(cancelButton);
        box.exec();
        // Cancel, Esc or a save that fails keep the designer open; the remaining button closes it
        // and drops the changes.
        if (box.clickedButton() == cancelButton || (box.clickedButton() == saveButton && !save()))
            return;
    }
    QDialog::reject();
}
