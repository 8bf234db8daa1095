/*
 * Shows one bookmark as a row of time button, note field and remove button, and passes what the
 * user does on to the player model. The row holds its own copy of the bookmark, which its actions
 * read and setBookmark() replaces. An edited note travels from the field through saveNote() to the
 * model; the row's copy is left alone until setBookmark() is called.
 */
#include "BookmarkRow.h"

#include "Models/Formatters.h"
#include "Player/PlayerModel.h"
#include "Shell/HoverTip.h"
#include "Shell/LinkColor.h"
#include "Shell/Symbols.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace orvane {

BookmarkRow::BookmarkRow(const ViewEnvironment& env, const Bookmark& bookmark, QWidget* parent)
    : QWidget(parent), env_(env), bookmark_(bookmark) {
    setObjectName(QStringLiteral("bookmarkRow"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 4, 10, 4);

    time_ = new QPushButton(fmtTime(bookmark.time), this);
    time_->setObjectName(QStringLiteral("bookmarkTime"));
    time_->setFlat(true);
    time_->setCursor(Qt::PointingHandCursor);
    QFont font = styledFont(time_->font(), TextStyle::callout);
    font.setStyleHint(QFont::Monospace);
    time_->setFont(font);
    // One width for every row, so the note fields line up.
    time_->setMinimumWidth(QFontMetrics(font).horizontalAdvance(QStringLiteral("00:00:00")) + 8);
    applyLinkColor(*time_);
    time_->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px 4px; }"));
    // Reads the member at the moment of the click, not the constructor's argument, so a bookmark
    // handed over later by setBookmark() is the one sought.
    connect(time_, &QPushButton::clicked, this, [this] { env_.model.seek(bookmark_.time); });
    layout->addWidget(time_);

    note_ = new QLineEdit(bookmark.note, this);
    note_->setObjectName(QStringLiteral("bookmarkNote"));
    note_->setPlaceholderText(tr("Note"));
    note_->setCursorPosition(0); // a long note shows its beginning
    // Return saves; leaving the field (which also finishes editing) does not.
    connect(note_, &QLineEdit::returnPressed, this, &BookmarkRow::saveNote);
    layout->addWidget(note_, 1);

    remove_ = new QToolButton(this);
    remove_->setObjectName(QStringLiteral("removeBookmark"));
    remove_->setAutoRaise(true);
    setSymbol(*remove_, QStringLiteral("trash"));
    remove_->setAccessibleName(tr("Remove Bookmark"));
    HoverTip::attach(*remove_, tr("Remove this bookmark"), env.clock);
    connect(remove_, &QToolButton::clicked, this, [this] { env_.model.deleteBookmark(bookmark_); });
    layout->addWidget(remove_);
}

// Must be called when the stored bookmark changes, since the seek, save, remove and menu actions
// all work from this copy.
void BookmarkRow::setBookmark(const Bookmark& bookmark) {
    bookmark_ = bookmark;
    time_->setText(fmtTime(bookmark.time));
}

void BookmarkRow::saveNote() {
    // Starts from the whole stored bookmark and replaces only the note, so its other fields reach
    // the model unchanged.
    Bookmark edited = bookmark_;
    edited.note = note_->text();
    env_.model.updateBookmark(edited);
}

// Builds a new menu on each call, owned by the given parent; the caller shows it and decides when
// it is deleted. The row is the context of the actions' connections, so they end if the row is
// destroyed first.
QMenu* BookmarkRow::contextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("bookmarkMenu"));
    // The actions capture this copy by value. If setBookmark() runs while the menu is open, they
    // still act on the time that their labels show.
    const Bookmark bookmark = bookmark_;
    QAction* go = menu->addAction(QStringLiteral("Go to ") + fmtTime(bookmark.time), this,
                                  [this, bookmark] { env_.model.seek(bookmark.time); });
    go->setObjectName(QStringLiteral("goToBookmark"));
    // The end is worked out as the menu opens; the label is the stored
    // note, not what is being typed.
    const double end = env_.model.clipEnd(bookmark.time);
    const QString label = bookmark.note.isEmpty() ? QStringLiteral("bookmark") : bookmark.note;
    QAction* clip = menu->addAction(
        QStringLiteral("Save Clip ") + fmtTime(bookmark.time) + QChar(0x2013) + fmtTime(end) +
            QStringLiteral(" as Video…"),
        this, [this, bookmark, end, label] { env_.exportClip(bookmark.time, end, label); });
    clip->setObjectName(QStringLiteral("saveClip"));
    menu->addSeparator();
    QAction* remove = menu->addAction(tr("Remove Bookmark"), this,
                                      [this, bookmark] { env_.model.deleteBookmark(bookmark); });
    remove->setObjectName(QStringLiteral("removeBookmarkItem"));
    return menu;
}

void BookmarkRow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = contextMenu(this);
    // popup() returns at once, so the menu has to outlive this call. Deleting it on close keeps
    // closed menus from piling up as children of the row.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace orvane
