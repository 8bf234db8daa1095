/*
 * Turns pasted text into rows, looks up the link in each and adds the chosen videos to the
 * library. A change of text leads to a delayed parse, which holds one row per distinct line and
 * queues the rows still waiting; a limited number of look-ups run as coroutines and write their
 * outcome to whichever row has the line by then. Outcomes that are lists are followed by a single
 * peeker, which confirms listed videos batch by batch. rowOfLine_ and listRows_ hold indexes into
 * items_, so parse replaces all three together before it tells listeners.
 */
#include "Collect/AddVideosModel.h"

#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Models/Formatters.h"
#include "Platform/Async/Clock.h"
#include "Player/PlayerModel.h"
#include "Resolver/PageScanner/PageContents.h"
#include "Resolver/Resolution.h"
#include "Resolver/ResolverError.h"

#include <QCoroTask>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

// Spaces and tabs only: other white space inside a line is the line's own.
QString trimBlanks(const QString& text) {
    // Two indexes close in from the ends: five characters of space, tab, "ab" and space stop at
    // start 2 and end 4. Blanks alone leave start equal to end and give an empty string, which the
    // callers skip.
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) {
        return c == u' ' || c == u'\t';
    };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// The look-up of one row: what it turned into, and a full resolution to
// keep with it.
struct Outcome {
    // A finished state: Found or List from lookUpKind, Failed from the catch in startLookUps.
    AddItem::State state;
    // The video's id with its resolution; empty for lists and for a video answered from the
    // library without resolving it.
    std::optional<std::pair<QString, Resolver::Resolved>> resolution;
};

// Failures leave as exceptions, which startLookUps turns into a failed row. The kind is taken by
// value, since the pointers into it below are used across the awaits.
QCoro::Task<Outcome> lookUpKind(Resolver::LinkKind kind, Engine& engine, Library& library) {
    using Kind = Resolver::LinkKind;
    if (const auto* video = std::get_if<Kind::Video>(&kind.value)) {
        const std::optional<LibraryEntry> entry = library.entry(video->id);
        // A saved entry without a title has nothing to show in the row, so such a video is
        // resolved like an unknown one.
        if (entry && !entry->meta.title.isEmpty())
            co_return Outcome{AddItem::Found{{entry->meta}, true}, {}};
        Resolver::Resolved resolved = co_await Resolver::resolve(video->id, engine);
        // Copies the details out first: the next line moves the whole resolution away.
        AddItem::Found found{{resolved.meta}, false};
        co_return Outcome{std::move(found), std::pair{video->id, std::move(resolved)}};
    }
    if (const auto* list = std::get_if<Kind::List>(&kind.value)) {
        Resolver::Listing listing =
            co_await Resolver::list(list->url, AddVideosModel::listLimit, engine);
        co_return Outcome{AddItem::List{std::move(listing)}, {}};
    }
    if (const auto* inList = std::get_if<Kind::VideoInList>(&kind.value)) {
        // Only the list is fetched; the video the link points at is read from the row's kind in
        // writeOutcome.
        Resolver::Listing listing =
            co_await Resolver::list(inList->list, AddVideosModel::listLimit, engine);
        co_return Outcome{AddItem::List{std::move(listing)}, {}};
    }
    // The one kind left. Its contents are taken to hold a video whenever they hold no list.
    const auto& page = std::get<Kind::Page>(kind.value);
    Resolver::PageContents contents = co_await Resolver::contents(page.url, engine);
    if (const Resolver::Listing* listing = contents.list())
        co_return Outcome{AddItem::List{*listing}, {}};
    Resolver::Resolved resolved = *contents.video();
    const QString id = resolved.meta.id;
    // The id is known only once the page has been read, so the library is asked afterwards. The
    // resolution is kept even for a saved video, as it has been made by then.
    const std::optional<LibraryEntry> entry = library.entry(id);
    AddItem::Found found{{entry ? entry->meta : resolved.meta}, entry.has_value()};
    co_return Outcome{std::move(found), std::pair{id, std::move(resolved)}};
}

} // namespace

// The engine and the library must outlive the model: look-ups are not cancelled and go on using
// both after it is gone. downloads may be null, in which case sizeNote counts nothing as used.
AddVideosModel::AddVideosModel(PlayerModel& model, Engine& engine, Clock& clock,
                               Downloads* downloads, QObject* parent)
    : QObject(parent), model_(model), library_(model.library()), engine_(engine), clock_(clock),
      downloads_(downloads) {}

