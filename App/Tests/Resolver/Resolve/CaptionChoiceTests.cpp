// The caption tracks a video offers, in the order the user sees them.
#include "Models/YTInfo.h"
#include "ResolveTestSupport.h"
#include "Resolver/CaptionChoice.h"

#include <gtest/gtest.h>

using namespace orvane;
using orvane::testing::languagesPreferring;

namespace {

// A caption file of a language in one format.
json::Value file(const std::string& lang, const std::string& ext, const char* name = nullptr) {
    json::Value value{{"ext", ext}, {"url", "https://captions.example/" + lang + "." + ext}};
    if (name)
        value["name"] = name;
    return value;
}

json::Value files(std::initializer_list<json::Value> forms) {
    json::Value list = json::Value::array();
    for (const json::Value& form : forms)
        list.push_back(form);
    return list;
}

YTInfo info(json::Value fields) {
    fields["id"] = "wKq3Hn0Ra7E";
    fields["title"] = "Dovetails";
    return json::decode<YTInfo>(fields);
}

// lang, name, auto, and the format the track will be read as.
struct Expected {
    QString lang;
    QString name;
    bool isAuto = false;
    QString format = "json3";
};

void expectTracks(const std::vector<CaptionTrack>& tracks, const std::vector<Expected>& expected) {
    ASSERT_EQ(tracks.size(), expected.size()) << ::testing::PrintToString(tracks);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tracks[i].lang, expected[i].lang);
        EXPECT_EQ(tracks[i].name, expected[i].name);
        EXPECT_EQ(tracks[i].isAuto, expected[i].isAuto);
        EXPECT_EQ(tracks[i].format.value_or("json3"), expected[i].format);
        // The address is the chosen file's, so the format tells how it reads.
        const QString lang = expected[i].lang;
        EXPECT_EQ(tracks[i].url, "https://captions.example/" + lang + "." + expected[i].format);
    }
}

} // namespace

TEST(CaptionTracks, NoCaptionsGiveNoTracks) {
    EXPECT_TRUE(Resolver::captionTracks(info({}), languagesPreferring({"fr-FR"})).empty());
    EXPECT_TRUE(
        Resolver::captionTracks(info({{"subtitles", json::Value::object()},
                                      {"automatic_captions", {{"en", json::Value::array()}}}}),
                                languagesPreferring({"fr-FR"}))
            .empty());
}

// The example of a video in American English watched by a French speaker.
TEST(CaptionTracks, SourceThenUserThenAutomaticThenOthers) {
    const YTInfo video = info({
        {"language", "en-US"},
        {"subtitles",
         {{"fr", files({file("fr", "json3", "French")})},
          {"en-GB", files({file("en-GB", "json3", "English (UK)")})},
          {"es", files({file("es", "json3", "Spanish")})},
          {"de", files({file("de", "json3", "German")})},
          {"live_chat", files({file("live_chat", "json3")})}}},
        {"automatic_captions",
         {{"en", files({file("en", "json3")})}, {"fr", files({file("fr", "json3")})}}},
    });
    expectTracks(Resolver::captionTracks(video, languagesPreferring({"fr-FR", "en-US"})),
                 {{"en-GB", "English (UK)"},
                  {"fr", "French"},
                  {"en", "English (auto-generated)", true},
                  {"de", "German"},
                  {"es", "Spanish"}});
}

TEST(CaptionTracks, PreferredFormOfALanguage) {
    const YTInfo video = info({
        {"language", "en"},
        {"subtitles",
         {{"en", files({file("en", "vtt", "English"), file("en", "srv3"),
                        file("en", "json3", "English")})},
          {"de", files({file("de", "srv3"), file("de", "vtt", "German")})},
          {"it", files({file("it", "srv3"), file("it", "ttml")})}}},
    });
    expectTracks(Resolver::captionTracks(video, languagesPreferring({"en"})),
                 {{"en", "English"}, {"de", "German", false, "vtt"}});
}

