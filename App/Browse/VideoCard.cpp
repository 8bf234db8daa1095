/*
 * Builds the card from a thumbnail, two labels and an overlay, and drives its looks through three
 * MotionValues: lift, selectedness and play symbol. Hover and selection changes only set new
 * targets; the callbacks of the values then hand each step to the overlay or the LiftEffect and
 * ask for a repaint. Clicks edit the PageSelection shared with the page, and the card follows that
 * selection through its changed signal, as it would a change made by another card. The environment
 * and the selection are held by reference and must outlive the card.
 */
#include "Browse/VideoCard.h"

#include "Browse/CardMotion.h"
#include "Browse/PageSelection.h"
#include "Browse/Thumbnail.h"
#include "Browse/ThumbnailImages.h"
#include "Browse/VideoMenu.h"
#include "Models/Formatters.h"
#include "Player/PlayerModel.h"
#include "Shell/ElidedLabel.h"
#include "Shell/Motion.h"
#include "Shell/MotionValue.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"

#include <QContextMenuEvent>
#include <QGraphicsEffect>
#include <QCoroTask>
#include <QDrag>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

// Leaves room for the lift: at 1.03 a picture grows by 1.5 % of its width on each side, so one 400
// wide just fills these 6.
constexpr int padding = 6;
constexpr int ringWidth = 3;

// The layer over the picture: the selection ring and, under the pointer,
// the play symbol, each as far in as its spring has come. It lets every
// click through to the card.
class CardOverlay : public QWidget {
    Q_OBJECT
public:
    explicit CardOverlay(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("cardOverlay"));
    }
    double ring = 0;      // 0 clear, 1 the full accent colour
    double play = 0;      // 0 gone, 1 fully in
    // At 1 the symbol keeps its full size throughout and only fades.
    double playFrom = 1;  // the symbol's scale when gone

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (const double shown = std::clamp(ring, 0.0, 1.0); shown > 0) {
            // A pen is centred on its path, so the path lies half a ring width (1.5) inside and
            // the whole stroke stays within the widget.
            const QRectF inner = QRectF(rect()).adjusted(ringWidth / 2.0, ringWidth / 2.0,
                                                         -ringWidth / 2.0, -ringWidth / 2.0);
            QColor accent = palette().color(QPalette::Highlight);
            accent.setAlphaF(static_cast<float>(accent.alphaF() * shown));
            painter.setPen(QPen(accent, ringWidth));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(inner, Thumbnail::cornerRadius - 1,
                                    Thumbnail::cornerRadius - 1);
        }
        if (const double shown = std::clamp(play, 0.0, 1.0); shown > 0) {
            const QPointF centre = QRectF(rect()).center();
            // Opacity uses the clamped value but the scale the raw one, so a spring's overshoot
            // shows in the size: from 0.6, a play of 0.5 gives 0.8 and one of 1.05 gives 1.02.
            const double scale = std::max(0.0, playFrom + (1 - playFrom) * play);
            // Opacity and transform are not restored afterwards, so the symbol has to be the last
            // thing painted.
            painter.setOpacity(shown);
            painter.translate(centre);
            painter.scale(scale, scale);
            const double radius = 19;
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 60));
            // A dark disc 3 wider than the light one and 1 lower, seen as a soft rim around it.
            painter.drawEllipse(QPointF(0, 1), radius + 3, radius + 3);
            painter.setBrush(QColor(255, 255, 255, 230));
            painter.drawEllipse(QPointF(), radius, radius);
            QPainterPath triangle;
            // Its box runs from -6 to 10, 2 to the right of centre, which puts the triangle's
            // centre of mass close to the middle of the disc.
            triangle.moveTo(-6, -9);
            triangle.lineTo(10, 0);
            triangle.lineTo(-6, 9);
            triangle.closeSubpath();
            painter.setBrush(QColor(30, 30, 30));
            painter.drawPath(triangle);
        }
    }
};

