#include "Platform/Defaults/Defaults.h"

#include "Platform/Places/Places.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSaveFile>

namespace orvane {

Defaults& Defaults::standard() {
    static Defaults store(Places::configuration() + QStringLiteral("/defaults.json"));
    return store;
}

Defaults::Defaults(QString filePath, QObject* parent) : QObject(parent), filePath_(std::move(filePath)) {
    load();
}

void Defaults::load() {
    QFile file(filePath_);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray text = file.readAll();
    file.close();
    try {
        json::Value parsed = json::parse(text);
        if (!parsed.is_object())
            throw json::DecodeError("$", "expected object");
        values_ = std::move(parsed);
    } catch (const json::DecodeError&) {
        // Keep what could not be read, so a later write cannot lose it.
        const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QFile::rename(filePath_, filePath_ + QStringLiteral(".bad-") + stamp);
    }
}

void Defaults::save(const json::Value& snapshot) const {
    QDir().mkpath(QFileInfo(filePath_).absolutePath());
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(json::serializeBytes(snapshot, 2));
    file.commit();
}

void Defaults::setRaw(const QString& key, json::Value value) {
    {
        // Saved under the lock so that concurrent changes reach the file in order.
        const std::lock_guard guard(lock_);
        const std::string name = key.toStdString();
        const auto it = values_.find(name);
        if (it != values_.end() && *it == value && it->type() == value.type())
            return;
        values_[name] = std::move(value);
        save(values_);
    }
    QMetaObject::invokeMethod(this, [this, key] { emit changed(key); }, Qt::AutoConnection);
}

void Defaults::remove(const QString& key) {
    {
        const std::lock_guard guard(lock_);
        if (values_.erase(key.toStdString()) == 0)
            return;
        save(values_);
    }
    QMetaObject::invokeMethod(this, [this, key] { emit changed(key); }, Qt::AutoConnection);
}

bool Defaults::contains(const QString& key) const {
    const std::lock_guard guard(lock_);
    const auto it = values_.find(key.toStdString());
    return it != values_.end() && !it->is_null();
}

json::Value Defaults::raw(const QString& key) const {
    const std::lock_guard guard(lock_);
    const auto it = values_.find(key.toStdString());
    return it == values_.end() ? json::Value() : *it;
}

} // namespace orvane
