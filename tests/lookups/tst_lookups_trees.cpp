// The category tree and its node editor against a real "appserver --demo": adding beside and
// below, the refused delete of a node with children, the pick mode's root, and the editor's
// close question.
#include "Clt_TreeEdit1.h"
#include "Clt_TreeList.h"
#include "LoggedInClient.h"
#include "LoginState.h"
#include "ModalDriver.h"
#include "Requests.h"
#include "TestWrites.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Searches by exact column-0 text through all levels and returns the first match, or null, so
// tests can also check that a node is absent.
QTreeWidgetItem *itemNamed(QTreeWidget *tree, const QString &name)
{
    const QList<QTreeWidgetItem *> found = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

class TestLookupsTrees : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void addBesideAndBelow();
    void deleteOfANodeWithChildrenIsRefused();
    void categoryDeletedElsewhereLeavesTheTree();
    void pickModeRootMeansNoCategory();
    void closeQuestion_data();
    void closeQuestion();

private:
    // The spy is attached before show() so a TreeLoaded emitted during showing is still caught.
    // Returns false if no load signal arrives within ten seconds.
    bool showTree(TFrm_Clt_TreeList &tree);
    // Answers the next node editor: the name typed, then "保存退出(&A)".
    void answerEditor(const QString &name);

    // Started once in initTestCase and shared by every test.
    LoggedInClient client_;
    // Recreated for each test in init; cleanup fails the test when a modal appeared that no queued
    // answer expected.
    std::unique_ptr<ModalDriver> driver_;
    // Collects the message texts and editor parent ids recorded by queued answers; emptied before
    // each test.
    QStringList seen_;
};

void TestLookupsTrees::initTestCase()
{
    InitStartValues();
    InitGlobalTexts();
    QVERIFY2(client_.start(), qPrintable(client_.error()));
}

void TestLookupsTrees::init()
{
    seen_.clear();
    driver_ = std::make_unique<ModalDriver>();
}

void TestLookupsTrees::cleanup()
{
    QVERIFY(driver_->unexpected.isEmpty());
    driver_.reset();
}

bool TestLookupsTrees::showTree(TFrm_Clt_TreeList &tree)
{
    QSignalSpy loaded(&tree, &TFrm_Clt_TreeList::TreeLoaded);
    tree.show();
    return loaded.wait(10000);
}

void TestLookupsTrees::answerEditor(const QString &name)
{
    // Records the editor's TreeParentId before typing so tests can check where a new node is
    // placed; BitBtn2 is the save-and-exit button.
    driver_->expect([this, name](TFrm_Clt_TreeEdit1 *editor) {
        seen_ << QString::number(editor->TreeParentId);
        editor->Edit1()->setText(name);
        child<QPushButton>(editor, "BitBtn2")->click();
    });
}

// Mode 0 is the editing tree, so it has no "全部" root. Add1 adds beside the current node and Add2
// below it. A node beside a top-level one opens the editor with parent id -1, which the first
// entry of seen_ confirms.
void TestLookupsTrees::addBesideAndBelow()
{
    TFrm_Clt_TreeList tree;
    tree.SetUp(0, QStringLiteral("aa_companytype"));
    QVERIFY(showTree(tree));
    QCOMPARE(tree.windowTitle(), QStringLiteral("客户分类"));
    QVERIFY(!itemNamed(tree.TreeView1(), QStringLiteral("全部")));

    // One spy serves both reloads; each wait returns on the next TreeLoaded emitted after it
    // starts.
    QSignalSpy reloaded(&tree, &TFrm_Clt_TreeList::TreeLoaded);
    tree.TreeView1()->setCurrentItem(itemNamed(tree.TreeView1(), QStringLiteral("客户")));
    answerEditor(QStringLiteral("西南客户"));   // beside a top-level node: top level too
    tree.SpBtAdd1Click();
    QVERIFY(reloaded.wait(10000));
    QTreeWidgetItem *added = itemNamed(tree.TreeView1(), QStringLiteral("西南客户"));
    QVERIFY(added && !added->parent());

    tree.TreeView1()->setCurrentItem(added);
    answerEditor(QStringLiteral("成都客户"));
    tree.SpBtAdd2Click();
    QVERIFY(reloaded.wait(10000));
    QTreeWidgetItem *child = itemNamed(tree.TreeView1(), QStringLiteral("成都客户"));
    QVERIFY(child && child->parent());
    QCOMPARE(child->parent()->text(0), QStringLiteral("西南客户"));
    QCOMPARE(seen_.first(), QStringLiteral("-1"));
    // The new node can be seen: its parent is opened for it; every node has its picture.
    QVERIFY(child->parent()->isExpanded());
    QVERIFY(!child->icon(0).isNull() && !child->parent()->icon(0).isNull());
}

void TestLookupsTrees::deleteOfANodeWithChildrenIsRefused()
{
    TFrm_Clt_TreeList tree;
    tree.SetUp(0, QStringLiteral("aa_goodstype"));
    QVERIFY(showTree(tree));
    tree.TreeView1()->setCurrentItem(itemNamed(tree.TreeView1(), QStringLiteral("服装")));
    // Answers are queued in the order the dialogs appear: 是 for the delete confirmation, then 确定
    // for the refusal that follows. Both texts are recorded.
    driver_->answerMessage(QStringLiteral("是"), &seen_);
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    tree.SpBtDeleteClick();
    QCOMPARE(seen_, (QStringList{"是否确定删除数据？", "该类别包含下级分类，请先删除下级分类！"}));
    QVERIFY(itemNamed(tree.TreeView1(), QStringLiteral("服装")));
}