TEST(CaptionTracks, SourceLanguageFromTheOriginalAutomaticTrack) {
    // No language: the first "-orig" key names it, and that key is preferred.
    const YTInfo german = info({{"automatic_captions",
                                 {{"de", files({file("de", "json3")})},
                                  {"de-orig", files({file("de-orig", "vtt")})},
                                  {"en", files({file("en", "json3")})}}}});
    expectTracks(Resolver::captionTracks(german, languagesPreferring({"de-CH"})),
                 {{"de-orig", "German (auto-generated)", true, "vtt"}});
    // An "-orig" key without a usable form gives way to the plain one.
    const YTInfo unusable = info(
        {{"language", "de"},
         {"automatic_captions",
          {{"de-orig", files({file("de-orig", "srv1")})}, {"de", files({file("de", "json3")})}}}});
    expectTracks(Resolver::captionTracks(unusable, languagesPreferring({"de"})),
                 {{"de", "German (auto-generated)", true}});
    // Neither: English.
    const YTInfo plain = info({{"automatic_captions", {{"en", files({file("en", "json3")})}}}});
    expectTracks(Resolver::captionTracks(plain, languagesPreferring({"en-GB"})),
                 {{"en", "English (auto-generated)", true}});
}

TEST(CaptionTracks, TranslationIntoTheUsersLanguageOnlyWhenNothingCoversIt) {
    const json::Value automatic{{"en-orig", files({file("en-orig", "json3")})},
                                {"de", files({file("de", "json3")})},
                                {"fr", files({file("fr", "vtt")})}};
    const YTInfo video = info({{"language", "en"}, {"automatic_captions", automatic}});
    expectTracks(
        Resolver::captionTracks(video, languagesPreferring({"de-AT"})),
        {{"en-orig", "English (auto-generated)", true}, {"de", "German (auto-translated)", true}});
    // Its own format, as the file it names serves it.
    expectTracks(Resolver::captionTracks(video, languagesPreferring({"fr"})),
                 {{"en-orig", "English (auto-generated)", true},
                  {"fr", "French (auto-translated)", true, "vtt"}});
    // The user's language is the video's.
    expectTracks(Resolver::captionTracks(video, languagesPreferring({"en-GB"})),
                 {{"en-orig", "English (auto-generated)", true}});
    // A creator track in a regional form of the user's language covers it.
    const YTInfo covered = info({{"language", "en"},
                                 {"subtitles", {{"de-AT", files({file("de-AT", "json3")})}}},
                                 {"automatic_captions", automatic}});
    expectTracks(Resolver::captionTracks(covered, languagesPreferring({"de"})),
                 {{"de-AT", "de-AT"}, {"en-orig", "English (auto-generated)", true}});
    // No preferred languages at all: English.
    const YTInfo spanish =
        info({{"language", "es"},
              {"automatic_captions",
               {{"es", files({file("es", "json3")})}, {"en", files({file("en", "json3")})}}}});
    expectTracks(
        Resolver::captionTracks(spanish, languagesPreferring({})),
        {{"es", "Spanish (auto-generated)", true}, {"en", "English (auto-translated)", true}});
}

TEST(CaptionTracks, NamesAndOrderWithinAPriority) {
    const YTInfo video = info({
        {"language", "ja"},
        {"subtitles",
         {{"xx", files({file("xx", "json3")})},
          {"en-GB", files({file("en-GB", "json3")})},
          {"it", files({file("it", "json3")})},
          // Decomposed: composed, É sorts after every ASCII letter.
          {"fj", files({file("fj", "json3", "E\u0301cosse")})},
          {"fi", files({file("fi", "json3", "Fidji")})},
          {"aa", files({file("aa", "json3", "Italian")})}}},
    });
    // Names from the platform, else the code; equal names keep the map's order.
    expectTracks(Resolver::captionTracks(video, languagesPreferring({"ko"})),
                 {{"en-GB", "British English"},
                  {"fi", "Fidji"},
                  {"aa", "Italian"},
                  {"it", "Italian"},
                  {"xx", "xx"},
                  {"fj", "E\u0301cosse"}});
}
