/*
 * Lays an optional fixture file over the built-in links. load() starts from a default-built table,
 * opens the file the environment names and lets take() copy each text key it finds, with the one
 * number read apart. When the file cannot be opened or parsed, the built-in table is returned and
 * the reason goes to error if the caller gave one.
 */
#include "SelfTest/SelfTestFixtures.h"

#include "Platform/Json/Json.h"

#include <QFile>

namespace orvane {
namespace {

// An absent key leaves value untouched, which is how the built-in link survives.
void take(const json::ObjectReader& reader, const char* key, QString& value) {
    if (std::optional<QString> given = reader.optional<QString>(key))
        value = *given;
}

} // namespace

SelfTestFixtures SelfTestFixtures::load(const EnvironmentLookup& environment, QString* error) {
    SelfTestFixtures fixtures;
    const std::optional<QString> file = environment(QStringLiteral("ORVANE_SELFTEST_FIXTURES"));
    // Unset and empty both mean the built-in table, and neither counts as an error.
    if (!file || file->isEmpty())
        return fixtures;
    QFile input(*file);
    if (!input.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read %1").arg(*file);
        return fixtures;
    }
    try {
        const json::Parsed document = json::parse(input.readAll());
        const json::ObjectReader reader(document, "fixtures");
        take(reader, "playlist", fixtures.playlist);
        take(reader, "mainID1", fixtures.mainIDs[0]);
        take(reader, "mainID2", fixtures.mainIDs[1]);
        take(reader, "mainID3", fixtures.mainIDs[2]);
        take(reader, "talkDomain", fixtures.talkDomain);
        take(reader, "talksPath", fixtures.talksPath);
        take(reader, "talksListing", fixtures.talksListing);
        take(reader, "talkPage", fixtures.talkPage);
        take(reader, "talkNumericID", fixtures.talkNumericID);
        take(reader, "madeUpTalk", fixtures.madeUpTalk);
        take(reader, "embedLink", fixtures.embedLink);
        take(reader, "signInVideo", fixtures.signInVideo);
        take(reader, "archiveItem", fixtures.archiveItem);
        take(reader, "archiveKey", fixtures.archiveKey);
        take(reader, "archiveFile", fixtures.archiveFile);
        take(reader, "pageImage", fixtures.pageImage);
        take(reader, "pageFile", fixtures.pageFile);
        take(reader, "talkWord", fixtures.talkWord);
        if (std::optional<double> length = reader.optional<double>("archiveFileLength"))
            fixtures.archiveFileLength = *length;
    } catch (const std::exception& failure) {
        if (error)
            *error = QStringLiteral("%1 is not a fixture table: %2")
                         .arg(*file, QString::fromUtf8(failure.what()));
        // A failure can come after some keys were already taken, so a new table is returned and
        // not fixtures; otherwise the links could mix two sets.
        return SelfTestFixtures{};
    }
    return fixtures;
}

} // namespace orvane
