// Writes the client's picture as a PNG for the desktop entry: client_icon FILE
#include "CommandIcons.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: client_icon FILE.png\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (!ApplicationPicture(256).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "client_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