AddVideosModel::~AddVideosModel() {
    reparse_.request_stop();
    if (peekerStop_)
        peekerStop_->request_stop();
}

void AddVideosModel::appear(const QString& initial) {
    quality_ = library_.org().rules.quality;
    // Opened from a collection or from Watch Later, the sheet starts with that place chosen; on
    // other pages the choice is left as it was.
    if (model_.mode() == AppMode::library) {
        const LibraryPage& page = model_.page();
        if (page.kind() == LibraryPage::Kind::collection)
            collections_ = {page.collectionID()};
        else if (page.kind() == LibraryPage::Kind::watchLater)
            collections_ = {Library::watchLaterID()};
    }
    emit optionsChanged();
    setText(initial);
    // Parsed at once rather than after the delay, so the first rows are there when this returns.
    // The parse that setText scheduled finds the same lines later and queues nothing twice.
    parse();
}

// Rows and look-ups under way are left alone. The peeker looks at its stop only between batches,
// so a batch it is waiting for is still applied.
void AddVideosModel::disappear() {
    reparse_.request_stop();
    if (peekerStop_)
        peekerStop_->request_stop();
}

// ---- Text and rows ----------------------------------------------------------

void AddVideosModel::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    emit textChanged();
    scheduleReparse();
}

// Each change stops the sleep of the one before, so a burst of typing ends in one parse,
// reparseDelayMs after the last change.
void AddVideosModel::scheduleReparse() {
    reparse_.request_stop();
    // A stopped source stays stopped, so every wait needs a new one.
    reparse_ = std::stop_source();
    const std::stop_token stop = reparse_.get_token();
    const QPointer<AddVideosModel> self(this);
    Clock& clock = clock_;
    // Everything goes in as parameters, which the coroutine keeps for itself; captures would die
    // with the temporary lambda at its first suspension.
    [](QPointer<AddVideosModel> self, Clock& clock, std::stop_token stop) -> QCoro::Task<> {
        const bool slept = co_await clock.sleep(std::chrono::milliseconds(reparseDelayMs), stop);
        // The stop is checked again because newer text may arrive between the end of the sleep and
        // this point.
        if (slept && !stop.stop_requested() && self)
            self->parse();
    }(self, clock, stop);
}

// Rebuilds the rows from the text in the order of its lines. "a", " a " and "b" on three lines
// give two rows, "a" and "b": lines are trimmed first, then compared, and the first of equal ones
// counts.
void AddVideosModel::parse() {
    QStringList lines;
    QSet<QString> seen;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|[\n\r\v\f\u0085\u2028\u2029]"));
    for (const QString& piece : text_.split(lineBreak)) {
        const QString line = trimBlanks(piece);
        if (line.isEmpty() || seen.contains(line))
            continue;
        seen.insert(line);
        lines.append(line);
    }
    std::vector<AddItem> rows;
    rows.reserve(lines.size());
    QHash<QString, std::size_t> rowOfLine;
    rowOfLine.reserve(lines.size());
    for (const QString& line : lines) {
        rowOfLine.insert(line, rows.size());
        // item() still reads the old items_ and rowOfLine_ here, so these may be replaced only
        // after the loop. The copy carries over the row's state, picks and options.
        if (const AddItem* kept = item(line))
            rows.push_back(*kept);
        else
            rows.push_back(AddItem::make(line));
    }
    // Compared before the move, which leaves rows without its contents.
    const bool changed = rows != items_;
    items_ = std::move(rows);
    rowOfLine_ = std::move(rowOfLine);
    // Filled in rising order, which the binary search in noteListRow relies on.
    listRows_.clear();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].listing())
            listRows_.push_back(i);
    }
    // Sent only now that the indexes match the new items: listeners such as AddRowsView read the
    // rows at once.
    if (changed)
        emit rowsChanged();
    // Copies, because look edits items_ and sends signals while this list is being walked.
    std::vector<AddItem> waiting;
    for (const AddItem& row : items_) {
        if (std::holds_alternative<AddItem::Waiting>(row.state))
            waiting.push_back(row);
    }
    for (const AddItem& row : waiting)
        look(row);
}

// The pointer holds until the next parse replaces items_; null when no row has the line.
const AddItem* AddVideosModel::item(const QString& line) const {
    const auto found = rowOfLine_.constFind(line);
    return found == rowOfLine_.cend() ? nullptr : &items_[*found];
}

