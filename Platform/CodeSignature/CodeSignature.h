// Static signature of a bundle folder: CodeSignature.json at its root holds a
// signed text (identifier, team, the signer's Ed25519 key, every file's path,
// SHA-256 and mode, every link's target) and the signature over those exact
// bytes. Verification never follows a link and never runs anything.
#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace orvane {

class CodeSignatureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace CodeSignature {

inline constexpr const char* fileName = "CodeSignature.json";

// What a signature must satisfy: the signer's key (32 raw bytes), the
// identifier and the team it names.
struct Requirement {
    QByteArray anchorKey;
    QString identifier;
    QString team;
};

enum class Verdict {
    valid,
    notSigned,        // no signature file
    invalidSignature, // malformed, or not verifying under the key it names
    wrongSigner,      // another key, identifier or team
    contentsDiffer,   // a file changed, missing or extra; a mode or link differs
};

struct Result {
    Verdict verdict = Verdict::valid;
    QString detail; // which file or field, for logs and tests
};

Result verify(const QString& bundlePath, const Requirement& requirement);

// Writes CodeSignature.json into bundlePath, covering every file and link in
// it, signed with the Ed25519 private key in privateKeyPemFile. Throws
// CodeSignatureError; an old signature file is replaced atomically.
void sign(const QString& bundlePath, const QString& identifier, const QString& team,
          const QString& privateKeyPemFile);

// The raw 32-byte public key of a PEM private key file; throws.
QByteArray publicKeyOfPrivateKeyFile(const QString& privateKeyPemFile);

// The key updates must be signed with, fixed when the application is built
// (base64 of the raw key); empty in a build without one.
QByteArray pinnedKey();

} // namespace CodeSignature
} // namespace orvane
