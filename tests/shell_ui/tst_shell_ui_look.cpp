// What every window shares: Chinese text in the Simplified Chinese face whatever the locale,
// Qt's own dialogs in Chinese under any system locale (CTest runs this suite with LC_ALL=C),
// the client's own icon on the windows and in the about box.
#include "About.h"
#include "ApplicationLook.h"
#include "Clt_ConCfg.h"
#include "Clt_LoginUser.h"
#include "Clt_UserChangePWD.h"
#include "GridStyles.h"
#include "LoginState.h"
#include "ModalDriver.h"
#include "WaitLoading1.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRawFont>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QTreeView>
#include <QtTest>

namespace {

// The faces text is drawn in with font, in order.
QStringList facesOf(const QFont &font, const QString &text)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList faces;
    for (const QGlyphRun &run : layout.glyphRuns())
        faces << run.rawFont().familyName();
    return faces;
}

const QString Chinese = QStringLiteral("连接服务器失败！");

bool hasChinese(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
}
const QStringList SimplifiedChinese{QStringLiteral("Noto Sans CJK SC")};

} // namespace

class TestShellUiLook : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        InitStartValues();
        InitGlobalTexts();
        ApplyApplicationLook();
    }

    void chineseInTheSimplifiedChineseFace()
    {
        QLabel plain(Chinese);
        QCOMPARE(facesOf(plain.font(), Chinese), SimplifiedChinese);
        QCOMPARE(facesOf(sharedGridStyles().font, Chinese), SimplifiedChinese);   // grids name Tahoma
        // Labels whose style sheets name faces of their own.
        TFrm_Clt_LoginUser login;
        TFrm_WaitLoading1 wait;
        for (QLabel *label : {child<QLabel>(&login, "LB_Ver"), child<QLabel>(&wait, "LB_Content")}) {
            label->ensurePolished();
            QVERIFY2(facesOf(label->font(), Chinese) == SimplifiedChinese, qPrintable(label->objectName()));
        }
    }

    void qtsOwnDialogsSpeakChinese()
    {
        QCOMPARE(qgetenv("LC_ALL"), QByteArray("C"));
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("样品图片")));
        QFileDialog files(nullptr, QString(), folder.path());
        files.setOption(QFileDialog::DontUseNativeDialog);
        files.show();
        QVERIFY(QTest::qWaitForWindowExposed(&files));
        // The list of files: a folder's type and date.
        const QTreeView *list = child<QTreeView>(&files, "treeView");
        QTRY_COMPARE(list->model()->rowCount(list->rootIndex()), 1);
        const QModelIndex folderRow = list->model()->index(0, 0, list->rootIndex());
        const QString type = folderRow.siblingAtColumn(2).data().toString();
        const QString date = folderRow.siblingAtColumn(3).data().toString();
        QVERIFY2(hasChinese(type), qPrintable(type));
        static const QRegularExpression latinLetter(QStringLiteral("[A-Za-z]"));
        QVERIFY2(!date.isEmpty() && !date.contains(latinLetter), qPrintable(date));
        const QList<QPushButton *> buttons = files.findChild<QDialogButtonBox *>()->findChildren<QPushButton *>();
        QVERIFY(!buttons.isEmpty());
        for (const QPushButton *button : buttons)
            QVERIFY2(hasChinese(button->text()), qPrintable(button->text()));
        QStringList labels;
        for (const QLabel *label : files.findChildren<QLabel *>())
            if (!label->text().isEmpty())
                labels << label->text();
        QVERIFY2(!labels.isEmpty() && std::all_of(labels.begin(), labels.end(), hasChinese), qPrintable(labels.join(u'|')));
        // The date pickers' month and day names.
        QCalendarWidget calendar;
        QVERIFY(hasChinese(calendar.locale().monthName(1)));
        QVERIFY(hasChinese(calendar.locale().dayName(1)));
    }

    // Every password box shows a star for each character typed, not the style's own dot.
    void passwordBoxesShowStars()
    {
        TFrm_Clt_LoginUser login;
        TFrm_Clt_ConCfg settings;
        TFrm_Clt_UserChangePWD change;
        const std::pair<QWidget *, QStringList> forms[] = {
            {&login, {"MaskEdit1"}}, {&settings, {"Edit3"}}, {&change, {"MaskEdit1", "MaskEdit2", "MaskEdit3"}}};
        for (const auto &[form, names] : forms) {
            QStringList passwordBoxes;
            for (QLineEdit *edit : form->findChildren<QLineEdit *>()) {
                if (edit->echoMode() != QLineEdit::Password)
                    continue;
                passwordBoxes << edit->objectName();
                edit->setText(QStringLiteral("a1测"));
                QCOMPARE(edit->displayText(), QStringLiteral("***"));
            }
            passwordBoxes.sort();
            QCOMPARE(passwordBoxes, names);
        }
    }

    void windowsAndTheAboutBoxShowTheClientsIcon()
    {
        const QIcon icon = QApplication::windowIcon();
        QVERIFY(!icon.isNull());
        QVERIFY(icon.availableSizes().contains(QSize(16, 16)) && icon.availableSizes().contains(QSize(256, 256)));
        TFrm_About about;
        QCOMPARE(about.windowIcon().cacheKey(), icon.cacheKey());
        const QPixmap shown = child<QLabel>(&about, "Image_Icon")->pixmap();
        QCOMPARE(shown.size(), QSize(72, 72));
        // The tile's blue at its centre column, not an empty picture.
        QCOMPARE(shown.toImage().pixelColor(36, 12).alpha(), 255);
    }
};

QTEST_MAIN(TestShellUiLook)
#include "tst_shell_ui_look.moc"
