#include "Player/MpvPlayer.h"

#include "Library/Log.h"
#include "Player/MpvLibrary.h"

#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <mpv/client.h>
#include <stdexcept>
#include <string>
#include <utility>

namespace orvane {

namespace {

enum Observed : std::uint64_t {
    pauseID = 1,
    muteID,
    eofID,
    durationID,
    timeID,
    speedID,
    pausedForCacheID,
    cacheSpeedID,
    displayWidthID,
    displayHeightID,
    videoParamsID,
    cacheStateID,
    trackListID,
    audioID
};

// What an asynchronous request's reply belongs to: the kind in the low byte,
// above it the item (or the jump) it was made for, so that the answer to a
// request of an item that is gone is known as such.
enum class Request : std::uint8_t {
    seek,
    stop,
    load,
    duration,
    trackList,
    position,
    pause,
    mute,
    speed,
    other
};

std::uint64_t tag(Request request, std::uint64_t about = 0) {
    return (about << 8) | static_cast<std::uint64_t>(request);
}
Request requestOf(std::uint64_t tag) {
    return static_cast<Request>(tag & 0xff);
}
std::uint64_t aboutOf(std::uint64_t tag) {
    return tag >> 8;
}

// A node tree built from owned strings, for mpv_command_node_async (which
// copies what it needs before it returns).
class NodeBuilder {
public:
    mpv_node string(const QString& text) {
        strings_.push_back(std::make_unique<std::string>(text.toStdString()));
        mpv_node node{};
        node.format = MPV_FORMAT_STRING;
        node.u.string = const_cast<char*>(strings_.back()->c_str());
        return node;
    }
    // keys and values in order; the arrays live as long as the builder.
    mpv_node map(const std::vector<std::pair<QString, mpv_node>>& entries) {
        auto list = std::make_unique<mpv_node_list>();
        auto values = std::make_unique<std::vector<mpv_node>>();
        auto keys = std::make_unique<std::vector<char*>>();
        for (const auto& [key, value] : entries) {
            strings_.push_back(std::make_unique<std::string>(key.toStdString()));
            keys->push_back(const_cast<char*>(strings_.back()->c_str()));
            values->push_back(value);
        }
        list->num = static_cast<int>(values->size());
        list->values = values->data();
        list->keys = keys->data();
        mpv_node node{};
        node.format = MPV_FORMAT_NODE_MAP;
        node.u.list = list.get();
        lists_.push_back(std::move(list));
        values_.push_back(std::move(values));
        keys_.push_back(std::move(keys));
        return node;
    }
    mpv_node array(const std::vector<mpv_node>& items) {
        auto list = std::make_unique<mpv_node_list>();
        auto values = std::make_unique<std::vector<mpv_node>>(items);
        list->num = static_cast<int>(values->size());
        list->values = values->data();
        list->keys = nullptr;
        mpv_node node{};
        node.format = MPV_FORMAT_NODE_ARRAY;
        node.u.list = list.get();
        lists_.push_back(std::move(list));
        values_.push_back(std::move(values));
        return node;
    }

private:
    std::vector<std::unique_ptr<std::string>> strings_;
    std::vector<std::unique_ptr<mpv_node_list>> lists_;
    std::vector<std::unique_ptr<std::vector<mpv_node>>> values_;
    std::vector<std::unique_ptr<std::vector<char*>>> keys_;
};

const mpv_node* find(const mpv_node& map, const char* key) {
    if (map.format != MPV_FORMAT_NODE_MAP)
        return nullptr;
    for (int i = 0; i < map.u.list->num; ++i)
        if (std::string(map.u.list->keys[i]) == key)
            return &map.u.list->values[i];
    return nullptr;
}

double number(const mpv_node* node) {
    if (!node)
        return 0;
    if (node->format == MPV_FORMAT_INT64)
        return static_cast<double>(node->u.int64);
    if (node->format == MPV_FORMAT_DOUBLE)
        return node->u.double_;
    return 0;
}

// A header field mpv may send: no line breaks (which would add fields of
// their own) and a name without a colon.
bool isSafeField(const QString& name, const QString& value) {
    const auto breaks = [](const QString& text) {
        return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) ||
               text.contains(QChar(0));
    };
    return !name.trimmed().isEmpty() && !name.contains(QLatin1Char(':')) && !breaks(name) &&
           !breaks(value);
}

} // namespace

