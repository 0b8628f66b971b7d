#pragma once

#include <QTimer>
#include <QWidget>

// A ring of segments whose bright spot turns while work is going on.
class ActivityIndicator : public QWidget {
    Q_OBJECT
public:
    explicit ActivityIndicator(QWidget *parent = nullptr);

    void start();
    void stop();
    bool isAnimating() const { return m_timer.isActive(); }
    // Shown and turning, or hidden and still.
    void setActive(bool on);

    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static constexpr int segments = 12;
    QTimer m_timer;
    int m_step = 0;
};
