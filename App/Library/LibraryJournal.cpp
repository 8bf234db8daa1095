/*
 * Turns a change of one entry into a line of JSON text, and such lines back into entries. Going
 * out, line() encodes the entry before and after and writes the difference. Coming back, parse()
 * cuts the text into Ops, Replay gathers them by id, and replayOnto() puts each id's result into
 * the hash. The Ops of one id must reach Replay in the order of their lines, since a later one
 * builds on or overrides an earlier one.
 */
#include "Library/LibraryJournal.h"

#include <exception>
#include <utility>

namespace orvane::LibraryJournal {

namespace {

std::string idText(const QString& id) {
    return id.toStdString();
}

// The line feed is what parse() splits on, so the serialized text must hold none of its own, or
// one record would be read as two pieces.
std::string withLineFeed(const json::Value& value) {
    std::string text = json::serialize(value);
    text.push_back('\n');
    return text;
}

// A line read back into its change; none for anything else.
std::optional<Op> opFrom(const json::Parsed& line) {
    if (!line.is_object())
        return std::nullopt;
    // The kinds are tried in the order put, drop, patch, so a line with both "put" and "drop"
    // counts as a put. A put has no id beside the record: it comes from the record's own "id"
    // member, and without a string there the line is refused.
    if (const auto put = line.find("put"); put != line.end()) {
        const auto id = put->find("id");
        if (!put->is_object() || id == put->end() || !id->is_string())
            return std::nullopt;
        return Op{Op::Kind::put, QString::fromStdString(id->get<std::string>()), json::Value(*put),
                  {}};
    }
    if (const auto drop = line.find("drop"); drop != line.end()) {
        if (!drop->is_string())
            return std::nullopt;
        return Op{Op::Kind::drop, QString::fromStdString(drop->get<std::string>()), {}, {}};
    }
    const auto patch = line.find("patch");
    const auto set = line.find("set");
    if (patch == line.end() || !patch->is_string() || set == line.end() || !set->is_object())
        return std::nullopt;
    Op op{Op::Kind::patch, QString::fromStdString(patch->get<std::string>()), json::Value(*set),
          {}};
    // "unset" may be absent, as line() leaves it out when no member was removed. One name that is
    // not a string refuses the whole line, so a patch is never half taken.
    if (const auto unset = line.find("unset"); unset != line.end()) {
        if (!unset->is_array())
            return std::nullopt;
        for (const auto& name : *unset) {
            if (!name.is_string())
                return std::nullopt;
            op.unset.push_back(name.get<std::string>());
        }
    }
    return op;
}

} // namespace

std::optional<std::string> line(const QString& id, const std::optional<LibraryEntry>& before,
                                const std::optional<LibraryEntry>& after) {
    if (!after) {
        if (!before)
            return std::nullopt;
        return withLineFeed(json::Value{{"drop", idText(id)}});
    }
    if (before && *before == *after)
        return std::nullopt;
    json::Value record = json::encode(*after);
    // Serialized before the loop below moves values out of record; after that loop record is good
    // for its keys alone.
    std::string put = withLineFeed(json::Value{{"put", record}});
    if (!before)
        return put;

    const json::Value old = json::encode(*before);
    json::Value set = json::Value::object();
    json::Value unset = json::Value::array();
    for (auto member = record.begin(); member != record.end(); ++member) {
        const auto was = old.find(member.key());
        if (was == old.end() || *was != member.value())
            set[member.key()] = std::move(member.value());
    }
    for (auto member = old.begin(); member != old.end(); ++member)
        if (!record.contains(member.key()))
            unset.push_back(member.key());
    // "set" is written even when it is empty, because opFrom() refuses a patch without it.
    json::Value patch{{"patch", idText(id)}, {"set", std::move(set)}};
    if (!unset.empty())
        patch["unset"] = std::move(unset);
    std::string patched = withLineFeed(patch);
    // On a tie the put wins. For a record of just {"id":"a","t":5} where t changed, the put takes
    // 25 bytes with its line feed and the patch 28, so the put is written; the patch pays off once
    // the unchanged members outweigh its extra keys.
    return patched.size() < put.size() ? std::move(patched) : std::move(put);
}

Contents parse(QByteArrayView text) {
    Contents contents;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            break; // torn: the crash came in the middle of this line
        const QByteArrayView one = text.sliced(start, end - start);
        start = end + 1;
        // Moved on before the line is read, so blank and unreadable lines count too. With
        // {"drop":"a"}, a line feed and then a torn {"pat, this ends at 13.
        contents.goodBytes = start;
        if (one.isEmpty())
            continue;
        // A line that is not JSON throws; catching it here, inside the loop, lets the lines after
        // it still be read.
        try {
            if (auto op = opFrom(json::parse(std::string_view(one.data(), one.size()))))
                contents.ops.push_back(std::move(*op));
            else
                ++contents.unreadable;
        } catch (const std::exception&) {
            ++contents.unreadable;
        }
    }
    return contents;
}

