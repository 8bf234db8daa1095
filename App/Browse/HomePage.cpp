#include "Browse/HomePage.h"

#include "Browse/EmptyLibrary.h"
#include "Browse/Shelf.h"
#include "Library/Library.h"
#include "Library/LibraryLists.h"
#include "Player/WindowState.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orvane {

namespace {

struct ShelfContent {
    QString title;
    LibraryLists::Head videos;
    LibraryPage seeAll;
};

// The collection's videos that are in the library and not finished, in
// order, with the first few that the shelf shows.
LibraryLists::Head unfinished(const Library& library, const VideoCollection& collection) {
    LibraryLists::Head head;
    for (const QString& id : collection.videos) {
        const auto entry = library.entries().constFind(id);
        if (entry == library.entries().constEnd() || entry->finished)
            continue;
        head.ids.append(id);
        if (head.first.size() < static_cast<std::size_t>(Shelf::maxCards))
            head.first.push_back(*entry);
    }
    return head;
}

// Each shelf copies only the entries it shows a card for: a library of
// thousands of videos builds its Home in no more than a sort of ids.
std::vector<ShelfContent> shelfContents(const Library& library) {
    using Kind = LibraryPage::Kind;
    const auto head = [&library](LibraryList list) {
        return LibraryLists::head(library.entries(), list, Shelf::maxCards);
    };
    std::vector<ShelfContent> shelves;
    shelves.push_back({QStringLiteral("Continue Watching"), head(LibraryList::continueWatching),
                       LibraryPage::of(Kind::continueWatching)});
    shelves.push_back({QStringLiteral("Recently Added"), head(LibraryList::recentlyAdded),
                       LibraryPage::of(Kind::all)});
    shelves.push_back({QStringLiteral("Watch Later"), unfinished(library, library.watchLater()),
                       LibraryPage::of(Kind::watchLater)});
    for (const VideoCollection& collection : library.userCollections())
        shelves.push_back({collection.name, unfinished(library, collection),
                           LibraryPage::collection(collection.id)});
    shelves.push_back(
        {QStringLiteral("Offline"), head(LibraryList::downloaded), LibraryPage::of(Kind::offline)});
    return shelves;
}

} // namespace

HomePage::HomePage(const ViewEnvironment& env, QWidget* parent) : QWidget(parent), env_(env) {
    setObjectName(QStringLiteral("homePage"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* scroller = new QScrollArea(this);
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

    connect(&env.library, &Library::entriesChanged, this, &HomePage::refresh);
    connect(&env.library, &Library::orgChanged, this, &HomePage::refresh);
    refresh();
}

void HomePage::refresh() {
    const bool hasEntries = !env_.library.entries().isEmpty();
    shelfColumn_->setVisible(hasEntries);
    empty_->setVisible(!hasEntries);
    const std::vector<ShelfContent> contents =
        hasEntries ? shelfContents(env_.library) : std::vector<ShelfContent>{};
    // Shelves are kept by place, so a card stays while its shelf does.
    while (shelves_.size() > contents.size()) {
        delete shelves_.back();
        shelves_.pop_back();
    }
    while (shelves_.size() < contents.size()) {
        auto* shelf = new Shelf(env_, shelfColumn_);
        shelfLayout_->addWidget(shelf);
        shelves_.push_back(shelf);
    }
    for (std::size_t i = 0; i < contents.size(); ++i)
        shelves_[i]->setContent(contents[i].title, contents[i].videos.ids, contents[i].videos.first,
                                contents[i].seeAll);
}

} // namespace orvane