AddItem* AddVideosModel::mutableItem(const QString& line) {
    return const_cast<AddItem*>(item(line));
}

// The way in for changes to a single row: compares it with a copy taken before, so an edit that
// changes nothing sends no signal, and a line without a row is ignored. The change must leave the
// line itself alone, as rowOfLine_ is keyed by it.
void AddVideosModel::editRow(const QString& line, const std::function<void(AddItem&)>& change) {
    AddItem* row = mutableItem(line);
    if (!row)
        return;
    const AddItem before = *row;
    change(*row);
    if (*row != before)
        emit rowChanged(line);
}

// The peeker reads the picks afresh for each batch, so an unconfirmed video picked now moves ahead
// in the next one.
void AddVideosModel::setPicked(const QString& line, std::set<QString> picked) {
    editRow(line, [&](AddItem& row) { row.picked = std::move(picked); });
}

void AddVideosModel::setJustOne(const QString& line, bool justOne) {
    editRow(line, [&](AddItem& row) { row.justOne = justOne; });
}

void AddVideosModel::setGroup(const QString& line, bool group) {
    editRow(line, [&](AddItem& row) { row.group = group; });
}

void AddVideosModel::setExpanded(const QString& line, bool expanded) {
    editRow(line, [&](AddItem& row) { row.expanded = expanded; });
}

void AddVideosModel::look(const AddItem& row) {
    if (!item(row.line))
        return;
    // No kind means the line could not be read as a link: it fails here without taking a place in
    // the queue.
    if (!row.kind) {
        editRow(row.line, [](AddItem& target) {
            target.state = AddItem::Failed{QStringLiteral("Not a link to a video or a web page")};
        });
        return;
    }
    // Leaving Waiting before the line is queued keeps a later parse from queueing it a second
    // time.
    editRow(row.line, [](AddItem& target) { target.state = AddItem::Looking{}; });
    lookUps_.emplace_back(row.line, *row.kind);
    // Started from the event loop, never inline: the sheet is still making
    // its rows.
    QMetaObject::invokeMethod(this, &AddVideosModel::startLookUps, Qt::QueuedConnection);
}

// Fills the free places from the front of the queue. It runs once for each queued line and again
// after each look-up, so a finished one makes room for the next.
void AddVideosModel::startLookUps() {
    while (inFlight_ < lookUpsAtOnce && !lookUps_.empty()) {
        auto [line, kind] = std::move(lookUps_.front());
        lookUps_.pop_front();
        // A line removed meanwhile is not looked up; pasted again, it is
        // queued anew.
        if (!item(line))
            continue;
        // Counted before the coroutine starts: a video found in the library can finish without
        // suspending and take the count down again before this call returns.
        ++inFlight_;
        // Never stored and never cancelled: the outcome goes to whichever
        // row has the line when it arrives.
        [](QPointer<AddVideosModel> self, QString line, Resolver::LinkKind kind) -> QCoro::Task<> {
            // Taken before the await, as the model may be gone while the look-up still needs them.
            Engine& engine = self->engine_;
            Library& library = self->library_;
            std::optional<Outcome> outcome;
            try {
                outcome = co_await lookUpKind(kind, engine, library);
            } catch (const std::exception& error) {
                outcome = Outcome{AddItem::Failed{Resolver::friendly(error)}, {}};
            }
            if (!self)
                co_return;
            --self->inFlight_;
            // Read before the next line moves the state away.
            const bool failed = std::holds_alternative<AddItem::Failed>(outcome->state);
            self->writeOutcome(line, std::move(outcome->state), std::move(outcome->resolution));
            // Writing the outcome sends rowChanged, and a listener may have deleted the model in
            // response.
            if (!self)
                co_return;
            // A success may have brought a list whose videos are still unconfirmed.
            if (!failed)
                self->lookUpRows();
            self->startLookUps();
        }(QPointer<AddVideosModel>(this), line, kind);
    }
}

// If the line has left the text meanwhile, both steps below find no row and the outcome is
// dropped.
void AddVideosModel::writeOutcome(
    const QString& line, AddItem::State state,
    std::optional<std::pair<QString, Resolver::Resolved>> resolution) {
    editRow(line, [&](AddItem& row) {
        if (auto* list = std::get_if<AddItem::List>(&state)) {
            row.show(std::move(list->listing));
            if (row.kind) {
                // For a link to a video within a list, remembers which video it was, so that the
                // row can offer that one alone.
                if (const auto* inList =
                        std::get_if<Resolver::LinkKind::VideoInList>(&row.kind->value))
                    row.single = inList->video;
            }
        } else {
            row.state = std::move(state);
        }
        if (resolution)
            row.resolved.insert_or_assign(resolution->first, std::move(resolution->second));
    });
    noteListRow(line);
}

