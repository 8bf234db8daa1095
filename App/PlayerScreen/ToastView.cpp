#include "PlayerScreen/ToastView.h"

#include "Player/PlayerModel.h"
#include "PlayerScreen/Capsule.h"
#include "Shell/Motion.h"
#include "Shell/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVariantAnimation>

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

    undo_ = new QPushButton(QStringLiteral("Undo"), parent);
    undo_->setObjectName(QStringLiteral("toastUndo"));
    undo_->setFlat(true);
    undo_->setCursor(Qt::PointingHandCursor);
    undo_->setFont(label_->font());
    undo_->setStyleSheet(QStringLiteral(
        "QPushButton { color: #6cb4ff; border: none; background: transparent; padding: 0; }"));
    undo_->hide();
    connect(undo_, &QPushButton::clicked, this, &ToastView::undo);

    slide_ = new QVariantAnimation(this);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        offset_ = value.toInt();
        place();
    });
    connect(&model_, &PlayerModel::toastChanged, this, &ToastView::refresh);
    hide(); // until a toast comes
    refresh();
}

QString ToastView::text() const {
    return label_->text();
}

void ToastView::refresh() {
    const std::optional<Toast>& toast = model_.toast();
    const QUuid id = toast ? toast->id : QUuid();
    if (id == shown_)
        return;
    shown_ = id;
    if (!toast) {
        slide_->stop();
        hide();
        undo_->hide();
        return;
    }
    label_->setText(toast->text);
    // Room for the link inside the capsule, after the text.
    const bool undoable = static_cast<bool>(toast->undo);
    layout()->setContentsMargins(14, 8, undoable ? 14 + undoGap + undo_->sizeHint().width() : 14,
                                 8);
    adjustSize();
    undo_->setVisible(undoable);
    show();
    slide_->stop();
    const MotionAnimation motion = Motion::animation(Motion::bouncy(), reduceMotion_());
    if (reduceMotion_()) {
        offset_ = 0;
    } else {
        slide_->setEasingCurve(motion.curve);
        slide_->setDuration(static_cast<int>(motion.duration.count()));
        slide_->setStartValue(-(height() + topInset));
        slide_->setEndValue(0);
        offset_ = -(height() + topInset);
        slide_->start();
    }
    place();
}

void ToastView::place() {
    if (!parentWidget())
        return;
    move((parentWidget()->width() - width()) / 2, topInset + offset_);
    raise();
    placeUndo();
}

void ToastView::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    placeUndo();
}

void ToastView::placeUndo() {
    if (!undo_ || !undo_->isVisible())
        return;
    const QSize hint = undo_->sizeHint();
    undo_->setGeometry(x() + width() - 14 - hint.width(), y() + (height() - hint.height()) / 2,
                       hint.width(), hint.height());
    undo_->raise();
}

void ToastView::undo() {
    // Runs the Undo of the toast on screen once: the toast goes with it.
    const std::optional<Toast> toast = model_.toast();
    if (!toast || toast->id != shown_ || !toast->undo)
        return;
    toast->undo();
    model_.clearToast();
}

void ToastView::paintEvent(QPaintEvent*) {
    Capsule::paint(*this);
}

} // namespace orvane