// Draws the picture, with what lies over it, scaled about its centre as far
// as the card is lifted. Only while there is a lift: at rest the picture
// draws plainly.
class LiftEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    using QGraphicsEffect::QGraphicsEffect;
    void setScale(double scale) {
        scale_ = scale;
        update();
    }
    double scale() const { return scale_; }

protected:
    QRectF boundingRectFor(const QRectF& rect) const override {
        // Half of the growth goes to each side: a width of 240 at 1.03 adds 3.6 left and right,
        // plus 1 for smoothed edges. A scale below 1 never shrinks the rectangle.
        const double grow = std::max(scale_ - 1, 0.0) / 2;
        return rect.adjusted(-rect.width() * grow - 1, -rect.height() * grow - 1,
                             rect.width() * grow + 1, rect.height() * grow + 1);
    }
    void draw(QPainter* painter) override {
        if (scale_ == 1) {
            drawSource(painter);
            return;
        }
        QPoint offset;
        // The source includes the thumbnail's children, so the ring and the play symbol scale with
        // the picture.
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, NoPad);
        if (picture.isNull())
            return;
        // The pixmap counts device pixels: 480 by 270 at a ratio of 2 is 240 by 135 in the
        // painter's coordinates.
        const QSizeF size = QSizeF(picture.size()) / picture.devicePixelRatio();
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        const QPointF centre = QPointF(offset) + QPointF(size.width(), size.height()) / 2;
        // Moving the centre to the origin, scaling and moving back keeps the centre in place;
        // scaling alone would push the picture away from the top left.
        painter->translate(centre);
        painter->scale(scale_, scale_);
        painter->translate(-centre);
        painter->drawPixmap(QPointF(offset), picture);
        painter->restore();
    }

private:
    double scale_ = 1;
};

} // namespace

// Finished wins over any position, and a position of 30 seconds or less counts as not started.
// With a duration of 600, a position of 60 leaves 540 to format. A position past the duration
// leaves 0, and with neither channel nor progress the result is empty.
QString VideoCard::subtitle(const LibraryEntry& entry) {
    QStringList parts;
    if (!entry.meta.channel.isEmpty())
        parts.append(entry.meta.channel);
    if (entry.finished)
        parts.append(QStringLiteral("Watched"));
    else if (entry.position > 30)
        parts.append(fmtDuration(std::max(entry.meta.duration - entry.position, 0.0)) +
                     QStringLiteral(" left"));
    return parts.join(QStringLiteral(" \u00B7 "));
}

// Lays out two lines and then asks for a third, which is valid only when text is left over.
// Without a usable width, or when two lines are enough, the title comes back unchanged.
QString VideoCard::twoLines(const QString& title, const QFont& font, int width) {
    if (width <= 0)
        return title;
    QTextLayout layout(title, font);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return title;
    }
    first.setLineWidth(width);
    QTextLine second = layout.createLine();
    if (!second.isValid()) {
        layout.endLayout();
        return title;
    }
    second.setLineWidth(width);
    const bool more = layout.createLine().isValid();
    layout.endLayout();
    if (!more)
        return title;
    const QString head = title.left(second.textStart());
    const QString rest = title.mid(second.textStart());
    // Everything after the first line is elided as one piece, not just the second line's share;
    // otherwise the text would fit and get no ellipsis.
    return head + QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
}

std::unique_ptr<QMimeData> VideoCard::dragData(const QString& id) {
    auto data = std::make_unique<QMimeData>();
    data->setText(id);
    return data;
}

