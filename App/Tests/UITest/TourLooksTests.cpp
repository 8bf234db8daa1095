// What the tour's shots show, measured on the real main window in the
// tour's light and dark palettes: every label of the main pages reads
// against what it is drawn on, the chosen segment of a segmented choice
// stands out from the others, and the full-screen bar's checked toggles
// keep a white symbol on a dark fill.
#include "Player/PlayerModel.h"
#include "Shell/Contrast.h"
#include "Shell/MainWindow.h"
#include "Shell/SegmentButton.h"
#include "TourFixture.h"
#include "UITest/UITourAppearance.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace orvane;

namespace {

struct Scheme {
    const char* name;
    UITourAppearance::Kind kind;
};

constexpr Scheme schemes[] = {{"light", UITourAppearance::Kind::light},
                              {"dark", UITourAppearance::Kind::dark}};

// What a widget is drawn on: the first of it and its parents that fills its
// own background (a scroll area's viewport, a panel, the window).
QColor backgroundOf(const QWidget& widget) {
    // The colour comes from the palette of the widget that fills, not from the label's own. A
    // window ends the walk even when it has no fill set.
    for (const QWidget* at = &widget; at; at = at->parentWidget())
        if (at->autoFillBackground() || at->isWindow())
            return at->palette().color(at->backgroundRole());
    return QApplication::palette().color(QPalette::Window);
}

QString describe(const QLabel& label) {
    return QString::fromLatin1(label.metaObject()->className()) + QLatin1Char(' ') +
           label.objectName() + QStringLiteral(" \"") + label.text().left(40) + QLatin1Char('"');
}

// The text labels on screen under root whose text is fainter than 4.5:1
// against what they are drawn on, links of rich text included.
QStringList faintLabels(QWidget& root) {
    QStringList faint;
    for (QLabel* label : root.findChildren<QLabel*>()) {
        // Labels of pages not on screen are found too, and a blank or zero-width label has no text
        // to read.
        if (!label->isVisible() || label->text().trimmed().isEmpty() || label->width() <= 0)
            continue;
        const QPalette::ColorGroup group =
            label->isEnabled() ? QPalette::Active : QPalette::Disabled;
        const QColor background = backgroundOf(*label);
        const QColor text = label->palette().color(group, label->foregroundRole());
        const double ratio = contrastRatio(text, background);
        if (ratio < textContrast)
            faint << describe(*label) + QStringLiteral(" at ") + QString::number(ratio, 'f', 2);
        // Links are drawn in the palette's Link colour instead of the label's text colour, so they
        // need a ratio of their own; one label can add two entries.
        if (label->text().contains(QLatin1String("<a "))) {
            const double link =
                contrastRatio(label->palette().color(group, QPalette::Link), background);
            if (link < textContrast)
                faint << describe(*label) + QStringLiteral(" link at ") +
                             QString::number(link, 'f', 2);
        }
    }
    return faint;
}

// The colour a segment is filled with, read from its own drawing beside
// its text.
QColor fillOf(QToolButton& segment) {
    // A drawn pixel is read because the palette alone does not tell what the segment paints. Its x
    // lies in the padding at the left, short of the text.
    const QImage drawn = segment.grab().toImage();
    return drawn.pixelColor(QPoint(SegmentButton::padding / 2 + 2, drawn.height() / 2) *
                            segment.devicePixelRatioF());
}

class TourLooks : public orvane::testing::TourFixture {
protected:
    // The base class comes first, as the window is made on what it sets up. The two chapters, 0 to
    // 120 and 120 to 600, cover the whole length of 600 and give the chapters panel something to
    // list.
    void SetUp() override {
        TourFixture::SetUp();
        showMainWindow(QSize(1280, 800));
        playStored(QStringLiteral("jNQXAC9IVRw"), 600,
                   {{0, 120, QStringLiteral("Opening")}, {120, 600, QStringLiteral("Rest")}});
        settle();
    }
    // The scheme is taken off before the base class tears the shell down, so that the last one set
    // is not carried into the next test.
    void TearDown() override {
        appearance.set(UITourAppearance::Kind::none);
        TourFixture::TearDown();
    }
    // The segments under root named in order: the one chosen must stand out
    // from each other one by 3:1.
    void expectChosenStandsOut(const QStringList& names, const char* scheme) {
        std::vector<QToolButton*> segments;
        for (const QString& name : names) {
            auto* segment = window->findChild<QToolButton*>(name);
            ASSERT_NE(segment, nullptr) << name.toStdString();
            ASSERT_TRUE(segment->isVisible()) << name.toStdString();
            segments.push_back(segment);
        }
        // The first checked segment counts as the chosen one. A second checked one, drawn alike,
        // would be measured as one of the others and fail with a ratio near 1.
        const auto chosen = std::find_if(segments.begin(), segments.end(),
                                         [](QToolButton* s) { return s->isChecked(); });
        ASSERT_NE(chosen, segments.end()) << names.join(u',').toStdString();
        const QColor chosenFill = fillOf(**chosen);
        for (QToolButton* other : segments) {
            if (other == *chosen)
                continue;
            EXPECT_GE(contrastRatio(chosenFill, fillOf(*other)), controlContrast)
                << scheme << ": " << (*chosen)->objectName().toStdString() << " "
                << chosenFill.name().toStdString() << " against "
                << other->objectName().toStdString() << " " << fillOf(*other).name().toStdString();
            // The text colour is asked for, not read from pixels, because the smoothed edges of
            // letters blend with the fill. The second argument is the checked state: false for the
            // others, true for the chosen one below.
            EXPECT_GE(contrastRatio(SegmentButton::textColor(other->palette(), false, true),
                                    fillOf(*other)),
                      textContrast)
                << scheme << ": the text of " << other->objectName().toStdString();
        }
        EXPECT_GE(
            contrastRatio(SegmentButton::textColor((*chosen)->palette(), true, true), chosenFill),
            textContrast)
            << scheme << ": the text of the chosen segment";
    }

