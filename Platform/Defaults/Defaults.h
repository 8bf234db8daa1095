// User defaults: a type-preserving JSON store (a number stays a number, a
// boolean a boolean). Reads are immediate, from memory; changes are saved
// atomically in the background, several changes in a row in one write. The
// typed lookups tell an absent key, a value of the wrong type and a value
// apart, because callers treat "not set" differently from "set to something
// unusable".
#pragma once

#include "Platform/Json/Json.h"
#include "Platform/WriteQueue/WriteQueue.h"

#include <QObject>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

namespace orvane {

class Defaults : public QObject {
    Q_OBJECT
public:
    enum class Status { absent, wrongType, value };

    template <class T> struct Lookup {
        Status status = Status::absent;
        std::optional<T> value;
        bool isAbsent() const { return status == Status::absent; }
        bool isWrongType() const { return status == Status::wrongType; }
        bool hasValue() const { return status == Status::value; }
        T valueOr(T fallback) const { return value ? *value : std::move(fallback); }
    };

    // The application's store at $XDG_CONFIG_HOME/Orvane/defaults.json. It
    // belongs to the application's thread whatever thread first asks for it,
    // so its change signals always arrive there.
    static Defaults& standard();

    // A store kept in filePath, saved by a queue of its own or by a queue it
    // shares with other writers of small files. An unreadable file is kept
    // aside as "<file>.bad-<stamp>" and the store starts empty.
    explicit Defaults(QString filePath, QObject* parent = nullptr);
    Defaults(QString filePath, std::shared_ptr<WriteQueue> writes, QObject* parent = nullptr);
    // Finishes the pending write (and whatever a shared queue holds before it).
    ~Defaults() override;

    template <class T> Lookup<T> lookup(const QString& key) const {
        const std::lock_guard guard(lock_);
        const auto it = values_.find(key.toStdString());
        if (it == values_.end() || it->is_null())
            return {};
        try {
            return {Status::value, json::decode<T>(*it)};
        } catch (const json::DecodeError&) {
            return {Status::wrongType, std::nullopt};
        }
    }

    // The value, or fallback when the key is absent or of another type.
    template <class T> T get(const QString& key, T fallback) const {
        return lookup<T>(key).valueOr(std::move(fallback));
    }

    template <class T> void set(const QString& key, const T& value) {
        setRaw(key, json::encode(value));
    }
    void setRaw(const QString& key, const json::Value& value);
    void remove(const QString& key);
    bool contains(const QString& key) const;
    json::Value raw(const QString& key) const;

    // Blocks until every change made before the call is in the file (for
    // tests and test modes that read the file or hand it to another process).
    void waitForWrites() const;

    QString filePath() const { return filePath_; }

signals:
    // Emitted on the object's thread after a key's value really changed.
    void changed(const QString& key);

private:
    void load();
    // Queues a save unless one is queued and has not yet taken its snapshot.
    void scheduleSaveLocked();
    void saveLatest();
    void notifyChanged(const QString& key);

    QString filePath_;
    mutable std::mutex lock_;
    json::Parsed values_ = json::Parsed::object();
    bool saveQueued_ = false;
    std::shared_ptr<WriteQueue> writes_;
};

} // namespace orvane
