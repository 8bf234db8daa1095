// Caption cues of a chosen track: the site's JSON timed text, or WebVTT
// (one file, or a playlist of WebVTT segments).
#pragma once

#include "Models/CaptionCue.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <vector>

namespace orvane::Resolver {

// A caption address answered with an HTTP status other than 200.
class BadServerResponse : public std::runtime_error {
public:
    explicit BadServerResponse(int status);
    int status() const { return status_; }

private:
    int status_;
};

// Downloads the track at url and parses it: format "vtt" is WebVTT (handing a
// segment playlist to segmentedVTT), anything else the JSON timed text.
// Cues come in document order, neither sorted nor merged across events.
// Throws HttpError, BadServerResponse, json::DecodeError, or what
// segmentedVTT throws.
QCoro::Task<std::vector<CaptionCue>> cues(QString url, std::optional<QString> format,
                                          std::stop_token stop = {});

// The cues of the site's JSON timed text ("json3") in event order: events
// without a start or text are skipped, one without a duration lasts 3 s.
// Pure; any thread. Throws json::DecodeError for a body that is no such
// document.
std::vector<CaptionCue> timedTextCues(const QByteArray& body);

// The cues of WebVTT text in document order, read as the WebVTT parser reads
// them (none without the "WEBVTT" signature; a malformed timing line loses
// its own cue only). Each cue's text is its text nodes with character
// references read, trimmed of ASCII white space; an empty one is dropped,
// and a cue repeating the previous one's text right after it extends it.
// Pure; any thread.
std::vector<CaptionCue> vttCues(const QString& text);

} // namespace orvane::Resolver
