/*
 * Signs a bundle folder and checks one against the signature file at its root. Both directions
 * meet in Contents: contentsOf builds it from the disk, contentsFromSigned rebuilds it from the
 * signed text, and firstDifference compares the two. Signing reads the key, scans the folder,
 * turns the scan into text, signs those bytes and stores text, key and signature together.
 * Verifying goes in a fixed order: the signature over the raw text, then who signed, then the
 * folder itself. Signing reports failure by throwing, verifying by the Verdict it returns.
 */
#include "Platform/CodeSignature/CodeSignature.h"

#include "Platform/Json/Json.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#ifndef ORVANE_SIGNING_PUBLIC_KEY
#define ORVANE_SIGNING_PUBLIC_KEY ""
#endif

namespace orvane::CodeSignature {
namespace {

namespace fs = std::filesystem;

// A signature file larger than this is not read: nothing legitimate is.
constexpr qint64 maxSignatureFileBytes = 32LL * 1024 * 1024;

// Lets unique_ptr free the OpenSSL key on every way out, including the exceptions fail() throws.
struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
using MdContext = std::unique_ptr<EVP_MD_CTX, MdContextDeleter>;

[[noreturn]] void fail(const QString& message) {
    throw CodeSignatureError(message.toStdString());
}

// What lies in a bundle, as the signed text records it.
struct FileEntry {
    // Lowercase hex, 64 digits, as hashFile produces it; the comparison is one of text, so the
    // case matters.
    QString sha256;
    QString mode;
    bool operator==(const FileEntry&) const = default;
};
// Paths are relative to the bundle and use "/". The maps keep them sorted, so the order in which
// the disk lists entries influences neither the signed text nor which difference is found first.
// The unsupported field is also set for an entry that cannot be examined or read; a later one
// overwrites an earlier one.
struct Contents {
    std::map<QString, FileEntry> files;
    std::map<QString, QString> folders; // mode of every folder, "." the bundle itself
    std::map<QString, QString> links;
    std::optional<QString> unsupported; // a device, FIFO or socket
};

// Keeps the permission, setuid, setgid and sticky bits and drops the file type: 0100644 & 07777 is
// 0644, giving "0644". Four octal digits are the most the mask allows, so the buffer has room to
// spare.
QString modeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return QString::fromLatin1(text);
}

// SHA-256 of a regular file opened without following a link.
std::optional<QString> hashFile(const fs::path& path) {
    // O_NOFOLLOW makes the open fail if the file was replaced by a link after collect looked at
    // it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Checks the opened descriptor rather than the path, so the type tested belongs to the very
    // file that is hashed.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    char buffer[64 * 1024];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is repeated. Any other negative result discards the hash,
        // because a digest of half a file must not pass for the whole; zero is the end of the
        // file.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        hash.addData(QByteArrayView(buffer, n));
    }
    ::close(fd);
    if (!ok)
        return std::nullopt;
    return QString::fromLatin1(hash.result().toHex());
}