MpvPlayer::MpvPlayer(Options options, QObject* parent)
    : Player(parent), options_(std::move(options)),
      pauseState_{"pause", MPV_FORMAT_FLAG, static_cast<std::uint8_t>(Request::pause)},
      muteState_{"mute", MPV_FORMAT_FLAG, static_cast<std::uint8_t>(Request::mute)},
      speedState_{"speed", MPV_FORMAT_DOUBLE, static_cast<std::uint8_t>(Request::speed)},
      controlled_{&pauseState_, &muteState_, &speedState_} {
    tickTimer_.setInterval(250);
    connect(&tickTimer_, &QTimer::timeout, this, &MpvPlayer::emitTick);
    sampleTimer_.setInterval(5000);
    connect(&sampleTimer_, &QTimer::timeout, this, &MpvPlayer::sample);
    stallTimer_.setSingleShot(true);
    stallTimer_.setInterval(options_.stallTimeout);
    connect(&stallTimer_, &QTimer::timeout, this, &MpvPlayer::stalled);
}

MpvPlayer::~MpvPlayer() {
    // No callback runs once this returns; the handle itself goes with the
    // last holder (a render context may still hold it).
    if (mpv_)
        MpvLibrary::load().setWakeupCallback(mpv_.get(), nullptr, nullptr);
}

mpv_handle* MpvPlayer::handle() {
    if (mpv_)
        return mpv_.get();
    const MpvLibrary& library = MpvLibrary::load();
    mpv_handle* handle = library.create();
    if (!handle)
        throw std::runtime_error("mpv_create failed");
    std::shared_ptr<mpv_handle> made(handle,
                                     [](mpv_handle* h) { MpvLibrary::load().terminateDestroy(h); });

    const std::string video = options_.videoOutput.toStdString();
    const std::string audio = options_.audioOutput.toStdString();
    // The rate asked for before there was an mpv is what it starts with.
    const std::string speed = QByteArray::number(rate_, 'f', 6).toStdString();
    // A frame-threaded decoder gives its first picture only once each of
    // its threads holds a frame, so every start and every seek waits a
    // frame's decoding per thread: mpv's own count (a thread per core and
    // one more, up to 16) costs a large machine some 130 ms on each, and
    // eight threads still keep up with a 4K video.
    const std::string decoderThreads =
        std::to_string(std::clamp(QThread::idealThreadCount() + 1, 2, 8));
    // FFmpeg's own read time-out stays behind the player's stall time-out,
    // whose failure says what happened; it still ends a read that hangs.
    const std::string networkTimeout =
        std::to_string(std::chrono::ceil<std::chrono::seconds>(options_.stallTimeout).count() + 5);
    std::vector<std::pair<const char*, const char*>> settings{
        {"config", "no"},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"load-unsafe-playlists", "no"},
        {"keep-open", "yes"},
        {"idle", "yes"},
        {"pause", paused_ ? "yes" : "no"},
        {"mute", muted_ ? "yes" : "no"},
        {"speed", speed.c_str()},
        {"terminal", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"osc", "no"},
        // The hardware decoders mpv knows to be safe, where the machine has
        // one for the video's codec; mpv itself falls back to software.
        {"hwdec", "auto-safe"},
        {"vd-lavc-threads", decoderThreads.c_str()},
        // The software drawing's scaler starts a thread per core on its
        // first frame, which costs that frame some 60 ms on a large
        // machine; four draw a 1080p frame into a 720p window in 8 ms.
        {"zimg-threads", "4"},
        // Without a sound device mpv would drop the audio track; the video
        // demuxer then reads ahead alone and playback leaps minutes on.
        // Playing into a null output keeps the track, the clock and the place.
        {"audio-fallback-to-null", "yes"},
        {"vo", video.c_str()},
        {"network-timeout", networkTimeout.c_str()},
    };
    if (!audio.empty())
        settings.emplace_back("ao", audio.c_str());
    for (const auto& [name, value] : settings)
        if (library.setOptionString(handle, name, value) < 0)
            throw std::runtime_error(std::string("mpv refused the option ") + name);
    // Built-in helper scripts that only some builds have.
    for (const char* optional : {"load-stats-overlay", "load-osd-console", "load-auto-profiles"})
        library.setOptionString(handle, optional, "no");
    if (library.initialize(handle) < 0)
        throw std::runtime_error("mpv_initialize failed");

    const std::pair<Observed, std::pair<const char*, mpv_format>> observed[] = {
        {pauseID, {"pause", MPV_FORMAT_FLAG}},
        {muteID, {"mute", MPV_FORMAT_FLAG}},
        {eofID, {"eof-reached", MPV_FORMAT_FLAG}},
        {durationID, {"duration", MPV_FORMAT_DOUBLE}},
        {timeID, {"time-pos", MPV_FORMAT_DOUBLE}},
        {speedID, {"speed", MPV_FORMAT_DOUBLE}},
        {pausedForCacheID, {"paused-for-cache", MPV_FORMAT_FLAG}},
        {cacheSpeedID, {"cache-speed", MPV_FORMAT_INT64}},
        {displayWidthID, {"dwidth", MPV_FORMAT_INT64}},
        {displayHeightID, {"dheight", MPV_FORMAT_INT64}},
        {videoParamsID, {"video-params", MPV_FORMAT_NODE}},
        {cacheStateID, {"demuxer-cache-state", MPV_FORMAT_NODE}},
        {trackListID, {"track-list", MPV_FORMAT_NODE}},
        {audioID, {"aid", MPV_FORMAT_INT64}},
    };
    for (const auto& [id, property] : observed)
        library.observeProperty(handle, id, property.first, property.second);
    mpv_ = std::move(made);
    library.setWakeupCallback(handle, &MpvPlayer::wakeup, this);
    return handle;
}

