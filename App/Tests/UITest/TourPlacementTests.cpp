// Where the tour's shots showed things cut or out of line, measured on the
// real main window: the control bar keeps every control whole beside the
// side panel, the empty Home page shows every line of its message, the
// sidebar's rows drawn by widgets start where the others do, and the video
// table keeps to the page header's side lines.
#include "Browse/PageHeader.h"
#include "Browse/VideoListPage.h"
#include "Browse/VideoTable.h"
#include "Player/PlayerModel.h"
#include "PlayerScreen/ControlBar.h"
#include "PlayerScreen/PlayerScreen.h"
#include "PlayerScreen/TimeReadout.h"
#include "Shell/MainWindow.h"
#include "TaskOutcome.h"
#include "TourFixture.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QTest>
#include <algorithm>

using namespace orvane;

namespace {

class TourPlacement : public orvane::testing::TourFixture {
protected:
    void SetUp() override {
        TourFixture::SetUp();
        showMainWindow(QSize(1280, 800));
    }
    // The visible one of the window's widgets of type T named name.
    template <typename T> T* shown(const QString& name = {}) const {
        for (T* widget : window->findChildren<T*>(name))
            if (widget->isVisible())
                return widget;
        return nullptr;
    }
    // x of widget's left edge in other's coordinates.
    static int leftIn(const QWidget& widget, const QWidget& other) {
        return widget.mapTo(&other, QPoint(0, 0)).x();
    }
};

// What is wrong with the bar's row as laid out: a control outside the bar,
// two controls over each other, or one narrower than it asks to be.
QStringList misplacedControls(const ControlBar& bar) {
    std::vector<QWidget*> controls;
    for (QWidget* child : bar.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isVisible())
            controls.push_back(child);
    std::sort(controls.begin(), controls.end(),
              [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
    QStringList wrong;
    const auto name = [](const QWidget* w) {
        return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                         : w->objectName();
    };
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const QWidget* control = controls[i];
        if (!bar.rect().contains(control->geometry()))
            wrong << name(control) + QStringLiteral(" leaves the bar");
        if (i > 0 && control->x() <= controls[i - 1]->geometry().right())
            wrong << name(control) + QStringLiteral(" overlaps ") + name(controls[i - 1]);
        if (control->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed &&
            control->width() < control->sizeHint().width())
            wrong << name(control) + QStringLiteral(" squeezed to ") +
                         QString::number(control->width()) + QStringLiteral(" of ") +
                         QString::number(control->sizeHint().width());
    }
    return wrong;
}

} // namespace

TEST_F(TourPlacement, TheControlBarKeepsEveryControlWholeBesideThePanel) {
    // Two audio tracks, as the tour's video has: the audio menu shows too.
    fake->audio = std::vector<PlayerAudioOption>{{1, QStringLiteral("en"), {}, true},
                                                 {2, QStringLiteral("de"), {}, false}};
    playStored(QStringLiteral("jNQXAC9IVRw"), 600,
               {{0, 120, QStringLiteral("Opening")}, {120, 600, QStringLiteral("Rest")}});
    model->setMode(AppMode::player);
    model->setShowPanel(true);
    settle(200);
    auto* screen = shown<PlayerScreen>();
    ASSERT_NE(screen, nullptr);
    int besidePanel = 0;
    for (int width = 900; width <= 1400; width += 8) {
        window->resize(width, 800);
        settle(0);
        // The bar is checked where the panel's glide ends: mid-glide its
        // row is laid out again on the next pass, after each frame's width.
        const double target = screen->panelShown() ? 1 : 0;
        ASSERT_TRUE(orvane::testing::waitUntil([&] { return screen->panelShare() == target; }))
            << "window " << width << " wide: the panel never reached " << target;
        settle(0);
        besidePanel += screen->panelShown() ? 1 : 0;
        EXPECT_EQ(misplacedControls(screen->controlBar()), QStringList())
            << "window " << width << " wide, bar " << screen->controlBar().width()
            << (screen->panelShown() ? " beside the panel" : "");
    }
    ASSERT_TRUE(shown<QWidget>(QStringLiteral("audioTrack")));
    EXPECT_GT(besidePanel, 20);
    // With room to spare the row keeps its full spacing.
    EXPECT_FALSE(screen->controlBar().isCompact());
    EXPECT_EQ(screen->controlBar().itemSpacing(), ControlBar::spacing);
}

TEST_F(TourPlacement, TheEmptyHomePageShowsEveryLineOfItsMessage) {
    ASSERT_TRUE(library->entries().isEmpty());
    model->setMode(AppMode::library);
    model->setPage(LibraryPage::home());
    for (int width : {900, 1100, 1280, 1600}) {
        window->resize(width, 800);
        settle(50);
        const auto* message = shown<QLabel>(QStringLiteral("emptyLibraryMessage"));
        ASSERT_NE(message, nullptr);
        EXPECT_GE(message->height(), message->heightForWidth(message->width()))
            << "window " << width << " wide, message " << message->width() << " wide";
    }
}

TEST_F(TourPlacement, TheSidebarsWidgetRowsStartWhereTheOthersDo) {
    model->setMode(AppMode::library);
    settle(100);
    const auto* list = shown<QAbstractItemView>(QStringLiteral("sidebarList"));
    ASSERT_NE(list, nullptr);
    const QWidget& rows = *list->viewport();
    const struct {
        const char* symbol;
        const char* title;
    } widgetRows[] = {{"offlineSymbol", "offlineTitle"},
                      {"sync-devices-item-symbol", "sync-devices-item-label"}};
    std::vector<std::pair<int, int>> starts;
    for (const auto& row : widgetRows) {
        const auto* symbol = shown<QLabel>(QLatin1String(row.symbol));
        const auto* title = shown<QLabel>(QLatin1String(row.title));
        ASSERT_NE(symbol, nullptr) << row.symbol;
        ASSERT_NE(title, nullptr) << row.title;
        starts.emplace_back(leftIn(*symbol, rows), leftIn(*title, rows));
    }
    EXPECT_EQ(starts[1].first, starts[0].first) << "symbols";
    EXPECT_EQ(starts[1].second, starts[0].second) << "titles";
}

TEST_F(TourPlacement, TheVideoTableKeepsToThePageHeadersSideLines) {
    defaults->set(QStringLiteral("libraryLayout"), QStringLiteral("list"));
    playStored(QStringLiteral("jNQXAC9IVRw"), 600);
    model->setMode(AppMode::library);
    model->setPage(LibraryPage::of(LibraryPage::Kind::all));
    for (int width : {1000, 1280}) {
        window->resize(width, 800);
        settle(100);
        auto* page = shown<VideoListPage>();
        ASSERT_NE(page, nullptr);
        auto* table = page->findChild<VideoTable*>();
        ASSERT_TRUE(table && table->isVisible());
        const QHeaderView& header = *table->horizontalHeader();
        const QWidget& title = *page->findChild<QWidget*>(QStringLiteral("pageTitle"));
        EXPECT_GE(leftIn(header, *page), leftIn(title, *page)) << width;
        EXPECT_EQ(leftIn(*table->viewport(), *page), leftIn(header, *page)) << width;
        const int lastEnd = leftIn(header, *page) + header.length();
        EXPECT_LE(lastEnd, page->width() - PageHeader::sideMargin) << width;
    }
}
