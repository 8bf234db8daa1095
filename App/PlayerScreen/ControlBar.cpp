/*
 * Builds the row of playback controls once and then keeps it in step with the player. Clicks and
 * toggles call the model, and the model's change signals lead back to refresh, which sets symbols,
 * tips, checked states and visibility from the model's values. The speed and audio menus are
 * filled as they open instead. Resizes and layout requests lead to updateCompact, which picks the
 * spacing and reports the narrowest width the row can take.
 */
#include "PlayerScreen/ControlBar.h"

#include "Player/PlayerModel.h"
#include "PlayerScreen/BarButton.h"
#include "PlayerScreen/BookmarkButton.h"
#include "PlayerScreen/CaptionsControl.h"
#include "PlayerScreen/TimeReadout.h"
#include "PlayerScreen/TintedSymbol.h"
#include "Shell/AccessibleControls.h"
#include "Shell/HoverTip.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"
#include "Shell/WindowActions.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QSignalBlocker>
#include <QToolButton>
#include <algorithm>

namespace orvane {
namespace {

// "%g" of the value, independent of the process locale: 0.75, 1, 1.25.
QString speedText(double value) {
    return QString::number(value, 'g', 6) + QStringLiteral("×");
}

} // namespace

const std::vector<double>& ControlBar::speeds() {
    static const std::vector<double> values{0.75, 1, 1.25, 1.5, 1.75, 2, 2.25, 2.5, 3};
    return values;
}

ControlBar::ControlBar(const ViewEnvironment& env, QWidget* parent) : QWidget(parent), env_(env) {
    setObjectName(QStringLiteral("controlBar"));
    applyTextStyle(*this, TextStyle::body);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(spacing);
    PlayerModel& model = env.model;

    using Id = WindowActionId;
    addButton(QStringLiteral("previousChapter"), Id::previousChapter,
              [&model] { model.prevChapter(); });
    addButton(QStringLiteral("back10"), Id::back10,
              [&model] { model.seek(model.currentTime() - 10); });
    // No fixed action is given here: symbol and tip depend on the play state, so refresh sets
    // them. The mute and full screen buttons work the same way.
    playPause_ = addButton(QStringLiteral("playPause"), {}, [&model] { model.togglePlay(); });
    playPause_->setIconSize(QSize(22, 22));
    playPause_->setFixedWidth(28 + 4);
    addButton(QStringLiteral("forward10"), Id::forward10,
              [&model] { model.seek(model.currentTime() + 10); });
    addButton(QStringLiteral("nextChapter"), Id::nextChapter, [&model] { model.nextChapter(); });

    row_->addWidget(new TimeReadout(env, this));
    QWidget* chapter = env.chapterLabel(env, this);
    // With the stretch of 1 below, the chapter label takes the spare width and the controls after
    // it stay at the trailing edge.
    chapter->setSizePolicy(QSizePolicy::Expanding, chapter->sizePolicy().verticalPolicy());
    row_->addWidget(chapter, 1);

    speed_ = makeBarMenuButton(QStringLiteral("speed"), windowAction(Id::speed).tip(), this);
    speed_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // It reads its label, the rate, as it shows it.
    speed_->setAccessibleName(QString());
    {
        QFont font = styledFont(speed_->font(), TextStyle::callout);
        font.setWeight(QFont::DemiBold);
        speed_->setFont(withMonospacedDigits(font));
    }
    row_->addWidget(speed_);
    // Filled as they open, and only then: a menu that is up keeps its items
    // while the play state or buffering changes under it.
    connect(speed_->menu(), &QMenu::aboutToShow, this, &ControlBar::rebuildSpeedMenu);
    const WindowAction& audio = windowAction(Id::audioTrack);
    audio_ = makeBarMenuButton(QStringLiteral("audioTrack"), audio.tip(), this);
    connect(audio_->menu(), &QMenu::aboutToShow, this, &ControlBar::rebuildAudioMenu);
    // Added by hand, as only addButton and addToggle register a symbol themselves.
    fixedSymbols_.emplace_back(audio_, audio.symbol);
    row_->addWidget(audio_);
    mute_ = addButton(QStringLiteral("mute"), {}, [&model] { model.toggleMute(); });
    mute_->setFixedWidth(20 + 8);

    // Each of the three toggles keeps one symbol for both states; refresh changes the checked
    // state and the tip.
    sponsorSkip_ = addToggle(QStringLiteral("sponsorSkip"), windowAction(Id::skipSponsors).symbol,
                             [&model](bool on) { model.setSponsorSkip(on); });
    chapterStop_ =
        addToggle(QStringLiteral("chapterStop"), windowAction(Id::pauseAtChapterEnd).symbol,
                  [&model](bool on) { model.setPauseAtChapterEnd(on); });
    listenMode_ = addToggle(QStringLiteral("listenMode"), windowAction(Id::listenModeOff).symbol,
                            [&model](bool on) { model.setListenMode(on); });

    row_->addWidget(new CaptionsControl(env, this));
    row_->addWidget(new BookmarkButton(env, this));
    row_->addWidget(env.downloadControl(env, this));
    fullScreen_ =
        addButton(QStringLiteral("fullScreen"), {}, [&model] { model.toggleFullScreen(); });
    fullScreen_->setFixedWidth(20 + 8);

    // Set before the first refresh, so that a setting already on when the bar is built does not
    // make its button bounce.
    shownSkip_ = model.sponsorSkip();
    shownStop_ = model.pauseAtChapterEnd();
    shownListen_ = model.listenMode();
    // Any of these signals runs the whole refresh, so refresh must do no harm when nothing it
    // shows has changed. The list needs signals of one signature.
    for (auto signal :
         {&PlayerModel::playingChanged, &PlayerModel::settingsChanged, &PlayerModel::videoChanged,
          &PlayerModel::audioChanged, &PlayerModel::chromeChanged})
        connect(&model, signal, this, &ControlBar::refresh);
    refresh();
}

// Appends the button to the row, so the order of the calls is the order on screen. With a fixed
// action the tip is attached here once and the symbol is left to refresh for tinting; without one,
// refresh has to supply both.
BarButton* ControlBar::addButton(const QString& name, std::optional<WindowActionId> fixed,
                                 std::function<void()> action) {
    BarButton* button = makeBarButton(name, this);
    if (fixed) {
        const WindowAction& shown = windowAction(*fixed);
        fixedSymbols_.emplace_back(button, shown.symbol);
        HoverTip::attach(*button, shown.tip(), env_.clock);
    }
    connect(button, &QToolButton::clicked, this, [action = std::move(action)] { action(); });
    row_->addWidget(button);
    return button;
}

// The symbol is registered but no tip is attached, as the tip depends on the state and comes from
// refresh.
BarButton* ControlBar::addToggle(const QString& name, const QString& symbol,
                                 std::function<void(bool)> set) {
    BarButton* button = makeBarButton(name, this, true);
    fixedSymbols_.emplace_back(button, symbol);
    // The state, not the click: assistive technology toggles a button
    // without clicking it. The bar's own refresh sets it without a signal.
    connect(button, &QToolButton::toggled, this, [set = std::move(set)](bool on) { set(on); });
    row_->addWidget(button);
    return button;
}

int ControlBar::itemSpacing() const {
    return row_->spacing();
}

void ControlBar::refresh() {
    const PlayerModel& model = env_.model;
    Clock& clock = env_.clock;
    // The bar's own colour: its buttons may not have their new palette yet.
    const QColor ink = palette().color(QPalette::ButtonText);
    // Tinted again on each refresh, since the colour is put into the symbol when it is set and
    // does not follow the palette.
    for (const auto& [button, symbol] : fixedSymbols_)
        setTintedSymbol(*button, symbol, ink);
    const bool reduce = env_.reduceMotion && env_.reduceMotion();
    const MotionAnimation swap = BarButton::symbolSpring(reduce);

    using Id = WindowActionId;
    const auto show = [&clock](BarButton& button, const WindowAction& action) {
        HoverTip::attach(button, action.tip(), clock);
    };
    const auto setState = [](BarButton& toggle, bool on) {
        // setChecked emits toggled when the state changes, and that would call the model's setter
        // with the value just read from it.
        const QSignalBlocker quiet(toggle);
        toggle.setChecked(on);
    };

    const WindowAction& play = windowAction(model.isPlaying() ? Id::pause : Id::play);
    playPause_->replaceSymbol(play.symbol, ink, swap, reduce);
    show(*playPause_, play);

    speed_->setText(model.rateLabel());
    // With fewer than two tracks there is nothing to choose.
    audio_->setVisible(model.audioOptions().size() >= 2);

    const WindowAction& mute = windowAction(model.isMuted() ? Id::unmute : Id::mute);
    mute_->replaceSymbol(mute.symbol, ink, swap, reduce);
    show(*mute_, mute);

    // Another site's video has no sponsor segments to skip.
    sponsorSkip_->setVisible(!model.meta() || model.meta()->isYouTube());
    setState(*sponsorSkip_, model.sponsorSkip());
    show(*sponsorSkip_, windowAction(model.sponsorSkip() ? Id::stopSkippingSponsors
                                                         : Id::skipSponsors));
    setState(*chapterStop_, model.pauseAtChapterEnd());
    show(*chapterStop_, windowAction(model.pauseAtChapterEnd() ? Id::dontPauseAtChapterEnd
                                                               : Id::pauseAtChapterEnd));
    setState(*listenMode_, model.listenMode());
    show(*listenMode_, windowAction(model.listenMode() ? Id::listenModeOn : Id::listenModeOff));
    // exchange stores the new value and returns the one last shown, so a button bounces once for
    // each change, whether it came from a click here or from elsewhere. With false shown and true
    // in the model, this refresh bounces; the next one compares true with true and does not.
    if (std::exchange(shownSkip_, model.sponsorSkip()) != model.sponsorSkip())
        sponsorSkip_->bounce(reduce);
    if (std::exchange(shownStop_, model.pauseAtChapterEnd()) != model.pauseAtChapterEnd())
        chapterStop_->bounce(reduce);
    if (std::exchange(shownListen_, model.listenMode()) != model.listenMode())
        listenMode_->bounce(reduce);

    const WindowAction& full =
        windowAction(model.isFullScreen() ? Id::exitFullScreen : Id::fullScreen);
    fullScreen_->replaceSymbol(full.symbol, ink, swap, reduce);
    show(*fullScreen_, full);
    setAccessibleLabel(*fullScreen_, full.accessibleName());
}

void ControlBar::rebuildSpeedMenu() {
    QMenu& menu = *speed_->menu();
    // Emptied first, or each opening would add the items once more.
    resetMenu(menu);
    PlayerModel& model = env_.model;
    for (const double value : speeds()) {
        // Exact comparison works because the listed speeds are multiples of a quarter, which a
        // double holds exactly. A rate that is not listed leaves every item unmarked.
        QAction* action = menu.addAction(markedTitle(speedText(value), value == model.rate()));
        action->setData(value);
        connect(action, &QAction::triggered, this, [&model, value] { model.setRate(value); });
    }
}

void ControlBar::rebuildAudioMenu() {
    QMenu& menu = *audio_->menu();
    resetMenu(menu);
    PlayerModel& model = env_.model;
    for (const PlayerAudioOption& option : model.audioOptions()) {
        QAction* action = menu.addAction(
            markedTitle(PlayerModel::audioDisplayName(option), model.selectedAudio() == option));
        // The option is captured by value: the action outlives the loop, and the model's list may
        // change while the menu is open.
        connect(action, &QAction::triggered, this, [&model, option] { model.selectAudio(option); });
    }
}

// Works out the row's minimum width at another spacing without touching the layout. The minimum
// includes the gaps at the present spacing, so only the difference for each gap is added: 300 with
// four items at a spacing of 12 becomes 300 + 3 * (6 - 12) = 282 at 6.
int ControlBar::rowWidthAt(int itemSpacing) const {
    int shown = 0;
    // A hidden control's item is empty and takes no gap.
    for (int i = 0; i < row_->count(); ++i)
        shown += row_->itemAt(i)->isEmpty() ? 0 : 1;
    // Keeps a row with nothing shown at zero gaps instead of -1.
    const int gaps = std::max(0, shown - 1);
    return row_->minimumSize().width() + gaps * (itemSpacing - row_->spacing());
}

int ControlBar::narrowestWidth() const {
    return rowWidthAt(compactSpacing);
}

void ControlBar::updateCompact() {
    // Compact below 700, and wherever the full spacing would squeeze a
    // control (the time readout cut to "0:00 / 10:").
    const bool compact = width() < compactWidth || width() < rowWidthAt(spacing);
    // A new spacing asks for a new layout, which comes back here through event(). Both widths are
    // worked out for a stated spacing, not the present one, so the second pass finds the same
    // answer and the loop ends.
    if (compact != compact_) {
        compact_ = compact;
        row_->setSpacing(compact ? compactSpacing : spacing);
    }
    // Reported only when it differs from the last value, for instance after a control was shown or
    // hidden; merely resizing the bar does not change it.
    if (const int narrowest = narrowestWidth(); narrowest != narrowest_) {
        narrowest_ = narrowest;
        emit narrowestWidthChanged();
    }
}

bool ControlBar::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // A control shown, hidden or resized asks for a new layout.
    if (event->type() == QEvent::LayoutRequest)
        updateCompact();
    // The base class's answer is passed on unchanged; the width check is an extra step and does
    // not consume the event.
    return handled;
}

void ControlBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateCompact();
}

void ControlBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // The two menu buttons are given the bar's new colour directly, and refresh then draws the
        // symbols again in it.
        repolishMenuButton(*speed_, palette().color(QPalette::ButtonText));
        repolishMenuButton(*audio_, palette().color(QPalette::ButtonText));
        refresh();
    }
}

} // namespace orvane