// Keeps listRows_ rising and free of repeats. With {0, 4} and row 2 the search stops at 4 and 2
// goes in before it, giving {0, 2, 4}; a second call finds 2 and changes nothing.
void AddVideosModel::noteListRow(const QString& line) {
    const auto found = rowOfLine_.constFind(line);
    if (found == rowOfLine_.cend() || !items_[*found].listing())
        return;
    const auto place = std::lower_bound(listRows_.begin(), listRows_.end(), *found);
    if (place == listRows_.end() || *place != *found)
        listRows_.insert(place, *found);
}

// One peeker at a time is enough: it asks for its next batch afresh on each turn, so lists that
// arrive while it runs are picked up without starting another.
void AddVideosModel::lookUpRows() {
    if (peeking_)
        return;
    peeking_ = true;
    // Shared with the coroutine, which can then still read it after the model is gone and tell by
    // the pointer whether it has been replaced.
    peekerStop_ = std::make_shared<std::stop_source>();
    const QPointer<AddVideosModel> self(this);
    [](QPointer<AddVideosModel> self, std::shared_ptr<std::stop_source> stop) -> QCoro::Task<> {
        // Cleared only while this peeker is still the model's own.
        auto end = [&] {
            if (self && self->peekerStop_ == stop)
                self->peeking_ = false;
        };
        while (true) {
            if (!self || stop->stop_requested()) {
                end();
                co_return;
            }
            const QStringList links = self->nextPeekBatch();
            if (links.isEmpty()) {
                end();
                co_return;
            }
            Engine& engine = self->engine_;
            std::vector<Resolver::Peek> replies;
            bool ok = true;
            try {
                replies = co_await Resolver::peek(links, engine);
            } catch (const std::exception&) {
                ok = false;
            }
            if (!self)
                co_return;
            // A link the reply does not answer counts as failed, as in a
            // failed batch: asking again would repeat the same batch without
            // end, and a picked one would hold Add back for ever.
            QStringList unanswered = links;
            if (ok) {
                // Replies are matched by their url, which has to equal the link that was sent.
                for (const Resolver::Peek& reply : replies)
                    unanswered.removeAll(reply.url);
            } else {
                replies.clear();
            }
            for (const QString& link : unanswered) {
                Resolver::Peek failed;
                failed.url = link;
                failed.error = QStringLiteral("lookup failed");
                replies.push_back(std::move(failed));
            }
            QStringList changed;
            // The replies go to every list, so a video found in two of them is settled by one
            // request. Signals wait until the loop is done, since a listener that led to a parse
            // would replace the rows being walked.
            for (const std::size_t index : self->listRows_) {
                AddItem& row = self->items_[index];
                if (row.apply(replies))
                    changed.append(row.line);
            }
            for (const QString& line : changed) {
                if (!self)
                    co_return;
                emit self->rowChanged(line);
            }
        }
    }(self, peekerStop_);
}

// Walks the lists twice, picked videos first, as these hold Add back. With a, b and c unconfirmed
// and only c picked, the order is c, a, b. A link shared by several videos is taken once, and an
// empty result ends the peeker.
QStringList AddVideosModel::nextPeekBatch() const {
    QStringList links;
    QSet<QString> taken;
    for (bool picked : {true, false}) {
        for (const std::size_t index : listRows_) {
            const AddItem& row = items_[index];
            const Resolver::Listing* listing = row.listing();
            if (!listing)
                continue;
            for (const SearchResult& video : listing->videos) {
                if (!video.unconfirmed || row.picked.contains(video.id) != picked)
                    continue;
                const QString link = AddItem::lookUpLink(video);
                if (taken.contains(link))
                    continue;
                taken.insert(link);
                links.append(link);
                if (links.size() == peekBatch)
                    return links;
            }
        }
    }
    return links;
}

// ---- Options ----------------------------------------------------------------

void AddVideosModel::chooseCollection(const QUuid& id) {
    if (std::find(collections_.begin(), collections_.end(), id) != collections_.end())
        return;
    // Kept in the order of choosing: add opens the first one.
    collections_.push_back(id);
    emit optionsChanged();
}

