// The side panel's tab bar: exclusive segments, one per tab in tab order,
// sharing the bar's width in proportion to their labels. Comments and Info
// are symbols with plain tips. The Comments tab is left out for a video
// that is not from the video site.
#pragma once

#include "Player/WindowState.h"

#include <QWidget>
#include <array>

class QButtonGroup;
class QToolButton;

namespace orvane {

class PlayerModel;
struct ViewEnvironment;

class PanelTabBar : public QWidget {
    Q_OBJECT
public:
    static constexpr std::array<PlayerPanel, 6> allPanels{
        PlayerPanel::chapters, PlayerPanel::transcript, PlayerPanel::notes,
        PlayerPanel::upNext,   PlayerPanel::comments,   PlayerPanel::info};
    // "tab-chapters", … "tab-info": the segments' object names.
    static QString tabName(PlayerPanel panel);

    PanelTabBar(const ViewEnvironment& env, QWidget* parent = nullptr);

    QToolButton* tab(PlayerPanel panel) const;
    // Whether the Comments tab belongs in the bar for the open video.
    static bool showsComments(const PlayerModel& model);

private:
    void refresh();
    void tintSymbols(const QPalette& palette);

    const ViewEnvironment& env_;
    QButtonGroup* group_ = nullptr;
};

} // namespace orvane
