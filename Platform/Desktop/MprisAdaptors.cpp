/*
 * Translates between MPRIS calls on the bus and the application's own commands. Reads are answered
 * from the service's published info or its callbacks; method calls and property writes are
 * checked, converted from microseconds where needed and passed to the matching command. The
 * adaptors keep no playback state themselves, so what a client reads after a command depends on
 * what the owner publishes or reports.
 */
#include "Platform/Desktop/MprisAdaptors.h"

#include "Platform/Desktop/MprisService.h"

#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

constexpr double microseconds = 1e6;

// Runs a command if the owner supplied one; calling an empty std::function would throw.
void call(const std::function<void()>& command) {
    if (command)
        command();
}

} // namespace

MprisRootAdaptor::MprisRootAdaptor(QObject* object, MprisService& service)
    : QDBusAbstractAdaptor(object), service_(service) {}

bool MprisRootAdaptor::canRaise() const {
    return bool(service_.commands().raise);
}

void MprisRootAdaptor::Raise() {
    call(service_.commands().raise);
}

MprisPlayerAdaptor::MprisPlayerAdaptor(QObject* object, MprisService& service)
    : QDBusAbstractAdaptor(object), service_(service) {}

QString MprisPlayerAdaptor::playbackStatus() const {
    return service_.playbackStatus();
}

double MprisPlayerAdaptor::rate() const {
    // MPRIS has no "paused rate": the playing rate, the default one paused.
    const auto& info = service_.info();
    // With nothing published the rate is 1, the same value publish() assumes as the rate before
    // the first info.
    if (!info)
        return 1;
    return info->playing ? info->rate : info->defaultRate;
}

QVariantMap MprisPlayerAdaptor::metadata() const {
    return service_.metadata();
}

qlonglong MprisPlayerAdaptor::position() const {
    // The position callback is preferred because it is asked at the moment of the read, while
    // elapsed is only as fresh as the last publish().
    const auto& commands = service_.commands();
    const double seconds = commands.position ? commands.position()
                           : service_.info() ? service_.info()->elapsed
                                             : 0;
    // A position that is NaN or infinite has no integer form and is reported as 0. 12.5 seconds
    // becomes 12500000.
    return std::isfinite(seconds) ? qlonglong(std::llround(seconds * microseconds)) : 0;
}

bool MprisPlayerAdaptor::hasTrack() const {
    return service_.info().has_value();
}

void MprisPlayerAdaptor::Next() {
    call(service_.commands().next);
}
void MprisPlayerAdaptor::Previous() {
    call(service_.commands().previous);
}
void MprisPlayerAdaptor::Pause() {
    call(service_.commands().pause);
}
void MprisPlayerAdaptor::PlayPause() {
    call(service_.commands().playPause);
}
// Runs the pause command, so stopping and pausing have the same effect.
void MprisPlayerAdaptor::Stop() {
    call(service_.commands().pause);
}
void MprisPlayerAdaptor::Play() {
    call(service_.commands().play);
}

// The offset is relative and may be negative: -5000000 asks for 5 seconds back.
void MprisPlayerAdaptor::Seek(qlonglong offset) {
    if (service_.commands().seekBy)
        service_.commands().seekBy(double(offset) / microseconds);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& trackId, qlonglong position) {
    // Positions before the start are ignored, as MPRIS asks; the receiver
    // keeps the rest inside the video.
    if (position < 0 || !service_.commands().setPosition)
        return;
    // The track id is handed on with the position and not compared here, so the receiver can tell
    // a request meant for an earlier track.
    service_.commands().setPosition(trackId.path(), double(position) / microseconds);
}

} // namespace orvane

namespace orvane {

double MprisPlayerAdaptor::volume() const {
    return service_.volume();
}

double MprisPlayerAdaptor::minimumRate() const {
    return MprisService::minimumRate;
}

double MprisPlayerAdaptor::maximumRate() const {
    return MprisService::maximumRate;
}

void MprisPlayerAdaptor::setRate(double rate) {
    // A negative or non-number rate means nothing; MPRIS asks that a rate of
    // 0 act as a pause.
    if (!std::isfinite(rate) || rate < 0)
        return;
    if (rate == 0) {
        call(service_.commands().pause);
        return;
    }
    // A rate outside the range is moved to the nearest limit and still applied, so a small
    // positive rate plays at the minimum and does not pause.
    if (const auto& set = service_.commands().setRate)
        set(std::clamp(rate, MprisService::minimumRate, MprisService::maximumRate));
}

void MprisPlayerAdaptor::setVolume(double volume) {
    if (!std::isfinite(volume))
        return;
    // MPRIS sets no upper limit on volume, but here 1.5 becomes 1, and a negative level becomes 0
    // as MPRIS asks.
    if (const auto& set = service_.commands().setVolume)
        set(std::clamp(volume, 0.0, 1.0));
}

} // namespace orvane
