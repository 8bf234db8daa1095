#include "Browse/HomePage.h"

#include "Browse/EmptyLibrary.h"
#include "Browse/Shelf.h"
#include "Library/Library.h"
#include "Library/LibraryLists.h"
#include "Player/WindowState.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <array>
#include <functional>
#include <optional>

namespace orvane {

namespace {

using Kind = LibraryPage::Kind;

// The entry of a collection's id when the shelf shows it: in the library
// and not finished.
const LibraryEntry* unfinishedEntry(const Library& library, const QString& id) {
    const auto entry = library.entries().constFind(id);
    return entry != library.entries().constEnd() && !entry->finished ? &*entry : nullptr;
}

// The collection as the library holds it at the moment of the call.
using CurrentCollection = std::function<std::optional<VideoCollection>()>;

// The shelf of a collection: its videos that are in the library and not
// finished, in order, of which it copies only the first few.
Shelf::Content collectionShelf(const Library& library, QString title, LibraryPage seeAll,
                               CurrentCollection current) {
    Shelf::Content content;
    content.title = std::move(title);
    content.seeAll = std::move(seeAll);
    if (const std::optional<VideoCollection> collection = current()) {
        for (const QString& id : collection->videos) {
            const LibraryEntry* entry = unfinishedEntry(library, id);
            if (!entry)
                continue;
            ++content.count;
            if (content.first.size() < static_cast<std::size_t>(Shelf::maxCards))
                content.first.push_back(*entry);
        }
    }
    content.ids = [&library, current = std::move(current)] {
        QStringList ids;
        if (const std::optional<VideoCollection> collection = current())
            for (const QString& id : collection->videos)
                if (unfinishedEntry(library, id))
                    ids.append(id);
        return ids;
    };
    return content;
}

// The shelf of a list derived from the entries, from its first ones; the
// whole list is sorted only when a card asks for its ids.
Shelf::Content derivedShelf(const Library& library, QString title, LibraryPage seeAll,
                            LibraryList list, const LibraryLists::Top& top) {
    Shelf::Content content;
    content.title = std::move(title);
    content.seeAll = std::move(seeAll);
    content.count = top.count;
    content.first = LibraryLists::copied(top.first);
    content.ids = [&library, list] {
        QStringList ids;
        for (const LibraryEntry* entry : LibraryLists::sorted(library.entries(), list))
            ids.append(entry->id);
        return ids;
    };
    return content;
}

// One pass over the entries finds the first cards of the three shelves that
// derive from them, and their counts: a library of thousands of videos
// builds its Home without sorting or copying it.
std::vector<Shelf::Content> shelfContents(const Library& library) {
    constexpr std::array lists = {LibraryList::continueWatching, LibraryList::recentlyAdded,
                                  LibraryList::downloaded};
    const std::vector<LibraryLists::Top> tops =
        LibraryLists::tops(library.entries(), lists, Shelf::maxCards);
    std::vector<Shelf::Content> shelves;
    shelves.push_back(derivedShelf(library, QStringLiteral("Continue Watching"),
                                   LibraryPage::of(Kind::continueWatching), lists[0], tops[0]));
    shelves.push_back(derivedShelf(library, QStringLiteral("Recently Added"),
                                   LibraryPage::of(Kind::all), lists[1], tops[1]));
    shelves.push_back(collectionShelf(library, QStringLiteral("Watch Later"),
                                      LibraryPage::of(Kind::watchLater),
                                      [&library] { return std::optional(library.watchLater()); }));
    for (const VideoCollection& collection : library.userCollections())
        shelves.push_back(
            collectionShelf(library, collection.name, LibraryPage::collection(collection.id),
                            [&library, id = collection.id] { return library.collection(id); }));
    shelves.push_back(derivedShelf(library, QStringLiteral("Offline"),
                                   LibraryPage::of(Kind::offline), lists[2], tops[2]));
    return shelves;
}

} // namespace

HomePage::HomePage(const ViewEnvironment& env, QWidget* parent) : QWidget(parent), env_(env) {
    setObjectName(QStringLiteral("homePage"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* scroller = scroller_ = new QScrollArea(this);
    scroller->setObjectName(QStringLiteral("homeScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(28);
    auto* heading = new QLabel(QStringLiteral("Home"), content);
    heading->setObjectName(QStringLiteral("homeTitle"));
    QFont headingFont = styledFont(heading->font(), TextStyle::titlebarLarge);
    headingFont.setPixelSize(26);
    headingFont.setWeight(QFont::Bold);
    heading->setFont(headingFont);
    column->addWidget(heading);
    shelfColumn_ = new QWidget(content);
    shelfLayout_ = new QVBoxLayout(shelfColumn_);
    shelfLayout_->setContentsMargins(0, 0, 0, 0);
    shelfLayout_->setSpacing(28);
    column->addWidget(shelfColumn_);
    empty_ = new EmptyLibrary(env, content);
    column->addWidget(empty_);
    column->addStretch(1);
    scroller->setWidget(content);
    row->addWidget(scroller, 1);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedWidth(1);
    applyTextLevel(*divider, TextLevel::quaternary);
    row->addWidget(divider);

    QWidget* upNext = env.upNextColumn(env, this);
    upNext->setFixedWidth(upNextWidth);
    upNext->setAutoFillBackground(true);
    upNext->setBackgroundRole(QPalette::Base);
    row->addWidget(upNext);

    // The shelves learn where the page's part in sight is as it scrolls or
    // resizes, and as the layout moves them.
    scroller->viewport()->installEventFilter(this);
    connect(scroller->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        for (Shelf* shelf : shelves_)
            placeInSight(*shelf);
    });

    connect(&env.library, &Library::entriesChanged, this, &HomePage::refresh);
    connect(&env.library, &Library::orgChanged, this, &HomePage::refresh);
    refresh();
}

void HomePage::refresh() {
    const bool hasEntries = !env_.library.entries().isEmpty();
    shelfColumn_->setVisible(hasEntries);
    empty_->setVisible(!hasEntries);
    std::vector<Shelf::Content> contents =
        hasEntries ? shelfContents(env_.library) : std::vector<Shelf::Content>{};
    // Shelves are kept by place, so a card stays while its shelf does.
    while (shelves_.size() > contents.size()) {
        delete shelves_.back();
        shelves_.pop_back();
    }
    while (shelves_.size() < contents.size()) {
        auto* shelf = new Shelf(env_, shelfColumn_);
        // Until the layout has placed it, a shelf cannot tell whether it is
        // in sight: it makes no cards but the one it measures them by.
        shelf->setPageSight(Shelf::PageSight::nearby);
        shelf->installEventFilter(this);
        shelfLayout_->addWidget(shelf);
        shelves_.push_back(shelf);
    }
    for (std::size_t i = 0; i < contents.size(); ++i)
        shelves_[i]->setContent(std::move(contents[i]));
}

void HomePage::placeInSight(Shelf& shelf) const {
    if (!shelf.isVisible())
        return;
    const int top = scroller_->verticalScrollBar()->value();
    const int seen = scroller_->viewport()->height();
    const int y = shelf.mapTo(scroller_->widget(), QPoint(0, 0)).y();
    const auto reaches = [&](int from, int to) {
        return y + shelf.height() > from && y < to;
    };
    // Cards are made for the shelves in sight and the next one on either
    // side, and kept until their shelf is a viewport away.
    const int next = shelf.height();
    if (reaches(top - next, top + seen + next))
        shelf.setPageSight(Shelf::PageSight::inReach);
    else if (reaches(top - seen, top + 2 * seen))
        shelf.setPageSight(Shelf::PageSight::nearby);
    else
        shelf.setPageSight(Shelf::PageSight::far);
}

bool HomePage::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == scroller_->viewport() && type == QEvent::Resize) {
        for (Shelf* shelf : shelves_)
            placeInSight(*shelf);
    } else if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show) {
        if (auto* shelf = qobject_cast<Shelf*>(watched))
            placeInSight(*shelf);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace orvane