// A category that another operator deleted meanwhile: its change is refused with the server's
// word, and its node leaves the tree without a refresh.
void TestLookupsTrees::categoryDeletedElsewhereLeavesTheTree()
{
    TFrm_Clt_TreeList tree;
    tree.SetUp(0, QStringLiteral("aa_companytype"));
    QVERIFY(showTree(tree));
    QSignalSpy reloaded(&tree, &TFrm_Clt_TreeList::TreeLoaded);
    tree.TreeView1()->setCurrentItem(itemNamed(tree.TreeView1(), QStringLiteral("客户")));
    answerEditor(QStringLiteral("临时客户"));
    tree.SpBtAdd1Click();
    QVERIFY(reloaded.wait(10000));
    QTreeWidgetItem *added = itemNamed(tree.TreeView1(), QStringLiteral("临时客户"));
    QVERIFY(added);
    // The node's database id is read from the CategoryNode stored in the item's UserRole data.
    const int id = added->data(0, Qt::UserRole).value<CategoryNode>().id;
    {
        // A second client, inside its own write scope, deletes the node directly as another
        // operator would; an empty string from PostDelete1 means the delete succeeded.
        HttpClient elsewhere;
        const TestWriteScope write;
        QCOMPARE(PostDelete1(elsewhere, QStringLiteral("aa_companytype"), QStringLiteral("companytypeid=%1").arg(id)),
                 QString());
    }

    tree.TreeView1()->setCurrentItem(added);
    // Three answers are queued for the edit. The editor renames and saves, the server's refusal is
    // acknowledged, and the modal shown after that is given up with BitBtn3. If the first modal is
    // not an editor, "<no editor>" is recorded and the modal is closed so the test cannot hang.
    // pending() being 0 proves that all three answers were used.
    driver_->expect([this](QWidget *modal) {
        auto *editor = qobject_cast<TFrm_Clt_TreeEdit1 *>(modal);
        if (!editor) {
            seen_ << QStringLiteral("<no editor>");
            modal->close();
            return;
        }
        editor->Edit1()->setText(QStringLiteral("改名客户"));
        child<QPushButton>(editor, "BitBtn2")->click();
    });
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    driver_->expect([](QWidget *editor) { child<QPushButton>(editor, "BitBtn3")->click(); });   // given up
    tree.SpBtEditClick();
    QCOMPARE(seen_.last(), QStringLiteral("该分类不存在，请刷新后重试！"));
    QVERIFY(!itemNamed(tree.TreeView1(), QStringLiteral("临时客户")));
    QVERIFY(itemNamed(tree.TreeView1(), QStringLiteral("客户")));
    QCOMPARE(driver_->pending(), 0);
}

// Mode 1 is pick mode: the add button is hidden, SpeedButton1 is shown and "全部" is the first
// top-level node. Picking with no current item warns and leaves TreePicked false. Picking the root
// succeeds with id -1, meaning no category.
void TestLookupsTrees::pickModeRootMeansNoCategory()
{
    TFrm_Clt_TreeList tree;
    tree.SetUp(1, QStringLiteral("aa_goodstype"));
    QVERIFY(showTree(tree));
    QVERIFY(!child<QWidget>(&tree, "SpBtAdd1")->isVisibleTo(&tree));
    QVERIFY(child<QWidget>(&tree, "SpeedButton1")->isVisibleTo(&tree));
    tree.TreeView1()->setCurrentItem(nullptr);
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    tree.PickClick();
    QCOMPARE(seen_, QStringList{"请先选择类别！"});
    QVERIFY(!tree.TreePicked);

    QTreeWidgetItem *root = tree.TreeView1()->topLevelItem(0);
    QCOMPARE(root->text(0), QStringLiteral("全部"));
    tree.TreeView1()->setCurrentItem(root);
    tree.PickClick();
    QVERIFY(tree.TreePicked);
    QCOMPARE(CategoryNodeOf(*tree.TreeView1())->id, -1);
}

void TestLookupsTrees::closeQuestion_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("cancelButton");   // "取消退出(&C)" instead of Esc
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<bool>("stays");
    // Only Esc after typing raises the save question, and answering 取消 keeps the editor open. Esc
    // with nothing typed, and the cancel button even after typing, both close it without asking.
    // TreeSaved stays false in every row.
    QTest::newRow("Esc after typing: asked, cancelled") << "新类" << false << QStringList{"当前数据已更改，是否保存？"} << true;
    QTest::newRow("Esc with nothing typed") << "" << false << QStringList{} << false;
    QTest::newRow("取消退出 after typing") << "新类" << true << QStringList{} << false;
}

void TestLookupsTrees::closeQuestion()
{
    QFETCH(QString, typed);
    QFETCH(bool, cancelButton);
    QFETCH(QStringList, asked);
    QFETCH(bool, stays);
    TFrm_Clt_TreeEdit1 editor;
    // The editor is set up directly for insert mode 0 on goods categories, with no tree around it.
    editor.TreeEditMode = 0;
    editor.TreeEditTable = QStringLiteral("aa_goodstype");
    editor.TreeEditKeyField = QStringLiteral("goodstypeid");
    editor.show();
    editor.Edit1()->setText(typed);
    // Only rows that expect the question queue an answer; a question nobody expected is caught in
    // cleanup.
    if (!asked.isEmpty())
        driver_->answerMessage(QStringLiteral("取消"), &seen_);
    if (cancelButton)
        child<QPushButton>(&editor, "BitBtn3")->click();
    else
        QTest::keyClick(&editor, Qt::Key_Escape);
    // QTRY_COMPARE polls, so a question raised after the key or click has been processed is still
    // recorded before comparing.
    QTRY_COMPARE(seen_, asked);
    QCOMPARE(editor.isVisible(), stays);
    QVERIFY(!editor.TreeSaved);
}

QTEST_MAIN(TestLookupsTrees)
#include "tst_lookups_trees.moc"
