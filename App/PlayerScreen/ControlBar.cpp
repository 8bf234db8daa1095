#include "PlayerScreen/ControlBar.h"

#include "Player/PlayerModel.h"
#include "PlayerScreen/BarButton.h"
#include "PlayerScreen/BookmarkButton.h"
#include "PlayerScreen/CaptionsControl.h"
#include "PlayerScreen/TimeReadout.h"
#include "PlayerScreen/TintedSymbol.h"
#include "Shell/HoverTip.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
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

    addButton(QStringLiteral("previousChapter"), QStringLiteral("backward.end.fill"),
              QStringLiteral("Previous chapter (P)"), [&model] { model.prevChapter(); });
    addButton(QStringLiteral("back10"), QStringLiteral("gobackward.10"),
              QStringLiteral("Back 10 seconds (←)"),
              [&model] { model.seek(model.currentTime() - 10); });
    playPause_ = addButton(QStringLiteral("playPause"), {}, {}, [&model] { model.togglePlay(); });
    playPause_->setIconSize(QSize(22, 22));
    playPause_->setFixedWidth(28 + 4);
    addButton(QStringLiteral("forward10"), QStringLiteral("goforward.10"),
              QStringLiteral("Forward 10 seconds (→)"),
              [&model] { model.seek(model.currentTime() + 10); });
    addButton(QStringLiteral("nextChapter"), QStringLiteral("forward.end.fill"),
              QStringLiteral("Next chapter (N)"), [&model] { model.nextChapter(); });

    row_->addWidget(new TimeReadout(env, this));
    QWidget* chapter = env.chapterLabel(env, this);
    chapter->setSizePolicy(QSizePolicy::Expanding, chapter->sizePolicy().verticalPolicy());
    row_->addWidget(chapter, 1);

    speed_ = makeBarMenuButton(QStringLiteral("speed"), QStringLiteral("Speed ([ / ])"), this);
    speed_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    {
        QFont font = styledFont(speed_->font(), TextStyle::callout);
        font.setWeight(QFont::DemiBold);
        speed_->setFont(withMonospacedDigits(font));
    }
    row_->addWidget(speed_);
    // Filled as they open, and only then: a menu that is up keeps its items
    // while the play state or buffering changes under it.
    connect(speed_->menu(), &QMenu::aboutToShow, this, &ControlBar::rebuildSpeedMenu);
    audio_ = makeBarMenuButton(QStringLiteral("audioTrack"), QStringLiteral("Audio track"), this);
    connect(audio_->menu(), &QMenu::aboutToShow, this, &ControlBar::rebuildAudioMenu);
    fixedSymbols_.emplace_back(audio_, QStringLiteral("waveform"));
    row_->addWidget(audio_);
    mute_ = addButton(QStringLiteral("mute"), {}, {}, [&model] { model.toggleMute(); });
    mute_->setFixedWidth(20 + 8);

    sponsorSkip_ = addToggle(QStringLiteral("sponsorSkip"), QStringLiteral("forward.frame"),
                             [&model](bool on) { model.setSponsorSkip(on); });
    chapterStop_ = addToggle(QStringLiteral("chapterStop"), QStringLiteral("pause.circle"),
                             [&model](bool on) { model.setPauseAtChapterEnd(on); });
    listenMode_ = addToggle(QStringLiteral("listenMode"), QStringLiteral("headphones"),
                            [&model](bool on) { model.setListenMode(on); });

    row_->addWidget(new CaptionsControl(env, this));
    row_->addWidget(new BookmarkButton(env, this));
    row_->addWidget(env.downloadControl(env, this));
    fullScreen_ =
        addButton(QStringLiteral("fullScreen"), {}, {}, [&model] { model.toggleFullScreen(); });
    fullScreen_->setFixedWidth(20 + 8);

    shownSkip_ = model.sponsorSkip();
    shownStop_ = model.pauseAtChapterEnd();
    shownListen_ = model.listenMode();
    for (auto signal :
         {&PlayerModel::playingChanged, &PlayerModel::settingsChanged, &PlayerModel::videoChanged,
          &PlayerModel::audioChanged, &PlayerModel::chromeChanged})
        connect(&model, signal, this, &ControlBar::refresh);
    refresh();
}

BarButton* ControlBar::addButton(const QString& name, const QString& symbol, const QString& tip,
                                 std::function<void()> action) {
    BarButton* button = makeBarButton(name, this);
    if (!symbol.isEmpty())
        fixedSymbols_.emplace_back(button, symbol);
    if (!tip.isEmpty())
        HoverTip::attach(*button, tip, env_.clock);
    connect(button, &QToolButton::clicked, this, [action = std::move(action)] { action(); });
    row_->addWidget(button);
    return button;
}

