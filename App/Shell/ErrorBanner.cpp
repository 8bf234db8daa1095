/*
 * Lays out a warning symbol, a wrapping message and a dismiss button over a tinted background. The
 * text is pushed in through setText, as the banner does not watch the model itself. Dismissing
 * only clears the model's error; the label's text and the banner's visibility stay as they are
 * here.
 */
#include "Shell/ErrorBanner.h"

#include "Player/PlayerModel.h"
#include "Shell/HoverTip.h"
#include "Shell/Symbols.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace orvane {

ErrorBanner::ErrorBanner(const ViewEnvironment& env, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("errorBanner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(6);

    auto* symbol = new QLabel(this);
    setSymbol(*symbol, QStringLiteral("exclamationmark.triangle.fill"), 16);
    row->addWidget(symbol, 0, Qt::AlignTop);

    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("errorText"));
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    applyTextStyle(*message_, TextStyle::callout);
    row->addWidget(message_, 1, Qt::AlignTop);

    dismiss_ = new QToolButton(this);
    dismiss_->setObjectName(QStringLiteral("dismissError"));
    dismiss_->setAutoRaise(true);
    setSymbol(*dismiss_, QStringLiteral("xmark"));
    dismiss_->setIconSize(QSize(12, 12));
    HoverTip::attach(*dismiss_, QStringLiteral("Dismiss"), env.clock);
    row->addWidget(dismiss_, 0, Qt::AlignTop);

    // The handler refers to the model itself and not to env, so it does not need env after
    // construction, but the model must outlive the banner.
    PlayerModel& model = env.model;
    connect(dismiss_, &QToolButton::clicked, this, [&model] { model.setError(std::nullopt); });
}

void ErrorBanner::setText(const QString& text) {
    message_->setText(text);
}

QString ErrorBanner::text() const {
    return message_->text();
}

void ErrorBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor tint(255, 149, 0);
    tint.setAlphaF(0.08f);
    painter.fillRect(rect(), tint);
    // Taken from the palette's text colour, the line follows light and dark themes. It fills the
    // bottom pixel row, y = height - 1.
    QColor divider = palette().color(QPalette::WindowText);
    divider.setAlphaF(0.15f);
    painter.fillRect(QRect(0, height() - 1, width(), 1), divider);
}

} // namespace orvane
