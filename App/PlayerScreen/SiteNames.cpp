/*
 * Turns a site key into a name for display: a fixed table first, then a capitalised form of the
 * key itself.
 */
#include "PlayerScreen/SiteNames.h"

#include <QHash>

namespace orvane::SiteNames {

QString displayName(const QString& key) {
    static const QHash<QString, QString> known{
        {QStringLiteral("tedtalk"), QStringLiteral("TED")},
        {QStringLiteral("ccc"), QStringLiteral("media.ccc.de")},
        {QStringLiteral("archiveorg"), QStringLiteral("Internet Archive")},
        {QStringLiteral("peertube"), QStringLiteral("PeerTube")},
        {QStringLiteral("twitchvod"), QStringLiteral("Twitch")},
        {QStringLiteral("dailymotion"), QStringLiteral("Dailymotion")},
        {QStringLiteral("vimeo"), QStringLiteral("Vimeo")},
        {QStringLiteral("generic"), QStringLiteral("Web")},
        {QStringLiteral("web"), QStringLiteral("Web")},
    };
    // The lookup is case-sensitive: "TedTalk" misses "tedtalk" and comes out as "Tedtalk".
    if (const auto found = known.constFind(key); found != known.constEnd())
        return *found;
    QString name = key.toLower();
    bool wordStart = true;
    for (QChar& c : name) {
        if (c.isLetterOrNumber()) {
            if (wordStart)
                c = c.toUpper();
            wordStart = false;
        } else {
            // Other characters stay in the name and start a new word; a digit does not, so
            // "my-site2go" becomes "My-Site2go".
            wordStart = true;
        }
    }
    return name;
}

} // namespace orvane::SiteNames
