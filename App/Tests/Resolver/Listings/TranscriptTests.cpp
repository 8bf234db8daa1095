// Transcript paragraphs made of caption cues, and machine-translated tracks.
#include "ListingsTestSupport.h"
#include "Resolver/Transcript.h"

#include <QLocale>

using namespace orvane;

namespace {

// Checks how caption cues are grouped into transcript paragraphs and how a caption track is turned
// into its machine-translated form. A paragraph closes by the time since its first cue or by the
// length it has already reached, and its text is tidied once the cues are joined. The translation
// tests rewrite the track's URL query and label; the label depends on the default locale, so tests
// that compare it hold a ScopedLocale while they run.
std::vector<TranscriptLine> paragraphsOf(const std::vector<CaptionCue>& cues) {
    return Resolver::paragraphs(cues);
}

// A locale for the test's duration.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
    }
    ~ScopedLocale() { QLocale::setDefault(previous_); }

private:
    // Initialised before the constructor's body runs, so it holds the default locale from before
    // the change, ready for the destructor to put back.
    QLocale previous_;
};

CaptionTrack english(QString url) {
    return CaptionTrack{"en", "English", false, std::move(url), QString("vtt")};
}

} // namespace

TEST(TranscriptParagraphs, CuesWithin15SecondsOfTheFirstShareAParagraph) {
    EXPECT_TRUE(paragraphsOf({}).empty());
    // Time is measured from the paragraph's first cue, not from the previous one: "e" comes 0.2 s
    // after "d" but 15.1 s after "a", so it opens a new paragraph.
    EXPECT_EQ(
        paragraphsOf({{0, 1, "a"}, {5, 6, "b"}, {10, 11, "c"}, {14.9, 15, "d"}, {15.1, 16, "e"}}),
        (std::vector<TranscriptLine>{{0, 0, "a b c d"}, {1, 15.1, "e"}}));
    // The limit itself still belongs to the paragraph: 17 - 2 is exactly 15 and stays, 17.01
    // doesn't.
    EXPECT_EQ(paragraphsOf({{2, 3, "a"}, {17, 18, "at exactly 15 s"}, {17.01, 18, "b"}}),
              (std::vector<TranscriptLine>{{0, 2, "a at exactly 15 s"}, {1, 17.01, "b"}}));
}

TEST(TranscriptParagraphs, ALongParagraphIsCutAfter240Characters) {
    // Characters are what the user sees: e and a combining accent are one.
    const QString accented = QString::fromUtf8("e\u0301").repeated(240);
    // The text is 480 code units long but 240 characters, so a count of code units would have cut
    // before "next".
    const std::vector<TranscriptLine> kept = paragraphsOf({{0, 1, accented}, {1, 2, "next"}});
    ASSERT_EQ(kept.size(), 1u) << "240 characters still take the next cue";
    EXPECT_EQ(kept[0].text, accented + " next");

    // One character over the limit closes the paragraph although the next cue is a second later.
    // The count starts again there, so "more" joins "next".
    const QString longer = QString("x").repeated(241);
    EXPECT_EQ(paragraphsOf({{0, 1, longer}, {1, 2, "next"}, {2, 3, "more"}}),
              (std::vector<TranscriptLine>{{0, 0, longer}, {1, 1, "next more"}}));
    // The length is looked at before a cue is added, so a paragraph may end
    // past 240 by its last cue.
    const QString half = QString("y").repeated(200);
    // At 200 characters the second cue is still taken, giving 401 with the space; only then does
    // "z" start anew.
    EXPECT_EQ(paragraphsOf({{0, 1, half}, {1, 2, half}, {2, 3, "z"}}),
              (std::vector<TranscriptLine>{{0, 0, half + " " + half}, {1, 2, "z"}}));
}

TEST(TranscriptParagraphs, LineFeedsBecomeSpacesAndBlankParagraphsTakeNoId) {
    // The cue at 20 s forms a paragraph of its own that trims to nothing, so id 1 goes to the one
    // at 40 s. Trimming is done on the joined paragraph: the tab after "three" survives because
    // "four" follows it.
    EXPECT_EQ(paragraphsOf({{0, 1, "a"},
                            {20, 21, " \n\t"},
                            {40, 41, QString::fromUtf8("\u00a0one\ntwo  three\t")},
                            {41, 42, "four"}}),
              (std::vector<TranscriptLine>{{0, 0, "a"}, {1, 40, "one two  three\t four"}}));
}