// Walks one folder and calls itself for each subfolder, adding to the same Contents. root stays
// fixed through the recursion so that all paths are relative to the bundle. Problems do not stop
// the walk of the other entries; they are left in out.unsupported for the caller to refuse.
void collect(const fs::path& root, const fs::path& folder, Contents& out) {
    std::error_code error;
    // The error_code forms report a failure instead of throwing. A failed start or step ends the
    // loop, and the check after it tells that apart from a normal end.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path path = it->path();
        const QString relative =
            QString::fromStdString(path.lexically_relative(root).generic_string());
        struct stat info {};
        // lstat describes a link itself, not its target. With stat, a link to a folder would be
        // walked and could lead outside the bundle or round in a circle.
        if (::lstat(path.c_str(), &info) != 0) {
            out.unsupported = relative;
            continue;
        }
        if (S_ISLNK(info.st_mode)) {
            std::error_code linkError;
            out.links[relative] =
                QString::fromStdString(fs::read_symlink(path, linkError).string());
        } else if (S_ISDIR(info.st_mode)) {
            // The folder is recorded before its contents, so an empty one is covered by the
            // signature too.
            out.folders[relative] = modeText(info.st_mode);
            collect(root, path, out);
        } else if (S_ISREG(info.st_mode)) {
            // The signature file cannot contain its own hash, so it is left out. Only the one at
            // the root matches: "sub/CodeSignature.json" has another relative path and is hashed
            // like any file.
            if (relative == QLatin1String(fileName))
                continue;
            const auto digest = hashFile(path);
            if (!digest) {
                out.unsupported = relative;
                continue;
            }
            out.files[relative] = {*digest, modeText(info.st_mode)};
        } else {
            out.unsupported = relative;
        }
    }
    // A folder that could not be listed to its end makes the scan incomplete, so it is reported
    // under its own path, "." for the bundle.
    if (error)
        out.unsupported = QString::fromStdString(folder.lexically_relative(root).generic_string());
}

Contents contentsOf(const QString& bundlePath) {
    Contents contents;
    const fs::path root(bundlePath.toStdString());
    struct stat info {};
    // A missing path or one that is no folder gives "." as unsupported rather than an empty
    // Contents, which could be mistaken for an empty bundle.
    if (::lstat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        contents.unsupported = QStringLiteral(".");
        return contents;
    }
    contents.folders[QStringLiteral(".")] = modeText(info.st_mode);
    collect(root, root, contents);
    return contents;
}

// A mode no signed bundle may carry: writable by group or others (anyone
// could then replace what was signed), or setuid, setgid or sticky.
bool isUnsafeMode(const QString& mode) {
    bool ok = false;
    // The mask joins 07000 (setuid, setgid, sticky) and 022 (write for group and others). "0755"
    // leaves 0 and passes; "0775" leaves 020 and is refused. Text that is not an octal number
    // counts as unsafe.
    const uint bits = mode.toUInt(&ok, 8);
    return !ok || (bits & 07022) != 0;
}

// Folders come first, the bundle itself among them, since write access to a folder is enough to
// replace the files in it. Links are not looked at: no mode is recorded for them.
std::optional<QString> firstUnsafe(const Contents& contents) {
    for (const auto& [path, mode] : contents.folders)
        if (isUnsafeMode(mode))
            return path;
    for (const auto& [path, entry] : contents.files)
        if (isUnsafeMode(entry.mode))
            return path;
    return std::nullopt;
}

// Builds the text that gets signed. The field names must match those contentsFromSigned and verify
// read. The signer's public key is part of it, which lets verify compare it with the key written
// outside the signed text.
json::Value signedValue(const QString& identifier, const QString& team, const QByteArray& key,
                        const Contents& contents) {
    json::Value files = json::Value::array();
    for (const auto& [path, entry] : contents.files)
        files.push_back({{"path", path.toStdString()},
                         {"sha256", entry.sha256.toStdString()},
                         {"mode", entry.mode.toStdString()}});
    json::Value folders = json::Value::array();
    for (const auto& [path, mode] : contents.folders)
        folders.push_back({{"path", path.toStdString()}, {"mode", mode.toStdString()}});
    json::Value links = json::Value::array();
    for (const auto& [path, target] : contents.links)
        links.push_back({{"path", path.toStdString()}, {"target", target.toStdString()}});
    return {{"identifier", identifier.toStdString()}, {"team", team.toStdString()},
            {"key", key.toBase64().toStdString()},    {"files", std::move(files)},
            {"folders", std::move(folders)},          {"links", std::move(links)}};
}