    UITourAppearance appearance;
};

} // namespace

// Six library pages and five player panels are measured in each scheme, 22 lists in all. Comparing
// with an empty list makes a failure print the faint labels by name.
TEST_F(TourLooks, EveryLabelOfTheMainPagesReadsInBothSchemes) {
    const std::pair<const char*, LibraryPage> pages[] = {
        {"home", LibraryPage::home()},
        {"all", LibraryPage::of(LibraryPage::Kind::all)},
        {"up next", LibraryPage::of(LibraryPage::Kind::upNext)},
        {"offline", LibraryPage::of(LibraryPage::Kind::offline)},
        {"devices", LibraryPage::of(LibraryPage::Kind::devices)},
        {"search", LibraryPage::of(LibraryPage::Kind::search)},
    };
    for (const Scheme& scheme : schemes) {
        appearance.set(scheme.kind);
        model->setMode(AppMode::library);
        for (const auto& [name, page] : pages) {
            model->setPage(page);
            // The switch has to be finished first, or labels of the page before could still be
            // visible and be reported under the wrong name.
            settle(300);
            EXPECT_EQ(faintLabels(*window), QStringList())
                << scheme.name << " library page " << name;
        }
        model->setMode(AppMode::player);
        for (PlayerPanel panel : {PlayerPanel::chapters, PlayerPanel::transcript,
                                  PlayerPanel::notes, PlayerPanel::upNext, PlayerPanel::info}) {
            model->setPanel(panel);
            settle(300);
            EXPECT_EQ(faintLabels(*window), QStringList())
                << scheme.name << " player panel " << rawValue(panel).toStdString();
        }
    }
}

