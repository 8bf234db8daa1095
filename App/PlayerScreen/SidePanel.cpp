/*
 * Shows one view at a time for the model's selected tab. The tab is the model's state: a change of
 * it arrives through windowChanged, and followPanel then replaces the view. A change of video can
 * itself move the model off the Comments tab. The views are children of a plain area without a
 * layout, so their geometry is set by hand whenever the area resizes or a view is made.
 */
#include "PlayerScreen/SidePanel.h"

#include "Player/PlayerModel.h"
#include "PlayerScreen/InfoPanel.h"
#include "PlayerScreen/PanelTabBar.h"
#include "Shell/Motion.h"
#include "Shell/MotionPresence.h"
#include "Shell/ViewEnvironment.h"

#include <QEvent>
#include <QFrame>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace orvane {
namespace {

// Position in the bar's order, which decides the slide's direction.
int tabIndex(PlayerPanel panel) {
    const auto& all = PanelTabBar::allPanels;
    return static_cast<int>(std::find(all.begin(), all.end(), panel) - all.begin());
}

// Keeps the one view of the area filling it.
class PanelArea : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Set by the owner; may be empty.
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (onResize)
            onResize();
    }
};

} // namespace

SidePanel::SidePanel(const ViewEnvironment& env, Engine& engine, QWidget* parent)
    : QWidget(parent), env_(env), engine_(engine) {
    setObjectName(QStringLiteral("sidePanel"));
    setAutoFillBackground(true);
    // The automatic fill paints with the Window role, so the Base colour is put there.
    QPalette background = palette();
    background.setColor(QPalette::Window, background.color(QPalette::Base));
    setPalette(background);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    tabBar_ = new PanelTabBar(env, this);
    auto* barPadding = new QVBoxLayout;
    barPadding->setContentsMargins(10, 10, 10, 10);
    barPadding->addWidget(tabBar_);
    column->addLayout(barPadding);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);
    auto* area = new PanelArea(this);
    area->setObjectName(QStringLiteral("panelArea"));
    // Can run before the first view exists; placeCurrent checks for that.
    area->onResize = [this] {
        placeCurrent();
    };
    area_ = area;
    column->addWidget(area_, 1);

    PlayerModel& model = env.model;
    videoID_ = model.entryID();
    shown_ = model.panel();
    lastPanel_ = shown_;
    // Needs area_, the view's parent. The area may not have its final size yet; its later resizes
    // correct the view's.
    current_ = makeView(shown_);
    connect(&model, &PlayerModel::windowChanged, this, &SidePanel::followPanel);
    connect(&model, &PlayerModel::videoChanged, this, &SidePanel::followVideo);
}

// The flag is set on the first show, so later shows leave the user's tab alone.
void SidePanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (std::exchange(shownOnce_, true))
        return;
    // Once when the tab bar first shows: another site's video has no
    // comments to show.
    PlayerModel& model = env_.model;
    if (model.panel() == PlayerPanel::comments && model.meta() && !model.meta()->isYouTube())
        model.setPanel(PlayerPanel::info);
}

// Acts only when the entry id differs, so a videoChanged for the same entry keeps the tab. The
// view is not swapped here: followPanel does that on windowChanged.
void SidePanel::followVideo() {
    PlayerModel& model = env_.model;
    if (model.entryID() == videoID_)
        return;
    videoID_ = model.entryID();
    if (model.panel() == PlayerPanel::comments && model.meta() && !model.meta()->isYouTube())
        model.setPanel(PlayerPanel::info);
}

// The environment's factories must be set before their tabs open. The result belongs to area_.
QWidget* SidePanel::makeView(PlayerPanel panel) {
    QWidget* view = nullptr;
    switch (panel) {
    case PlayerPanel::chapters:
        view = env_.chaptersPanel(env_, area_);
        break;
    case PlayerPanel::transcript:
        view = env_.transcriptPanel(env_, area_);
        break;
    case PlayerPanel::notes:
        view = env_.notesPanel(env_, area_);
        break;
    case PlayerPanel::upNext:
        view = env_.upNextPanel(env_, area_);
        break;
    case PlayerPanel::comments:
        view = env_.commentsPanel(env_, area_);
        break;
    case PlayerPanel::info:
        view = new InfoPanel(env_, engine_, area_);
        break;
    }
    // The area may not resize again soon, so the view gets its size now; a child added to a
    // visible parent stays hidden until shown.
    view->setGeometry(area_->rect());
    view->show();
    return view;
}

void SidePanel::followPanel() {
    const PlayerPanel panel = env_.model.panel();
    if (panel == shown_)
        return;
    // A new view for the new tab: the old one goes, with its state.
    lastPanel_ = shown_;
    // Recorded before the new view is made, so a windowChanged for the same tab during that work
    // returns early.
    shown_ = panel;
    const bool reduce = env_.reduceMotion();
    const MotionAnimation spring = Motion::animation(Motion::spring(0.22, 0.85), reduce);
    // The old tab fades out in place while the new one slides in.
    if (current_) {
        // Starts while the old view is still visible and in place; hiding comes after.
        Motion::remove(*current_, ViewChange{}, spring);
        current_->hide();
        // Deferred, so a handler of the old view that led here can still finish.
        current_->deleteLater();
    }
    current_ = makeView(panel);
    // From notes (2) to info (5) gives +28, from info back to chapters (0) gives -28.
    lastSlide_ = tabIndex(panel) >= tabIndex(lastPanel_) ? slideDistance : -slideDistance;
    placeCurrent();
    Motion::insert(*current_, Motion::change({.offset = QPointF(lastSlide_, 0)}, reduce), spring);
    lastPanel_ = panel;
}

void SidePanel::placeCurrent() {
    // The pointer is a QPointer, so it also reads null once the view is destroyed.
    if (current_)
        current_->setGeometry(area_->rect());
}

} // namespace orvane

#include "SidePanel.moc"