void AddVideosModel::removeCollection(const QUuid& id) {
    const auto removed = std::remove(collections_.begin(), collections_.end(), id);
    if (removed == collections_.end())
        return;
    collections_.erase(removed, collections_.end());
    emit optionsChanged();
}

void AddVideosModel::setCollectionInput(const QString& text) {
    if (text == collectionInput_)
        return;
    collectionInput_ = text;
    emit optionsChanged();
}

// Turns the typed name into a chosen collection. The id is checked against those chosen already,
// so none is listed twice; blanks alone do nothing and stay in the field.
void AddVideosModel::addToken() {
    const QString name = trimBlanks(collectionInput_);
    if (name.isEmpty())
        return;
    const QUuid id = library_.createCollection(name);
    collectionInput_.clear();
    if (std::find(collections_.begin(), collections_.end(), id) == collections_.end())
        collections_.push_back(id);
    emit optionsChanged();
}

std::vector<QUuid> AddVideosModel::collectionsToOffer() const {
    std::vector<QUuid> offered;
    for (const VideoCollection& collection : library_.org().collections) {
        if (std::find(collections_.begin(), collections_.end(), collection.id) ==
            collections_.end())
            offered.push_back(collection.id);
    }
    return offered;
}

void AddVideosModel::setUpNext(int placement) {
    if (placement == upNext_)
        return;
    upNext_ = placement;
    emit optionsChanged();
}

void AddVideosModel::setDownload(bool download) {
    if (download == download_)
        return;
    download_ = download;
    emit optionsChanged();
}

void AddVideosModel::setQuality(DownloadQuality quality) {
    if (quality == quality_)
        return;
    quality_ = quality;
    emit optionsChanged();
}

// ---- Derived ----------------------------------------------------------------

std::vector<VideoMeta> AddVideosModel::metas() const {
    // Goes by row order, and the first row to choose a video supplies its details. A video chosen
    // in two lists thus counts once in the title, the summary and the size.
    std::vector<VideoMeta> all;
    QSet<QString> seen;
    for (const AddItem& row : items_) {
        for (VideoMeta& meta : row.chosen()) {
            if (seen.contains(meta.id))
                continue;
            seen.insert(meta.id);
            all.push_back(std::move(meta));
        }
    }
    return all;
}

QStringList AddVideosModel::ids() const {
    QStringList all;
    for (const VideoMeta& meta : metas())
        all.append(meta.id);
    return all;
}

// Counts per row, unlike metas: one unconfirmed video picked in two lists counts as two.
int AddVideosModel::pendingPicks() const {
    int pending = 0;
    for (const AddItem& row : items_) {
        if (const Resolver::Listing* listing = row.listing()) {
            for (const SearchResult& video : listing->videos)
                pending += video.unconfirmed && row.picked.contains(video.id) ? 1 : 0;
        }
    }
    return pending;
}

QString AddVideosModel::summary() const {
    const int looking = static_cast<int>(std::count_if(
        items_.begin(), items_.end(), [](const AddItem& row) { return row.isLooking(); }));
    // Rows without an answer plus picks not confirmed yet. Three chosen videos without a duration,
    // one row looking and two such picks read "3 videos · looking up 3…".
    const int busy = looking + pendingPicks();
    const std::vector<VideoMeta> chosen = metas();
    QString base;
    if (!chosen.empty()) {
        const auto count = chosen.size();
        base = QString::number(count) + QStringLiteral(" video") +
               (count == 1 ? QString() : QStringLiteral("s"));
        double duration = 0;
        for (const VideoMeta& meta : chosen)
            duration += meta.duration;
        if (duration > 0)
            base += QStringLiteral(" · ") + fmtDuration(duration);
    }
    if (busy < 1)
        return base;
    if (base.isEmpty())
        return QStringLiteral("Looking up…");
    return base + QStringLiteral(" · looking up ") + QString::number(busy) + QStringLiteral("…");
}

