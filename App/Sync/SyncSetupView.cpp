/*
 * Builds the page shown while the app's folder does not exist yet: a phone symbol beside a column
 * with heading, explanation, status lines and a button for choosing a folder. The constructor
 * looks for the drive folder once, and that result picks the first status line. Nothing here looks
 * again or rebuilds the line, so showing a changed state takes a new view. The object names set
 * along the way identify the widgets.
 */
#include "Sync/SyncSetupView.h"

#include "Shell/TextStyles.h"
#include "Sync/SyncViewStyle.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane {

namespace {

// A text with its symbol in front; the symbol carries the colour, the text
// stays in the text colour, which reads on light and dark alike.
QWidget* symbolLine(const QString& symbol, const QString& text, const QColor& color,
                    const QString& name, QWidget* parent) {
    // The line belongs to the parent, and its icon and label belong to the line. The name is a
    // prefix: "sync-setup-drive" also gives "sync-setup-drive-symbol" and "sync-setup-drive-text".
    auto* line = new QWidget(parent);
    line->setObjectName(name);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new QLabel(line);
    icon->setObjectName(name + QStringLiteral("-symbol"));
    SyncViewStyle::setTintedSymbol(*icon, symbol, 14, color);
    // Top alignment keeps the symbol beside the first row when the text wraps; the label's stretch
    // of 1 gives it the remaining width.
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* label = SyncViewStyle::plainLabel(text, TextStyle::callout, line);
    label->setObjectName(name + QStringLiteral("-text"));
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    return line;
}

} // namespace

// The existence test follows links, so it is false for a link whose target is missing. The second
// test makes such a link count as found too.
SyncSetupView::SyncSetupView(const QString& home, QWidget* parent)
    : QGroupBox(parent),
      driveFound_(QFileInfo(QDir(home).filePath(QString::fromLatin1(driveFolder))).exists() ||
                  QFileInfo(QDir(home).filePath(QString::fromLatin1(driveFolder))).isSymLink()) {
    setObjectName(QStringLiteral("sync-setup"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(16);
    auto* phone = new QLabel(this);
    phone->setObjectName(QStringLiteral("sync-setup-symbol"));
    // The fixed width is wider than the 34-point symbol and keeps the column's left edge in place.
    phone->setFixedWidth(48);
    phone->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    SyncViewStyle::setTintedSymbol(*phone, QStringLiteral("iphone"), 34,
                                   SyncViewStyle::accent(*this));
    layout->addWidget(phone, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    auto* heading = SyncViewStyle::plainLabel(
        QStringLiteral("Open Orvane on your iPhone or iPad once"), TextStyle::body, this);
    heading->setObjectName(QStringLiteral("sync-setup-heading"));
    SyncViewStyle::applyFont(*heading, SyncViewStyle::Font::title3);
    column->addWidget(heading);
    auto* explanation = SyncViewStyle::plainLabel(
        QStringLiteral("The iPhone and iPad app makes Orvane's folder in the sync folder the first "
                       "time it opens. After that, videos you send from here show up on every "
                       "iPhone and iPad that uses the same sync folder."),
        TextStyle::body, this);
    explanation->setObjectName(QStringLiteral("sync-setup-explanation"));
    explanation->setWordWrap(true);
    // The colour is taken from the palette as it is during construction.
    SyncViewStyle::setColor(*explanation, secondaryColor(palette()));
    column->addWidget(explanation);

    auto* steps = new QVBoxLayout;
    steps->setSpacing(6);
    // The sync folder cannot be switched on here: the user chooses a folder
    // that a sync service keeps in step.
    if (driveFound_)
        steps->addWidget(symbolLine(QStringLiteral("checkmark.circle.fill"),
                                    QStringLiteral("The sync folder is there"), SyncViewStyle::green(),
                                    QStringLiteral("sync-setup-drive"), this));
    else
        steps->addWidget(symbolLine(
            QStringLiteral("exclamationmark.circle"),
            QStringLiteral("Choose Sync Folder… and pick a folder that a sync service keeps in "
                           "step with your iPhone or iPad"),
            SyncViewStyle::orange(), QStringLiteral("sync-setup-drive"), this));
    // This line is added in both cases, below the one that depends on the drive folder.
    steps->addWidget(
        symbolLine(QStringLiteral("clock"),
                   QStringLiteral("Waiting for the Orvane folder. This page updates by itself."),
                   secondaryColor(palette()), QStringLiteral("sync-setup-waiting"), this));
    column->addLayout(steps);
    // The button stands outside the condition, so another folder can be chosen even when the drive
    // folder was found.
    auto* choose = new QPushButton(QString::fromUtf8(chooseText), this);
    choose->setObjectName(QStringLiteral("sync-choose-folder"));
    // A click is passed on to chooseFolder without changing anything in the layout here.
    connect(choose, &QPushButton::clicked, this, &SyncSetupView::chooseFolder);
    column->addWidget(choose, 0, Qt::AlignLeft);
    layout->addLayout(column, 1);
}

} // namespace orvane