void MpvPlayer::wakeup(void* self) {
    auto* player = static_cast<MpvPlayer*>(self);
    if (!player->drainPosted_.exchange(true))
        QMetaObject::invokeMethod(player, &MpvPlayer::drain, Qt::QueuedConnection);
}

void MpvPlayer::drain() {
    drainPosted_ = false;
    for (;;) {
        const mpv_event* event = MpvLibrary::load().waitEvent(mpv_.get(), 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            return;
        handle(*event);
    }
}

Player::ItemID MpvPlayer::replaceCurrentItem(const PlayerAsset& asset,
                                             const PlayerItemSettings& settings) {
    finishSeeks(false);
    endItem();
    const QUrl& url = asset.url;
    const bool local = url.isLocalFile();
    if (!isPlayableAddress(url)) {
        const ItemID refused = --refusedItems_;
        item_ = refused;
        failSoon(refused, refusedAddressReason());
        return refused;
    }
    mpv_handle* mpv = nullptr;
    try {
        mpv = handle();
    } catch (const std::exception& error) {
        const ItemID refused = --refusedItems_;
        item_ = refused;
        failSoon(refused,
                 QStringLiteral("the player cannot start: ") + QString::fromUtf8(error.what()));
        return refused;
    }

    // Header fields go in as a list of values, so a comma or a colon in a
    // value stays part of it. mpv takes its requests in the order they were
    // made: the fields and the pause are in place when the item opens.
    NodeBuilder nodes;
    std::optional<QString> agent;
    std::vector<mpv_node> fields;
    for (const auto& [name, value] : asset.headers.value_or(std::map<QString, QString>{})) {
        if (!isSafeField(name, value)) {
            Log::error(QStringLiteral("player: a header field with a line break was left out"));
            continue;
        }
        if (name.compare(QLatin1String("User-Agent"), Qt::CaseInsensitive) == 0)
            agent = value;
        else
            fields.push_back(nodes.string(name + QStringLiteral(": ") + value));
    }
    mpv_node fieldList = nodes.array(fields);
    MpvLibrary::load().setPropertyAsync(mpv, tag(Request::other), "http-header-fields",
                                        MPV_FORMAT_NODE, &fieldList);
    paused_ = true;
    setFlag(pauseState_, true);

    std::vector<std::pair<QString, mpv_node>> perFile{
        // FFmpeg's demuxers only: were the HLS demuxer refused a segment,
        // mpv's own playlist reader would take the master playlist for a
        // list of files and play its entries as items of their own.
        {QStringLiteral("demuxer"), nodes.string(QStringLiteral("lavf"))},
        {QStringLiteral("demuxer-readahead-secs"),
         nodes.string(QString::number(settings.forwardBufferSeconds, 'f', 0))},
        {QStringLiteral("demuxer-lavf-o"),
         nodes.string(local ? QStringLiteral("protocol_whitelist=[file]")
                            : QStringLiteral("protocol_whitelist=[http,https,tcp,tls,crypto]"))}};
    // Options of the item itself end with it: the next item has mpv's own
    // agent again unless it names one.
    if (agent)
        perFile.emplace_back(QStringLiteral("user-agent"), nodes.string(*agent));
    // The item opens at its start, as one step with the opening: a seek
    // made once it is ready could still meet the item before it is.
    const double start = settings.startSeconds.value_or(0);
    if (start > 0)
        perFile.emplace_back(QStringLiteral("start"), nodes.string(QString::number(start, 'f', 6)));
    // No adaptive switching: the first variant is the adapters' choice.
    if (settings.peakBitRate)
        perFile.emplace_back(QStringLiteral("hls-bitrate"), nodes.string(QStringLiteral("min")));
    else if (settings.startOnFirstVariant)
        perFile.emplace_back(QStringLiteral("hls-bitrate"), nodes.string(QStringLiteral("no")));

    const QString target = local ? url.toLocalFile() : QString::fromUtf8(url.toEncoded());
    mpv_node command =
        nodes.map({{QStringLiteral("name"), nodes.string(QStringLiteral("loadfile"))},
                   {QStringLiteral("url"), nodes.string(target)},
                   {QStringLiteral("flags"), nodes.string(QStringLiteral("replace"))},
                   {QStringLiteral("options"), nodes.map(perFile)}});
    const ItemID item = ++issuedItems_;
    if (const int status = MpvLibrary::load().commandNodeAsync(
            mpv, tag(Request::load, static_cast<std::uint64_t>(item)), &command);
        status < 0) {
        item_ = item;
        failSoon(item, QStringLiteral("the player refused the address: ") +
                           QString::fromUtf8(MpvLibrary::load().errorString(status)));
        return item;
    }
    item_ = item;
    active_ = true;
    url_ = url;
    uri_ = url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    position_ = std::max(0.0, start);
    updatePlaying();
    updateWaiting();
    return item;
}

void MpvPlayer::loadReplied(ItemID item, int error, const mpv_node& result) {
    if (item_ != item || entry_)
        return;
    const mpv_node* id = find(result, "playlist_entry_id");
    if (error < 0 || !id || id->format != MPV_FORMAT_INT64) {
        active_ = false;
        updatePlaying();
        updateWaiting();
        emit itemStatusChanged(item, PlayerItemStatus::failed,
                               QStringLiteral("the player refused the address: ") +
                                   QString::fromUtf8(MpvLibrary::load().errorString(error)));
        return;
    }
    entry_ = id->u.int64;
    // mpv answers a load before it starts the file; should it ever be the
    // other way round, the item is ready all the same.
    if (fileLoaded_ == entry_ && started_ == entry_)
        becomeReady();
}

void MpvPlayer::becomeReady() {
    // The length and the tracks are asked for once the file is open, and
    // the item is ready with their answers: what the model reads on
    // readiness is then the item's own, never the previous item's.
    const auto about = static_cast<std::uint64_t>(*item_);
    MpvLibrary::load().getPropertyAsync(mpv_.get(), tag(Request::duration, about), "duration",
                                        MPV_FORMAT_DOUBLE);
    MpvLibrary::load().getPropertyAsync(mpv_.get(), tag(Request::trackList, about), "track-list",
                                        MPV_FORMAT_NODE);
}

void MpvPlayer::failSoon(ItemID item, const QString& reason) {
    QMetaObject::invokeMethod(
        this,
        [this, item, reason] {
            if (item_ == item)
                emit itemStatusChanged(item, PlayerItemStatus::failed, reason);
        },
        Qt::QueuedConnection);
}

void MpvPlayer::endItem() {
    item_.reset();
    entry_.reset();
    url_.reset();
    loaded_ = false;
    active_ = false;
    duration_.reset();
    position_ = 0;
    positionSettled_ = false;
    ++jumps_;
    lastTicked_.reset();
    accessLog_.clear();
    displaySize_ = QSize(0, 0);
    decodedSize_ = QSize(0, 0);
    seekable_.reset();
    inputRate_ = 0;
    tracks_.clear();
    audioTrack_.reset();
    tickTimer_.stop();
    sampleTimer_.stop();
    pausedForCache_ = false;
    updatePlaying();
    updateWaiting();
}

void MpvPlayer::updateWaiting() {
    const bool waiting = item_ && active_ && (!loaded_ || pausedForCache_);
    if (waiting && !waiting_)
        stallTimer_.start();
    else if (!waiting)
        stallTimer_.stop();
    if (waiting == waiting_)
        return;
    waiting_ = waiting;
    // From the event loop: this may run inside a call of the model.
    QMetaObject::invokeMethod(
        this, [this, waiting] { emit waitingChanged(waiting); }, Qt::QueuedConnection);
}

void MpvPlayer::stalled() {
    if (!waiting_ || !item_)
        return;
    const ItemID item = *item_;
    Log::error(QStringLiteral("player: no data for ") +
               QString::number(std::chrono::duration<double>(options_.stallTimeout).count()) +
               QStringLiteral(" s"));
    // Nothing more is read for the item that gave up.
    const char* stop[] = {"stop", nullptr};
    MpvLibrary::load().commandAsync(mpv_.get(), tag(Request::stop), stop);
    active_ = false;
    loaded_ = false;
    finishSeeks(false);
    updatePlaying();
    updateWaiting();
    emit itemStatusChanged(item, PlayerItemStatus::failed, stalledReason());
}

MpvPlayer::Controlled* MpvPlayer::controlled(const std::string& name) {
    for (Controlled* state : controlled_)
        if (name == state->name)
            return state;
    return nullptr;
}

MpvPlayer::Controlled* MpvPlayer::controlled(std::uint8_t request) {
    for (Controlled* state : controlled_)
        if (request == state->request)
            return state;
    return nullptr;
}

void MpvPlayer::setControlled(Controlled& state, void* value) {
    // Before mpv exists the state is only kept; mpv starts with it.
    if (!mpv_)
        return;
    if (MpvLibrary::load().setPropertyAsync(mpv_.get(), tag(static_cast<Request>(state.request)),
                                            state.name, static_cast<mpv_format>(state.format),
                                            value) >= 0)
        ++state.inFlight;
}

void MpvPlayer::controlledSet(Controlled& state, const mpv_event& event) {
    // The last change through is read back; the read stays in flight.
    if (state.inFlight == 1 &&
        MpvLibrary::load().getPropertyAsync(mpv_.get(), event.reply_userdata, state.name,
                                            static_cast<mpv_format>(state.format)) >= 0)
        return;
    --state.inFlight;
}

void MpvPlayer::controlledRead(Controlled& state, const void* value) {
    if (--state.inFlight > 0 || !value)
        return; // a later change is on its way and will be read back
    if (&state == &speedState_)
        applySpeed(*static_cast<const double*>(value));
    else
        applyFlag(state.name, *static_cast<const int*>(value) != 0);
}

void MpvPlayer::setFlag(Controlled& state, bool value) {
    int flag = value ? 1 : 0;
    setControlled(state, &flag);
}

void MpvPlayer::play(double rate) {
    setRate(rate);
    setFlag(pauseState_, false);
    paused_ = false;
    updatePlaying();
}

void MpvPlayer::pause() {
    setFlag(pauseState_, true);
    paused_ = true;
    updatePlaying();
}

void MpvPlayer::setRate(double rate) {
    if (rate == rate_ && speedState_.inFlight == 0)
        return;
    rate_ = rate;
    setControlled(speedState_, &rate);
}

void MpvPlayer::setMuted(bool muted) {
    if (muted == muted_)
        return;
    muted_ = muted;
    setFlag(muteState_, muted);
    announceMuted();
}

void MpvPlayer::announceMuted() {
    // From the event loop, and only the state that holds by then: a mute
    // undone before the loop ran announces nothing.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (std::exchange(announcedMuted_, muted_) != muted_)
                emit mutedChanged(muted_);
        },
        Qt::QueuedConnection);
}

