/*
 * Lays out the sidebar slot and the page area side by side and lets two animated values move the
 * slot: the share sets its width, the opacity sets how its contents are drawn. Changes arrive
 * through the user defaults, where followDefaults() passes a new width to applyWidth() and a new
 * visibility to showSidebar(). The live sidebar keeps its full width inside the slot throughout,
 * so nothing in it is laid out again during a glide. The slot must be given its two views with
 * hold() before a width or an opacity is applied, which fixes the order in the constructor.
 */
#include "Browse/LibraryScreen.h"

#include "Browse/LibraryPageView.h"
#include "Browse/LibrarySidebar.h"
#include "Platform/Defaults/Defaults.h"
#include "Shell/Motion.h"
#include "Shell/MotionPresence.h"
#include "Shell/MotionValue.h"
#include "Shell/SidebarDivider.h"
#include "Shell/ViewEnvironment.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace orvane {

// The sidebar and its divider at their full width, cut off on the right as
// the slot narrows: the page beside it covers them as it moves over. While
// the sidebar goes, the slot draws its picture fading; while it comes, a
// veil of the window's colour over the live sidebar lifts.
class SidebarSlot : public QWidget {
public:
    SidebarSlot(QWidget* parent) : QWidget(parent), veil_(new Veil(this)) {
        setObjectName(QStringLiteral("sidebarSlot"));
        veil_->hide();
    }

    void hold(QWidget& material, QWidget& divider) {
        material_ = &material;
        divider_ = &divider;
    }
    // The live views' full width.
    int fullWidth() const { return material_->width() + divider_->width(); }

    void setOpacity(double opacity) {
        // A spring can run past its target, and a painter's opacity has to stay between 0 and 1.
        opacity_ = std::clamp(opacity, 0.0, 1.0);
        // The veil is for live views only. Once they are hidden, paintEvent() draws the picture at
        // this opacity instead.
        const bool veiled = material_->isVisibleTo(this) && opacity_ < 1;
        veil_->setVisible(veiled);
        if (veiled) {
            // At opacity 0.25 the veil covers the sidebar with 0.75 of the window's colour.
            veil_->alpha = 1 - opacity_;
            veil_->raise();
            veil_->update();
        }
        update();
    }
    // Going: the picture of the live views as they are now.
    void takePicture() {
        // Call this while the views still have their places and before they are hidden. The pixmap
        // is sized in device pixels: 260 by 600 at a ratio of 2 gives 520 by 1200. The veil is not
        // rendered into it, so hiding in the middle of a show goes on from the current opacity
        // without dimming twice.
        const QSize size(fullWidth(), height());
        const qreal ratio = devicePixelRatioF();
        picture_ = QPixmap(size * ratio);
        picture_.setDevicePixelRatio(ratio);
        picture_.fill(Qt::transparent);
        QPainter painter(&picture_);
        for (QWidget* live : {material_, divider_})
            live->render(&painter, live->pos());
    }
    void dropPicture() { picture_ = QPixmap(); }
    bool hasPicture() const { return !picture_.isNull(); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place();
    }
    void paintEvent(QPaintEvent*) override {
        if (picture_.isNull() || opacity_ <= 0)
            return;
        QPainter painter(this);
        painter.setOpacity(opacity_);
        painter.drawPixmap(0, 0, picture_);
    }

public:
    void place() {
        // A resize may arrive before hold() has set the views.
        if (!material_)
            return;
        material_->setGeometry(0, 0, material_->width(), height());
        divider_->setGeometry(material_->width(), 0, divider_->width(), height());
        veil_->setGeometry(rect());
    }

private:
    class Veil : public QWidget {
    public:
        explicit Veil(QWidget* parent) : QWidget(parent) {
            // Clicks reach the live sidebar while the veil is still lifting.
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        double alpha = 0;

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            painter.setOpacity(alpha);
            // Two levels up is the slot's own parent, the screen, whose palette gives the colour
            // the sidebar seems to fade from.
            painter.fillRect(rect(), parentWidget()->parentWidget()->palette().window());
        }
    };

    Veil* veil_;
    QWidget* material_ = nullptr;
    QWidget* divider_ = nullptr;
    QPixmap picture_;
    double opacity_ = 1;
};

