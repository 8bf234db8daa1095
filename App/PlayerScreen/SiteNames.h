// The display name of a resolver site key ("vimeo" → "Vimeo"), as the Add
// Videos rows name sites; kept here until those rows offer theirs.
#pragma once

#include <QString>

namespace orvane::SiteNames {

// Known keys by their table; any other key capitalized word by word.
QString displayName(const QString& key);

} // namespace orvane::SiteNames