bool verifyEd25519(const QByteArray& key, const QByteArray& message, const QByteArray& signature) {
    // Fixed Ed25519 sizes: a 32-byte key and a 64-byte signature. This also rejects the empty
    // arrays that broken base64 leaves behind in verify.
    if (key.size() != 32 || signature.size() != 64)
        return false;
    Pkey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                          reinterpret_cast<const unsigned char*>(key.constData()),
                                          static_cast<size_t>(key.size())));
    MdContext context(EVP_MD_CTX_new());
    // No digest is named because Ed25519 does its own hashing; OpenSSL wants null here and the
    // whole message in a single call.
    if (!pkey || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    // Only 1 means verified. A mismatch gives 0 and other errors may be negative, so testing for
    // non-zero would accept failures.
    return EVP_DigestVerify(context.get(),
                            reinterpret_cast<const unsigned char*>(signature.constData()),
                            static_cast<size_t>(signature.size()),
                            reinterpret_cast<const unsigned char*>(message.constData()),
                            static_cast<size_t>(message.size())) == 1;
}

Pkey readPrivateKey(const QString& privateKeyPemFile) {
    QFile file(privateKeyPemFile);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot read the signing key %1: %2")
                 .arg(privateKeyPemFile, file.errorString()));
    const QByteArray pem = file.readAll();
    // The BIO reads straight from pem without copying, so pem must outlive it. Being declared
    // later, bio is destroyed first.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())), BIO_free);
    // With no callback given, OpenSSL asks for a passphrase itself when the PEM is encrypted. A
    // null BIO gives a null key, which the next check turns into the same error as a key of
    // another type.
    Pkey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        fail(QStringLiteral("%1 is not an Ed25519 private key").arg(privateKeyPemFile));
    return key;
}

QByteArray rawPublicKey(EVP_PKEY* key) {
    QByteArray raw(32, '\0');
    // Goes in as the room available and comes back as the number of bytes written, so it is tested
    // again after the call.
    size_t length = static_cast<size_t>(raw.size());
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(raw.data()), &length) !=
            1 ||
        length != 32)
        fail(QStringLiteral("Cannot read the public half of the signing key"));
    return raw;
}

Result result(Verdict verdict, const QString& detail) {
    return {verdict, detail};
}

// Returns the first mismatch only, or nothing when both sides agree. Files are compared before
// folders and folders before links. With "a" and "b" signed but "a" and "c" on disk, the answer is
// "missing b"; "extra c" is not reached.
std::optional<QString> firstDifference(const Contents& signedContents, const Contents& actual) {
    // Must come first: after an unsupported entry the scan may lack files, and the comparisons
    // below would name a misleading cause.
    if (actual.unsupported)
        return QStringLiteral("unsupported entry ") + *actual.unsupported;
    for (const auto& [path, entry] : signedContents.files) {
        const auto it = actual.files.find(path);
        if (it == actual.files.end())
            return QStringLiteral("missing ") + path;
        if (it->second.sha256 != entry.sha256)
            return QStringLiteral("changed ") + path;
        if (it->second.mode != entry.mode)
            return QStringLiteral("mode of ") + path;
    }
    // The loop above starts from the signed paths and cannot see additions, so this one goes the
    // other way.
    for (const auto& [path, entry] : actual.files)
        if (!signedContents.files.contains(path))
            return QStringLiteral("extra ") + path;
    for (const auto& [path, mode] : signedContents.folders) {
        const auto it = actual.folders.find(path);
        if (it == actual.folders.end())
            return QStringLiteral("missing folder ") + path;
        if (it->second != mode)
            return QStringLiteral("mode of folder ") + path;
    }
    for (const auto& [path, mode] : actual.folders)
        if (!signedContents.folders.contains(path))
            return QStringLiteral("extra folder ") + path;
    // Compares paths and targets of all links at once, so the detail does not say which link
    // differs.
    if (signedContents.links != actual.links)
        return QStringLiteral("links differ");
    return std::nullopt;
}

