/*
 * Ties a captions toggle and a track menu to the player model. What the user picks goes to the
 * model, and refresh() then derives the toggle's state, dimming, tip and label, and whether the
 * menu button shows, from what the model reports. The menu is filled separately by rebuildMenu(),
 * just before it opens. wasOn_ remembers the last state drawn, so that only a real change bounces.
 */
#include "PlayerScreen/CaptionsControl.h"

#include "Player/CaptionSourceText.h"
#include "Player/PlayerModel.h"
#include "PlayerScreen/BarButton.h"
#include "PlayerScreen/TintedSymbol.h"
#include "PlayerScreen/TranslationLanguages.h"
#include "Shell/AccessibleControls.h"
#include "Shell/HoverTip.h"
#include "Shell/ViewEnvironment.h"
#include "Shell/WindowActions.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMenu>
#include <QSignalBlocker>
#include <QToolButton>

namespace orvane {

CaptionsControl::CaptionsControl(const ViewEnvironment& env, QWidget* parent)
    : QWidget(parent), env_(env) {
    setObjectName(QStringLiteral("captionsControl"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    toggle_ = makeBarButton(QStringLiteral("captions"), this, true);
    // Has to be in place before the first refresh(), which casts the toggle's effect to this type
    // without checking it.
    toggle_->setGraphicsEffect(new QGraphicsOpacityEffect(toggle_));
    row->addWidget(toggle_);
    const WindowAction& language = windowAction(WindowActionId::captionLanguage);
    menuButton_ = makeBarMenuButton(QStringLiteral("captionLanguage"), language.tip(), this);
    setAccessibleLabel(*menuButton_, language.accessibleName());
    menuButton_->setIconSize(QSize(9, 9));
    row->addWidget(menuButton_);
    // Filled as it opens: an open menu is never emptied under the pointer.
    connect(menuButton_->menu(), &QMenu::aboutToShow, this, &CaptionsControl::rebuildMenu);

    PlayerModel& model = env.model;
    // The binding ignores the value written: the model decides. The state
    // change, not the click, since assistive technology toggles without
    // clicking; refresh() sets the state back without a signal.
    connect(toggle_, &QToolButton::toggled, this, [this] {
        // The button has already flipped itself by now. refresh() puts it back to what the model
        // says, for example to off when no track is selected.
        env_.model.toggleCaptions();
        refresh();
    });
    for (auto signal : {&PlayerModel::captionsChanged, &PlayerModel::settingsChanged,
                        &PlayerModel::videoChanged, &PlayerModel::transcriptChanged})
        connect(&model, signal, this, &CaptionsControl::refresh);
    // Set before the first refresh(), so that captions already on at start do not bounce.
    wasOn_ = isOn();
    refresh();
}

bool CaptionsControl::isOn() const {
    return env_.model.showCaptions() && env_.model.captionTrack().has_value();
}

void CaptionsControl::refresh() {
    const PlayerModel& model = env_.model;
    const bool on = isOn();
    const std::optional<CaptionTrack>& track = model.captionTrack();
    {
        // Without the blocker setChecked() would emit toggled, and its handler would ask the model
        // to toggle the captions again.
        const QSignalBlocker quiet(toggle_);
        toggle_->setChecked(on);
    }
    const QColor ink = palette().color(QPalette::ButtonText);
    setTintedSymbol(*toggle_, QStringLiteral("captions.bubble"), ink);
    // Only the look is dimmed; nothing here disables the toggle, so a click still reaches the
    // model.
    static_cast<QGraphicsOpacityEffect*>(toggle_->graphicsEffect())->setOpacity(track ? 1 : 0.4);
    const WindowAction& action =
        windowAction(on ? WindowActionId::hideCaptions : WindowActionId::showCaptions);
    QString tip;
    if (track) {
        // The tip goes on after its keys with the track it shows or would.
        const QString keys = QStringLiteral(" (") + action.tipKeys() + QLatin1Char(')');
        // While on, the tip reads "words (keys). Showing track"; while off, "words (keys): track".
        tip = action.words + keys +
              (on ? QStringLiteral(". Showing ") : QStringLiteral(": ")) +
              captionNameAndSource(*track, QStringLiteral(", "));
    } else {
        tip = model.transcriptState() == TranscriptState::unavailable
                  ? QStringLiteral("This video has no captions")
                  : QStringLiteral("Captions (") + action.tipKeys() + QLatin1Char(')');
    }
    HoverTip::attach(*toggle_, tip, env_.clock);
    setAccessibleLabel(*toggle_, action.accessibleName());
    // Runs on every refresh, yet bounces only when the state differs from the last one: off to on
    // does, on to on after a settings change does not.
    if (std::exchange(wasOn_, on) != on)
        toggle_->bounce(env_.reduceMotion && env_.reduceMotion());

    setTintedSymbol(*menuButton_, QStringLiteral("chevron.down"), ink);
    // One track with nothing to translate to leaves no choice, so the button is hidden. Two
    // tracks, or a single translation language, bring it back.
    menuButton_->setVisible(model.captionTracks().size() > 1 || !model.translatable().isEmpty());
}

void CaptionsControl::rebuildMenu() {
    PlayerModel& model = env_.model;
    QMenu* menu = menuButton_->menu();
    resetMenu(*menu);
    const std::optional<CaptionTrack>& selected = model.captionTrack();
    QStringList trackLanguages;
    for (const CaptionTrack& track : model.captionTracks()) {
        trackLanguages << track.lang;
        QAction* action =
            menu->addAction(markedTitle(track.name, selected && selected->id() == track.id()));
        // The track is captured by value, since the model's list may be replaced before the action
        // is triggered.
        connect(action, &QAction::triggered, this,
                [&model, track] { model.selectCaptionTrack(track); });
    }
    // Leaves early so that the menu does not end in a separator or offer an empty submenu.
    if (model.translatable().isEmpty())
        return;
    menu->addSeparator();
    QMenu* translate = menu->addMenu(QStringLiteral("Translate To"));
    translate->setObjectName(QStringLiteral("translateTo"));
    const TranslationLanguages::Ordered languages = TranslationLanguages::ordered(
        TranslationLanguages::offered(model.translatable(), trackLanguages));
    const auto addLanguage = [&](const QString& code) {
        QAction* action = translate->addAction(TranslationLanguages::displayName(code));
        // The title is only a display name, so the action carries the language code as its data.
        action->setData(code);
        connect(action, &QAction::triggered, this,
                [&model, code] { model.translateCaptions(code); });
    };
    for (const QString& code : languages.preferred)
        addLanguage(code);
    // The separator stands between the two groups and is left out when nothing is preferred, or
    // the submenu would begin with it.
    if (!languages.preferred.isEmpty())
        translate->addSeparator();
    for (const QString& code : languages.others)
        addLanguage(code);
}

void CaptionsControl::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // The symbols are tinted with the palette's button text colour when they are set, so they
        // keep the old colour until this runs again.
        repolishMenuButton(*menuButton_, palette().color(QPalette::ButtonText));
        refresh();
    }
}

} // namespace orvane
