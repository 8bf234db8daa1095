// The player's single row of playback controls, left to right: the
// transport buttons, the time readout, the chapter title, the speed and
// audio-track menus, mute, the three mode toggles, the captions control,
// the bookmark button, the download control and the full-screen button.
// Every control acts on the player model; none is ever disabled. The row
// tightens its spacing below 700 pixels, and wider too when its controls
// would not fit at full spacing (a larger font, more controls shown).
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;
class QToolButton;

namespace orvane {

class BarButton;
struct ViewEnvironment;
enum class WindowActionId;

class ControlBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int compactWidth = 700; // narrower is compact
    static constexpr int spacing = 14;
    static constexpr int compactSpacing = 8;
    // The speed menu's choices, in order.
    static const std::vector<double>& speeds();

    ControlBar(const ViewEnvironment& env, QWidget* parent = nullptr);

    bool isCompact() const { return compact_; }
    int itemSpacing() const;
    // The narrowest the bar can be with every control whole: its row at the
    // compact spacing, the chapter title given up.
    int narrowestWidth() const;

signals:
    // narrowestWidth() changed: a control came or went, or its text grew.
    void narrowestWidthChanged();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // A button whose symbol and tip stay those of the fixed action; one
    // that changes them (play/pause) is given them by refresh().
    BarButton* addButton(const QString& name, std::optional<WindowActionId> fixed,
                         std::function<void()> action);
    BarButton* addToggle(const QString& name, const QString& symbol, std::function<void(bool)> set);
    void refresh();
    void rebuildSpeedMenu();
    void rebuildAudioMenu();
    // The row's minimum width were its items this far apart.
    int rowWidthAt(int itemSpacing) const;
    void updateCompact();

    const ViewEnvironment& env_;
    QHBoxLayout* row_ = nullptr;
    bool compact_ = false;
    int narrowest_ = 0; // narrowestWidth() when last told
    BarButton* playPause_ = nullptr;
    BarButton* speed_ = nullptr;
    BarButton* audio_ = nullptr;
    BarButton* mute_ = nullptr;
    BarButton* sponsorSkip_ = nullptr;
    BarButton* chapterStop_ = nullptr;
    BarButton* listenMode_ = nullptr;
    BarButton* fullScreen_ = nullptr;
    std::vector<std::pair<BarButton*, QString>> fixedSymbols_;
    // The toggles' values last shown, so a change bounces its symbol.
    bool shownSkip_ = false, shownStop_ = false, shownListen_ = false;
};

} // namespace orvane
