// The search page: its heading, subtitle and body in every state of the
// model's search, the filters writing the model only when the user picks
// one (and searching again only with a query), and the grid's columns at
// narrow and wide widths.
#include "Browse/BrowseViews.h"
#include "Browse/CardGrid.h"
#include "Browse/LibraryPageView.h"
#include "Browse/PagePlaceholder.h"
#include "Browse/ResultGrid.h"
#include "Browse/SearchCard.h"
#include "Browse/SearchFilters.h"
#include "Browse/SearchPage.h"
#include "BrowseFixture.h"
#include "Player/WindowState.h"
#include "Shell/ElidedLabel.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QToolButton>

using namespace orvane;
using namespace orvane::testing;
using namespace std::chrono_literals;

namespace {

// Builds an answer in the engine's form, an object with an "entries" array. An empty list still
// gives the array, so "nothing found" differs from an answer without results.
json::Value rows(std::initializer_list<const char*> ids) {
    json::Value entries = json::Value::array();
    for (const char* id : ids)
        entries.push_back({{"id", id}, {"title", std::string("Title ") + id}, {"duration", 300}});
    return json::Value{{"entries", entries}};
}

class SearchPageTest : public BrowseFixture {
protected:
    // Made on the first call, so each test chooses whether the page exists before a search and
    // follows it live, or is built afterwards over results the model already holds.
    SearchPage& page() {
        if (!page_) {
            page_ = new SearchPage(*browseEnv);
            host(*page_);
        }
        return *page_;
    }
    QString text(const char* name) {
        const QString objectName = QString::fromLatin1(name);
        if (auto* elided = dynamic_cast<ElidedLabel*>(page().findChild<QWidget*>(objectName)))
            return elided->text();
        auto* label = page().findChild<QLabel*>(objectName);
        return label ? label->text() : QStringLiteral("<none>");
    }
    QString body() { return page().body()->objectName(); }
    void search(const QString& query) { waitForTask(model->search(query)); }
    // Starts a search whose answer comes after the delay.
    void startSlowSearch(const QString& query, json::Value answer, double seconds) {
        // The answer has to be in place before the search starts. The task is kept in pending so
        // that the test can look at the page while the search runs and wait for it later.
        answerSlowly(std::move(answer), seconds);
        pending = model->search(query);
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(waitUntil([&] { return model->searching(); }));
    }
    void answerSlowly(json::Value result, double seconds) {
        answerSearch(json::Value{{"delay", seconds}, {"result", std::move(result)}});
    }
    // A search by relevance asks the engine to search, a newest-first one to
    // list the results page: both answer alike.
    void answerSearch(const json::Value& fake) {
        answer("search", fake);
        answer("list", fake);
    }
    void answerRows(const json::Value& rows) { answerSearch(json::Value{{"result", rows}}); }
    // Adds both commands, so the total stays right when a test changes the order between searches.
    std::size_t searchesSent() const { return sent("list").size() + sent("search").size(); }
    QStringList cardIDs() { return page().grid()->ids(); }

