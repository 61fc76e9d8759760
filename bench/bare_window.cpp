// A bare Qt window of the game's client size: what any Qt program of this
// size costs to start and to keep, for comparison with the game.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle(QStringLiteral("Bare Qt window"));
    w.resize(780, 556);
    w.show();
    return app.exec();
}
