#include "Player/MpvPlayer.h"

#include "Library/Log.h"
#include "Player/MpvLibrary.h"

#include <QMetaObject>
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
    cacheSpeedID
};

// What an asynchronous command's reply belongs to.
enum Reply : std::uint64_t { seekReply = 0, stopReply };

// A node tree built from owned strings, for mpv_command_node.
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
    : Player(parent), options_(std::move(options)) {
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
        {"terminal", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"osc", "no"},
        // The hardware decoders mpv knows to be safe, where the machine has
        // one for the video's codec; mpv itself falls back to software.
        {"hwdec", "auto-safe"},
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
    // The rate asked for before there was an mpv.
    double rate = rate_;
    library.setProperty(handle, "speed", MPV_FORMAT_DOUBLE, &rate);

    if (char* agent = library.getPropertyString(handle, "user-agent")) {
        defaultUserAgent_ = QString::fromUtf8(agent);
        library.free(agent);
    }
    library.observeProperty(handle, pauseID, "pause", MPV_FORMAT_FLAG);
    library.observeProperty(handle, muteID, "mute", MPV_FORMAT_FLAG);
    library.observeProperty(handle, eofID, "eof-reached", MPV_FORMAT_FLAG);
    library.observeProperty(handle, durationID, "duration", MPV_FORMAT_DOUBLE);
    library.observeProperty(handle, timeID, "time-pos", MPV_FORMAT_DOUBLE);
    library.observeProperty(handle, speedID, "speed", MPV_FORMAT_DOUBLE);
    library.observeProperty(handle, pausedForCacheID, "paused-for-cache", MPV_FORMAT_FLAG);
    library.observeProperty(handle, cacheSpeedID, "cache-speed", MPV_FORMAT_INT64);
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
    // value stays part of it.
    NodeBuilder nodes;
    QString agent = defaultUserAgent_;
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
    MpvLibrary::load().setProperty(mpv, "http-header-fields", MPV_FORMAT_NODE, &fieldList);
    mpv_node agentNode = nodes.string(agent);
    MpvLibrary::load().setProperty(mpv, "user-agent", MPV_FORMAT_NODE, &agentNode);
    setFlag("pause", true);
    paused_ = true;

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
    mpv_node result{};
    const int status = MpvLibrary::load().commandNode(mpv, &command, &result);
    std::optional<ItemID> entry;
    if (status >= 0) {
        if (const mpv_node* id = find(result, "playlist_entry_id");
            id && id->format == MPV_FORMAT_INT64)
            entry = id->u.int64;
        MpvLibrary::load().freeNodeContents(&result);
    }
    if (!entry) {
        const ItemID refused = --refusedItems_;
        item_ = refused;
        failSoon(refused, QStringLiteral("the player refused the address: ") +
                              QString::fromUtf8(MpvLibrary::load().errorString(status)));
        return refused;
    }
    item_ = entry;
    active_ = true;
    url_ = url;
    uri_ = url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    updatePlaying();
    updateWaiting();
    return *entry;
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
    url_.reset();
    loaded_ = false;
    active_ = false;
    duration_.reset();
    position_ = 0;
    lastTicked_.reset();
    accessLog_.clear();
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
    MpvLibrary::load().commandAsync(mpv_.get(), stopReply, stop);
    active_ = false;
    loaded_ = false;
    finishSeeks(false);
    updatePlaying();
    updateWaiting();
    emit itemStatusChanged(item, PlayerItemStatus::failed, stalledReason());
}

void MpvPlayer::setFlag(const char* name, bool value) {
    // Before mpv exists the state is only kept; mpv starts with it.
    if (!mpv_)
        return;
    int flag = value ? 1 : 0;
    MpvLibrary::load().setProperty(mpv_.get(), name, MPV_FORMAT_FLAG, &flag);
}

void MpvPlayer::play(double rate) {
    setRate(rate);
    setFlag("pause", false);
    paused_ = false;
    updatePlaying();
}

void MpvPlayer::pause() {
    setFlag("pause", true);
    paused_ = true;
    updatePlaying();
}

void MpvPlayer::setRate(double rate) {
    rate_ = rate;
    if (mpv_)
        MpvLibrary::load().setProperty(mpv_.get(), "speed", MPV_FORMAT_DOUBLE, &rate);
}

