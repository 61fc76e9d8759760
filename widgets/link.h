#pragma once
// TLink: a label that shows a web address as a link and opens it on a click.
#include <QLabel>

class TLink : public QLabel {
    Q_OBJECT
public:
    explicit TLink(QWidget* owner = nullptr);
    void Click();
};
