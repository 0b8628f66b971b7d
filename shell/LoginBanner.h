#pragma once

#include <QFrame>

// The left side of the connection and login windows: the product title over a drawn picture
// of a sample book, on the blue of the program.
class LoginBanner : public QFrame {
    Q_OBJECT
public:
    explicit LoginBanner(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
