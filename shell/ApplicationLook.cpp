#include "ApplicationLook.h"

#include "ChineseFont.h"
#include "CommandIcons.h"
#include "LoginState.h"
#include "WindowHelpers.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTranslator>

namespace {

// The texts of Qt's file dialogs that its Chinese translation lacks: the type of what is no
// file (files take their type's own, translated, name).
class MissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return QString();
        static const std::pair<const char *, const char16_t *> texts[] = {
            {"Folder", u"文件夹"}, {"Drive", u"驱动器"}, {"Shortcut", u"快捷方式"}, {"Unknown", u"未知"}};
        for (const auto &[english, chinese] : texts)
            if (qstrcmp(sourceText, english) == 0)
                return QString::fromUtf16(chinese);
        return QString();
    }
};

// A file dialog's list dates its files in the system's locale, English under LC_ALL=C; this
// dates them in the program's own.
class DatesInProgramLocale : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &index, int role) const override
    {
        constexpr int DateColumn = 3;   // of QFileSystemModel
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || index.column() != DateColumn || !files)
            return QIdentityProxyModel::data(index, role);
        return QLocale().toString(files->lastModified(mapToSource(index)), QLocale::ShortFormat);
    }
};

// Gives every file dialog of Qt's own, before it is first shown, the dates of the program's locale.
class FileDialogDates : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = event->type() == QEvent::Show ? qobject_cast<QFileDialog *>(watched) : nullptr;
        if (dialog && !dialog->proxyModel())
            dialog->setProxyModel(new DatesInProgramLocale(dialog));
        return false;
    }
};

// Qt's own dialogs, buttons and calendars speak Chinese whatever the system's locale: its
// translation (qt6-translations-l10n) and the Chinese locale for names of months and days,
// dates and numbers. Once per program.
void SpeakChinese()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    auto *translator = new QTranslator(qApp);
    if (translator->load(chinese, QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    else
        qWarning("Qt's Chinese translation (qt6-translations-l10n) is not installed");
    QApplication::installTranslator(new MissingQtTexts(qApp));
    qApp->installEventFilter(new FileDialogDates(qApp));
}

// Every password box shows "*" for each character typed, whatever the style would draw.
class StarPasswords : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

void ShowPasswordsAsStars()
{
    if (!dynamic_cast<StarPasswords *>(QApplication::style()))
        QApplication::setStyle(new StarPasswords(QStyleFactory::create(QApplication::style()->name())));
}

} // namespace

void ApplyApplicationLook()
{
    QApplication::setApplicationName(ApplicationTitle());
    QGuiApplication::setDesktopFileName(QStringLiteral("MOX51Clt"));
    QApplication::setWindowIcon(ApplicationIcon());
    QApplication::setFont(ChineseFirst(QApplication::font()));
    SpeakChinese();
    ShowPasswordsAsStars();
    KeepDialogsOverOwners();
}
