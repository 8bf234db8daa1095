/*
 * Checks the name AddItemRow shows for a site key: listed keys get a fixed name, and other keys
 * get a capital on each word with the remaining letters lowered.
 */
#include "Collect/AddItemRow.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(SiteName, KnownKeysAndCapitalizedOthers) {
    const struct {
        const char* key;
        const char* name;
    } cases[] = {
        {"vimeo", "Vimeo"},
        {"generic", "Web"},
        {"web", "Web"},
        {"tedtalk", "TED"},
        {"archiveorg", "Internet Archive"},
        {"peertube", "PeerTube"},
        {"twitchvod", "Twitch"},
        {"dailymotion", "Dailymotion"},
        {"ccc", "media.ccc.de"},
        {"bandcamp", "Bandcamp"},
        {"soundCLOUD", "Soundcloud"},
        {"two words", "Two Words"},
        {"", ""},
    };
    // Streaming the key makes a failing row name itself.
    for (const auto& c : cases)
        EXPECT_EQ(AddItemRow::siteName(QString::fromUtf8(c.key)), QString::fromUtf8(c.name))
            << c.key;
}

} // namespace
} // namespace orvane