LibraryScreen::LibraryScreen(const ViewEnvironment& env, QWidget* parent)
    : QWidget(parent), env_(env) {
    setObjectName(QStringLiteral("libraryScreen"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    slot_ = new SidebarSlot(this);
    material_ = new SidebarMaterial(slot_);
    auto* materialColumn = new QVBoxLayout(material_);
    materialColumn->setContentsMargins(0, 0, 0, 0);
    sidebar_ = new LibrarySidebar(env_, material_);
    materialColumn->addWidget(sidebar_);

    const double width = env_.defaults.get<double>(QString::fromLatin1(widthKey), defaultWidth);
    divider_ = new SidebarDivider(width, slot_);
    slot_->hold(*material_, *divider_);
    row->addWidget(slot_);

    pages_ = new LibraryPageView(env_, this);
    pages_->setAutoFillBackground(true);
    pages_->setBackgroundRole(QPalette::Window);
    // The stretch gives the page all the width the slot leaves, so changing the slot's width also
    // moves the page's leading edge.
    row->addWidget(pages_, 1);

    // Both follow the screen: hidden, they take their targets at once.
    share_ = new MotionValue(*this, 1, [this](double) { placeSlot(); });
    opacity_ = new MotionValue(*this, 1, [this](double opacity) {
        slot_->setOpacity(opacity);
        // The picture goes once the fade has ended, checked on the next turn:
        // a run restarted from its end shows that end for a moment first.
        if (opacity == 0 && opacity_->target() == 0)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!opacity_->isRunning() && opacity_->value() == 0)
                        slot_->dropPicture();
                },
                Qt::QueuedConnection);
    });

    // A drag only stores the width. The sidebar itself is resized when the changed default comes
    // back through followDefaults().
    connect(divider_, &SidebarDivider::sidebarWidthChanged, this,
            [this](double dragged) { env_.defaults.set(QString::fromLatin1(widthKey), dragged); });
    connect(&env_.defaults, &Defaults::changed, this, &LibraryScreen::followDefaults);
    applyWidth();
    // The screen is not visible yet, so a sidebar stored as hidden is hidden here without a glide.
    followDefaults(QString::fromLatin1(showSidebarKey));
}

QWidget* LibraryScreen::sidebarArea() const {
    return material_;
}

QWidget* LibraryScreen::sidebarSlot() const {
    return slot_;
}

double LibraryScreen::sidebarShare() const {
    return share_->value();
}

double LibraryScreen::sidebarOpacity() const {
    return opacity_->value();
}

void LibraryScreen::followDefaults(const QString& key) {
    if (key == QLatin1String(widthKey))
        applyWidth();
    else if (key == QLatin1String(showSidebarKey))
        showSidebar(env_.defaults.get<bool>(QString::fromLatin1(showSidebarKey), true));
}

void LibraryScreen::showSidebar(bool shown) {
    // isVisibleTo() asks whether the material itself was hidden, not whether the window is on
    // screen, so the test also holds in a window not yet shown.
    if (shown == shown_ && material_->isVisibleTo(slot_) == shown)
        return;
    shown_ = shown;
    const bool reduce = env_.reduceMotion && env_.reduceMotion();
    const MotionAnimation spring = Motion::animation(Motion::spring(0.2, 0.85), reduce);
    const bool playing = isVisible() && window()->isVisible() && spring.duration.count() > 0;
    if (!shown) {
        if (playing && reduce) {
            // The page takes the whole width at once; the sidebar's picture
            // fades out over it.
            Motion::remove(*slot_, ViewChange{}, spring, PresenceScene{.stage = this});
        } else if (playing) {
            slot_->takePicture();
        }
        material_->hide();
        divider_->hide();
    } else {
        // If the sidebar returns before its fade out has ended, the old picture would otherwise
        // still be drawn behind the live views.
        slot_->dropPicture();
        material_->show();
        divider_->show();
    }
    const double target = shown ? 1 : 0;
    if (!playing) {
        share_->jumpTo(target);
        opacity_->jumpTo(target);
    } else if (reduce) {
        // The width never glides here. Going, the removal started above fades the sidebar, so the
        // slot's own opacity drops to 0 at once; coming, the veil lifts over the spring's
        // duration.
        share_->jumpTo(target);
        if (!shown)
            opacity_->jumpTo(0);
        else
            opacity_->animateTo(1, spring);
    } else {
        share_->animateTo(target, spring);
        opacity_->animateTo(target, spring);
    }
    // Whether the veil shows depends on the material's visibility, which has just changed, so it
    // is worked out again even if the opacity still has its old value.
    slot_->setOpacity(opacity_->value());
    placeSlot();
}

void LibraryScreen::applyWidth() {
    const double width = env_.defaults.get<double>(QString::fromLatin1(widthKey), defaultWidth);
    // The divider's next drag starts from the width shown.
    divider_->blockSignals(true);
    // With signals blocked, a width read from the defaults is not reported as a drag and written
    // back to them.
    divider_->setSidebarWidth(width);
    divider_->blockSignals(false);
    // Rounded to whole pixels, and effective at once, so placeSlot() already measures the new
    // width.
    material_->setFixedWidth(static_cast<int>(std::lround(width)));
    placeSlot();
}

void LibraryScreen::placeSlot() {
    // A spring that swings below 0 would ask for a negative width. Above 1 the slot may grow a
    // little wider than its views: a full width of 260 at a share of 1.05 gives 273.
    const double share = std::max(share_->value(), 0.0);
    slot_->setFixedWidth(static_cast<int>(std::lround(share * slot_->fullWidth())));
    // Called directly because no resize event comes when the slot keeps its size, for example at
    // share 0 while the stored width changes.
    slot_->place();
}

} // namespace orvane
