#include "Platform/Defaults/Defaults.h"

#include "Platform/Places/Places.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSaveFile>

namespace orvane {
namespace {

Defaults& makeStandard() {
    static Defaults store(Places::configuration() + QStringLiteral("/defaults.json"));
    // Whoever asks first (a worker resolving a video, say), the store is the
    // application's. Before there is an application it stays with its
    // creator, which is then the thread that goes on to create it.
    if (const QCoreApplication* app = QCoreApplication::instance();
        app != nullptr && store.thread() != app->thread())
        store.moveToThread(app->thread());
    return store;
}

} // namespace

Defaults& Defaults::standard() {
    static Defaults& store = makeStandard();
    return store;
}

Defaults::Defaults(QString filePath, QObject* parent)
    : Defaults(std::move(filePath), std::make_shared<WriteQueue>("orvane.defaults"), parent) {}

Defaults::Defaults(QString filePath, std::shared_ptr<WriteQueue> writes, QObject* parent)
    : QObject(parent), filePath_(std::move(filePath)), writes_(std::move(writes)) {
    load();
}

Defaults::~Defaults() {
    writes_->drain();
}

void Defaults::load() {
    QFile file(filePath_);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray text = file.readAll();
    file.close();
    try {
        json::Parsed parsed = json::parse(text);
        if (!parsed.is_object())
            throw json::DecodeError("$", "expected object");
        values_ = std::move(parsed);
    } catch (const json::DecodeError&) {
        // Keep what could not be read, so a later write cannot lose it.
        const QString stamp =
            QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QFile::rename(filePath_, filePath_ + QStringLiteral(".bad-") + stamp);
    }
}

void Defaults::scheduleSaveLocked() {
    if (saveQueued_)
        return;
    saveQueued_ = true;
    writes_->post([this] { saveLatest(); });
}

void Defaults::saveLatest() {
    json::Parsed snapshot;
    {
        // Changes made from here on queue a save of their own.
        const std::lock_guard guard(lock_);
        snapshot = values_;
        saveQueued_ = false;
    }
    QDir().mkpath(QFileInfo(filePath_).absolutePath());
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(json::serializeBytes(snapshot, 2));
    file.commit();
}

void Defaults::notifyChanged(const QString& key) {
    // Queued to the store's thread when the change comes from another one.
    QMetaObject::invokeMethod(
        this, [this, key] { emit changed(key); }, Qt::AutoConnection);
}

void Defaults::setRaw(const QString& key, const json::Value& value) {
    {
        const std::lock_guard guard(lock_);
        const std::string name = key.toStdString();
        json::Parsed stored(value);
        const auto it = values_.find(name);
        if (it != values_.end() && *it == stored && it->type() == stored.type())
            return;
        values_[name] = std::move(stored);
        scheduleSaveLocked();
    }
    notifyChanged(key);
}

void Defaults::remove(const QString& key) {
    {
        const std::lock_guard guard(lock_);
        if (values_.erase(key.toStdString()) == 0)
            return;
        scheduleSaveLocked();
    }
    notifyChanged(key);
}

bool Defaults::contains(const QString& key) const {
    const std::lock_guard guard(lock_);
    const auto it = values_.find(key.toStdString());
    return it != values_.end() && !it->is_null();
}

json::Value Defaults::raw(const QString& key) const {
    const std::lock_guard guard(lock_);
    const auto it = values_.find(key.toStdString());
    return it == values_.end() ? json::Value() : json::Value(*it);
}

void Defaults::waitForWrites() const {
    writes_->drain();
}

} // namespace orvane