void MpvPlayer::setMuted(bool muted) {
    if (muted == muted_)
        return;
    muted_ = muted;
    setFlag("mute", muted);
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
    if (done)
        seeks_.push_back(std::move(done));
    const std::string target = QByteArray::number(seconds, 'f', 6).toStdString();
    const char* command[] = {"seek", target.c_str(), exact ? "absolute+exact" : "absolute",
                             nullptr};
    if (MpvLibrary::load().commandAsync(mpv_.get(), seekReply, command) < 0)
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
    if (seekTarget_)
        return *seekTarget_;
    double position = position_;
    if (loaded_)
        MpvLibrary::load().getProperty(mpv_.get(), "time-pos", MPV_FORMAT_DOUBLE, &position);
    return position;
}

std::optional<double> MpvPlayer::itemDuration() const {
    return loaded_ ? duration_ : std::nullopt;
}

std::optional<QSize> MpvPlayer::presentationSize() const {
    if (!loaded_)
        return std::nullopt;
    // The display size (aspect applied) once the first picture is decoded;
    // the decoder's own size where no display size is known.
    for (const auto& [width, height] :
         {std::pair{"dwidth", "dheight"}, std::pair{"video-params/w", "video-params/h"}}) {
        std::int64_t w = 0;
        std::int64_t h = 0;
        if (MpvLibrary::load().getProperty(mpv_.get(), width, MPV_FORMAT_INT64, &w) >= 0 &&
            MpvLibrary::load().getProperty(mpv_.get(), height, MPV_FORMAT_INT64, &h) >= 0 &&
            w > 0 && h > 0)
            return QSize(int(w), int(h));
    }
    return std::nullopt;
}

std::optional<Player::Range> MpvPlayer::seekableRange() const {
    if (!loaded_)
        return std::nullopt;
    mpv_node state{};
    if (MpvLibrary::load().getProperty(mpv_.get(), "demuxer-cache-state", MPV_FORMAT_NODE, &state) <
        0)
        return std::nullopt;
    std::optional<Range> range;
    if (const mpv_node* ranges = find(state, "seekable-ranges");
        ranges && ranges->format == MPV_FORMAT_NODE_ARRAY && ranges->u.list->num > 0) {
        const mpv_node& last = ranges->u.list->values[ranges->u.list->num - 1];
        range = Range{number(find(last, "start")), number(find(last, "end"))};
    }
    MpvLibrary::load().freeNodeContents(&state);
    return range;
}

namespace {

QString text(const mpv_node* node) {
    return node && node->format == MPV_FORMAT_STRING ? QString::fromUtf8(node->u.string)
                                                     : QString();
}

bool flag(const mpv_node* node) {
    return node && node->format == MPV_FORMAT_FLAG && node->u.flag != 0;
}

// The entries of mpv's track list of one type ("audio", "video"), in order.
template <class Visit> void forEachTrack(mpv_handle* handle, const char* type, Visit visit) {
    mpv_node list{};
    if (MpvLibrary::load().getProperty(handle, "track-list", MPV_FORMAT_NODE, &list) < 0)
        return;
    if (list.format == MPV_FORMAT_NODE_ARRAY)
        for (int i = 0; i < list.u.list->num; ++i) {
            const mpv_node& track = list.u.list->values[i];
            if (text(find(track, "type")) == QLatin1String(type))
                visit(track);
        }
    MpvLibrary::load().freeNodeContents(&list);
}

} // namespace

std::optional<std::vector<PlayerAudioOption>> MpvPlayer::audioOptions() const {
    if (!loaded_)
        return std::nullopt;
    std::vector<PlayerAudioOption> options;
    forEachTrack(mpv_.get(), "audio", [&options](const mpv_node& track) {
        options.push_back(PlayerAudioOption{
            .id = static_cast<std::int64_t>(number(find(track, "id"))),
            .language = text(find(track, "lang")),
            .title = text(find(track, "title")),
            .isDefault = flag(find(track, "default")),
        });
    });
    if (options.empty())
        return std::nullopt;
    return options;
}

void MpvPlayer::selectAudio(ItemID item, std::int64_t id) {
    if (!loaded_ || item_ != item)
        return;
    MpvLibrary::load().setProperty(mpv_.get(), "aid", MPV_FORMAT_INT64, &id);
}

std::optional<std::int64_t> MpvPlayer::audioTrack() const {
    std::int64_t id = 0;
    if (!loaded_ || MpvLibrary::load().getProperty(mpv_.get(), "aid", MPV_FORMAT_INT64, &id) < 0)
        return std::nullopt;
    return id;
}

