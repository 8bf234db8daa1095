/*
 * Keeps one page widget in the area, the one that the player model's current page calls for.
 * Signals from the model and from the library both run follow(), which reduces the page to a
 * string key and does nothing while that key stays the same. Otherwise it swaps the widget and, if
 * the area is on screen, plays a transition from a picture of the old page. The key and makePage()
 * have to agree: whatever needs a new widget must also give a new key.
 */
#include "Browse/LibraryPageView.h"

#include "Browse/HomePage.h"
#include "Browse/RowAccessibility.h"
#include "Browse/VideoListPage.h"
#include "Browse/VideoListSource.h"
#include "Library/Library.h"
#include "Player/PlayerModel.h"
#include "Player/WindowState.h"
#include "Shell/Motion.h"
#include "Shell/ViewEnvironment.h"

#include <QPixmap>
#include <QVBoxLayout>

namespace orvane {

namespace {

// What the shown view stands for: the page, or Home for a collection that
// no longer exists.
QString viewKey(const LibraryPage& page, const Library& library) {
    using Kind = LibraryPage::Kind;
    // The prefixes keep collections and channels apart from each other and from the bare number
    // that stands for the other kinds.
    switch (page.kind()) {
    case Kind::collection:
        if (!library.collection(page.collectionID()))
            return QStringLiteral("home");
        return QStringLiteral("collection:") + page.collectionID().toString();
    case Kind::channel:
        return QStringLiteral("channel:") + page.channelKey();
    default:
        return QString::number(static_cast<int>(page.kind()));
    }
}

} // namespace

LibraryPageView::LibraryPageView(const ViewEnvironment& env, QWidget* parent)
    : QWidget(parent), env_(env) {
    setObjectName(QStringLiteral("libraryPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    connect(&env_.model, &PlayerModel::windowChanged, this, &LibraryPageView::follow);
    connect(&env_.library, &Library::orgChanged, this, &LibraryPageView::follow);
    follow();
}

void LibraryPageView::follow() {
    const LibraryPage page = env_.model.page();
    const QString key = viewKey(page, env_.library);
    // page_ is a QPointer, so it is null on the first run and after the widget was destroyed
    // elsewhere; in both cases a page is made even if the key is equal.
    if (page_ && key == shown_)
        return;
    shown_ = key;
    QPixmap before;
    const bool animate = page_ && isVisible() && width() > 0 && height() > 0;
    // Has to come before the old page is hidden, or the picture would lack it.
    if (animate)
        before = grab();
    // Later: the old page may be in the middle of the action that left it.
    if (page_) {
        page_->hide();
        page_->deleteLater();
    }
    page_ = makePage(page);
    focusByTabOnly(*page_);
    layout()->addWidget(page_);
    if (animate) {
        const bool reduce = env_.reduceMotion();
        // The new page fades in while rising into place; the old one fades.
        SnapshotTransition::play(*this, before,
                                 Motion::transition(Motion::Transition::riseFromBelow, reduce),
                                 Motion::animation(Motion::easeOut(0.2), reduce));
    }
}

QWidget* LibraryPageView::makePage(const LibraryPage& page) {
    using Kind = LibraryPage::Kind;
    switch (page.kind()) {
    case Kind::home:
        return new HomePage(env_, this);
    case Kind::upNext:
        return env_.upNextPage(env_, this);
    case Kind::offline:
        return env_.offlinePage(env_, this);
    case Kind::devices:
        return env_.syncPage(env_, this);
    case Kind::search:
        return env_.searchPage(env_, this);
    case Kind::channel:
        return env_.channelPage(env_, page.channelKey(), this);
    default:
        break;
    }
    auto source = VideoListSource::of(page, env_.library);
    // The same fallback that viewKey() names "home": a collection the library no longer has.
    if (!source || (page.kind() == Kind::collection && !source->collection()))
        return new HomePage(env_, this);
    return new VideoListPage(env_, std::move(*source), this);
}

} // namespace orvane
