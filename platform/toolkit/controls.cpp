/*
 * Turns Qt's paint and mouse events into calls of the handlers the owner has set, with positions
 * rounded to whole units in the widget's own coordinates. A mouse event stays accepted even when
 * its handler is empty, so it does not go on to the parent. TImage draws its own bitmap, while
 * TPaintBox leaves all drawing to its handler.
 */
#include "platform/toolkit/controls.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace platform {

TImage::TImage(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent, false); }

void TImage::paintEvent(QPaintEvent*)
{
    if (Picture.Empty())
        return;
    QPainter p(this);
    if (Stretch)
        p.drawImage(rect(), Picture.Image());
    else
        p.drawImage(0, 0, Picture.Image());
}

void TImage::mousePressEvent(QMouseEvent* e)
{
    if (OnMouseDown)
        OnMouseDown(e->button());
}

void TImage::mouseReleaseEvent(QMouseEvent* e)
{
    if (OnMouseUp)
        OnMouseUp(e->button());
}

TPaintBox::TPaintBox(QWidget* parent) : QWidget(parent)
{
    // Without tracking, Qt sends moves only while a button is held.
    setMouseTracking(true);
    // Qt clears nothing beforehand, so OnPaint must cover every pixel of the region it is given.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPaintBox::paintEvent(QPaintEvent* e)
{
    if (!OnPaint)
        return;
    QPainter p(this);
    OnPaint(p, e->region());
}

void TPaintBox::mouseMoveEvent(QMouseEvent* e)
{
    if (OnMouseMove)
        OnMouseMove(e->position().toPoint().x(), e->position().toPoint().y());
}

void TPaintBox::mousePressEvent(QMouseEvent* e)
{
    if (OnMouseDown)
        OnMouseDown(e->button(), e->position().toPoint().x(), e->position().toPoint().y());
}

TPanel::TPanel(QWidget* parent, const QColor& color) : QWidget(parent)
{
    setMouseTracking(true);
    SetColor(color);
}

void TPanel::SetColor(const QColor& color)
{
    // An invalid colour turns the filling off; the palette keeps the old one, unused.
    if (!color.isValid()) {
        setAutoFillBackground(false);
        return;
    }
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color);
    setPalette(pal);
    setAutoFillBackground(true);
}

void TPanel::mouseMoveEvent(QMouseEvent* e)
{
    if (OnMouseMove)
        OnMouseMove(e->position().toPoint().x(), e->position().toPoint().y());
}

void TPanel::mousePressEvent(QMouseEvent* e)
{
    if (OnMouseDown)
        OnMouseDown(e->button(), e->position().toPoint().x(), e->position().toPoint().y());
}

} // namespace platform