void MpvPlayer::setPeakBitRate(std::optional<double> bitsPerSecond) {
    if (!loaded_)
        return;
    // mpv has no bit-rate cap for a playing item: the cap picks the variant
    // with the lowest bit rate, no cap the first one.
    std::optional<std::int64_t> first;
    std::optional<std::int64_t> lowest;
    double lowestRate = 0;
    forEachTrack(mpv_.get(), "video", [&](const mpv_node& track) {
        const auto id = static_cast<std::int64_t>(number(find(track, "id")));
        const double rate = number(find(track, "hls-bitrate"));
        if (!first)
            first = id;
        if (rate > 0 && (!lowest || rate < lowestRate)) {
            lowest = id;
            lowestRate = rate;
        }
    });
    std::optional<std::int64_t> chosen = bitsPerSecond && lowest ? lowest : first;
    if (chosen)
        MpvLibrary::load().setProperty(mpv_.get(), "vid", MPV_FORMAT_INT64, &*chosen);
}

void MpvPlayer::sample() {
    if (!loaded_)
        return;
    mpv_node state{};
    if (MpvLibrary::load().getProperty(mpv_.get(), "demuxer-cache-state", MPV_FORMAT_NODE, &state) <
        0)
        return;
    const double bytesPerSecond = number(find(state, "raw-input-rate"));
    MpvLibrary::load().freeNodeContents(&state);
    if (bytesPerSecond <= 0)
        return; // no data arrived since the last sample
    std::int64_t variant = 0;
    MpvLibrary::load().getProperty(mpv_.get(), "current-tracks/video/hls-bitrate", MPV_FORMAT_INT64,
                                   &variant);
    PlayerAccessEvent event;
    event.number = accessLog_.empty() ? 1 : accessLog_.back().number + 1;
    event.observedBitrate = bytesPerSecond * 8;
    event.indicatedBitrate = static_cast<double>(variant);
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
        if (!item_ || started_ != item_ || loaded_)
            return;
        loaded_ = true;
        {
            double length = 0;
            if (MpvLibrary::load().getProperty(mpv_.get(), "duration", MPV_FORMAT_DOUBLE,
                                               &length) >= 0)
                duration_ = length;
            position_ = 0;
        }
        sampleTimer_.start();
        updatePlaying();
        updateWaiting();
        emit itemStatusChanged(*item_, PlayerItemStatus::readyToPlay, QString());
        return;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        if (!item_ || end->playlist_entry_id != *item_)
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
                MpvLibrary::load().commandAsync(mpv_.get(), stopReply, stop);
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
        if (!loaded_)
            return;
        finishSeeks(true);
        if (!paused_)
            emit ticked(lastTicked_.emplace(currentTime()));
        return;
    case MPV_EVENT_COMMAND_REPLY:
        // A refused seek restarts nothing.
        if (event.reply_userdata == seekReply && event.error < 0)
            finishSeeks(false);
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

void MpvPlayer::propertyChanged(const char* name, const void* value, int format) {
    const std::string property(name);
    if (format == MPV_FORMAT_NONE || !value) {
        if (property == "duration")
            duration_.reset();
        return;
    }
    if (format == MPV_FORMAT_FLAG) {
        const bool flag = *static_cast<const int*>(value) != 0;
        if (property == "pause") {
            const bool stopping = flag && !paused_;
            paused_ = flag;
            updatePlaying();
            if (stopping && loaded_)
                emit ticked(lastTicked_.emplace(currentTime()));
        } else if (property == "paused-for-cache") {
            pausedForCache_ = flag;
            updateWaiting();
        } else if (property == "mute") {
            if (flag != muted_) {
                muted_ = flag;
                announceMuted();
            }
        } else if (property == "eof-reached" && flag && loaded_ && item_) {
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
        // Data is coming in: whatever the item waits for is on its way.
        if (property == "cache-speed" && *static_cast<const std::int64_t*>(value) > 0 && waiting_)
            stallTimer_.start();
        return;
    }
    if (format == MPV_FORMAT_DOUBLE) {
        const double number = *static_cast<const double*>(value);
        if (property == "time-pos")
            position_ = number;
        else if (property == "duration" && loaded_)
            duration_ = number;
        else if (property == "speed")
            rate_ = number;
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