void MpvPlayer::seek(double seconds, bool exact, std::function<void(bool)> done) {
    if (!loaded_) {
        if (done)
            QMetaObject::invokeMethod(
                this, [done] { done(false); }, Qt::QueuedConnection);
        return;
    }
    seekTarget_ = seconds;
    // Until mpv says where the seek landed, the place it reports is the old.
    positionSettled_ = false;
    ++jumps_;
    if (done)
        seeks_.push_back(std::move(done));
    const std::string target = QByteArray::number(seconds, 'f', 6).toStdString();
    const char* command[] = {"seek", target.c_str(), exact ? "absolute+exact" : "absolute",
                             nullptr};
    if (MpvLibrary::load().commandAsync(mpv_.get(), tag(Request::seek, jumps_), command) < 0)
        finishSeeks(false);
}

void MpvPlayer::finishSeeks(bool finished) {
    seekTarget_.reset();
    if (seeks_.empty())
        return;
    // From the event loop: a seek superseded by a new item must not call
    // back into the model while it is still loading that item.
    QMetaObject::invokeMethod(
        this,
        [waiting = std::exchange(seeks_, {}), finished] {
            for (const auto& done : waiting)
                done(finished);
        },
        Qt::QueuedConnection);
}

double MpvPlayer::currentTime() const {
    return seekTarget_.value_or(position_);
}

