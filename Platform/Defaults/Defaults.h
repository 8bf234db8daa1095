// User defaults: a type-preserving JSON store (a number stays a number, a
// boolean a boolean), saved atomically after every change. The typed lookups
// tell an absent key, a value of the wrong type and a value apart, because
// callers treat "not set" differently from "set to something unusable".
#pragma once

#include "Platform/Json/Json.h"

#include <QObject>
#include <QString>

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

    // The application's store at $XDG_CONFIG_HOME/Orvane/defaults.json,
    // created on first use on the thread that first asks for it.
    static Defaults& standard();

    // A store kept in filePath. An unreadable file is kept aside as
    // "<file>.bad-<stamp>" and the store starts empty.
    explicit Defaults(QString filePath, QObject* parent = nullptr);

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
    void setRaw(const QString& key, json::Value value);
    void remove(const QString& key);
    bool contains(const QString& key) const;
    json::Value raw(const QString& key) const;

    QString filePath() const { return filePath_; }

signals:
    // Emitted on the object's thread after a key's value really changed.
    void changed(const QString& key);

private:
    void load();
    void save(const json::Value& snapshot) const;

    QString filePath_;
    mutable std::mutex lock_;
    json::Value values_ = json::Value::object();
};

} // namespace orvane
