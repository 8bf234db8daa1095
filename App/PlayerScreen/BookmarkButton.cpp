/*
 * Keeps one toolbar button in step with the bookmark at the playback position. A click only asks
 * the model to add or delete; the button's look changes when the signals connected in the
 * constructor come back. Position changes go straight to refresh(), while changes of video or
 * library pass through countBookmarks(), which may add a bounce before it refreshes.
 */
#include "PlayerScreen/BookmarkButton.h"

#include "Library/Library.h"
#include "Models/Formatters.h"
#include "Player/PlayerModel.h"
#include "PlayerScreen/BarButton.h"
#include "Shell/AccessibleControls.h"
#include "Shell/HoverTip.h"
#include "Shell/ViewEnvironment.h"
#include "Shell/WindowActions.h"

#include <QEvent>

namespace orvane {

const QColor& BookmarkButton::setColor() {
    static const QColor yellow(0xff, 0xcc, 0x00);
    return yellow;
}

BookmarkButton::BookmarkButton(const ViewEnvironment& env, QWidget* parent)
    : BarButton(parent), env_(env) {
    setObjectName(QStringLiteral("bookmark"));
    setAutoRaise(true);
    setFocusPolicy(Qt::TabFocus);
    setIconSize(QSize(barIconSize, barIconSize));
    setFixedWidth(16 + 8);
    connect(this, &QToolButton::clicked, this, &BookmarkButton::clickedNow);
    PlayerModel& model = env.model;
    connect(&model, &PlayerModel::bookmarkHereChanged, this, &BookmarkButton::refresh);
    connect(&model, &PlayerModel::videoChanged, this, &BookmarkButton::countBookmarks);
    connect(&env.library, &Library::entriesChanged, this, &BookmarkButton::countBookmarks);
    connect(&env.library, &Library::entryChanged, this, &BookmarkButton::countBookmarks);
    // Taken before any signal arrives, so bookmarks that already exist cause no bounce: with 3
    // stored and a count still at 0, the first library change would look like an addition.
    count_ = model.bookmarks().size();
    refresh();
}

void BookmarkButton::clickedNow() {
    PlayerModel& model = env_.model;
    // Read afresh: the position may have moved since the symbol was drawn.
    if (const std::optional<Bookmark> here = model.bookmarkHere())
        model.deleteBookmark(*here);
    else
        model.addBookmark();
}

void BookmarkButton::countBookmarks() {
    const std::size_t count = env_.model.bookmarks().size();
    // The exchange stores the new count and yields the old one: 2 to 3 bounces, while 3 to 3, such
    // as after a note was edited, only refreshes. An empty reduceMotion callback counts as motion
    // allowed.
    if (std::exchange(count_, count) != count)
        bounce(env_.reduceMotion && env_.reduceMotion());
    refresh();
}

void BookmarkButton::refresh() {
    const std::optional<Bookmark>& here = env_.model.bookmarkHere();
    const bool reduce = env_.reduceMotion && env_.reduceMotion();
    replaceSymbol(here ? QStringLiteral("bookmark.fill") : QStringLiteral("bookmark"),
                  here ? setColor() : QColor(), symbolSpring(reduce), reduce);
    const WindowAction& action =
        windowAction(here ? WindowActionId::removeBookmark : WindowActionId::addBookmark);
    // The tip names the bookmark's own moment.
    const QString tip = here ? action.words + QStringLiteral(" at ") + fmtTime(here->time) +
                                   QStringLiteral(" (") + action.tipKeys() + QLatin1Char(')')
                             : action.tip();
    HoverTip::attach(*this, tip, env_.clock);
    setAccessibleLabel(*this, action.accessibleName());
}

void BookmarkButton::changeEvent(QEvent* event) {
    BarButton::changeEvent(event);
    // A palette change brings no model signal, so the symbol has to be set again from here.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

} // namespace orvane
