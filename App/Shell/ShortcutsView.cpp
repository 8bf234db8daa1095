/*
 * Lays out a table of keys and descriptions as a two-column grid in a fixed-width dialog, with a
 * button below that closes it. The table mixes fixed text with keys read from the window actions,
 * so those rows follow the actions' own bindings. The constructor makes one pair of labels for
 * each entry, in table order.
 */
#include "Shell/ShortcutsView.h"

#include "Shell/TextStyles.h"
#include "Shell/WindowActions.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane {

const std::vector<ShortcutsView::Row>& ShortcutsView::rows() {
    // The keys are display text: two spaces part alternatives. Command keys
    // are named as this desktop's keyboard labels them.
    // The menus' keys as the menus bind them.
    const auto bound = [](WindowActionId id) {
        // Only an action's first shortcut is shown. With no shortcut, value(0) gives an empty
        // sequence and so an empty text, not an error.
        return windowAction(id).shortcuts.value(0).toString(QKeySequence::NativeText);
    };
    // Built once, on the first call, and shared by later ones: the actions' keys are read at that
    // moment, and a binding changed afterwards doesn't appear here.
    static const std::vector<Row> table{
        {QStringLiteral("Space  K"), QStringLiteral("Play / pause")},
        {QStringLiteral("←  →   J  L"), QStringLiteral("Back / forward 10 seconds")},
        {QStringLiteral("Shift+←  Shift+→"), QStringLiteral("Back / forward 1 minute")},
        {QStringLiteral("P  N"), QStringLiteral("Previous / next chapter")},
        {QStringLiteral("[  ]  \\"), QStringLiteral("Slower / faster / normal speed")},
        {QStringLiteral("M"), QStringLiteral("Mute")},
        {QStringLiteral("F  Esc"), QStringLiteral("Full screen: the video alone / leave it")},
        {QStringLiteral("C"), QStringLiteral("Captions on / off")},
        {QStringLiteral("B"), QStringLiteral("Bookmark this moment (again: remove it)")},
        {QStringLiteral("E"), QStringLiteral("Pause at the end of this chapter")},
        {QStringLiteral("S"), QStringLiteral("Skip sponsors on / off")},
        {bound(WindowActionId::openLink), QStringLiteral("Paste a link or search")},
        {bound(WindowActionId::addVideos), QStringLiteral("Add videos: links, playlists, channels")},
        {bound(WindowActionId::save),
         QStringLiteral("Save what’s playing: collections, Up Next, offline")},
        {bound(WindowActionId::nowPlaying) + QStringLiteral("  ") + bound(WindowActionId::library),
         QStringLiteral("Now Playing / Library")},
        {QStringLiteral("Ctrl+V"), QStringLiteral("Open the YouTube link on the clipboard")},
    };
    return table;
}

ShortcutsView::ShortcutsView(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("shortcutsSheet"));
    setWindowTitle(QStringLiteral("Keyboard Shortcuts"));
    // The card's content is 440 wide; the insets come on top.
    setFixedWidth(contentWidth + 2 * inset);

    auto* column = new QVBoxLayout(this);
    // With an inset of 24 on both sides the dialog is 488 wide, which leaves the 440 for the rows.
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(14);

    auto* title = new QLabel(QStringLiteral("Keyboard Shortcuts"), this);
    title->setObjectName(QStringLiteral("shortcutsTitle"));
    applyTextStyle(*title, TextStyle::title2);
    column->addWidget(title);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(8);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The fixed-width font takes the body style's pixel size, so that keys and descriptions match
    // in size whatever the system's fixed font is set to.
    mono.setPixelSize(textStyleSpec(TextStyle::body).pixelSize);
    // Serves as both the grid row and the suffix of the object names: the first entry's labels are
    // shortcutKeys0 and shortcutDescription0. Moving an entry in the table therefore renames the
    // labels.
    int index = 0;
    for (const auto& row : rows()) {
        auto* keys = new QLabel(row.keys, this);
        keys->setObjectName(QStringLiteral("shortcutKeys%1").arg(index));
        // Keeps QLabel from guessing at rich text, so the keys appear exactly as written.
        keys->setTextFormat(Qt::PlainText);
        keys->setFont(mono);
        applyTextLevel(*keys, TextLevel::secondary);
        auto* description = new QLabel(row.description, this);
        description->setObjectName(QStringLiteral("shortcutDescription%1").arg(index));
        description->setTextFormat(Qt::PlainText);
        description->setWordWrap(true); // the card's width is fixed; long lines wrap
        applyTextStyle(*description, TextStyle::body);
        // Aligned to the top, the keys stay level with the first line of a description that wraps.
        grid->addWidget(keys, index, 0, Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(description, index, 1);
        ++index;
    }
    // The spare width goes to the descriptions; the keys' column stays as wide as its longest
    // entry.
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    // The stretch takes the free space on the left and pushes the button to the trailing edge.
    buttons->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setObjectName(QStringLiteral("shortcutsDone"));
    // Return presses the button, as the dialog's default.
    done->setDefault(true);
    done->setAutoDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(done);
    column->addLayout(buttons);
}

} // namespace orvane
