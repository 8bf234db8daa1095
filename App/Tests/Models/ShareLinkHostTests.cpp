// The sync module builds the web links it shares without the application's
// video site constants (it has no Qt); both must name the same host.
#include "Models/VideoSite.h"
#include "OrvaneSync/ShareChoice.h"

#include <gtest/gtest.h>
#include <string_view>

namespace orvane {
namespace {

TEST(ShareLinkHostTest, SharedLinksUseTheVideoSitesShortLinkHost) {
    const std::string_view site(VideoSite::shortLinkHost.data(), VideoSite::shortLinkHost.size());
    EXPECT_EQ(sync::share::shortLinkHost, site);
    EXPECT_EQ(sync::share::youtubeLink("dQw4w9WgXcQ", std::nullopt),
              "https://" + std::string(site) + "/dQw4w9WgXcQ");
}

} // namespace
} // namespace orvane