Replay::Replay(std::vector<Op> ops) {
    add(std::move(ops));
}

void Replay::add(std::vector<Op> ops) {
    for (Op& op : ops) {
        auto it = ops_.find(op.id);
        // The id joins order_ only at its first Op, so lines for a, b, a give the order a, b, with
        // two Ops under a.
        if (it == ops_.end()) {
            order_.append(op.id);
            it = ops_.insert(op.id, {});
        }
        it->push_back(std::move(op));
    }
}

namespace {

void applyOp(std::optional<json::Value>& record, const Op& op) {
    switch (op.kind) {
    case Op::Kind::put:
        record = op.members;
        break;
    case Op::Kind::drop:
        record.reset();
        break;
    case Op::Kind::patch:
        if (!record)
            break; // a change of an entry that is not there
        for (auto member = op.members.begin(); member != op.members.end(); ++member)
            (*record)[member.key()] = member.value();
        for (const std::string& name : op.unset)
            record->erase(name);
        break;
    }
}

// The entry a record holds; none when it holds none the store can read.
std::optional<LibraryEntry> decoded(const json::Value& record, const QString& id) {
    try {
        LibraryEntry entry = json::decode<LibraryEntry>(record);
        entry.id = id; // the key and the id never part
        return entry;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<LibraryEntry> Replay::apply(const QString& id,
                                          const std::optional<LibraryEntry>& base) const {
    const auto found = ops_.constFind(id);
    if (found == ops_.cend())
        return base;
    const std::vector<Op>& ops = *found;
    // A patch needs the record as a tree; a put or a drop first does not.
    std::optional<json::Value> start;
    if (base && ops.front().kind == Op::Kind::patch)
        start = json::encode(*base);
    std::optional<json::Value> record = start;
    // The whole run is applied before a single decode, so an unreadable state in between does no
    // harm when a later Op mends it.
    for (const Op& op : ops)
        applyOp(record, op);
    if (!record)
        return std::nullopt;
    if (auto entry = decoded(*record, id))
        return entry;
    // A line that leaves no readable entry (written by something else): the
    // lines again, one at a time, each kept only when the entry it leaves
    // can be read.
    std::optional<json::Value> good = start;
    std::optional<LibraryEntry> entry = base;
    for (const Op& op : ops) {
        std::optional<json::Value> next = good;
        // good is empty here while entry is not when the run began with a put that was skipped:
        // the patch then has to build on base, which was not encoded above. After a drop both are
        // empty, and the patch does nothing.
        if (op.kind == Op::Kind::patch && !next && entry)
            next = json::encode(*entry);
        applyOp(next, op);
        if (!next) {
            good.reset();
            entry.reset();
        } else if (auto readable = decoded(*next, id)) {
            // An Op that fails to decode leaves good and entry as they were, so the next one
            // starts from the last readable state.
            good = std::move(next);
            entry = std::move(readable);
        }
    }
    return entry;
}

void replayOnto(QHash<QString, LibraryEntry>& entries, const Replay& replay) {
    for (const QString& id : replay.ids()) {
        const auto it = entries.constFind(id);
        std::optional<LibraryEntry> base;
        if (it != entries.cend())
            base = *it;
        // base is a copy, so the insert or remove below cannot disturb it. An id that is absent
        // and ends absent makes the remove a no-op.
        std::optional<LibraryEntry> result = replay.apply(id, base);
        if (result)
            entries.insert(id, std::move(*result));
        else
            entries.remove(id);
    }
}

} // namespace orvane::LibraryJournal
