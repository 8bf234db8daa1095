// The captions group of the control bar: a toggle that shows or hides the
// captions (dimmed while the video has no track selected) and, when there is
// a choice, a menu of the caption tracks with a "Translate To" submenu.
#pragma once

#include "PlayerScreen/BarButton.h"

#include <QWidget>

class QMenu;
class QToolButton;

namespace orvane {

struct ViewEnvironment;

class CaptionsControl : public QWidget {
    Q_OBJECT
public:
    CaptionsControl(const ViewEnvironment& env, QWidget* parent = nullptr);

    QToolButton* toggle() const { return toggle_; }
    QToolButton* languageMenu() const { return menuButton_; }
    // Captions are shown: wanted and a track selected.
    bool isOn() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void rebuildMenu();

    const ViewEnvironment& env_;
    BarButton* toggle_ = nullptr;
    QToolButton* menuButton_ = nullptr;
    bool wasOn_ = false;
};

} // namespace orvane
