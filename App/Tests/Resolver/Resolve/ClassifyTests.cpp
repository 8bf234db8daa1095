// What a pasted text names, decided without the engine.
#include "ResolveTestSupport.h"
#include "Resolver/LinkKind.h"

#include <gtest/gtest.h>

using namespace orvane;
using Resolver::LinkKind;

TEST(Classify, Cases) {
    const QString playlist = QStringLiteral("https://www.youtube.com/playlist?list=");
    const std::pair<QString, std::optional<LinkKind>> cases[] = {
        // Videos of the site, in every link form and as a bare id.
        {"https://youtu.be/wKq3Hn0Ra7E", LinkKind::video("wKq3Hn0Ra7E")},
        {"https://www.youtube.com/watch?v=wKq3Hn0Ra7E&t=42s", LinkKind::video("wKq3Hn0Ra7E")},
        {"https://m.youtube.com/watch?v=wKq3Hn0Ra7E", LinkKind::video("wKq3Hn0Ra7E")},
        {"youtube.com/shorts/wKq3Hn0Ra7E", LinkKind::video("wKq3Hn0Ra7E")},
        {"HTTPS://WWW.YOUTUBE.COM/watch?v=wKq3Hn0Ra7E", LinkKind::video("wKq3Hn0Ra7E")},
        {"  wKq3Hn0Ra7E \n", LinkKind::video("wKq3Hn0Ra7E")},
        // A video opened in a playlist; the site's mixes are never lists.
        {"https://www.youtube.com/watch?v=wKq3Hn0Ra7E&list=PLx7Qd-_3kF",
         LinkKind::videoInList("wKq3Hn0Ra7E", playlist + "PLx7Qd-_3kF")},
        {"https://www.youtube.com/watch?v=wKq3Hn0Ra7E&list=RDwKq3Hn0Ra7E&start_radio=1",
         LinkKind::video("wKq3Hn0Ra7E")},
        {"https://youtu.be/wKq3Hn0Ra7E?list=OLAK5uy_kT2",
         LinkKind::videoInList("wKq3Hn0Ra7E", playlist + "OLAK5uy_kT2")},
        // Playlists get a fresh address; the first list parameter counts.
        {"https://m.youtube.com/playlist?feature=share&list=PLx7Qd-_3kF#top",
         LinkKind::list(playlist + "PLx7Qd-_3kF")},
        {"youtube.com/playlist?list=PLa&list=PLb", LinkKind::list(playlist + "PLa")},
        // A list parameter needs its "?" or "&".
        {"https://www.youtube.com/feed/xlist=PLa", std::nullopt},
        // Channels keep the address as typed (trimmed).
        {" https://www.youtube.com/@workshopnotes\t",
         LinkKind::list("https://www.youtube.com/@workshopnotes")},
        {"https://www.youtube.com/channel/UCm3pB2yJ8wLx0tKq7fN4sdA/videos",
         LinkKind::list("https://www.youtube.com/channel/UCm3pB2yJ8wLx0tKq7fN4sdA/videos")},
        {"youtube.com/c/WorkshopNotes", LinkKind::list("youtube.com/c/WorkshopNotes")},
        {"https://www.youtube.com/user/workshopnotes",
         LinkKind::list("https://www.youtube.com/user/workshopnotes")},
        // The channel test is case-sensitive, the site-link test is not.
        {"HTTPS://WWW.YOUTUBE.COM/@WORKSHOPNOTES", std::nullopt},
        // Site links naming nothing playable.
        {"https://www.youtube.com/feed/subscriptions", std::nullopt},
        {"https://youtube.com", std::nullopt},
        // Other web pages.
        {"https://clipsite.example/v/48213077",
         LinkKind::page("https://clipsite.example/v/48213077")},
        {"http://notyoutube.com/watch?v=wKq3Hn0Ra7E",
         LinkKind::page("http://notyoutube.com/watch?v=wKq3Hn0Ra7E")},
        {"https://youtube.com.evil.example/watch?v=wKq3Hn0Ra7E",
         LinkKind::page("https://youtube.com.evil.example/watch?v=wKq3Hn0Ra7E")},
        // The embed domain is no site link: a page with its scheme, a video
        // through the id parser without.
        {"https://www.youtube-nocookie.com/embed/wKq3Hn0Ra7E",
         LinkKind::page("https://www.youtube-nocookie.com/embed/wKq3Hn0Ra7E")},
        {"www.youtube-nocookie.com/embed/wKq3Hn0Ra7E", LinkKind::video("wKq3Hn0Ra7E")},
        // Not web addresses.
        {"https://", std::nullopt},
        {"https://.example", std::nullopt},
        {"https://exa mple.org", std::nullopt},
        {"ftp://files.example.org/video.mp4", std::nullopt},
        {"dovetail joints for beginners", std::nullopt},
        {"", std::nullopt},
        {" \n\t ", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Resolver::classify(text), expected) << text.toStdString();
}
