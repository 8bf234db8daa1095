// Printers and readers shared by the resolution tests.
#pragma once

#include "Platform/Json/Json.h"
#include "Platform/Testing/QtPrinters.h"
#include "Resolver/CaptionChoice.h"
#include "Resolver/LinkKind.h"

#include <QFile>
#include <QString>
#include <ostream>
#include <stdexcept>
#include <string>
#include <variant>

namespace orvane::Resolver {

inline void PrintTo(const LinkKind& kind, std::ostream* os) {
    std::visit(
        [os](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, LinkKind::Video>)
                *os << "video(" << value.id.toStdString() << ")";
            else if constexpr (std::is_same_v<T, LinkKind::List>)
                *os << "list(" << value.url.toStdString() << ")";
            else if constexpr (std::is_same_v<T, LinkKind::VideoInList>)
                *os << "videoInList(" << value.video.toStdString() << ", "
                    << value.list.toStdString() << ")";
            else
                *os << "page(" << value.url.toStdString() << ")";
        },
        kind.value);
}

} // namespace orvane::Resolver

namespace orvane {

inline void PrintTo(const CaptionTrack& track, std::ostream* os) {
    *os << "{" << track.lang.toStdString() << ", \"" << track.name.toStdString() << "\""
        << (track.isAuto ? ", auto" : "") << ", " << track.format.value_or("json3").toStdString()
        << "}";
}

} // namespace orvane

namespace orvane::testing {

// A recorded engine reply from this folder's fixtures.
inline json::Value engineReply(const std::string& name) {
    QFile file(QStringLiteral(RESOLVE_FIXTURES_DIR "/") + QString::fromStdString(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read fixture " + name);
    return json::parse(file.readAll());
}

// Language settings of a user who prefers these languages, with a few names
// of our own so the expectations do not depend on the machine's locale data.
inline Resolver::Languages languagesPreferring(QStringList preferred) {
    return Resolver::Languages{
        .preferred = std::move(preferred),
        .displayName = [](const QString& code) -> std::optional<QString> {
            static const std::map<QString, QString> names{
                {"en", "English"}, {"de", "German"},  {"fr", "French"},
                {"es", "Spanish"}, {"it", "Italian"}, {"en-GB", "British English"}};
            const auto it = names.find(code);
            return it == names.end() ? std::nullopt : std::optional<QString>(it->second);
        }};
}

} // namespace orvane::testing
