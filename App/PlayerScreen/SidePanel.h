// The player screen's side panel: the tab bar, a divider and the selected
// tab's view. Every change of tab makes that view anew (its search, note
// fields and loading start afresh), sliding in 28 pixels from the right
// when the new tab lies further right than the one before, from the left
// otherwise.
#pragma once

#include "Player/WindowState.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>


namespace orvane {

class Engine;
class PanelTabBar;
struct ViewEnvironment;

class SidePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 340;
    static constexpr int slideDistance = 28;

    SidePanel(const ViewEnvironment& env, Engine& engine, QWidget* parent = nullptr);

    PanelTabBar& tabBar() const { return *tabBar_; }
    QWidget* currentView() const { return current_; }
    PlayerPanel shownPanel() const { return shown_; }
    // Where the last new view started from: +28 from the right, −28 from
    // the left, 0 for none yet.
    int lastSlide() const { return lastSlide_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeView(PlayerPanel panel);
    void followPanel();
    void followVideo();
    void placeCurrent();

    const ViewEnvironment& env_;
    Engine& engine_;
    PanelTabBar* tabBar_ = nullptr;
    QWidget* area_ = nullptr;
    QPointer<QWidget> current_;
    PlayerPanel shown_ = PlayerPanel::chapters;
    PlayerPanel lastPanel_ = PlayerPanel::chapters;
    std::optional<QString> videoID_;
    bool shownOnce_ = false;
    int lastSlide_ = 0;
};

} // namespace orvane