// The mode switch is measured in player mode and again in library mode, so both of its segments
// are seen once as chosen and once as not.
TEST_F(TourLooks, TheChosenSegmentStandsOutInBothSchemes) {
    for (const Scheme& scheme : schemes) {
        // The helper's assertions on finding a segment name only the segment, so the trace adds
        // the scheme.
        SCOPED_TRACE(scheme.name);
        appearance.set(scheme.kind);
        model->setMode(AppMode::player);
        settle(300);
        expectChosenStandsOut({QStringLiteral("modeNowPlaying"), QStringLiteral("modeLibrary")},
                              scheme.name);
        model->setMode(AppMode::library);
        model->setPage(LibraryPage::of(LibraryPage::Kind::search));
        settle(300);
        expectChosenStandsOut({QStringLiteral("modeNowPlaying"), QStringLiteral("modeLibrary")},
                              scheme.name);
        expectChosenStandsOut({QStringLiteral("searchLength-any"),
                               QStringLiteral("searchLength-medium"),
                               QStringLiteral("searchLength-long")},
                              scheme.name);
        // Adding videos gets a longer wait than the other steps, and is closed again below so that
        // the dark round starts without it.
        model->showAddVideos();
        settle(600);
        expectChosenStandsOut({QStringLiteral("add-upnext-0"), QStringLiteral("add-upnext-1"),
                               QStringLiteral("add-upnext-2")},
                              scheme.name);
        model->setShowAdd(false);
        settle(300);
    }
}

// The light scheme gives this test its force, since an ordinary button fill would be light there.
// The palette tells which colours are asked for and the grabbed pixel which fill is painted, so
// both are checked.
TEST_F(TourLooks, TheFullScreenBarsCheckedTogglesKeepTheirSymbolOnADarkFill) {
    appearance.set(UITourAppearance::Kind::light);
    model->setSponsorSkip(true);
    model->setPauseAtChapterEnd(true);
    model->setIsFullScreen(true);
    // The bars can hide by themselves, and the assertions below need the toggles on screen.
    model->pokeChrome();
    settle(400);
    for (const char* name : {"sponsorSkip", "chapterStop"}) {
        auto* toggle = window->findChild<QToolButton*>(QLatin1String(name));
        ASSERT_NE(toggle, nullptr) << name;
        ASSERT_TRUE(toggle->isVisible() && toggle->isChecked()) << name;
        const QPalette& palette = toggle->palette();
        EXPECT_GE(
            contrastRatio(palette.color(QPalette::ButtonText), palette.color(QPalette::Button)),
            textContrast)
            << name << ": its symbol on its fill";
        // The drawn fill at the button's corner, inside its frame.
        const QImage drawn = toggle->grab().toImage();
        // The grab is in device pixels: at a ratio of 2 the point 3,3 becomes 6,6.
        const QColor fill = drawn.pixelColor(QPoint(3, 3) * toggle->devicePixelRatioF());
        // Lightness runs from 0 to 255, so the limit is below the middle: a grey of #404040 gives
        // 64 and passes, white gives 255.
        EXPECT_LT(fill.lightness(), 110) << name << " is filled with " << fill.name().toStdString();
    }
    model->setIsFullScreen(false);
    settle(300);
}

// The Home shelf's "See All" is made in one scheme and read in the other:
// its drawn text keeps the link colour of the palette in use.
TEST_F(TourLooks, SeeAllTakesTheLinkColourOfTheSchemeItIsShownIn) {
    for (const Scheme& scheme : schemes) {
        SCOPED_TRACE(scheme.name);
        // Home is shown in the opposite scheme first, so that a colour kept from then would show
        // up: for light, the page is first dark and then switched.
        appearance.set(scheme.kind == UITourAppearance::Kind::dark ? UITourAppearance::Kind::light
                                                                   : UITourAppearance::Kind::dark);
        model->setMode(AppMode::library);
        model->setPage(LibraryPage::home());
        settle(300);
        appearance.set(scheme.kind);
        settle(300);
        QPushButton* seeAll = nullptr;
        for (auto* button : window->findChildren<QPushButton*>(QStringLiteral("seeAll")))
            if (button->isVisible())
                seeAll = button;
        ASSERT_NE(seeAll, nullptr);
        // The window is grabbed, not the button, so that the pixels include what lies behind the
        // text.
        const QImage drawn =
            window->grab(QRect(seeAll->mapTo(window, QPoint(0, 0)), seeAll->size())).toImage();
        const QColor background = QApplication::palette().color(QPalette::Window);
        // 1 is the ratio of two equal colours, the lowest there is. The strongest pixel stands for
        // the text, since smoothed edges are fainter; a link colour left from the other scheme can
        // keep that peak under the limit.
        double inked = 1;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                inked = std::max(inked, contrastRatio(drawn.pixelColor(x, y), background));
        EXPECT_GE(inked, textContrast);
    }
}
