// Pelmar Quandle: the program's entry.
#include "main/QuandelMain.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelmar Quandel"));
    QGuiApplication::setDesktopFileName(QStringLiteral("pelmar-quandle"));

    auto* form = new TPelmarForm();
    if (const QScreen* screen = form->screen()) {
        QRect frame = form->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        form->move(frame.topLeft());
    }
    form->show();
    const int result = app.exec();
    delete form;
    return result;
}