std::optional<double> MpvPlayer::itemDuration() const {
    return loaded_ ? duration_ : std::nullopt;
}

std::optional<QSize> MpvPlayer::presentationSize() const {
    if (!loaded_)
        return std::nullopt;
    // The display size (aspect applied) once the first picture is decoded;
    // the decoder's own size where no display size is known.
    for (const QSize& size : {displaySize_, decodedSize_})
        if (size.width() > 0 && size.height() > 0)
            return size;
    return std::nullopt;
}

std::optional<Player::Range> MpvPlayer::seekableRange() const {
    return loaded_ ? seekable_ : std::nullopt;
}

namespace {

QString text(const mpv_node* node) {
    return node && node->format == MPV_FORMAT_STRING ? QString::fromUtf8(node->u.string)
                                                     : QString();
}

bool flag(const mpv_node* node) {
    return node && node->format == MPV_FORMAT_FLAG && node->u.flag != 0;
}

} // namespace

void MpvPlayer::readTracks(const void* value) {
    const auto& list = *static_cast<const mpv_node*>(value);
    tracks_.clear();
    if (list.format != MPV_FORMAT_NODE_ARRAY)
        return;
    for (int i = 0; i < list.u.list->num; ++i) {
        const mpv_node& track = list.u.list->values[i];
        tracks_.push_back(Track{
            .id = static_cast<std::int64_t>(number(find(track, "id"))),
            .type = text(find(track, "type")),
            .language = text(find(track, "lang")),
            .title = text(find(track, "title")),
            .isDefault = flag(find(track, "default")),
            .selected = flag(find(track, "selected")),
            .hlsBitrate = number(find(track, "hls-bitrate")),
        });
    }
    // mpv reports "aid" once when it picks the track, often before the item
    // is ready, when that report is not taken; the list says it as of now.
    audioTrack_.reset();
    for (const Track& track : tracks_)
        if (track.type == QLatin1String("audio") && track.selected)
            audioTrack_ = track.id;
}