// The inverse of signedValue. A missing or mistyped field throws, which verify reports as
// malformed signed text. If a path occurs twice, the later entry replaces the earlier.
Contents contentsFromSigned(const json::Value& value) {
    Contents contents;
    for (const auto& file : value.at("files")) {
        contents.files[QString::fromStdString(file.at("path").get<std::string>())] = {
            QString::fromStdString(file.at("sha256").get<std::string>()),
            QString::fromStdString(file.at("mode").get<std::string>())};
    }
    for (const auto& folder : value.at("folders"))
        contents.folders[QString::fromStdString(folder.at("path").get<std::string>())] =
            QString::fromStdString(folder.at("mode").get<std::string>());
    for (const auto& link : value.at("links"))
        contents.links[QString::fromStdString(link.at("path").get<std::string>())] =
            QString::fromStdString(link.at("target").get<std::string>());
    return contents;
}

} // namespace

// Each step relies on the one before: the signed text is parsed only once its signature holds, and
// the folder is hashed only once the signer is accepted. An altered bundle signed by another key
// is therefore reported as wrongSigner, not contentsDiffer.
Result verify(const QString& bundlePath, const Requirement& requirement) {
    const QByteArray signaturePath =
        QFile::encodeName(bundlePath + QLatin1Char('/') + QLatin1String(fileName));
    const int fd = ::open(signaturePath.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Only a missing file means unsigned. A link in its place makes O_NOFOLLOW fail with
        // another error and counts as an invalid signature.
        if (errno == ENOENT)
            return result(Verdict::notSigned, QStringLiteral("no signature file"));
        return result(Verdict::invalidSignature, QStringLiteral("signature file unreadable"));
    }
    QFile file;
    struct stat info {};
    // Refuses special files and oversized ones before reading anything. A file of exactly 32 MiB,
    // 33554432 bytes, still passes.
    const bool regular =
        ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maxSignatureFileBytes;
    if (!regular || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return result(Verdict::invalidSignature, QStringLiteral("signature file not a small file"));
    }
    // The explicit bound holds even if the file grows after fstat measured it.
    const QByteArray text = file.read(maxSignatureFileBytes + 1);
    file.close();

    QByteArray key, message, signature;
    try {
        // Read as parsed, never converted: the file is not yet known to be
        // genuine, and the parser bounds its nesting.
        const json::Parsed outer = json::parse(text);
        // With this option a stray character gives an empty array instead of being skipped, and
        // verifyEd25519 then rejects it by its size.
        key = QByteArray::fromBase64(QByteArray::fromStdString(outer.at("key").get<std::string>()),
                                     QByteArray::AbortOnBase64DecodingErrors);
        // These are the exact bytes that were signed. They must reach verifyEd25519 as they are;
        // parsing and writing them again could change spacing or order and break the signature.
        message = QByteArray::fromStdString(outer.at("signed").get<std::string>());
        signature = QByteArray::fromBase64(
            QByteArray::fromStdString(outer.at("signature").get<std::string>()),
            QByteArray::AbortOnBase64DecodingErrors);
    } catch (const std::exception& error) {
        return result(Verdict::invalidSignature, QStringLiteral("malformed signature file: ") +
                                                     QString::fromUtf8(error.what()));
    }
    // The signature is checked before the signed text is parsed.
    if (!verifyEd25519(key, message, signature))
        return result(Verdict::invalidSignature, QStringLiteral("signature does not verify"));

    json::Value signedText;
    Contents signedContents;
    QString identifier, team;
    try {
        signedText = json::parse(message);
        // The key outside the signed text is not itself covered by the signature. Requiring the
        // copy inside to be equal ties the two together.
        if (QByteArray::fromStdString(signedText.at("key").get<std::string>()) != key.toBase64())
            return result(Verdict::invalidSignature, QStringLiteral("signed key differs"));
        identifier = QString::fromStdString(signedText.at("identifier").get<std::string>());
        team = QString::fromStdString(signedText.at("team").get<std::string>());
        signedContents = contentsFromSigned(signedText);
    } catch (const std::exception&) {
        return result(Verdict::invalidSignature, QStringLiteral("malformed signed text"));
    }
    // A valid signature so far proves only that the holder of the enclosed key made it; this line
    // decides whether that key is the expected one. An anchor of another length, such as the empty
    // array pinnedKey can return, accepts nobody.
    if (requirement.anchorKey.size() != 32 || key != requirement.anchorKey)
        return result(Verdict::wrongSigner, QStringLiteral("signed by another key"));
    if (identifier != requirement.identifier)
        return result(Verdict::wrongSigner, QStringLiteral("identifier ") + identifier);
    if (team != requirement.team)
        return result(Verdict::wrongSigner, QStringLiteral("team ") + team);

    if (const auto difference = firstDifference(signedContents, contentsOf(bundlePath)))
        return result(Verdict::contentsDiffer, *difference);
    // A default Result is valid with no detail.
    return {};
}

