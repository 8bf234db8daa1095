#include "PlayerScreen/PlayerScreen.h"

#include "Player/PlayerModel.h"
#include "PlayerScreen/Capsule.h"
#include "PlayerScreen/ControlBar.h"
#include "PlayerScreen/SidePanel.h"
#include "PlayerScreen/VideoArea.h"
#include "Resolver/Engine.h"
#include "Shell/Motion.h"
#include "Shell/MotionPresence.h"
#include "Shell/MotionValue.h"
#include "Shell/PaletteFollower.h"
#include "Shell/ViewEnvironment.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

// The dark fade the floating controls sit on; takes no clicks.
class ChromeGradient : public QWidget {
    Q_OBJECT
public:
    explicit ChromeGradient(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("chromeGradient"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient fade(0, 0, 0, height());
        fade.setColorAt(0, QColor(0, 0, 0, 0));
        fade.setColorAt(0.5, QColor(0, 0, 0, static_cast<int>(0.55 * 255)));
        fade.setColorAt(1, QColor(0, 0, 0, static_cast<int>(0.75 * 255)));
        painter.fillRect(rect(), fade);
    }
};

constexpr int gradientOverhang = 40;

} // namespace

QWidget* PlayerScreen::make(const ViewEnvironment& env, QWidget* parent) {
    return new PlayerScreen(env, parent, env.engine);
}

PlayerScreen::PlayerScreen(const ViewEnvironment& env, QWidget* parent, Engine* engine)
    : QWidget(parent), env_(env) {
    setObjectName(QStringLiteral("playerScreen"));
    setAutoFillBackground(true);
    videoArea_ = new VideoArea(env, this);
    gradient_ = new ChromeGradient(this);

    chrome_ = new QWidget(this);
    chrome_->setObjectName(QStringLiteral("chrome"));
    chrome_->installEventFilter(this);
    auto* column = new QVBoxLayout(chrome_);
    column->setSpacing(0);
    timeline_ = env.playerTimeline(env, chrome_);
    timeline_->setFixedHeight(timelineHeight);
    column->addWidget(timeline_);
    controlBar_ = new ControlBar(env, chrome_);
    column->addWidget(controlBar_);
    connect(controlBar_, &ControlBar::narrowestWidthChanged, this, &PlayerScreen::relayout);

    divider_ = new QWidget(this);
    divider_->setObjectName(QStringLiteral("panelDivider"));
    divider_->setAutoFillBackground(true);
    // The line is the palette's mid tone, taken again when the palette
    // changes (a change of scheme).
    const auto paintDivider = [this](QWidget&) {
        QPalette line = divider_->palette();
        line.setColor(QPalette::Window, palette().color(QPalette::Mid));
        if (line != divider_->palette())
            divider_->setPalette(line);
    };
    paintDivider(*this);
    new PaletteFollower(*this, {QEvent::PaletteChange, QEvent::ApplicationPaletteChange},
                        paintDivider);
    sidePanel_ = new SidePanel(env, engine ? *engine : Engine::shared(), this);
    // The main column's trailing edge follows the panel as it moves in and
    // out, on the panel's own spring.
    panelShare_ = new MotionValue(*this, 0, [this](double) {
        if (!fullScreenLayout_)
            placeWindowed();
    });

    PlayerModel& model = env.model;
    connect(&model, &PlayerModel::chromeChanged, this, &PlayerScreen::applyMode);
    connect(&model, &PlayerModel::windowChanged, this, &PlayerScreen::relayout);
    applyMode();
}

bool PlayerScreen::panelFits() const {
    // Beside the panel the bar must still hold every control whole; with a
    // larger font that takes more than the 940 pixels.
    const QMargins margins = chrome_->layout()->contentsMargins();
    const int besidePanel = width() - (SidePanel::panelWidth + 1);
    return width() >= panelMinimumWidth &&
           besidePanel >= controlBar_->narrowestWidth() + margins.left() + margins.right();
}

double PlayerScreen::panelShare() const {
    return panelShare_->value();
}

bool PlayerScreen::panelShown() const {
    return !fullScreenLayout_ && env_.model.showPanel() && panelFits();
}

void PlayerScreen::applyMode() {
    const PlayerModel& model = env_.model;
    const bool full = model.isFullScreen();
    if (full != fullScreenLayout_) {
        fullScreenLayout_ = full;
        // The floating controls use the dark scheme over the video; in the
        // window they inherit again (a copy of the palette of now would keep
        // its colours through a later change of scheme).
        chrome_->setPalette(full ? Capsule::darkPalette(palette()) : QPalette());
        chrome_->setAutoFillBackground(!full);
        if (full)
            static_cast<QVBoxLayout*>(chrome_->layout())->setContentsMargins(20, 10, 20, 16);
    }
    if (!full)
        static_cast<QVBoxLayout*>(chrome_->layout())->setContentsMargins(14, 8, 14, 10);
    relayout();
}

