// An icon button for the title strip, drawn by TitlebarButtonStyle at the
// size of the strip it sits in.
#pragma once

#include "Tavrel/TitlebarSize.h"

#include <QToolButton>

namespace orvane {

class TitlebarButton : public QToolButton {
    Q_OBJECT
public:
    explicit TitlebarButton(QWidget* parent = nullptr);

    // The size of the strip the button is in; large outside any strip.
    TitlebarSize titlebarSize() const;
    bool isHovering() const { return hovering_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool hovering_ = false;
};

} // namespace orvane
