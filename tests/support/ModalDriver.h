#pragma once

#include <QAbstractButton>
#include <QEvent>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// The child widget of form called name; the test ends at once when the form has none.
template <class T>
T *child(QObject *form, const char *name)
{
    T *widget = form->findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("no %s", name);
    return widget;
}

// Answers modal windows while a test drives a dialog: the active modal widget is handed to the
// next queued handler, which closes it somehow. A window that is shown is looked at at once, so
// that a modal that closes itself quickly is still seen; a 20 ms poll catches the rest.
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

    void expect(Handler handler) { handlers_.push_back(std::move(handler)); }

    // A message box: its text goes to seen, then the button with buttonText is clicked.
    void answerMessage(const QString &buttonText, QStringList *seen)
    {
        expect([buttonText, seen](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (!box) {
                modal->close();
                seen->append(QStringLiteral("<unexpected %1>").arg(modal->metaObject()->className()));
                return;
            }
            seen->append(box->text());
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == buttonText) {
                    button->click();
                    return;
                }
            }
            box->close();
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
            modal->close();
            return;
        }
        Handler handler = std::move(handlers_.front());
        handlers_.erase(handlers_.begin());
        handler(modal);
    }

    QTimer timer_;
    std::vector<Handler> handlers_;
    QPointer<QWidget> lastHandled_;
};