void PlayerScreen::relayout() {
    const bool full = fullScreenLayout_;
    const bool layoutChanged = std::exchange(laidOutFull_, full) != full;
    const QRect all = rect();
    // Written on every resize; the model ignores a value it already has.
    env_.model.setPanelFits(panelFits());

    auto* layout = static_cast<QVBoxLayout*>(chrome_->layout());
    if (full) {
        // The bar's own 8 above it.
        layout->setSpacing(8);
        const int chromeHeight = chrome_->sizeHint().height();
        videoArea_->setGeometry(all);
        const QRect chromeRect(0, height() - chromeHeight, width(), chromeHeight);
        chrome_->setGeometry(chromeRect);
        gradient_->setGeometry(chromeRect.adjusted(0, -gradientOverhang, 0, 0));
        const bool shown = env_.model.chromeVisible();
        const bool animate = shown != chrome_->isVisible() && !layoutChanged;
        divider_->hide();
        sidePanel_->hide();
        gradient_->raise();
        chrome_->raise();
        // The floating chrome fades in and out over the video.
        const MotionAnimation fade =
            Motion::animation(Motion::easeInOut(0.3), env_.reduceMotion());
        if (animate && !shown)
            Motion::remove(*chrome_, ViewChange{}, fade, {.together = {gradient_}});
        chrome_->setVisible(shown);
        gradient_->setVisible(shown);
        if (animate && shown)
            Motion::insert(*chrome_, ViewChange{}, fade, {.together = {gradient_}});
        return;
    }
    layout->setSpacing(10);
    const bool panel = panelShown();
    chrome_->show();
    gradient_->hide();
    // The panel moves in from the trailing edge and back out, and the video
    // and the bar narrow and widen with it; a change of layout (leaving
    // full screen) shows it at once. Under Reduce Motion the column takes
    // its width at once and the panel cross-fades.
    const bool animate = panel != sidePanel_->isVisible() && !layoutChanged;
    const bool reduce = env_.reduceMotion();
    const MotionAnimation quick = Motion::animation(Motion::quick(), reduce);
    const ViewChange slide = Motion::change({.fades = false, .edge = Qt::RightEdge}, reduce);
    const double share = panel ? 1 : 0;
    // A panel that goes because the window grew too narrow for it leaves
    // the column no room to glide: it takes the whole width at once, so the
    // bar is never squeezed below its controls.
    if (animate && !reduce && panelFits())
        panelShare_->animateTo(share, quick);
    else if (panelShare_->target() != share || layoutChanged)
        panelShare_->jumpTo(share); // a running move goes on through other relayouts
    if (animate && !panel)
        Motion::remove(*sidePanel_, slide, quick, {.together = {divider_}});
    divider_->setVisible(panel);
    sidePanel_->setVisible(panel);
    if (panel && animate) {
        // Its picture is taken at its place; from there on the live panel
        // goes with the column's edge, so nothing of the column lies under
        // it while it comes in.
        placeWindowed(1);
        Motion::insert(*sidePanel_, slide, quick, {.together = {divider_}});
    }
    placeWindowed();
}

void PlayerScreen::placeWindowed(std::optional<double> share) {
    const int panelWidth = SidePanel::panelWidth + 1;
    const double shown = std::max(share.value_or(panelShare_->value()), 0.0);
    const int mainWidth = width() - static_cast<int>(std::lround(shown * panelWidth));
    const int chromeHeight = chrome_->sizeHint().height();
    videoArea_->setGeometry(0, 0, mainWidth, height() - chromeHeight);
    chrome_->setGeometry(0, height() - chromeHeight, mainWidth, chromeHeight);
    // The panel stands beside the column, as far in as the column lets it.
    if (!sidePanel_->isHidden()) {
        divider_->setGeometry(mainWidth, 0, 1, height());
        sidePanel_->setGeometry(mainWidth + 1, 0, SidePanel::panelWidth, height());
    }
}

void PlayerScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

bool PlayerScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == chrome_ && fullScreenLayout_) {
        if (event->type() == QEvent::Enter)
            env_.model.setPointerOnChrome(true);
        else if (event->type() == QEvent::Leave)
            env_.model.setPointerOnChrome(false);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace orvane

#include "PlayerScreen.moc"
