// The main site's video id named by a bare id or a link.
#include "Models/VideoID.h"
#include "Platform/Testing/QtPrinters.h"

#include <gtest/gtest.h>

using namespace orvane;

TEST(VideoIDFrom, Cases) {
    const std::pair<QString, std::optional<QString>> cases[] = {
        // A bare id, exactly and case-sensitively.
        {"aBcDeFgHiJ0", "aBcDeFgHiJ0"},
        {"aBcDeFgHiJ0\n", std::nullopt},
        {" aBcDeFgHiJ0", std::nullopt},
        {"aBcDeFgHiJ", std::nullopt},
        // Links of the site in their forms.
        {"https://www.youtube.com/watch?v=aBcDeFgHiJ0", "aBcDeFgHiJ0"},
        {"https://m.youtube.com/watch?feature=share&v=aBcDeFgHiJ0&t=5", "aBcDeFgHiJ0"},
        {"youtube.com/watch?v=aBcDeFgHiJ0", "aBcDeFgHiJ0"},
        {"HTTPS://WWW.YOUTUBE.COM/watch?v=aBcDeFgHiJ0", "aBcDeFgHiJ0"},
        {"https://youtu.be/aBcDeFgHiJ0?t=42", "aBcDeFgHiJ0"},
        {"https://www.youtube.com/shorts/aBcDeFgHiJ0", "aBcDeFgHiJ0"},
        {"https://www.youtube.com/live/aBcDeFgHiJ0?si=x", "aBcDeFgHiJ0"},
        {"https://www.youtube-nocookie.com/embed/aBcDeFgHiJ0", "aBcDeFgHiJ0"},
        {"https://www.youtube.com/watch?v=aBcDeFgHiJ0xyz", "aBcDeFgHiJ0"}, // cut to 11
        {"https://www.youtube.com/watch?list=PL1&v=first123456&w=v=second12345", "first123456"},
        // The id places are case-sensitive.
        {"https://www.youtube.com/watch?V=aBcDeFgHiJ0", std::nullopt},
        {"https://www.youtube.com/SHORTS/aBcDeFgHiJ0", std::nullopt},
        // Links that do not name the site.
        {"https://clips.example.net/watch?v=aBcDeFgHiJ0", std::nullopt},
        {"https://notyoutube.com/watch?v=aBcDeFgHiJ0", std::nullopt},
        {"https://youtube.com.evil.example/watch?v=aBcDeFgHiJ0", std::nullopt},
        {"https://www.youtube.com", std::nullopt},
        // Named but without an id.
        {"https://www.youtube.com/watch?v=short", std::nullopt},
        {"https://www.youtube.com/@workshopnotes", std::nullopt},
        {"https://www.youtube.com/playlist?list=PL1234567890", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(VideoID::from(text), expected) << text.toStdString();
}
