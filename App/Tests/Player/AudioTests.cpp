// Audio renditions with the scripted player: the default choice by the
// video's language, the user's choice, a rebuilt item choosing afresh, and
// listen mode's cap.
#include "ModelFixture.h"

namespace orvane::testing {
namespace {

// The tests write a language into a library entry, open it in a PlayerModel and let the fake
// player offer audio options. The model reads the options and picks one when becomeReady is
// called, so they must be set on the fake before that. The fake records the selections it is asked
// for, which lets a test compare what the model reports with what reached the player. Options
// built here have no title, so their display name has to come from the language.
PlayerAudioOption option(std::int64_t id, const char* language, bool isDefault = false) {
    return PlayerAudioOption{id, QString::fromLatin1(language), QString(), isDefault};
}

class AudioTest : public ModelFixture {
protected:
    // An existing model is reused, so a second call in one test moves the same model on to another
    // video. The language is stored before the video opens, because the choice at becomeReady
    // depends on it.
    PlayerModel& openWithLanguage(const QString& id, std::optional<QString> language) {
        PlayerModel& m = model ? *model : makeModel();
        storedEntry(id, 600, 0, 3600);
        library->update(id, true, [&](LibraryEntry& e) { e.meta.language = language; });
        openAndWait(id);
        return m;
    }
};

// A match on the main part of the language tag wins, whatever its case, so en takes en-US. Next
// comes the option marked as default, and otherwise nothing is selected. An unknown language
// counts as English, even against a German default.
TEST_F(AudioTest, TheVideosLanguageIsChosenElseTheStreamsDefault) {
    struct Case {
        const char* name;
        std::optional<QString> language;
        std::optional<std::vector<PlayerAudioOption>> options;
        std::optional<std::int64_t> selected;
    };
    const Case cases[] = {
        {"a regional tag", QStringLiteral("en"), {{option(1, "en-US"), option(2, "de")}}, 1},
        {"upper case", QStringLiteral("DE"), {{option(1, "en"), option(2, "de", true)}}, 2},
        {"the default", QStringLiteral("en"), {{option(1, "de"), option(2, "fr", true)}}, 2},
        {"English when unknown", std::nullopt, {{option(1, "de", true), option(2, "en")}}, 2},
        {"no match, no default", QStringLiteral("ja"), {{option(1, "de"), option(2, "fr")}}, {}},
        {"no audio", QStringLiteral("en"), std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new model for each row keeps the options and recorded selections of the row before out
        // of the comparison.
        makeModel();
        PlayerModel& m = openWithLanguage(videoA, c.language);
        EXPECT_TRUE(m.audioOptions().empty()) << "before the item is ready";
        fake->audio = c.options;
        fake->becomeReady();
        EXPECT_EQ(m.audioOptions(), c.options.value_or(std::vector<PlayerAudioOption>{}));
        EXPECT_EQ(m.selectedAudio() ? std::optional(m.selectedAudio()->id) : std::nullopt,
                  c.selected);
        // Where nothing is chosen, the player must get no selection call at all.
        EXPECT_EQ(fake->audioSelections, c.selected ? std::vector<std::int64_t>{*c.selected}
                                                    : std::vector<std::int64_t>{});
    }
}

TEST_F(AudioTest, TheUsersChoiceLastsUntilTheItemIsRebuilt) {
    PlayerModel& m = makeModel();
    // With no item loaded there is nothing to select on, so the call leaves no choice behind.
    m.selectAudio(option(2, "de"));
    EXPECT_FALSE(m.selectedAudio()) << "no item";

    openWithLanguage(videoA, QStringLiteral("en"));
    fake->audio = {{option(1, "en", true), option(2, "de")}};
    fake->becomeReady();
    m.selectAudio(m.audioOptions()[1]);
    EXPECT_EQ(m.selectedAudio()->id, 2);
    // The 1 is the model's own choice by language at becomeReady, the 2 is the user's.
    EXPECT_EQ(fake->audioSelections, (std::vector<std::int64_t>{1, 2}));

    // A failed item is rebuilt; the new one chooses by language again.
    resolveTo(mainSiteHLS(videoA, 600, QStringLiteral("http://127.0.0.1:9/m.m3u8"),
                          clock.now().unixSeconds() + 7200));
    // Counted before the failure, so that the wait below sees exactly one further load.
    const std::size_t loads = fake->loads.size();
    fake->fail(QStringLiteral("connection reset"));
    ASSERT_TRUE(waitUntil([&] { return fake->loads.size() == loads + 1; }));
    EXPECT_EQ(m.selectedAudio()->id, 2) << "the same video keeps it until the item is ready";
    fake->becomeReady();
    // The rebuilt item offers the same options, and the video's language, en, picks 1 over the
    // user's earlier 2.
    EXPECT_EQ(m.selectedAudio()->id, 1);

    // Another video starts with none.
    openWithLanguage(videoB, std::nullopt);
    EXPECT_TRUE(m.audioOptions().empty());
    EXPECT_FALSE(m.selectedAudio());
}

TEST_F(AudioTest, ListenModeCapsTheCurrentAndEveryNewItem) {
    PlayerModel& m = makeModel();
    m.setListenMode(true);
    EXPECT_TRUE(m.listenMode());
    EXPECT_TRUE(fake->peakBitRates.empty()) << "no item yet";

    openWithLanguage(videoA, std::nullopt);
    // The cap set before any item existed travels in the load's settings, not in a separate call.
    EXPECT_EQ(fake->lastLoad().settings.peakBitRate, 150000);
    m.setListenMode(true);
    m.setListenMode(false);
    // Switching on while already on still sends 150000, and switching off sends no value, which
    // lifts the cap.
    EXPECT_EQ(fake->peakBitRates, (std::vector<std::optional<double>>{150000, std::nullopt}));
    openWithLanguage(videoB, std::nullopt);
    EXPECT_FALSE(fake->lastLoad().settings.peakBitRate);
    EXPECT_FALSE(m.listenMode());
}

TEST_F(AudioTest, AnOptionIsNamedByItsTitleElseItsLanguage) {
    EXPECT_EQ(
        PlayerModel::audioDisplayName({1, QStringLiteral("de"), QStringLiteral("Deutsch"), false}),
        QStringLiteral("Deutsch"));
    // The exact wording is left open: any name passes that is neither empty nor the bare tag.
    const QString german = PlayerModel::audioDisplayName(option(1, "de"));
    EXPECT_FALSE(german.isEmpty());
    EXPECT_NE(german, QStringLiteral("de"));
    EXPECT_EQ(PlayerModel::audioDisplayName(option(1, "")), QString());
}

} // namespace
} // namespace orvane::testing