// Estimates only what is still to be fetched: videos whose library entry has a download are left
// out, and with none remaining there is no note.
std::optional<AddVideosModel::SizeNote> AddVideosModel::sizeNote() const {
    if (!download_)
        return std::nullopt;
    // Bytes for an hour of video: half an hour at best quality counts as 1800 / 3600 × 4e9, or 2e9
    // bytes.
    const double perHour = quality_ == DownloadQuality::best ? 4e9 : 1e9;
    std::int64_t estimate = 0;
    bool pending = false;
    for (const VideoMeta& meta : metas()) {
        const std::optional<LibraryEntry> entry = library_.entry(meta.id);
        if (entry && entry->download)
            continue;
        // Set apart from the sum, so a video of unknown length still brings up a note although it
        // adds 0 bytes.
        pending = true;
        estimate += static_cast<std::int64_t>(std::trunc(meta.duration / 3600.0 * perHour));
    }
    if (!pending)
        return std::nullopt;
    const double limitGB = library_.org().rules.limitGB;
    const auto limit = static_cast<std::int64_t>(std::trunc(limitGB * 1e9));
    const std::int64_t used = downloads_ ? downloads_->usedBytes() : 0;
    SizeNote note;
    // Reaching the limit exactly is not over it: with a limit of 10 GB and 9e9 bytes used, an
    // estimate of 1e9 still fits.
    note.over = used + estimate > limit;
    note.text = QStringLiteral("About ") + fmtBytes(estimate);
    if (note.over)
        note.text += QStringLiteral(", over your ") +
                     QString::number(static_cast<long long>(std::llround(limitGB))) +
                     QStringLiteral(" GB limit");
    return note;
}

QString AddVideosModel::addTitle() const {
    const auto count = ids().size();
    if (count == 0)
        return QStringLiteral("Add Videos");
    return QStringLiteral("Add ") + QString::number(count) + QStringLiteral(" Video") +
           (count == 1 ? QString() : QStringLiteral("s"));
}

bool AddVideosModel::canAdd() const {
    // Rows still being looked up do not hold Add back; picked videos without confirmation do.
    return !ids().isEmpty() && pendingPicks() == 0;
}

// Two keys are equal while the lines, their order and their state codes are the same. The control
// character keeps line and code apart.
QStringList AddVideosModel::motionKey() const {
    QStringList key;
    for (const AddItem& row : items_)
        key.append(row.line + QChar(u'\x1f') + QString::number(row.stateCode()));
    return key;
}

void AddVideosModel::add() {
    // First, so that a name typed but not yet entered is among the collections passed to
    // addVideos.
    addToken();
    std::map<QString, Resolver::Resolved> resolved;
    for (const AddItem& row : items_) {
        // The first row's resolution stays when several have the same id.
        for (const auto& [id, resolution] : row.resolved)
            resolved.try_emplace(id, resolution);
    }
    const std::optional<DownloadQuality> download =
        download_ ? std::optional<DownloadQuality>(quality_) : std::nullopt;
    // Comes before the grouping below, so the videos are handed to the library before their ids go
    // into collections. An empty download means that none is wanted.
    model_.addVideos(metas(), resolved, collections_, upNext_, download);
    std::vector<QUuid> grouped;
    for (const AddItem& row : items_) {
        const Resolver::Listing* listing = row.listing();
        // Only a list added as a list gets a collection; a row reduced to its single video does
        // not.
        if (!row.group || !listing || row.addsOnlySingle())
            continue;
        const QString name = listing->title.trimmed();
        if (name.isEmpty())
            continue;
        const QUuid id = library_.createCollection(name);
        QStringList chosenIDs;
        for (const VideoMeta& meta : row.chosen())
            chosenIDs.append(meta.id);
        library_.addToCollection(chosenIDs, id);
        // Two lists may lead to the same collection, which is noted once.
        if (std::find(grouped.begin(), grouped.end(), id) == grouped.end())
            grouped.push_back(id);
    }
    // The model is still used after this signal, so a receiver must not delete it directly.
    emit finished();
    const LibraryPage page = model_.page();
    // Only the home and search pages give way to the place of the new videos; on others the user
    // stays where they are.
    if (model_.mode() != AppMode::library ||
        (page.kind() != LibraryPage::Kind::home && page.kind() != LibraryPage::Kind::search))
        return;
    // A collection chosen in the sheet comes before one made from a list's title; with neither,
    // all videos are shown. Watch Later is a page kind of its own, so its id is told apart below.
    std::optional<QUuid> first;
    if (!collections_.empty())
        first = collections_.front();
    else if (!grouped.empty())
        first = grouped.front();
    if (!first)
        model_.setPage(LibraryPage::of(LibraryPage::Kind::all));
    else if (*first == Library::watchLaterID())
        model_.setPage(LibraryPage::of(LibraryPage::Kind::watchLater));
    else
        model_.setPage(LibraryPage::collection(*first));
}

} // namespace orvane
