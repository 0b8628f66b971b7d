#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// While it lives, what the user does (mouse, keys, wheel, touch, a window's close button)
// reaches only the windows it lets through, as if a modal window were shown: an event loop
// that waits for a worker serves timers and replies but takes no command from any other
// window. On the UI thread only; blocks nest.
class InputBlock : public QObject {
public:
    explicit InputBlock(const QList<QWidget *> &letThrough = {});
    ~InputBlock() override;

    void letThrough(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isLetThrough(const QWidget *widget) const;

    QList<QPointer<QWidget>> letThrough_;
};
