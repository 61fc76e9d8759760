// A bare Qt window of the game's client size: what any Qt program of this
// size costs to start and to keep, for comparison with the game.
//   bare_window          an empty window, titled "Bare Qt window"
//   bare_window --text   the same with one line of text in the game's header
//                        font (DesignFont, "Comic Sans MS" or its stand-in),
//                        titled "Bare Qt window with text": what any Qt
//                        program that shows text pays for its fonts
#include "widgets/fonts.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstring>

int main(int argc, char* argv[])
{
    const bool text = argc > 1 && std::strcmp(argv[1], "--text") == 0;
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle(text ? QStringLiteral("Bare Qt window with text") : QStringLiteral("Bare Qt window"));
    w.resize(780, 556);
    if (text) {
        auto* label = new QLabel(QStringLiteral("Pelmar Quandle"), &w);
        label->setFont(DesignFont(QStringLiteral("Comic Sans MS"), 27, true));
        label->setGeometry(84, 0, 269, 40);
    }
    w.show();
    return app.exec();
}