void MpvPlayer::readCacheState(const void* value) {
    const auto& state = *static_cast<const mpv_node*>(value);
    inputRate_ = number(find(state, "raw-input-rate"));
    seekable_.reset();
    if (const mpv_node* ranges = find(state, "seekable-ranges");
        ranges && ranges->format == MPV_FORMAT_NODE_ARRAY && ranges->u.list->num > 0) {
        const mpv_node& last = ranges->u.list->values[ranges->u.list->num - 1];
        seekable_ = Range{number(find(last, "start")), number(find(last, "end"))};
    }
}

std::optional<std::vector<PlayerAudioOption>> MpvPlayer::audioOptions() const {
    if (!loaded_)
        return std::nullopt;
    std::vector<PlayerAudioOption> options;
    for (const Track& track : tracks_)
        if (track.type == QLatin1String("audio"))
            options.push_back(PlayerAudioOption{
                .id = track.id,
                .language = track.language,
                .title = track.title,
                .isDefault = track.isDefault,
            });
    if (options.empty())
        return std::nullopt;
    return options;
}

void MpvPlayer::selectAudio(ItemID item, std::int64_t id) {
    if (!loaded_ || item_ != item)
        return;
    MpvLibrary::load().setPropertyAsync(mpv_.get(), tag(Request::other), "aid", MPV_FORMAT_INT64,
                                        &id);
}

std::optional<std::int64_t> MpvPlayer::audioTrack() const {
    return loaded_ ? audioTrack_ : std::nullopt;
}

void MpvPlayer::setPeakBitRate(std::optional<double> bitsPerSecond) {
    if (!loaded_)
        return;
    // mpv has no bit-rate cap for a playing item: the cap picks the variant
    // with the lowest bit rate, no cap the first one.
    std::optional<std::int64_t> first;
    std::optional<std::int64_t> lowest;
    double lowestRate = 0;
    for (const Track& track : tracks_) {
        if (track.type != QLatin1String("video"))
            continue;
        if (!first)
            first = track.id;
        if (track.hlsBitrate > 0 && (!lowest || track.hlsBitrate < lowestRate)) {
            lowest = track.id;
            lowestRate = track.hlsBitrate;
        }
    }
    std::optional<std::int64_t> chosen = bitsPerSecond && lowest ? lowest : first;
    if (chosen)
        MpvLibrary::load().setPropertyAsync(mpv_.get(), tag(Request::other), "vid",
                                            MPV_FORMAT_INT64, &*chosen);
}

void MpvPlayer::sample() {
    if (!loaded_ || inputRate_ <= 0)
        return; // no data arrived since the last sample
    double variant = 0;
    for (const Track& track : tracks_)
        if (track.type == QLatin1String("video") && track.selected)
            variant = track.hlsBitrate;
    PlayerAccessEvent event;
    event.number = accessLog_.empty() ? 1 : accessLog_.back().number + 1;
    event.observedBitrate = inputRate_ * 8;
    event.indicatedBitrate = variant;
    const bool switched = accessLog_.empty() || accessLog_.back().indicatedBitrate != variant;
    event.switchBitrate = switched ? event.indicatedBitrate : 0;
    event.uri = uri_;
    accessLog_.push_back(event);
}

void MpvPlayer::updatePlaying() {
    const bool playing = !paused_ && active_;
    if (loaded_ && playing)
        tickTimer_.start();
    else
        tickTimer_.stop();
    if (playing == playing_)
        return;
    playing_ = playing;
    // From the event loop: this may run inside a call of the model.
    QMetaObject::invokeMethod(
        this, [this, playing] { emit playingChanged(playing); }, Qt::QueuedConnection);
}

