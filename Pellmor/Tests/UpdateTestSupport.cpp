#include "UpdateTestSupport.h"

#include "ChildProcess.h"
#include "Platform/CodeSignature/CodeSignature.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace orvane::pellmor::testing {

// Relative to the bundle's root. A path added here gets a stub from makeBundle() unless it ends in
// "python3".
QStringList requiredExecutables() {
    return {"bin/orvane", "Resources/engine/python/bin/python3", "Resources/engine/orvane-jsc",
            "libexec/TrelixService/Cinderjob", "libexec/orvane-pagescan",
            "libexec/orvane-update-swap"};
}

// The private key stays in the given folder, which must exist already and be kept for as long as
// bundles are signed.
SigningKey makeSigningKey(const QString& folder) {
    const QString pem = folder + "/signing-key.pem";
    const auto made = fixtures::runCommand(
        {"/usr/bin/openssl", "genpkey", "-algorithm", "ed25519", "-out", pem.toStdString()});
    EXPECT_EQ(made.exitCode, 0);
    return {pem, CodeSignature::publicKeyOfPrivateKeyFile(pem)};
}

void writeFile(const QString& path, const QByteArray& content,
               QFileDevice::Permissions permissions) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // ASSERT_TRUE returns from the function on failure, which is why this one must return void.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
    file.close();
    // Zero permissions leave the file with the defaults it was created with.
    if (permissions)
        file.setPermissions(permissions);
}

// A file that can't be opened gives the same empty result as an empty one.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void makeBundle(const QString& path, const QString& version, const QString& identifier) {
    // The values go in unescaped, so a quote or backslash in them would break the JSON.
    writeFile(path + "/Info.json",
              QStringLiteral(R"({"identifier": "%1", "shortVersion": "%2", "name": "Orvane"})")
                  .arg(identifier, version)
                  .toUtf8());
    const auto executable = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                            QFileDevice::ReadOther | QFileDevice::ExeOther;
    for (const QString& relative : requiredExecutables()) {
        // The interpreter is a link to the system's own, made below. A stub at that path would
        // make QFile::link fail, as it doesn't overwrite.
        if (relative.endsWith("python3"))
            continue;
        writeFile(path + "/" + relative, "#!/bin/sh\nexit 0\n", executable);
    }
    // The loop skipped this path, so its folder may not exist yet.
    QDir().mkpath(path + "/Resources/engine/python/bin");
    QFile::link("/usr/bin/python3", path + "/Resources/engine/python/bin/python3");
}

void signBundle(const QString& path, const SigningKey& key, const QString& identifier,
                const QString& team) {
    CodeSignature::sign(path, identifier, team, key.pemPath);
}

// Returns bare names, not paths. Hidden entries are included, so names starting with a dot are
// found too.
QStringList entriesWithPrefix(const QString& folder, const QString& prefix) {
    QStringList out;
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                      QDir::System | QDir::NoDotAndDotDot))
        if (name.startsWith(prefix))
            out << name;
    return out;
}

} // namespace orvane::pellmor::testing