VideoCard::VideoCard(const ViewEnvironment& env, const LibraryEntry& entry,
                     PageSelection& selection, PageOrder ids, PageCollection collection,
                     QWidget* parent)
    : BrowseCard(parent), env_(env), entry_(entry), selection_(selection), ids_(std::move(ids)),
      collection_(std::move(collection)) {
    setObjectName(QStringLiteral("card-") + entry.id);
    setAttribute(Qt::WA_Hover);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(7);

    // The callback keeps a reference to the environment itself, so a reduceMotion set later is
    // still honoured.
    thumbnail_ = new Thumbnail(env.model, env.library, env.downloads, this,
                               [&env] { return env.reduceMotion && env.reduceMotion(); });
    layout->addWidget(thumbnail_);
    QLabel* title = makeTitle(QStringLiteral("cardTitle"));
    // Always two lines high.
    title->setMinimumHeight(title->maximumHeight());
    layout->addWidget(title);
    subtitle_ = new ElidedLabel(this);
    subtitle_->setObjectName(QStringLiteral("cardSubtitle"));
    applyTextStyle(*subtitle_, TextStyle::caption);
    applyTextLevel(*subtitle_, TextLevel::secondary);
    layout->addWidget(subtitle_);
    layout->addStretch(1);

    // A child of the thumbnail, not of the card, so that the lift's effect takes it along. No
    // layout places it; its geometry is set by hand.
    playSymbol_ = new CardOverlay(thumbnail_);
    lift_ = new MotionValue(*this, 0, [this](double lifted) { showLift(lifted); });
    selectedIn_ = new MotionValue(*this, 0, [this](double in) {
        static_cast<CardOverlay*>(playSymbol_)->ring = in;
        playSymbol_->update();
        update();
    });
    playIn_ = new MotionValue(*this, 0, [this](double in) {
        static_cast<CardOverlay*>(playSymbol_)->play = in;
        playSymbol_->update();
    });
    // The ring and the play symbol cover the picture at every size.
    thumbnail_->installEventFilter(this);
    connect(&selection_, &PageSelection::changed, this, &VideoCard::selectionChanged);
    // The entry comes first, since the selection is looked up by its id. jumpTo then puts the ring
    // at its final state, so a card built already selected does not fade in.
    setEntry(entry);
    selected_ = selection_.contains(entry_.id);
    selectedIn_->jumpTo(selected_ ? 1 : 0);
    selectionChanged();
}

// entry_ is replaced before the title is fitted because fullTitle() reads it, and the accessible
// description is taken from the subtitle just set.
void VideoCard::setEntry(const LibraryEntry& entry) {
    entry_ = entry;
    thumbnail_->setEntry(entry);
    fitTitle();
    subtitle_->setText(subtitle(entry));
    setToolTip(plainToolTip(entry.meta.title));
    setAccessibleName(entry.meta.title);
    setAccessibleDescription(subtitle_->text());
}

void VideoCard::refreshMarks() {
    thumbnail_->refresh();
}

bool VideoCard::isSelected() const {
    return selection_.contains(entry_.id);
}

bool VideoCard::showsPlaySymbol() const {
    return isHovered() && !isSelected();
}

bool VideoCard::isLifted() const {
    return isHovered() && !reduceMotion();
}

double VideoCard::lift() const {
    return lift_->value();
}

// Not clamped: half a lift gives 1.015, and a spring that passes 1 briefly goes beyond
// liftedScale.
double VideoCard::pictureScale() const {
    return 1 + (liftedScale - 1) * lift_->value();
}

double VideoCard::playSymbolPresence() const {
    return playIn_->value();
}

// The same formula the overlay paints with, but without its floor at 0.
double VideoCard::playSymbolScale() const {
    const auto* overlay = static_cast<const CardOverlay*>(playSymbol_);
    return overlay->playFrom + (1 - overlay->playFrom) * playIn_->value();
}

double VideoCard::selectedness() const {
    return selectedIn_->value();
}

MotionAnimation VideoCard::spring() const {
    // Every change driven by the pointer or the selection springs (0.18 s,
    // damping 0.85); under Reduce Motion it fades.
    return Motion::animation(Motion::spring(0.18, 0.85), reduceMotion());
}

bool VideoCard::reduceMotion() const {
    return env_.reduceMotion && env_.reduceMotion();
}

