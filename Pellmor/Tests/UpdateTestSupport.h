// Bundles, keys and archives for the updater tests: tiny bundles with the
// executables an update must hold, signed with a key made for the test run
// and packed into the zip form the feed publishes.
#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

namespace orvane::pellmor::testing {

inline constexpr const char* testIdentifier = "app.orvane.app";
inline constexpr const char* testTeam = "TESTTEAM01";

// The executables every application bundle must hold, relative to it.
QStringList requiredExecutables();

struct SigningKey {
    QString pemPath;
    QByteArray publicKey; // raw 32 bytes
};
// A fresh Ed25519 key pair in folder.
SigningKey makeSigningKey(const QString& folder);

// A bundle folder at path holding Info.json with version and the required
// executables (small shell scripts; python3 a link to the system's).
void makeBundle(const QString& path, const QString& version,
                const QString& identifier = QString::fromLatin1(testIdentifier));
void signBundle(const QString& path, const SigningKey& key,
                const QString& identifier = QString::fromLatin1(testIdentifier),
                const QString& team = QString::fromLatin1(testTeam));
void writeFile(const QString& path, const QByteArray& content,
               QFileDevice::Permissions permissions = {});
QByteArray readFile(const QString& path);

// Entries directly in folder whose names begin with prefix.
QStringList entriesWithPrefix(const QString& folder, const QString& prefix);

template <class T> T run(QCoro::Task<T> task);
void run(QCoro::Task<void> task);

} // namespace orvane::pellmor::testing

#include <QCoroTask>

template <class T> T orvane::pellmor::testing::run(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}
inline void orvane::pellmor::testing::run(QCoro::Task<void> task) {
    QCoro::waitFor(std::move(task));
}