BarButton* ControlBar::addToggle(const QString& name, const QString& symbol,
                                 std::function<void(bool)> set) {
    BarButton* button = makeBarButton(name, this, true);
    fixedSymbols_.emplace_back(button, symbol);
    connect(button, &QToolButton::clicked, this, [set = std::move(set)](bool on) { set(on); });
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
    for (const auto& [button, symbol] : fixedSymbols_)
        setTintedSymbol(*button, symbol, ink);
    const bool reduce = env_.reduceMotion && env_.reduceMotion();
    const MotionAnimation swap = BarButton::symbolSpring(reduce);

    const bool playing = model.isPlaying();
    playPause_->replaceSymbol(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"),
                              ink, swap, reduce);
    HoverTip::attach(*playPause_,
                     playing ? QStringLiteral("Pause (Space)") : QStringLiteral("Play (Space)"),
                     clock);

    speed_->setText(model.rateLabel());
    audio_->setVisible(model.audioOptions().size() >= 2);

    const bool muted = model.isMuted();
    mute_->replaceSymbol(muted ? QStringLiteral("speaker.slash.fill")
                               : QStringLiteral("speaker.wave.2.fill"),
                         ink, swap, reduce);
    HoverTip::attach(*mute_, muted ? QStringLiteral("Unmute (M)") : QStringLiteral("Mute (M)"),
                     clock);

    // Another site's video has no sponsor segments to skip.
    sponsorSkip_->setVisible(!model.meta() || model.meta()->isYouTube());
    sponsorSkip_->setChecked(model.sponsorSkip());
    HoverTip::attach(
        *sponsorSkip_,
        model.sponsorSkip()
            ? QStringLiteral("Skipping sponsor segments automatically. Click to stop (S)")
            : QStringLiteral("Skip sponsor segments automatically, using SponsorBlock (S)"),
        clock);
    chapterStop_->setChecked(model.pauseAtChapterEnd());
    HoverTip::attach(*chapterStop_,
                     model.pauseAtChapterEnd()
                         ? QStringLiteral("Will pause when this chapter ends. Click to cancel (E)")
                         : QStringLiteral("Pause when this chapter ends (E)"),
                     clock);
    listenMode_->setChecked(model.listenMode());
    HoverTip::attach(*listenMode_,
                     model.listenMode()
                         ? QStringLiteral("Listen mode is on: video at the lowest quality to "
                                          "save bandwidth. Click to turn off")
                         : QStringLiteral("Listen mode: drop the video to the lowest quality to "
                                          "save bandwidth"),
                     clock);
    if (std::exchange(shownSkip_, model.sponsorSkip()) != model.sponsorSkip())
        sponsorSkip_->bounce(reduce);
    if (std::exchange(shownStop_, model.pauseAtChapterEnd()) != model.pauseAtChapterEnd())
        chapterStop_->bounce(reduce);
    if (std::exchange(shownListen_, model.listenMode()) != model.listenMode())
        listenMode_->bounce(reduce);

    const bool full = model.isFullScreen();
    fullScreen_->replaceSymbol(full ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                                    : QStringLiteral("arrow.up.left.and.arrow.down.right"),
                               ink, swap, reduce);
    HoverTip::attach(*fullScreen_,
                     full ? QStringLiteral("Exit full screen (F or Esc)")
                          : QStringLiteral("Full screen: just the video (F, or double-click it)"),
                     clock);
    fullScreen_->setAccessibleName(full ? QStringLiteral("Exit Full Screen")
                                        : QStringLiteral("Full Screen"));
}

void ControlBar::rebuildSpeedMenu() {
    QMenu& menu = *speed_->menu();
    resetMenu(menu);
    PlayerModel& model = env_.model;
    for (const double value : speeds()) {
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
        connect(action, &QAction::triggered, this, [&model, option] { model.selectAudio(option); });
    }
}

int ControlBar::rowWidthAt(int itemSpacing) const {
    int shown = 0;
    for (int i = 0; i < row_->count(); ++i)
        shown += row_->itemAt(i)->isEmpty() ? 0 : 1;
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
    if (compact != compact_) {
        compact_ = compact;
        row_->setSpacing(compact ? compactSpacing : spacing);
    }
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
    return handled;
}

void ControlBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateCompact();
}

void ControlBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        repolishMenuButton(*speed_, palette().color(QPalette::ButtonText));
        repolishMenuButton(*audio_, palette().color(QPalette::ButtonText));
        refresh();
    }
}

} // namespace orvane