void VideoCard::showLift(double lifted) {
    // The picture scales through an effect of its own only while it is
    // lifted or on its way.
    auto* effect = qobject_cast<LiftEffect*>(thumbnail_->graphicsEffect());
    if (!CardMotion::drawPlainly(*this)) {
        // Qt draws no effect inside another: while the card comes or goes
        // through one of its own, the picture keeps its size.
        if (effect)
            thumbnail_->setGraphicsEffect(nullptr);
        update();
        return;
    }
    if (!effect) {
        effect = new LiftEffect(thumbnail_);
        thumbnail_->setGraphicsEffect(effect);
    }
    effect->setScale(1 + (liftedScale - 1) * lifted);
    // The target is checked too, because the value is also 0 at the start of a lift or when a
    // spring swings through rest.
    if (lifted == 0 && lift_->target() == 0) {
        // Back at rest it draws plainly again: the effect goes on the next
        // turn, once the animation that called here has returned.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The pointer may have come back before this runs, so the state is checked again.
                // With the card as context object, the call is dropped if the card is deleted
                // first.
                if (lift_->value() == 0 && !lift_->isRunning() &&
                    qobject_cast<LiftEffect*>(thumbnail_->graphicsEffect()))
                    thumbnail_->setGraphicsEffect(nullptr);
            },
            Qt::QueuedConnection);
    }
    update();
}

// Brings overlay and targets in line with the present hover and selection. It can be called at any
// time: hovering, a selection change and the constructor all end here, and a call that changes
// nothing sets the same targets again.
void VideoCard::selectionChanged() {
    playSymbol_->setGeometry(thumbnail_->rect());
    const MotionAnimation animation = spring();
    auto* overlay = static_cast<CardOverlay*>(playSymbol_);
    // The symbol comes and goes with a fade and a scale from 0.6; under
    // Reduce Motion with the fade alone.
    const bool playing = showsPlaySymbol();
    // The starting scale is chosen only when the symbol changes direction, so a call in between,
    // such as for another card's selection, cannot make its size jump halfway.
    if (playing != (playIn_->target() == 1))
        overlay->playFrom = reduceMotion() ? 1 : 0.6;
    playIn_->animateTo(playing ? 1 : 0, animation);
    selected_ = isSelected();
    selectedIn_->animateTo(selected_ ? 1 : 0, animation);
}

// Ctrl toggles this card alone. Shift selects a range if there is a selection to start from. A
// plain click makes this card the sole selection while anything is selected, even if it already is
// the only one, and opens the video only when nothing is.
void VideoCard::click(Qt::KeyboardModifiers modifiers) {
    const QString& id = entry_.id;
    if (modifiers & Qt::ControlModifier) {
        if (selection_.contains(id))
            selection_.remove(id);
        else
            selection_.insert(id);
        return;
    }
    if ((modifiers & Qt::ShiftModifier) && !selection_.isEmpty()) {
        const QStringList order = ids_();
        // The anchor is the first selected video in page order: a set keeps
        // no order of its own to take it from.
        const QStringList selectedOnPage = selection_.inOrder(order);
        const qsizetype clicked = order.indexOf(id);
        // With no selected video on this page, or this card missing from the order, there is no
        // range to span and the click counts as a plain one.
        if (!selectedOnPage.isEmpty() && clicked >= 0) {
            const qsizetype anchor = order.indexOf(selectedOnPage.front());
            // The range is added to what is selected, in either direction. In the order a, b, c,
            // d, e with b and e selected, a Shift-click on d starts from b and gives b, c, d and
            // e.
            QSet<QString> ids = selection_.ids();
            for (qsizetype i = std::min(anchor, clicked); i <= std::max(anchor, clicked); ++i)
                ids.insert(order[i]);
            selection_.set(std::move(ids));
            return;
        }
    }
    if (!selection_.isEmpty()) {
        selection_.set({id});
        return;
    }
    open();
}

