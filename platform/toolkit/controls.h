#pragma once
// Small controls the windows are built from: a picture control, a paint box
// and a plain panel. Handlers are plain callbacks, set by the owning window.
#include "platform/toolkit/bitmap.h"

#include <QColor>
#include <QWidget>
#include <functional>

namespace platform {

// A picture control: holds a picture, can be hidden, stretches its picture
// to its own size when Stretch is set (else draws it at its own size from
// the top-left corner), and can be moved inside a clipping parent.
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);

    TBitmap Picture;
    bool Stretch = false;

    int Top() const { return y(); }
    void SetTop(int top) { move(x(), top); }
    // Call after changing Picture to show it.
    void PictureChanged() { update(); }

    std::function<void(Qt::MouseButton)> OnMouseDown;
    std::function<void(Qt::MouseButton)> OnMouseUp;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
};

// A paint box: draws only what its OnPaint handler draws, and is opaque
// (nothing behind it is painted first). The handler is given the part of the
// box to paint, in the box's coordinates; what lies outside it is on screen
// already.
class TPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TPaintBox(QWidget* parent = nullptr);

    std::function<void(QPainter&, const QRegion&)> OnPaint;
    std::function<void(int x, int y)> OnMouseMove;
    std::function<void(Qt::MouseButton, int x, int y)> OnMouseDown;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
};

// A panel without bevel, in one colour (or none: transparent), clipping its
// children. Mouse events are passed on like those of a paint box.
class TPanel : public QWidget {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr, const QColor& color = QColor());
    void SetColor(const QColor& color);

    std::function<void(int x, int y)> OnMouseMove;
    std::function<void(Qt::MouseButton, int x, int y)> OnMouseDown;

protected:
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
};

} // namespace platform
