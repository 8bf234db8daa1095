// Strict JSON reading and writing for every record the application stores or
// receives: the Qt-free core (JsonCore.h) with the codecs of Qt types on top.
// A required key must be present and not null; an optional key that is
// absent or null reads as none and none is left out on write; a value of the
// wrong JSON type is an error (no silent int/double/string coercion); a
// non-finite number is never written. One bad value fails the whole decode,
// with the path of the offending value in the message.
#pragma once

#include "Platform/Core/Date.h"
#include "Platform/Json/JsonCore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <map>
#include <string>
#include <string_view>

namespace orvane::json {

template <> struct Codec<QString> : BasicCodec<QString> {
    static QString decode(const Parsed& v, const std::string& path) {
        return QString::fromStdString(Codec<std::string>::decode(v, path));
    }
    static QString decodeTape(const TapeValue& v);
    static Value encode(const QString& s) { return s.toStdString(); }
    static void write(TextWriter& out, const QString& s);
};

template <> struct Codec<QStringList> : BasicCodec<QStringList> {
    static QStringList decode(const Parsed& v, const std::string& path);
    static QStringList decodeTape(const TapeValue& v);
    static Value encode(const QStringList& list);
    static void write(TextWriter& out, const QStringList& list);
};

// A URL is its absolute text; an empty or unparsable text is an error.
template <> struct Codec<QUrl> : BasicCodec<QUrl> {
    static QUrl decode(const Parsed& v, const std::string& path);
    static QUrl decodeTape(const TapeValue& v);
    static Value encode(const QUrl& url);
    static void write(TextWriter& out, const QUrl& url);
};

// UUIDs are read in any case and written upper-case.
template <> struct Codec<QUuid> : BasicCodec<QUuid> {
    static QUuid decode(const Parsed& v, const std::string& path);
    static QUuid decodeTape(const TapeValue& v);
    static Value encode(const QUuid& uuid);
    static void write(TextWriter& out, const QUuid& uuid);
};
QString uuidText(const QUuid& uuid);

// A date read from outside must be one a calendar can show.
Date representable(Date date, const std::string& path);

// Library files store dates as seconds since 2001-01-01 (the default codec).
template <> struct Codec<Date> {
    static Date decode(const Parsed& v, const std::string& path) {
        return representable(Date::fromReferenceSeconds(Codec<double>::decode(v, path)), path);
    }
    static Date decodeTape(const TapeValue& v) {
        return representable(Date::fromReferenceSeconds(Codec<double>::decodeTape(v)), {});
    }
    static Value encode(const Date& d) {
        return Codec<double>::encode(d.secondsSinceReferenceDate());
    }
    static void write(TextWriter& out, const Date& d) {
        Codec<double>::write(out, d.secondsSinceReferenceDate());
    }
    static bool writable(const Date& d) { return std::isfinite(d.secondsSinceReferenceDate()); }
};

// Engine replies carry dates as seconds since 1970.
struct UnixDateCodec {
    static Date decode(const Parsed& v, const std::string& path) {
        return representable(Date::fromUnixSeconds(Codec<double>::decode(v, path)), path);
    }
    static Date decodeTape(const TapeValue& v) {
        return representable(Date::fromUnixSeconds(Codec<double>::decodeTape(v)), {});
    }
    static Value encode(const Date& d) { return Codec<double>::encode(d.unixSeconds()); }
    static void write(TextWriter& out, const Date& d) {
        Codec<double>::write(out, d.unixSeconds());
    }
    static bool writable(const Date& d) { return std::isfinite(d.unixSeconds()); }
};

// Records that ask for it carry ISO 8601 dates with milliseconds.
struct Iso8601DateCodec {
    static Date decode(const Parsed& v, const std::string& path);
    static Date decodeTape(const TapeValue& v);
    static Value encode(const Date& d) { return d.iso8601().toStdString(); }
    static void write(TextWriter& out, const Date& d) { Codec<QString>::write(out, d.iso8601()); }
    static bool writable(const Date& d) { return std::isfinite(d.secondsSinceReferenceDate()); }
};

template <> struct MapKey<QString> {
    static QString fromText(const std::string& text) { return QString::fromStdString(text); }
    static std::string toText(const QString& key) { return key.toStdString(); }
};
template <class T, class C = Codec<T>> using MapCodec = KeyedMapCodec<QString, T, C>;
template <class T> struct Codec<std::map<QString, T>> : MapCodec<T> {};

inline Parsed parse(const QByteArray& text) {
    return parse(std::string_view(text.constData(), text.size()));
}
inline Value parseInOrder(const QByteArray& text) {
    return parseInOrder(std::string_view(text.constData(), text.size()));
}
inline std::optional<std::int64_t> leadingInteger(const QByteArray& text, std::string_view key) {
    return leadingInteger(std::string_view(text.constData(), text.size()), key);
}

QByteArray serializeBytes(const Value& value, int indent = -1);
QByteArray serializeBytes(const Parsed& value, int indent = -1);

template <class T, class C = Codec<T>> T decode(const QByteArray& text) {
    return decode<T, C>(parse(text));
}

// A text with TapeDocument::padding bytes of spare capacity after it is
// parsed in place.
template <class T, class C = Codec<T>> T decodeLarge(const QByteArray& text) {
    const bool padded = text.capacity() - text.size() >= qsizetype(TapeDocument::padding);
    return decodeLarge<T, C>(std::string_view(text.constData(), std::size_t(text.size())), padded);
}

template <class T, class C = Codec<T>, class Start, class Add>
void decodeLargeEach(const QByteArray& text, Start&& start, Add&& add) {
    const bool padded = text.capacity() - text.size() >= qsizetype(TapeDocument::padding);
    decodeLargeEach<T, C>(std::string_view(text.constData(), std::size_t(text.size())),
                          std::forward<Start>(start), std::forward<Add>(add), padded);
}

} // namespace orvane::json
