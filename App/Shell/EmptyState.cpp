/*
 * Builds a column of symbol, title, pitch, library button, loading row and error text once, and
 * afterwards only shows, hides or refills the last three. Their content comes from the model: its
 * statusChanged signal runs refresh, which reads the loading and error values anew. The button
 * works the other way, by switching the model to library mode.
 */
#include "Shell/EmptyState.h"

#include "Player/PlayerModel.h"
#include "Shell/Spinner.h"
#include "Shell/Symbols.h"
#include "Shell/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane {
namespace {
// The plain format keeps markup in a loading or error text from being rendered, and the word wrap
// lets a long message grow downwards.
QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}
} // namespace

EmptyState::EmptyState(PlayerModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("emptyState"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(14);
    // This stretch and the equal one at the end share the spare height, which keeps the content
    // centred vertically.
    column->addStretch(1);

    auto* symbol = new QLabel(this);
    symbol->setObjectName(QStringLiteral("emptyStateSymbol"));
    setSymbol(*symbol, QStringLiteral("play.rectangle.on.rectangle"), 56);
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol);

    auto* heading = plainLabel(QStringLiteral("Paste a YouTube link or search"), this);
    heading->setObjectName(QStringLiteral("emptyStateTitle"));
    applyTextStyle(*heading, TextStyle::title2);
    column->addWidget(heading);

    auto* pitch = plainLabel(
        QStringLiteral(
            "No ads. Resume where you left off. Chapters, transcript, SponsorBlock, bookmarks."),
        this);
    pitch->setObjectName(QStringLiteral("emptyStatePitch"));
    applyTextLevel(*pitch, TextLevel::secondary);
    column->addWidget(pitch);

    openLibrary_ = new QPushButton(QStringLiteral("Open the Library"), this);
    openLibrary_->setObjectName(QStringLiteral("openLibrary"));
    column->addSpacing(4);
    column->addWidget(openLibrary_, 0, Qt::AlignHCenter);
    connect(openLibrary_, &QPushButton::clicked, this,
            [this] { model_.setMode(AppMode::library); });

    loadingRow_ = new QWidget(this);
    loadingRow_->setObjectName(QStringLiteral("loadingRow"));
    auto* loading = new QHBoxLayout(loadingRow_);
    loading->setContentsMargins(0, 8, 0, 0);
    loading->setSpacing(8);
    loading->addWidget(new Spinner(loadingRow_));
    loadingText_ = plainLabel(QString(), loadingRow_);
    loadingText_->setObjectName(QStringLiteral("loadingText"));
    applyTextLevel(*loadingText_, TextLevel::secondary);
    loading->addWidget(loadingText_);
    column->addWidget(loadingRow_, 0, Qt::AlignHCenter);

    errorText_ = plainLabel(QString(), this);
    errorText_->setObjectName(QStringLiteral("emptyStateError"));
    errorText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    applyTextColor(*errorText_, QColor(Qt::red));
    column->addWidget(errorText_);
    column->addStretch(1);

    // The signal reports later changes only, so the direct call fills in the present state. It has
    // to come last, because refresh uses the button, the row and both labels, whose pointers have
    // no value before they are made above.
    connect(&model_, &PlayerModel::statusChanged, this, &EmptyState::refresh);
    refresh();
}

// A loading value that is present but empty still hides the button and shows the row. The error is
// handled independently, so both can be visible at once.
void EmptyState::refresh() {
    const auto& loading = model_.loading();
    openLibrary_->setVisible(!loading);
    loadingRow_->setVisible(loading.has_value());
    loadingText_->setText(loading.value_or(QString()));
    const auto& error = model_.error();
    errorText_->setVisible(error.has_value());
    errorText_->setText(error.value_or(QString()));
}

} // namespace orvane