// The key is read first, so a bad one fails before the bundle is hashed. The signature file is
// written last, so any earlier failure leaves the bundle as it was.
void sign(const QString& bundlePath, const QString& identifier, const QString& team,
          const QString& privateKeyPemFile) {
    const Pkey key = readPrivateKey(privateKeyPemFile);
    const QByteArray publicKey = rawPublicKey(key.get());
    const Contents contents = contentsOf(bundlePath);
    if (contents.unsupported)
        fail(QStringLiteral("Cannot sign %1: %2 is not a file, folder or link")
                 .arg(bundlePath, *contents.unsupported));
    // Refused at signing time because verify only compares modes with the signed ones and would
    // accept an unsafe mode that had been signed.
    if (const auto unsafe = firstUnsafe(contents))
        fail(QStringLiteral("Cannot sign %1: %2 is writable by others, setuid, setgid or sticky")
                 .arg(bundlePath, *unsafe));
    // Serialized once and kept: the same bytes are signed below and stored as a string in the
    // outer object.
    const QByteArray message =
        json::serializeBytes(signedValue(identifier, team, publicKey, contents), 1);

    MdContext context(EVP_MD_CTX_new());
    QByteArray signature(64, '\0');
    // Holds the buffer size on entry and the signature's length on return, to which the array is
    // then cut.
    size_t length = static_cast<size_t>(signature.size());
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.constData()),
                       static_cast<size_t>(message.size())) != 1)
        fail(QStringLiteral("Signing failed"));
    signature.resize(static_cast<qsizetype>(length));

    const json::Value outer = {{"key", publicKey.toBase64().toStdString()},
                               {"signed", message.toStdString()},
                               {"signature", signature.toBase64().toStdString()}};
    // QSaveFile writes to a temporary file and renames it on commit, so a failure leaves an
    // existing signature in place.
    QSaveFile out(bundlePath + QLatin1Char('/') + QLatin1String(fileName));
    if (!out.open(QIODevice::WriteOnly))
        fail(QStringLiteral("Cannot write the signature: %1").arg(out.errorString()));
    out.write(json::serializeBytes(outer, 1));
    out.write("\n");
    // commit also fails when an earlier write did, which is why the two writes above are not
    // checked one by one.
    if (!out.commit())
        fail(QStringLiteral("Cannot write the signature: %1").arg(out.errorString()));
}

QByteArray publicKeyOfPrivateKeyFile(const QString& privateKeyPemFile) {
    // The temporary key lives until the end of the full expression, long enough for rawPublicKey
    // to copy the bytes out.
    return rawPublicKey(readPrivateKey(privateKeyPemFile).get());
}

QByteArray pinnedKey() {
    const QByteArray key = QByteArray::fromBase64(QByteArrayLiteral(ORVANE_SIGNING_PUBLIC_KEY));
    // Anything that does not decode to 32 bytes becomes an empty array, so callers have one case
    // to test for and verify refuses it as an anchor.
    return key.size() == 32 ? key : QByteArray();
}

} // namespace orvane::CodeSignature
