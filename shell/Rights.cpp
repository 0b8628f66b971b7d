/*
 * Decides whether the logged-in operator holds a right, using the login state's RightName and
 * RightDetail, and builds the texts that refuse a command. HasRight first asks HasAdminRight, then
 * looks for the code among the seven-digit codes that RightCodesOf cuts out of RightDetail. The
 * remaining functions size and place form windows.
 */
#include "Rights.h"

#include "LoginState.h"

#include <QRect>
#include <QStringList>

#include <algorithm>

namespace {

constexpr int kRightCodeLength = 7;

// Each run of digits is cut into seven-character codes and any shorter tail is dropped:
// "0100902,01009021234567" gives "0100902", "0100902" and "1234567", while "12345" gives nothing.
QStringList RightCodesOf(const QString &detail)
{
    QStringList codes;
    QString run;
    const auto takeRun = [&] {
        for (qsizetype at = 0; at + kRightCodeLength <= run.size(); at += kRightCodeLength)
            codes << run.mid(at, kRightCodeLength);
        run.clear();
    };
    for (QChar c : detail) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            run += c;
        else
            takeRun();
    }
    // The last run has no separator after it, so without this call a code at the very end of
    // RightDetail would be lost.
    takeRun();
    return codes;
}

} // namespace

bool HasRight(const QString &code)
{
    // An administrator is let through before RightDetail is parsed at all.
    return HasAdminRight() || RightCodesOf(RightDetail).contains(code);
}

bool HasAdminRight()
{
    return RightName.contains(QString::fromUtf8("管理员权限"));
}

QString RightRefusalText(RightMenuPath path, const QString &module, const QString &action)
{
    const QString menu = path == RightMenuPath::StaffDirectory ? QString::fromUtf8("员工目录->员工资料->")
                                                               : QString::fromUtf8("基础数据->员工资料->");
    return QString::fromUtf8("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在") + menu + module
        + QString::fromUtf8("中添加【") + action + QString::fromUtf8("】权限！");
}

QString AdminOnlyRefusalText()
{
    return QString::fromUtf8("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：增加管理员权限！");
}

QSize MinFormSize(const QSize &size)
{
    // Each side is raised on its own: 900 x 400 becomes 900 x 500.
    return QSize(qMax(size.width(), 835), qMax(size.height(), 500));
}

QSize MainWindowFitSize(int mainClientWidth, int mainClientHeight)
{
    // Dividing first drops the remainder: 1003 x 599 gives 750 x 447.
    return QSize(mainClientWidth / 4 * 3, mainClientHeight / 4 * 3);
}

QPoint CentredFramePosition(const QSize &frameSize, const QRect &owner, const QRect &area)
{
    // An invalid owner rectangle (a null owner) makes the frame centre over the available area
    // instead.
    const QRect over = owner.isValid() ? owner : area;
    const QPoint centred(over.x() + (over.width() - frameSize.width()) / 2,
                         over.y() + (over.height() - frameSize.height()) / 2);
    // A frame larger than the area keeps its top-left corner (title bar) on the screen.
    const int x = std::max(area.left(), std::min(centred.x(), area.x() + area.width() - frameSize.width()));
    // min applies first and max second, so a frame larger than the area is pinned to its left or
    // top edge: a 2000-wide frame on a 1920-wide area at x 0 gets -80 from min, then 0 from max.
    const int y = std::max(area.top(), std::min(centred.y(), area.y() + area.height() - frameSize.height()));
    return QPoint(x, y);
}
