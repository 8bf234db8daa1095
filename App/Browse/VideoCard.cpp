#include "Browse/VideoCard.h"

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

constexpr int padding = 6;
constexpr int ringWidth = 3;

// The layer over the picture: the selection ring and, under the pointer,
// the play symbol. It lets every click through to the card.
class CardOverlay : public QWidget {
    Q_OBJECT
public:
    explicit CardOverlay(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("cardOverlay"));
    }
    bool ring = false;
    bool play = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (ring) {
            const QRectF inner = QRectF(rect()).adjusted(ringWidth / 2.0, ringWidth / 2.0,
                                                         -ringWidth / 2.0, -ringWidth / 2.0);
            painter.setPen(QPen(palette().color(QPalette::Highlight), ringWidth));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(inner, Thumbnail::cornerRadius - 1,
                                    Thumbnail::cornerRadius - 1);
        }
        if (play) {
            const QPointF centre = QRectF(rect()).center();
            const double radius = 19;
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 60));
            painter.drawEllipse(centre + QPointF(0, 1), radius + 3, radius + 3);
            painter.setBrush(QColor(255, 255, 255, 230));
            painter.drawEllipse(centre, radius, radius);
            QPainterPath triangle;
            triangle.moveTo(centre + QPointF(-6, -9));
            triangle.lineTo(centre + QPointF(10, 0));
            triangle.lineTo(centre + QPointF(-6, 9));
            triangle.closeSubpath();
            painter.setBrush(QColor(30, 30, 30));
            painter.drawPath(triangle);
        }
    }
};

} // namespace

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

    playSymbol_ = new CardOverlay(thumbnail_);
    lift_ = new MotionValue(*this, 0, [this](double) { update(); });
    // The ring and the play symbol cover the picture at every size.
    thumbnail_->installEventFilter(this);
    connect(&selection_, &PageSelection::changed, this, &VideoCard::selectionChanged);
    setEntry(entry);
    selected_ = selection_.contains(entry_.id);
    selectionChanged();
}

void VideoCard::setEntry(const LibraryEntry& entry) {
    entry_ = entry;
    thumbnail_->setEntry(entry);
    fitTitle();
    subtitle_->setText(subtitle(entry));
    setToolTip(plainToolTip(entry.meta.title));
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
    return isHovered() && !env_.reduceMotion();
}

double VideoCard::lift() const {
    return lift_->value();
}

void VideoCard::selectionChanged() {
    auto* overlay = static_cast<CardOverlay*>(playSymbol_);
    overlay->setGeometry(thumbnail_->rect());
    const bool selected = isSelected();
    if (selected == selected_ && overlay->ring == selected && overlay->play == showsPlaySymbol())
        return;
    selected_ = selected;
    overlay->ring = selected;
    overlay->play = showsPlaySymbol();
    overlay->update();
    update();
}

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
        if (!selectedOnPage.isEmpty() && clicked >= 0) {
            const qsizetype anchor = order.indexOf(selectedOnPage.front());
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
    PlayerModel& model = env_.model;
    QMetaObject::invokeMethod(
        &model, [&model, id] { model.open(id); }, Qt::QueuedConnection);
}

QStringList VideoCard::menuIDs() const {
    if (isSelected())
        return selection_.inOrderThenRest(ids_());
    return {entry_.id};
}

void VideoCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isSelected()) {
        QColor tint = palette().color(QPalette::Highlight);
        tint.setAlphaF(0.12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    if (const double lifted = std::clamp(lift_->value(), 0.0, 1.0); lifted > 0) {
        // The raised picture's shadow, a little below it, as far as it is lifted.
        const QRectF picture = QRectF(thumbnail_->geometry()).translated(0, 4 * lifted);
        for (int step = 8; step > 0; step -= 2) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, static_cast<int>(std::lround(10 * lifted))));
            painter.drawRoundedRect(
                picture.adjusted(-step / 2.0, -step / 4.0, step / 2.0, step / 2.0),
                Thumbnail::cornerRadius + step / 2.0, Thumbnail::cornerRadius + step / 2.0);
        }
    }
}

void VideoCard::hoverChanged() {
    selectionChanged();
    // Every change driven by the pointer springs (0.18 s, damping 0.85).
    lift_->animateTo(isLifted() ? 1 : 0, Motion::spring(0.18, 0.85));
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

bool VideoCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == thumbnail_ && event->type() == QEvent::Resize)
        playSymbol_->setGeometry(thumbnail_->rect());
    return BrowseCard::eventFilter(watched, event);
}

void VideoCard::startDrag() {
    auto* drag = new QDrag(this);
    drag->setMimeData(dragData(entry_.id).release());
    QImage picture(160, 90, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        const QImage image = thumbnail_->marks().image
                                 ? ThumbnailImages::shared().image(*thumbnail_->marks().image)
                                 : QImage();
        Thumbnail::paint(painter, QRectF(0, 0, 160, 90), image, thumbnail_->marks(), palette());
    }
    drag->setPixmap(QPixmap::fromImage(picture));
    drag->exec(Qt::CopyAction);
}

} // namespace orvane

#include "VideoCard.moc"
