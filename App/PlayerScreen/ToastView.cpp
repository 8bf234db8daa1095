/*
 * Shows the model's current toast and animates the change from one to the next. Each toastChanged
 * leads to refresh, which compares ids, sends off the old toast, then fills, sizes and places the
 * new one. The Undo button belongs to the parent and not to the capsule, so its visibility,
 * position and stacking have to be kept in step by hand.
 */
#include "PlayerScreen/ToastView.h"

#include "Player/PlayerModel.h"
#include "PlayerScreen/Capsule.h"
#include "Shell/Motion.h"
#include "Shell/MotionPresence.h"
#include "Shell/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace orvane {
namespace {

constexpr int undoGap = 12;

} // namespace

ToastView::ToastView(PlayerModel& model, std::function<bool()> reduceMotion, QWidget* parent)
    : QWidget(parent), model_(model), reduceMotion_(std::move(reduceMotion)) {
    setObjectName(QStringLiteral("toast"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setPalette(Capsule::darkPalette(palette()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(0);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("toastText"));
    label_->setTextFormat(Qt::PlainText);
    applyTextStyle(*label_, TextStyle::callout);
    QFont font = label_->font();
    font.setWeight(QFont::Medium);
    label_->setFont(font);
    row->addWidget(label_);

    // Created in the parent because WA_TransparentForMouseEvents also covers a widget's children:
    // inside the capsule the button would get no clicks.
    undo_ = new QPushButton(QStringLiteral("Undo"), parent);
    undo_->setObjectName(QStringLiteral("toastUndo"));
    undo_->setFlat(true);
    undo_->setCursor(Qt::PointingHandCursor);
    undo_->setFont(label_->font());
    undo_->setStyleSheet(QStringLiteral(
        "QPushButton { color: #6cb4ff; border: none; background: transparent; padding: 0; }"));
    undo_->hide();
    connect(undo_, &QPushButton::clicked, this, &ToastView::undo);

    connect(&model_, &PlayerModel::toastChanged, this, &ToastView::refresh);
    hide(); // until a toast comes
    refresh();
}

QString ToastView::text() const {
    return label_->text();
}

void ToastView::refresh() {
    const std::optional<Toast>& toast = model_.toast();
    // The null id stands for no toast, so one comparison covers arrival, replacement and removal,
    // and the constructor's first refresh does nothing when there is no toast.
    const QUuid id = toast ? toast->id : QUuid();
    if (id == shown_)
        return;
    const bool reduce = reduceMotion_();
    const MotionAnimation motion = Motion::animation(Motion::bouncy(), reduce);
    // The toast on screen goes out shrinking; a new one comes in from the
    // top edge on its own, since each toast is a view of its own.
    if (!shown_.isNull() && isVisible()) {
        // Has to run before the text, margins and visibility change below, while the capsule still
        // holds the departing toast.
        PresenceTransition* going = Motion::remove(
            *this, Motion::change({.scale = 0.95}, reduce), motion, {.together = {undo_.data()}});
        if (going && toast)
            going->forget();
    }
    shown_ = id;
    if (!toast) {
        hide();
        undo_->hide();
        return;
    }
    label_->setText(toast->text);
    // Room for the link inside the capsule, after the text.
    const bool undoable = static_cast<bool>(toast->undo);
    // The right margin reserves the gap and the link's width: a link 36 wide makes it 14 + 12 + 36
    // = 62.
    layout()->setContentsMargins(14, 8, undoable ? 14 + undoGap + undo_->sizeHint().width() : 14,
                                 8);
    adjustSize();
    // The link is made visible before place(), because placeUndo skips a hidden one.
    undo_->setVisible(undoable);
    show();
    place();
    Motion::insert(*this, Motion::change({.edge = Qt::TopEdge}, reduce), motion, {.together = {undo_.data()}});
}

void ToastView::place() {
    if (!parentWidget())
        return;
    move((parentWidget()->width() - width()) / 2, topInset);
    raise();
    // raise() has just put the capsule above the link, and move() sends no event when the position
    // stays the same, so the link is placed and raised again here.
    placeUndo();
}

void ToastView::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    placeUndo();
}

void ToastView::placeUndo() {
    // The parent owns the button and may delete it first, in which case the QPointer reads null.
    if (!undo_ || !undo_->isVisible())
        return;
    const QSize hint = undo_->sizeHint();
    // The 14 matches the right margin set in refresh, so the link fills the room reserved for it.
    undo_->setGeometry(x() + width() - 14 - hint.width(), y() + (height() - hint.height()) / 2,
                       hint.width(), hint.height());
    undo_->raise();
}

void ToastView::undo() {
    // Runs the Undo of the toast on screen once: the toast goes with it.
    const std::optional<Toast> toast = model_.toast();
    if (!toast || toast->id != shown_ || !toast->undo)
        return;
    // toast is a local copy, so the callback stays alive even if running it changes the model's
    // toast.
    toast->undo();
    model_.clearToast();
}

void ToastView::paintEvent(QPaintEvent*) {
    Capsule::paint(*this);
}

} // namespace orvane