void MpvPlayer::emitTick() {
    if (!loaded_ || !item_)
        return;
    const double now = currentTime();
    if (lastTicked_ && *lastTicked_ == now && tickTimer_.isActive())
        return; // the position did not move
    lastTicked_ = now;
    emit ticked(now);
}

void MpvPlayer::handle(const mpv_event& event) {
    switch (event.event_id) {
    case MPV_EVENT_START_FILE:
        started_ = static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id;
        return;
    case MPV_EVENT_FILE_LOADED:
        fileLoaded_ = started_;
        if (item_ && mpvPlaysItem() && !loaded_)
            becomeReady();
        return;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        if (!item_ || end->playlist_entry_id != entry_)
            return;
        const ItemID item = *item_;
        if (end->reason == MPV_END_FILE_REASON_ERROR ||
            end->reason == MPV_END_FILE_REASON_REDIRECT) {
            active_ = false;
            loaded_ = false;
            finishSeeks(false);
            updatePlaying();
            updateWaiting();
            QString reason = QString::fromUtf8(MpvLibrary::load().errorString(end->error));
            if (end->reason == MPV_END_FILE_REASON_REDIRECT) {
                // The item turned out to be a list of other files: none of
                // them is what was asked for, and none may play.
                const char* stop[] = {"stop", nullptr};
                MpvLibrary::load().commandAsync(mpv_.get(), tag(Request::stop), stop);
                reason = QStringLiteral("the stream could not be opened");
            }
            emit itemStatusChanged(item, PlayerItemStatus::failed, reason);
        } else if (end->reason == MPV_END_FILE_REASON_EOF) {
            active_ = false;
            updatePlaying();
            updateWaiting();
            emit itemEnded(item);
        }
        return;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
        if (!item_ || !mpvPlaysItem())
            return;
        // The restart of the item's start, or of a seek before the last:
        // the last seek's own restart follows.
        if (seekTarget_ && seekTakenIn_ != jumps_)
            return;
        // Where the start or the seek landed, asked after it landed: a
        // position mpv sent before then may still be on its way.
        MpvLibrary::load().getPropertyAsync(mpv_.get(), tag(Request::position, jumps_),
                                            "time-pos", MPV_FORMAT_DOUBLE);
        return;
    case MPV_EVENT_COMMAND_REPLY:
        commandReplied(event);
        return;
    case MPV_EVENT_SET_PROPERTY_REPLY:
        if (Controlled* state = controlled(static_cast<std::uint8_t>(event.reply_userdata & 0xff)))
            controlledSet(*state, event);
        return;
    case MPV_EVENT_GET_PROPERTY_REPLY:
        propertyReplied(event);
        return;
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* property = static_cast<const mpv_event_property*>(event.data);
        propertyChanged(property->name, property->data, property->format);
        return;
    }
    default:
        return;
    }
}

void MpvPlayer::commandReplied(const mpv_event& event) {
    const auto* reply = static_cast<const mpv_event_command*>(event.data);
    switch (requestOf(event.reply_userdata)) {
    case Request::load:
        loadReplied(static_cast<ItemID>(aboutOf(event.reply_userdata)), event.error,
                    reply->result);
        return;
    case Request::seek:
        if (aboutOf(event.reply_userdata) != jumps_)
            return; // a later jump superseded it
        seekTakenIn_ = jumps_;
        // A refused seek restarts nothing.
        if (event.error < 0)
            finishSeeks(false);
        return;
    default:
        return;
    }
}

void MpvPlayer::propertyReplied(const mpv_event& event) {
    const auto* property = static_cast<const mpv_event_property*>(event.data);
    const bool known = event.error >= 0 && property->format != MPV_FORMAT_NONE && property->data;
    const Request request = requestOf(event.reply_userdata);
    const std::uint64_t about = aboutOf(event.reply_userdata);
    switch (request) {
    case Request::pause:
    case Request::mute:
    case Request::speed:
        controlledRead(*controlled(static_cast<std::uint8_t>(request)),
                       known ? property->data : nullptr);
        return;
    case Request::position:
        if (about != jumps_ || !item_)
            return;
        positionSettled_ = true;
        if (known)
            position_ = *static_cast<const double*>(property->data);
        finishSeeks(true);
        if (!paused_ && loaded_)
            emit ticked(lastTicked_.emplace(currentTime()));
        return;
    case Request::duration:
        if (item_ && about == static_cast<std::uint64_t>(*item_) && !loaded_ && known)
            duration_ = *static_cast<const double*>(property->data);
        return;
    case Request::trackList:
        // The second of the two answers the item waited for.
        if (!item_ || about != static_cast<std::uint64_t>(*item_) || loaded_ || !active_)
            return;
        if (known)
            readTracks(property->data);
        loaded_ = true;
        sampleTimer_.start();
        updatePlaying();
        updateWaiting();
        emit itemStatusChanged(*item_, PlayerItemStatus::readyToPlay, QString());
        return;
    default:
        return;
    }
}

