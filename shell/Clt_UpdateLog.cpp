/*
 * Shows the shipped release history in a read-only tab and colours parts of it. The constructor
 * loads the file at UpdateLogPath as plain text. On the first show, MarkHistory gets the ranges to
 * emphasise from UpdateLogMarks, formats each range and then marks web addresses.
 * RegisterUpdateLog lets the main window open the tab under its command name.
 */
#include "Clt_UpdateLog.h"

#include "ui_Clt_UpdateLog.h"

#include "LoginState.h"
#include "Main.h"
#include "Messages.h"
#include "PC_UpdateVer.h"
#include "TextHelpers.h"

#include <QFile>
#include <QKeyEvent>
#include <QTextBrowser>
#include <QTextCursor>
#include <QUrl>

namespace {

// The introduction of the shipped history.
constexpr int IntroductionStart = 171;
// These are character offsets into the LF-only text. The introduction is marked only when the text
// is longer than its start.
constexpr int IntroductionLength = 83;

void Mark(QTextCursor &cursor, const UpdateLogMark &mark, const QTextCharFormat &format)
{
    // Selects the range from start to start plus length and merges the format, so only colour and
    // weight change and other formatting stays.
    cursor.setPosition(mark.start);
    cursor.setPosition(mark.start + mark.length, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(format);
}

QTextCharFormat Emphasis(const QColor &colour, bool bold)
{
    QTextCharFormat format;
    format.setForeground(colour);
    if (bold)
        format.setFontWeight(QFont::Bold);
    return format;
}

} // namespace

QString UpdateLogPath()
{
    return ExeDir + QStringLiteral("/TP_updatelog") + FormatOneDecimal(ClientVersion) + QStringLiteral(".txt");
}

QString ReadUpdateLog(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // CR LF becomes LF so that each line break is one character, the way the document counts
    // positions; with CR LF, every mark after the first break would be shifted.
    return QString::fromUtf8(file.readAll()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QList<UpdateLogMark> UpdateLogMarks(const QString &text)
{
    QList<UpdateLogMark> marks;
    // The length is clipped to the text: a 200-character text gives a mark at 171 of length 29.
    if (text.size() > IntroductionStart)
        marks.append({UpdateLogMark::Introduction, IntroductionStart,
                      int(std::min<qsizetype>(IntroductionLength, text.size() - IntroductionStart))});
    for (const QString &line : text.split(u'\n')) {
        const bool heading = line.contains(QStringLiteral("升级内容："));
        if (!heading && !line.contains(QStringLiteral("正式版发布！")))
            continue;
        // The line is found in the whole text by WholeWordIndex, and a negative result drops it.
        // The length is fixed at 13 or 14, whatever else the line holds.
        const int at = WholeWordIndex(text, line);
        if (at >= 0)
            marks.append({heading ? UpdateLogMark::Heading : UpdateLogMark::Release, at, heading ? 13 : 14});
    }
    return marks;
}

TFrm_Clt_UpdateLog::TFrm_Clt_UpdateLog(QWidget *owner)
    : QWidget(owner)
    , ui(std::make_unique<Ui::Frm_Clt_UpdateLog>())
{
    ui->setupUi(this);
    RichEdit1 = ui->RichEdit1;
    setMinimumSize(835, 500);
    // The tab takes the main window's client size when it is known; otherwise the minimum size
    // stands.
    if (MainClientWidth > 0 && MainClientHeight > 0)
        resize(MainClientWidth, MainClientHeight);
    QFont font = RichEdit1->font();
    font.setPixelSize(12);
    RichEdit1->setFont(font);
    RichEdit1->setPlainText(ReadUpdateLog(UpdateLogPath()));
    connect(RichEdit1, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) { OpenWithDesktop(url, this); });
}

TFrm_Clt_UpdateLog::~TFrm_Clt_UpdateLog() = default;

void TFrm_Clt_UpdateLog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Marking runs only once; later shows just refocus the text and put the caret at the start.
    if (!marked_) {
        marked_ = true;
        MarkHistory();
    }
    RichEdit1->setFocus();
    RichEdit1->moveCursor(QTextCursor::Start);
}

void TFrm_Clt_UpdateLog::MarkHistory()
{
    QTextCursor cursor(RichEdit1->document());
    cursor.beginEditBlock();
    for (const UpdateLogMark &mark : UpdateLogMarks(RichEdit1->toPlainText())) {
        switch (mark.kind) {
        case UpdateLogMark::Introduction:
            Mark(cursor, mark, Emphasis(Qt::darkGreen, false));
            break;
        case UpdateLogMark::Heading:
            Mark(cursor, mark, Emphasis(Qt::red, true));
            break;
        case UpdateLogMark::Release:
            Mark(cursor, mark, Emphasis(QColor(128, 0, 0), true));
            break;
        }
    }
    MarkWebAddresses(RichEdit1->document());
    cursor.endEditBlock();
}

void TFrm_Clt_UpdateLog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RegisterUpdateLog()
{
    // The factory creates the tab with the owner the main window passes in.
    TFrm_Main::RegisterTabWindow("dxBarLargeButton18Click", [](QWidget *owner) { return new TFrm_Clt_UpdateLog(owner); });
}
