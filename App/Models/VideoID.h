// The main site's 11-character video id named by a bare id or a link to the
// site (watch, short, shorts, live and embed links); none for anything else.
#pragma once

#include <QString>
#include <optional>

namespace orvane::VideoID {

// Pure and thread-safe. The text is taken as it is (not trimmed).
std::optional<QString> from(const QString& text);

} // namespace orvane::VideoID