TEST(TranslatedTrack, AsksTheSiteForTheTargetLanguage) {
    const ScopedLocale locale("en_US");
    // The escaped sig value must come through exactly as written, so the query can't be decoded
    // and encoded again on the way.
    const CaptionTrack source =
        english("https://www.youtube.com/api/timedtext?v=dQw4w9WgXcQ&sig=a%2Bb%3D&lang=en&fmt=vtt");
    const CaptionTrack translated = Resolver::translated(source, "de");
    EXPECT_EQ(
        translated,
        (CaptionTrack{"de-from-en", "German (auto-translated)", true,
                      "https://www.youtube.com/api/timedtext?v=dQw4w9WgXcQ&sig=a%2Bb%3D&lang=en"
                      "&fmt=json3&tlang=de",
                      std::nullopt}));
    EXPECT_EQ(source.lang, "en");
}

TEST(TranslatedTrack, ReplacesAnEarlierTargetAndAddsAQueryWhenThereIsNone) {
    const ScopedLocale locale("en_US");
    struct Case {
        QString url;
        QString translated;
    };
    // Each earlier target goes, even with its name percent-encoded (%6C is "l"), and the new one
    // is added at the end. An empty query leaves no stray "&". Text that is no valid URL comes
    // back unchanged.
    const std::vector<Case> cases = {
        {"https://s.example/tt?tlang=fr&v=1&tlang=es", "https://s.example/tt?v=1&fmt=json3&tlang=pt-BR"},
        {"https://s.example/tt?t%6Cang=fr&v=1", "https://s.example/tt?v=1&fmt=json3&tlang=pt-BR"},
        {"https://s.example/tt", "https://s.example/tt?fmt=json3&tlang=pt-BR"},
        {"https://s.example/tt?", "https://s.example/tt?fmt=json3&tlang=pt-BR"},
        {"https://exa mple.com/tt?v=1", "https://exa mple.com/tt?v=1"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        EXPECT_EQ(Resolver::translated(english(c.url), "pt-BR").url, c.translated);
    }
}

TEST(TranslatedTrack, IsAlwaysServedAsTheJsonItSaysItIs) {
    struct Case {
        std::optional<QString> format;
        QString url;
        QString translated;
    };
    const std::vector<Case> cases = {
        // A JSON source keeps its query; only the target is added.
        {std::nullopt, "https://s.example/tt?v=1&fmt=json3", "https://s.example/tt?v=1&fmt=json3&tlang=de"},
        {std::nullopt, "https://s.example/tt?v=1", "https://s.example/tt?v=1&tlang=de"},
        // A URL asking for WebVTT is asked for JSON instead, whatever the track says.
        {std::nullopt, "https://s.example/tt?fmt=vtt&v=1", "https://s.example/tt?v=1&fmt=json3&tlang=de"},
        {QString("vtt"), "https://s.example/tt?v=1&fmt=vtt&fmt=srv3", "https://s.example/tt?v=1&fmt=json3&tlang=de"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        const CaptionTrack translated =
            Resolver::translated(CaptionTrack{"en", "English", false, c.url, c.format}, "de");
        EXPECT_EQ(translated.url, c.translated);
        // The format is cleared even when the source track said "vtt", to agree with the rewritten
        // URL.
        EXPECT_EQ(translated.format, std::nullopt);
    }
}

TEST(TranslatedTrack, NamesTheTargetInTheCurrentLocale) {
    {
        // The inner block ends this locale before the next one is set, so each name is looked up
        // under its own.
        const ScopedLocale locale("de_DE");
        EXPECT_EQ(Resolver::translated(english("https://s.example/tt"), "fr").name,
                  QString::fromUtf8("Französisch (auto-translated)"));
    }
    const ScopedLocale locale("en_US");
    EXPECT_EQ(Resolver::translated(english("https://s.example/tt"), "qqq").name,
              "qqq (auto-translated)")
        << "a code without a name stands for itself";
}