void VideoCard::open() {
    PlayerModel& model = env_.model;
    // Queued, so the player opens the video after the click handler has returned, by when the page
    // may have changed. The id is copied and the model is the receiver, so the call does not
    // depend on the card still existing.
    QMetaObject::invokeMethod(
        &model, [&model, id = entry_.id] { model.open(id); }, Qt::QueuedConnection);
}

void VideoCard::activate() {
    open();
}

QStringList VideoCard::menuIDs() const {
    if (isSelected())
        return selection_.inOrderThenRest(ids_());
    return {entry_.id};
}

// A widget paints before its children, so the tint and the shadow lie beneath the thumbnail and
// the labels.
void VideoCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (const double selected = std::clamp(selectedIn_->value(), 0.0, 1.0); selected > 0) {
        QColor tint = palette().color(QPalette::Highlight);
        tint.setAlphaF(static_cast<float>(0.12 * selected));
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    if (const double lifted = std::clamp(lift_->value(), 0.0, 1.0); lifted > 0) {
        // The raised picture's shadow, a little below it, as far as it is lifted.
        const QRectF place = thumbnail_->geometry();
        // The shadow takes the picture's own scale, overshoot included, while its offset and
        // darkness follow the clamped lift.
        const double scale = pictureScale();
        const QSizeF size = place.size() * scale;
        const QRectF picture =
            QRectF(place.center() - QPointF(size.width(), size.height()) / 2, size)
                .translated(0, 4 * lifted);
        // Four rectangles, widest first, fake a blur: each has an alpha of 10, which adds up to
        // about 38 of 255 where all overlap. The widest reaches 4 beyond the sides and the bottom
        // but only 2 above, so the weight falls downwards.
        for (int step = 8; step > 0; step -= 2) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, static_cast<int>(std::lround(10 * lifted))));
            painter.drawRoundedRect(
                picture.adjusted(-step / 2.0, -step / 4.0, step / 2.0, step / 2.0),
                Thumbnail::cornerRadius + step / 2.0, Thumbnail::cornerRadius + step / 2.0);
        }
    }
    if (hasFocus())
        paintFocusRing(painter, *this);
}

void VideoCard::hoverChanged() {
    // The play symbol depends on hover and selection together, so it is settled there; the lift
    // ignores the selection and is set here.
    selectionChanged();
    lift_->animateTo(isLifted() ? 1 : 0, spring());
    update();
}

void VideoCard::clicked(QMouseEvent& release) {
    // The event's own modifiers, else the keyboard's state now.
    Qt::KeyboardModifiers modifiers = release.modifiers();
    if (modifiers == Qt::NoModifier)
        modifiers = QGuiApplication::queryKeyboardModifiers();
    click(modifiers);
}

void VideoCard::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    VideoMenu::fill(menu, env_, menuIDs(),
                    collection_ ? collection_() : std::optional<VideoCollection>());
    menu.exec(event->globalPos());
}

// Only watches: the result is the base class's, so the thumbnail still handles its own resize.
bool VideoCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == thumbnail_ && event->type() == QEvent::Resize)
        playSymbol_->setGeometry(thumbnail_->rect());
    return BrowseCard::eventFilter(watched, event);
}

void VideoCard::startDrag() {
    auto* drag = new QDrag(this);
    // QDrag takes ownership of the data, hence the release().
    drag->setMimeData(dragData(entry_.id).release());
    QImage picture(160, 90, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        // A picture not loaded yet comes back null and may start loading; the drag then shows the
        // placeholder with the marks over it.
        const QImage image = thumbnail_->marks().image
                                 ? ThumbnailImages::shared().image(*thumbnail_->marks().image)
                                 : QImage();
        Thumbnail::paint(painter, QRectF(0, 0, 160, 90), image, thumbnail_->marks(), palette());
    }
    drag->setPixmap(QPixmap::fromImage(picture));
    // Returns only when the drag is over.
    drag->exec(Qt::CopyAction);
}

} // namespace orvane

#include "VideoCard.moc"