void MpvPlayer::applyFlag(const std::string& property, bool flag) {
    if (property == "pause") {
        const bool stopping = flag && !paused_;
        paused_ = flag;
        updatePlaying();
        if (stopping && loaded_)
            emit ticked(lastTicked_.emplace(currentTime()));
    } else if (property == "mute") {
        if (flag != muted_) {
            muted_ = flag;
            announceMuted();
        }
    }
}

void MpvPlayer::applySpeed(double speed) {
    rate_ = speed;
}

void MpvPlayer::propertyChanged(const char* name, const void* value, int format) {
    const std::string property(name);
    // What this player changes itself counts once mpv confirmed it.
    if (const Controlled* state = controlled(property); state && state->inFlight > 0)
        return;
    const bool known = format != MPV_FORMAT_NONE && value;
    // The rest describes the item: only the current one's, once it is ready.
    const bool ofItem = loaded_ && mpvPlaysItem();
    // The picture's size and the audio track mpv reports once, as soon as
    // it has them, often before the item is ready: from the moment mpv
    // started the item's file they are the item's own.
    const bool ofStartedItem = item_ && mpvPlaysItem();
    if (!known) {
        if (property == "duration" && ofItem)
            duration_.reset();
        else if (property == "aid" && ofItem)
            audioTrack_.reset();
        return;
    }
    if (format == MPV_FORMAT_FLAG) {
        const bool flag = *static_cast<const int*>(value) != 0;
        if (property == "pause" || property == "mute") {
            applyFlag(property, flag);
        } else if (property == "paused-for-cache") {
            pausedForCache_ = flag;
            updateWaiting();
        } else if (property == "eof-reached" && flag && ofItem && item_) {
            const ItemID item = *item_;
            const double at = currentTime();
            // mpv ends a stream that broke off as if it were complete.
            if (duration_ && *duration_ > 0 && at < *duration_ - earlyEndMargin) {
                emit itemStatusChanged(item, PlayerItemStatus::failed,
                                       QStringLiteral("the stream ended early"));
                return;
            }
            emit itemEnded(item);
        }
        return;
    }
    if (format == MPV_FORMAT_INT64) {
        const std::int64_t number = *static_cast<const std::int64_t*>(value);
        // Data is coming in: whatever the item waits for is on its way.
        if (property == "cache-speed" && number > 0 && waiting_)
            stallTimer_.start();
        if (!ofStartedItem)
            return;
        if (property == "aid")
            audioTrack_ = number;
        else if (property == "dwidth")
            displaySize_.setWidth(static_cast<int>(number));
        else if (property == "dheight")
            displaySize_.setHeight(static_cast<int>(number));
        return;
    }
    if (format == MPV_FORMAT_NODE) {
        if (property == "video-params" && ofStartedItem) {
            const auto& params = *static_cast<const mpv_node*>(value);
            decodedSize_ = QSize(static_cast<int>(number(find(params, "w"))),
                                 static_cast<int>(number(find(params, "h"))));
            return;
        }
        if (!ofItem)
            return;
        if (property == "track-list")
            readTracks(value);
        else if (property == "demuxer-cache-state")
            readCacheState(value);
        return;
    }
    if (format == MPV_FORMAT_DOUBLE) {
        const double number = *static_cast<const double*>(value);
        if (property == "speed")
            applySpeed(number);
        else if (property == "time-pos" && ofItem && positionSettled_)
            position_ = number;
        else if (property == "duration" && ofItem)
            duration_ = number;
    }
}

std::unique_ptr<MpvRenderContext> MpvPlayer::createSoftwareRenderContext() {
    if (hasRenderContext())
        throw std::logic_error("the player has a render context already");
    handle();
    std::unique_ptr<MpvRenderContext> context = MpvRenderContext::software(mpv_);
    context->holdToken(rendererToken_);
    return context;
}

std::unique_ptr<MpvRenderContext>
MpvPlayer::createOpenGLRenderContext(MpvRenderContext::GetProcAddress getProcAddress,
                                     void* context) {
    if (hasRenderContext())
        throw std::logic_error("the player has a render context already");
    handle();
    std::unique_ptr<MpvRenderContext> made =
        MpvRenderContext::openGL(mpv_, getProcAddress, context);
    made->holdToken(rendererToken_);
    return made;
}

bool MpvPlayer::hasRenderContext() const {
    return rendererToken_.use_count() > 1;
}

} // namespace orvane
