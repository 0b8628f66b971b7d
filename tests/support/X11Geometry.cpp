/*
 * Reads a window's state from the X server by running the xwininfo and xprop tools and parsing
 * their text, so tests can compare it with what Qt believes. run is the one process runner and
 * field pulls a labelled integer out of xwininfo's report. The frame lookup walks up the parents
 * until xwininfo names the root. The logical and settled reads build on the absolute one, and the
 * property readers wrap xprop.
 */
#include "X11Geometry.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

// Returns an empty string when the tool does not finish within 5 s or exits nonzero, so every
// caller treats a failed run as an unreadable value.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));   // names in UTF-8, not escaped
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(5000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Matches the label, a colon, whitespace and an optionally negative integer. On no match it clears
// *ok and never sets it back, so a single missing field fails the whole read.
int field(const QString &text, const char *name, bool *ok)
{
    const QRegularExpression pattern(QString::fromLatin1(name) + QStringLiteral(":\\s+(-?\\d+)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        *ok = false;
        return 0;
    }
    return match.captured(1).toInt();
}

} // namespace

QRect X11AbsoluteGeometry(WId window)
{
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    bool ok = true;
    // The four reads share ok; the order in which the arguments are evaluated does not matter,
    // since each read can only clear it.
    const QRect rect(field(info, "Absolute upper-left X", &ok), field(info, "Absolute upper-left Y", &ok),
                     field(info, "Width", &ok), field(info, "Height", &ok));
    return ok ? rect : QRect();
}

QRect X11FrameGeometry(WId window)
{
    // The second group matches only when xwininfo marks the parent as the root window.
    static const QRegularExpression parentLine(QStringLiteral("Parent window id: (0x[0-9a-f]+)( \\(the root window\\))?"));
    WId outermost = window;
    // The walk stops after 10 levels; a deeper chain gives a null rect.
    for (int depth = 0; depth < 10; ++depth) {
        const QString tree = run(QStringLiteral("xwininfo"), {QStringLiteral("-tree"), QStringLiteral("-id"), QString::number(outermost)});
        const QRegularExpressionMatch parent = parentLine.match(tree);
        if (!parent.hasMatch())
            return QRect();
        // Once the parent is the root, outermost is the root's direct child, which is the
        // manager's frame, or the window itself when nothing wraps it.
        if (parent.capturedLength(2) > 0)
            return X11AbsoluteGeometry(outermost);
        outermost = parent.captured(1).toULongLong(nullptr, 16);
    }
    return QRect();
}

QRect X11LogicalGeometry(const QWidget *window)
{
    const QRect device = X11AbsoluteGeometry(window->winId());
    // Example: a device rect (200,100) 401x300 at ratio 2 becomes (100,50) 201x150, since qRound
    // rounds 200.5 up.
    const qreal ratio = window->devicePixelRatioF();
    return QRect(qRound(device.x() / ratio), qRound(device.y() / ratio), qRound(device.width() / ratio),
                 qRound(device.height() / ratio));
}

QRect X11SettledGeometry(const QWidget *window)
{
    QRect last;
    // qWaitFor calls the lambda repeatedly for up to 10 s. Two equal valid reads in a row count as
    // settled. A window that is not viewable reads as a null rect and so never settles.
    const bool settled = QTest::qWaitFor([&] {
        const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window->winId())});
        const QRect now = info.contains(QLatin1String("IsViewable")) ? X11LogicalGeometry(window) : QRect();
        const bool still = now.isValid() && now == last;
        last = now;
        return still;
    }, 10000);
    return settled ? last : QRect();
}

QString X11Property(WId window, const char *name)
{
    const QString text = run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), QStringLiteral("-notype"),
                                                       QString::fromLatin1(name)});
    // xprop's report of a missing property contains "not found"; that output is turned into an
    // empty string.
    return text.contains(QLatin1String("not found")) ? QString() : text;
}

QString X11WindowName(WId window)
{
    const QString text = run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), QStringLiteral("-notype"),
                                                       QStringLiteral("_NET_WM_NAME")});
    // Keeps the text between the first and the last double quote, so quotes inside the name
    // survive.
    const qsizetype open = text.indexOf(QLatin1Char('"'));
    const qsizetype close = text.lastIndexOf(QLatin1Char('"'));
    return open >= 0 && close > open ? text.mid(open + 1, close - open - 1) : QString();
}

QStringList X11ActionsOffered(const QWidget *window)
{
    QString allowed;
    // Polls with qWaitFor's default timeout until the allowed actions list CLOSE, taken as the
    // sign that a manager handles the window. The assignment inside the lambda keeps the last text
    // read for the checks below.
    if (!QTest::qWaitFor([&] { return (allowed = X11Property(window->winId(), "_NET_WM_ALLOWED_ACTIONS")).contains("CLOSE"); }))
        return {QStringLiteral("unmanaged")};
    QStringList offered;
    // Plain substring tests, so a name such as _NET_WM_ACTION_MAXIMIZE_HORZ also counts as
    // MAXIMIZE.
    for (const char *action : {"MINIMIZE", "MAXIMIZE", "RESIZE"})
        if (allowed.contains(QLatin1String(action)))
            offered << QLatin1String(action);
    return offered;
}
