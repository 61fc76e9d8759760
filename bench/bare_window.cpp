// A bare Qt window of the game's client size: what any Qt program of this
// size costs to start and to keep, for comparison with the game.
//   bare_window          an empty window, titled "Bare Qt window"
//   bare_window --text   the same with one line of text in the game's header
//                        font (DesignFont, "Comic Sans MS" or its stand-in),
//                        titled "Bare Qt window with text": what any Qt
//                        program that shows text pays for its fonts
//   bare_window --frames the same with one widget of the game's display size
//                        (780 x 516, below a 40-pixel strip) that shows a new
//                        whole frame 25 times a second, titled "Bare Qt
//                        window with frames": what any Qt program pays to
//                        show this game's frames
#include "widgets/fonts.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstring>

namespace {

constexpr int FrameMs = 40; // ms: 25 frames a second, as the game shows them

// Shows a whole 780 x 516 frame at each tick, a different picture each time,
// the cheapest way Qt has: two pictures made once in the backing store's own
// format (32-bit RGB on X11), drawn in turn onto an opaque widget, so that a
// frame costs one plain copy into the backing store and its flush to the
// screen, and nothing to make.
class FrameWidget : public QWidget {
public:
    explicit FrameWidget(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        for (std::size_t i = 0; i < m_frames.size(); ++i) {
            m_frames[i] = QImage(780, 516, QImage::Format_RGB32);
            for (int y = 0; y < m_frames[i].height(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(m_frames[i].scanLine(y));
                for (int x = 0; x < m_frames[i].width(); ++x)
                    row[x] = qRgb((x + int(i) * 97) & 0xFF, y & 0xFF, (x ^ y) & 0xFF);
            }
        }
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            ++m_shown;
            update();
        });
        m_timer.start(FrameMs);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawImage(0, 0, m_frames[m_shown % m_frames.size()]);
    }

private:
    std::array<QImage, 2> m_frames;
    std::size_t m_shown = 0;
    QTimer m_timer;
};

} // namespace

int main(int argc, char* argv[])
{
    const bool text = argc > 1 && std::strcmp(argv[1], "--text") == 0;
    const bool frames = argc > 1 && std::strcmp(argv[1], "--frames") == 0;
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle(text ? QStringLiteral("Bare Qt window with text")
            : frames      ? QStringLiteral("Bare Qt window with frames")
                          : QStringLiteral("Bare Qt window"));
    w.resize(780, 556);
    if (text) {
        auto* label = new QLabel(QStringLiteral("Pelmar Quandle"), &w);
        label->setFont(DesignFont(QStringLiteral("Comic Sans MS"), 27, true));
        label->setGeometry(84, 0, 269, 40);
    }
    if (frames)
        (new FrameWidget(&w))->setGeometry(0, 40, 780, 516);
    w.show();
    return app.exec();
}
