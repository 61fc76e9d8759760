#pragma once
// TLink: a label that shows a web address as a link and opens it on a click.
// Blue and underlined with a hand cursor; red while a mouse button is held on
// it. A click opens URL, or the caption when URL is blank, with the desktop's
// "open" action (platform::Shell()).
#include <QColor>
#include <QLabel>
#include <QString>
#include <functional>

// The maker's website, shown and opened by every Website label of the game.
inline const QString QuillfenWebsite = QStringLiteral("http://www.quillfen.example/");

class TLink : public QLabel {
    Q_OBJECT
public:
    explicit TLink(QWidget* owner = nullptr);

    // The address a click opens; when blank, the caption is opened instead.
    QString URL;

    // The caption: the address as shown.
    QString URL_Caption() const { return text(); }
    void SetURL_Caption(const QString& caption);

    // The font colour while a mouse button is held on the label.
    QColor ActiveColor;

    // The label resizes itself to its caption when set (as it is by default).
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool on);

    QColor FontColor() const;
    void SetFontColor(const QColor& color);

    // The label's own click: runs OnClick, then opens the link. A mouse click
    // calls it; so does the main window's menu command.
    void Click();

    // The label's usual events, run before the link's own handling.
    std::function<void()> OnClick;
    std::function<void(Qt::MouseButton)> OnMouseDown;
    std::function<void(Qt::MouseButton)> OnMouseUp;

protected:
    void MouseDown(Qt::MouseButton button);
    void MouseUp(Qt::MouseButton button);

    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QColor SavedColor; // the font colour when the last mouse button went down
    bool m_autoSize = true;
    bool m_leftPressed = false; // a left press on the label awaits its release
};

// The text with leading and trailing characters of codes 0 to 32 (blanks and
// control characters) removed.
QString TrimControls(const QString& text);
