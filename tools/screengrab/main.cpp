// screengrab OUTPUT.png [WINDOW]: saves a picture of the whole screen of
// $DISPLAY, or of the X window WINDOW (its id, as xdotool gives it).
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: screengrab OUTPUT.png [WINDOW]\n");
        return 2;
    }
    WId window = 0;
    if (argc == 3) {
        char* end = nullptr;
        window = static_cast<WId>(std::strtoull(argv[2], &end, 0));
        if (*argv[2] == '\0' || *end != '\0' || window == 0) {
            std::fprintf(stderr, "screengrab: %s is not a window id\n", argv[2]);
            return 2;
        }
    }
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr || !screen->grabWindow(window).save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "screengrab: could not save %s\n", argv[1]);
        return 1;
    }
    return 0;
}
