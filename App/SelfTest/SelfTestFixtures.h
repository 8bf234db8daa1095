// The fixed links the self-test's groups run against, in the forms of the
// sites they stand for. A test build may name a JSON file in
// ORVANE_SELFTEST_FIXTURES that replaces them (the offline fixture kit points
// the links at its loopback server); every key of the file is optional and a
// missing one keeps its built-in value.
#pragma once

#include "Shell/StartModes.h"

#include <QString>
#include <optional>

namespace orvane {

struct SelfTestFixtures {
    // A public playlist of the main site.
    QString playlist =
        QStringLiteral("https://www.youtube.com/playlist?list=PLrAXtmErZgOeiKm4sgNOknGvNjby9efdf");
    // Three different main-site ids.
    QString mainIDs[3] = {QStringLiteral("jNQXAC9IVRw"), QStringLiteral("dQw4w9WgXcQ"),
                          QStringLiteral("9bZkp7q5f0w")};
    // The talk site: its domain, its talks path, one talk and its numeric id.
    QString talkDomain = QStringLiteral("ted.com");
    QString talksPath = QStringLiteral("/talks");
    QString talksListing = QStringLiteral("https://www.ted.com/talks");
    QString talkPage =
        QStringLiteral("https://www.ted.com/talks/sir_ken_robinson_do_schools_kill_creativity");
    QString talkNumericID = QStringLiteral("66");
    QString madeUpTalk = QStringLiteral("https://www.ted.com/talks/orvane_self_test_no_such_talk");
    // A third site's embed link: "/videos/embed/" and a 36-character id.
    QString embedLink =
        QStringLiteral("https://framatube.org/videos/embed/9c9de5e8-0a1e-484a-b099-e80766180a6d");
    // A video whose site demands a sign-in.
    QString signInVideo = QStringLiteral("https://www.instagram.com/p/Cw0s2tYNYj1/");
    // A media archive item (resolved to a direct MP4 with its page), its key,
    // and a direct link to its file (596 s long).
    QString archiveItem = QStringLiteral("https://archive.org/details/BigBuckBunny_124");
    QString archiveKey = QStringLiteral("archiveorg.BigBuckBunny_124");
    QString archiveFile = QStringLiteral(
        "https://archive.org/download/BigBuckBunny_124/Content/big_buck_bunny_720p_surround.mp4");
    double archiveFileLength = 596;
    // Only in the test page, compared as text.
    QString pageImage = QStringLiteral("https://placehold.co/320x180.png");
    QString pageFile = QStringLiteral("https://placehold.co/clip.mp4");
    QString talkWord = QStringLiteral("Talk");

    // The talk's library key: "tedtalk." and its numeric id.
    QString talkKey() const { return QStringLiteral("tedtalk.") + talkNumericID; }

    // The built-in table, replaced key by key from ORVANE_SELFTEST_FIXTURES
    // when it names a readable JSON object; error tells why a named file was
    // not used.
    static SelfTestFixtures load(const EnvironmentLookup& environment, QString* error = nullptr);
};

} // namespace orvane
