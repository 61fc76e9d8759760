#include "widgets/link.h"

#include "platform/desktop/shell.h"
#include "widgets/fonts.h"

#include <QMouseEvent>

TLink::TLink(QWidget* owner) : QLabel(owner)
{
    setTextFormat(Qt::PlainText); // an ampersand is drawn as an ampersand
    setAutoFillBackground(false);
    setFont(DesignFont(QStringLiteral("MS Sans Serif"), 11));

    ActiveColor = QColor(255, 0, 0);
    setCursor(Qt::PointingHandCursor);
    SetFontColor(QColor(0, 0, 255));
    QFont underlined = font();
    underlined.setBold(false);
    underlined.setItalic(false);
    underlined.setStrikeOut(false);
    underlined.setUnderline(true);
    setFont(underlined);
}

void TLink::SetURL_Caption(const QString& caption)
{
    setText(caption);
    if (m_autoSize)
        resize(sizeHint());
}

void TLink::SetAutoSize(bool on)
{
    m_autoSize = on;
    if (m_autoSize)
        resize(sizeHint());
}

QColor TLink::FontColor() const { return palette().color(QPalette::WindowText); }

void TLink::SetFontColor(const QColor& color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
}

QString TrimControls(const QString& text)
{
    qsizetype first = 0, last = text.size();
    while (first < last && text.at(first).unicode() <= 32)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}

void TLink::Click()
{
    if (OnClick)
        OnClick();
    QString target = TrimControls(URL);
    if (target.isEmpty())
        target = TrimControls(URL_Caption());
    if (target.isEmpty())
        return;
    platform::Shell().Open(target);
}

void TLink::MouseDown(Qt::MouseButton button)
{
    if (OnMouseDown)
        OnMouseDown(button);
    SavedColor = FontColor();
    SetFontColor(ActiveColor);
}

void TLink::MouseUp(Qt::MouseButton button)
{
    if (OnMouseUp)
        OnMouseUp(button);
    SetFontColor(SavedColor);
}

void TLink::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        m_leftPressed = true;
    MouseDown(e->button());
}

void TLink::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The second press of a double click came as a press already (which
    // turned the label red); its release opens nothing: one double click,
    // one browser window.
    if (e->button() == Qt::LeftButton)
        m_leftPressed = false;
}

void TLink::mouseReleaseEvent(QMouseEvent* e)
{
    // Released over the label: the link opens while the label is still red,
    // and only then does the colour come back.
    if (e->button() == Qt::LeftButton) {
        const bool clicked = m_leftPressed && rect().contains(e->position().toPoint());
        m_leftPressed = false;
        if (clicked)
            Click();
    }
    MouseUp(e->button());
}
