#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <QEvent>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <type_traits>

// The child widget of form called name; the test ends at once when the form has none.
template <class T>
T *child(QObject *form, const char *name)
{
    T *widget = form->findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("no %s", name);
    return widget;
}

namespace ModalDriverParts {
// The window type a handler takes: the pointee of its one parameter.
template <class Handler>
struct WindowOf : WindowOf<decltype(&Handler::operator())> {};
template <class Class, class Result, class Window>
struct WindowOf<Result (Class::*)(Window *) const> {
    using type = Window;
};
template <class Class, class Result, class Window>
struct WindowOf<Result (Class::*)(Window *)> {
    using type = Window;
};

// Ends a modal window's run whatever it would ask on a close.
inline void forceClose(QWidget *modal)
{
    if (auto *dialog = qobject_cast<QDialog *>(modal))
        dialog->done(QDialog::Rejected);
    else
        modal->close();
}

inline QString describe(const QWidget *modal)
{
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(modal->metaObject()->className()), modal->windowTitle());
}
} // namespace ModalDriverParts

// Answers modal windows while a test drives a dialog: the active modal widget is handed to the
// next queued handler, which closes it somehow. A window that is shown is looked at at once, so
// that a modal that closes itself quickly is still seen; a 20 ms poll catches the rest.
// A handler names the window it expects by its parameter's type (QWidget * takes any): another
// window fails the test at once, with its class and title, and is closed so that its run returns.
class ModalDriver : public QObject {
public:
    using Handler = std::function<void(QWidget *modal)>;

    ModalDriver()
    {
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, &ModalDriver::poll);
        timer_.start();
        qApp->installEventFilter(this);
    }

    template <class WindowHandler>
    void expect(WindowHandler handler)
    {
        using Window = typename ModalDriverParts::WindowOf<WindowHandler>::type;
        if constexpr (std::is_same_v<Window, QWidget>) {
            handlers_.push_back(Handler(std::move(handler)));
        } else {
            handlers_.push_back([handler = std::move(handler)](QWidget *modal) mutable {
                if (auto *window = qobject_cast<Window *>(modal)) {
                    handler(window);
                    return;
                }
                failOn(modal, QString::fromLatin1(Window::staticMetaObject.className()));
            });
        }
    }

    // A message box: its text goes to seen, then the button with buttonText is clicked.
    void answerMessage(const QString &buttonText, QStringList *seen)
    {
        expect([buttonText, seen](QMessageBox *box) {
            seen->append(box->text());
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == buttonText) {
                    button->click();
                    return;
                }
            }
            QTest::qFail(qPrintable(QStringLiteral("the box \"%1\" has no button \"%2\"").arg(box->text(), buttonText)),
                         __FILE__, __LINE__);
            ModalDriverParts::forceClose(box);
        });
    }

    int pending() const { return int(handlers_.size()); }
    // Modal windows that appeared with no handler queued (closed at once).
    QStringList unexpected;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->isWindow())
            QMetaObject::invokeMethod(this, &ModalDriver::poll, Qt::QueuedConnection);
        return false;
    }

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal == lastHandled_)
            return;
        lastHandled_ = modal;
        if (handlers_.empty()) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            unexpected.append(box ? box->text() : QString::fromLatin1(modal->metaObject()->className()));
            ModalDriverParts::forceClose(modal);
            return;
        }
        Handler handler = std::move(handlers_.front());
        handlers_.erase(handlers_.begin());
        handler(modal);
    }

    static void failOn(QWidget *modal, const QString &expected)
    {
        const auto *box = qobject_cast<QMessageBox *>(modal);
        const QString text = QStringLiteral("expected a %1 window, met %2%3")
                                 .arg(expected, ModalDriverParts::describe(modal),
                                      box ? QStringLiteral(": ") + box->text() : QString());
        ModalDriverParts::forceClose(modal);
        QTest::qFail(qPrintable(text), __FILE__, __LINE__);
    }

    QTimer timer_;
    std::vector<Handler> handlers_;
    QPointer<QWidget> lastHandled_;
};
