// The string identity of a video: the main site's bare 11-character id, or a
// site word, "." and the site's own id (or a digest of it). Also turns a key
// back into the links and thumbnail address the application needs.
#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace orvane::VideoKey {

// The key for a video the engine reported with this extractor name and id.
// The same inputs give the same key on every machine and in every locale.
QString make(const std::optional<QString>& extractor, const QString& id);

// Exactly 11 characters of A-Z, a-z, 0-9, "_" and "-".
bool isYouTube(const QString& text);

// Whether text has the exact shape of a key (either form). Keys name files
// (caption cache, transcripts, sync records); anything that fails this must
// never be used as a file name, since it came from the engine or the site.
bool isWellFormed(const QString& text);

// The extractor name reduced to a site word: lower-cased (locale-independent
// full Unicode mapping), keeping only code points of the Unicode letter and
// number categories. Empty when nothing survives.
QString siteWord(const QString& extractor);

// None for a main-site key; otherwise the first non-empty piece between dots.
std::optional<QString> site(const QString& key);

// The link handed to the resolver engine: the watch page for a main-site key,
// else the page link, else the key itself.
QString source(const QString& key, const std::optional<QString>& page);

// The link the user copies or opens: the short link (with "?t=" whole seconds
// from 5 seconds on) for a main-site key, else the page link, else the key.
QString link(const QString& key, const std::optional<QString>& page,
             std::optional<double> at = std::nullopt);

// The main site's medium thumbnail for its keys; otherwise the stored
// thumbnail when it is a valid URL.
std::optional<QUrl> thumbURL(const QString& key, const std::optional<QString>& thumbnail);

} // namespace orvane::VideoKey