    SearchPage* page_ = nullptr;
    std::optional<QCoro::Task<>> pending;
};

TEST_F(SearchPageTest, BeforeAnySearchInvitesOne) {
    EXPECT_EQ(page().objectName(), QStringLiteral("searchPage"));
    EXPECT_EQ(text("pageTitle"), QStringLiteral("Search"));
    EXPECT_EQ(text("pageSubtitle"), QStringLiteral("0 videos"));
    // An ASSERT, because the static_cast after it is unchecked and would take a spinner or a grid
    // for a placeholder.
    ASSERT_EQ(body(), QStringLiteral("unavailable"));
    auto* placeholder = static_cast<PagePlaceholder*>(page().body());
    EXPECT_EQ(placeholder->title(), QStringLiteral("Search YouTube"));
    EXPECT_EQ(placeholder->symbol(), QStringLiteral("magnifyingglass"));
    EXPECT_EQ(placeholder->description(),
              QStringLiteral("Type in the field above and press Return."));
}

TEST_F(SearchPageTest, HeaderAndBodyFollowTheSearch) {
    // The page exists before the search here, so the texts below can only be right if it follows
    // the model's changes.
    page();
    // The delay leaves time for the three checks of the running state before the answer arrives.
    startSlowSearch(QStringLiteral("cats"), rows({"aaaaaaaaaaa", "bbbbbbbbbbb"}), 0.4);
    EXPECT_EQ(text("pageTitle"), QStringLiteral("Results for \u201Ccats\u201D"));
    EXPECT_EQ(text("pageSubtitle"), QStringLiteral("Searching\u2026"));
    EXPECT_EQ(body(), QStringLiteral("searchSpinner"));
    // Moves the task out to wait for it; the next startSlowSearch puts a new one in its place.
    waitForTask(std::move(*pending));
    EXPECT_EQ(text("pageSubtitle"), QStringLiteral("2 videos"));
    ASSERT_EQ(body(), QStringLiteral("resultGrid"));
    EXPECT_EQ(cardIDs(),
              (QStringList{QStringLiteral("aaaaaaaaaaa"), QStringLiteral("bbbbbbbbbbb")}));
    QWidget* first = page().grid()->card(QStringLiteral("aaaaaaaaaaa"));
    ASSERT_NE(qobject_cast<SearchCard*>(first), nullptr);
    EXPECT_FALSE(static_cast<SearchCard*>(first)->isHovered());

    // A new search keeps the old cards under the new title until it answers.
    startSlowSearch(QStringLiteral("dogs"), rows({"ccccccccccc"}), 0.4);
    EXPECT_EQ(text("pageTitle"), QStringLiteral("Results for \u201Cdogs\u201D"));
    EXPECT_EQ(text("pageSubtitle"), QStringLiteral("Searching\u2026"));
    EXPECT_EQ(body(), QStringLiteral("resultGrid"));
    // Comparing the pointer shows that the card was kept; a rebuilt grid with the same ids would
    // pass a check of the ids alone.
    EXPECT_EQ(page().grid()->card(QStringLiteral("aaaaaaaaaaa")), first) << "the same card";
    waitForTask(std::move(*pending));
    EXPECT_EQ(text("pageSubtitle"), QStringLiteral("1 video"));
    // The new answer replaces the old cards and is not added to them.
    EXPECT_EQ(cardIDs(), QStringList{QStringLiteral("ccccccccccc")});

    // Nothing found: the count 0 and the placeholder, not an empty grid.
    answerRows(rows({}));
    search(QStringLiteral("nothing"));
    EXPECT_EQ(text("pageSubtitle"), QStringLiteral("0 videos"));
    EXPECT_EQ(body(), QStringLiteral("unavailable"));
    // The grid still exists behind the placeholder, and it must have dropped the card of the
    // search before.
    EXPECT_EQ(page().grid()->cardCount(), 0);
}

TEST_F(SearchPageTest, AFailedSearchKeepsThePreviousResults) {
    answerRows(rows({"aaaaaaaaaaa"}));
    search(QStringLiteral("cats"));
    // Built only now, so its first card comes from results already in the model; the failing
    // search then runs with the page in place.
    page();
    answerSearch(json::Value{{"error", "HTTP Error 503"}});
    search(QStringLiteral("dogs"));
    // The count is that of the kept results, and "Searching…" is gone although no new results
    // came.
    EXPECT_EQ(text("pageSubtitle"), QStringLiteral("1 video"));
    EXPECT_EQ(body(), QStringLiteral("resultGrid"));
    EXPECT_EQ(cardIDs(), QStringList{QStringLiteral("aaaaaaaaaaa")});
}

TEST_F(SearchPageTest, FiltersWriteTheModelOnlyOnAChoiceAndSearchOnlyWithAQuery) {
    auto* filters = page().findChild<SearchFilters*>(QStringLiteral("searchFilters"));
    ASSERT_NE(filters, nullptr);
    auto* longer = page().findChild<QToolButton*>(QStringLiteral("searchLength-long"));
    auto* any = page().findChild<QToolButton*>(QStringLiteral("searchLength-any"));
    auto* order = page().findChild<QComboBox*>(QStringLiteral("searchOrder"));
    ASSERT_TRUE(longer && any && order);
    EXPECT_EQ(any->text(), QStringLiteral("Any Length"));
    EXPECT_EQ(page().findChild<QToolButton*>(QStringLiteral("searchLength-medium"))->text(),
              QStringLiteral("4\u201320 min"));
    EXPECT_EQ(longer->text(), QStringLiteral("Over 20 min"));
    EXPECT_TRUE(any->isChecked());
    EXPECT_EQ(order->currentText(), QStringLiteral("Relevance"));
    EXPECT_EQ(order->count(), 2);
    EXPECT_EQ(order->itemText(1), QStringLiteral("Newest"));

    // No query: the choice is stored, nothing is searched.
    QTest::mouseClick(longer, Qt::LeftButton);
    settle();
    EXPECT_EQ(model->searchLength(), Resolver::SearchLength::long_);
    // The stored value is the same wording as the button's label, not a number, so this check also
    // pins the form in which the choice is saved.
    EXPECT_EQ(defaults->lookup<QString>(QStringLiteral("searchLength")).value,
              QStringLiteral("Over 20 min"));
    EXPECT_EQ(searchesSent(), 0u);
    // Assistive technology's Toggle checks a segment without a click: it is
    // a choice all the same.
    QAccessibleInterface* anyItem = QAccessible::queryAccessibleInterface(any);
    ASSERT_TRUE(anyItem && anyItem->actionInterface());
    // No settle follows: the model has to be written by the time doAction returns.
    anyItem->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(model->searchLength(), Resolver::SearchLength::any);
    EXPECT_TRUE(any->isChecked());
    QTest::mouseClick(longer, Qt::LeftButton);
    settle();
    EXPECT_EQ(model->searchLength(), Resolver::SearchLength::long_);

    answerRows(rows({"aaaaaaaaaaa"}));
    search(QStringLiteral("cats"));
    // The later totals build on this one: 1 here, 2 after the pick, 4 after the two changes made
    // on the model.
    ASSERT_EQ(searchesSent(), 1u);
    // With a query, a pick searches again, once.
    emit order->activated(1);
    EXPECT_TRUE(model->searchNewest());
    EXPECT_EQ(order->currentText(), QStringLiteral("Newest"));
    EXPECT_TRUE(waitUntil([&] { return searchesSent() == 2u && !model->searching(); }));
    // Waits a little longer, because a surplus search could start after the expected one has
    // finished.
    settle(100);
    EXPECT_EQ(searchesSent(), 2u);

    // Showing a change made elsewhere only reflects it: no second search.
    model->setSearchLength(Resolver::SearchLength::medium);
    EXPECT_TRUE(page().findChild<QToolButton*>(QStringLiteral("searchLength-medium"))->isChecked());
    // Follows the length change without waiting for its answer; both changes still send their own
    // search, 2 + 1 + 1 = 4.
    model->setSearchNewest(false);
    EXPECT_EQ(order->currentText(), QStringLiteral("Relevance"));
    EXPECT_TRUE(waitUntil([&] { return searchesSent() == 4u && !model->searching(); }));
    settle(100);
    EXPECT_EQ(searchesSent(), 4u) << "one search per change, none from reflecting it";
    // Had the filters written back an old value while being updated, these two would have changed.
    EXPECT_EQ(model->searchLength(), Resolver::SearchLength::medium);
    EXPECT_FALSE(model->searchNewest());
}

TEST_F(SearchPageTest, GridKeepsColumnsBetween200And280) {
    // Seven cards are enough to fill several columns at the widest size and to need more than one
    // row at the narrow ones.
    json::Value many = rows({"aaaaaaaaaa1", "aaaaaaaaaa2", "aaaaaaaaaa3", "aaaaaaaaaa4",
                             "aaaaaaaaaa5", "aaaaaaaaaa6", "aaaaaaaaaa7"});
    answerRows(many);
    search(QStringLiteral("cats"));
    for (const int width : {300, 700, 1400}) {
        SCOPED_TRACE(width);
        page();
        window->resize(width, 700);
        settle();
        ResultGrid* grid = page().grid();
        ASSERT_NE(grid, nullptr);
        // Cards in one column share their left edge, so the number of different edges is the
        // number of columns in use.
        QSet<int> lefts;
        for (const QString& id : grid->ids()) {
            const QRect geometry = grid->card(id)->geometry();
            EXPECT_GE(geometry.width(), CardGrid::minColumn);
            EXPECT_LE(geometry.width(), CardGrid::maxColumn);
            // A 16:9 picture on a card 200 wide takes 200 * 9 / 16 = 112 in whole numbers, so the
            // card must be taller than that.
            EXPECT_GT(geometry.height(), geometry.width() * 9 / 16) << "room for title and meta";
            lefts.insert(geometry.left());
        }
        // Takes the viewport's width, not the window's, since that is the room the cards are laid
        // out in.
        const auto columns = CardGrid::columnsFor(grid->viewport()->width());
        // Capped at 7, because a row with space for more columns still has only seven cards to put
        // in them.
        EXPECT_EQ(lefts.size(), std::min(columns.count, 7));
        // Four columns of at most 280 take 1120 of the 1400, while two of at least 200 cannot fit
        // into 300.
        if (width >= 1400) {
            EXPECT_GE(lefts.size(), 4);
        }
        if (width <= 300) {
            EXPECT_EQ(lefts.size(), 1);
        }
    }
}

TEST_F(SearchPageTest, RouterShowsTheSearchPageOnceInstalled) {
    BrowseViews::install(*browseEnv);
    model->setPage(LibraryPage::of(LibraryPage::Kind::search));
    LibraryPageView router(*browseEnv);
    // Checked straight after construction, so the router must pick up the page already set in the
    // model; qobject_cast gives null for another kind of page.
    EXPECT_NE(qobject_cast<SearchPage*>(router.page()), nullptr);
}

} // namespace
