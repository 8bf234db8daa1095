// orvane-codesign: signs a bundle folder, verifies one, or packs it into the
// zip archive the update feed publishes.
//   orvane-codesign sign <bundle> <identifier> <team> <private-key.pem>
//   orvane-codesign verify <bundle> <identifier> <team> <public-key-base64>
//   orvane-codesign public-key <private-key.pem>
//   orvane-codesign pack <bundle> <archive.zip>
#include "Platform/CodeSignature/CodeSignature.h"
#include "Platform/CodeSignature/ZipPacker.h"

#include <QString>
#include <cstdio>
#include <exception>
#include <string_view>

namespace {

// Returns 2, so a script can tell a mistyped command from a failed verify or an error, which both
// exit with 1.
int usage() {
    std::fputs("usage: orvane-codesign sign BUNDLE IDENTIFIER TEAM KEY.pem\n"
               "       orvane-codesign verify BUNDLE IDENTIFIER TEAM PUBLIC-KEY\n"
               "       orvane-codesign public-key KEY.pem\n"
               "       orvane-codesign pack BUNDLE ARCHIVE.zip\n",
               stderr);
    return 2;
}

// The switch has no default label, so a compiler can warn when Verdict gains a value. The return
// after it covers a number that matches no enumerator.
const char* verdictText(orvane::CodeSignature::Verdict verdict) {
    using orvane::CodeSignature::Verdict;
    switch (verdict) {
    case Verdict::valid:
        return "valid";
    case Verdict::notSigned:
        return "not signed";
    case Verdict::invalidSignature:
        return "invalid signature";
    case Verdict::wrongSigner:
        return "wrong signer";
    case Verdict::contentsDiffer:
        return "contents differ";
    }
    return "unknown";
}

} // namespace

int main(int argc, char** argv) {
    namespace CodeSignature = orvane::CodeSignature;
    if (argc < 2)
        return usage();
    const std::string_view command = argv[1];
    // Decodes an argument from the locale's 8-bit encoding. It does not check the index, so each
    // command tests argc before calling it.
    const auto arg = [&](int i) {
        return QString::fromLocal8Bit(argv[i]);
    };
    try {
        // argc counts the program name and the command too: 6 means four operands, at indexes 2 to
        // 5. A known command with another count matches no branch and ends in usage().
        if (command == "sign" && argc == 6) {
            CodeSignature::sign(arg(2), arg(3), arg(4), arg(5));
            return 0;
        }
        if (command == "verify" && argc == 6) {
            const auto result = CodeSignature::verify(
                arg(2), {QByteArray::fromBase64(QByteArray(argv[5])), arg(3), arg(4)});
            // The colon appears only with a detail, as in "contents differ: changed a.txt" against
            // plain "valid". The temporary byte array lives until printf returns, so its pointer
            // stays good.
            std::printf("%s%s%s\n", verdictText(result.verdict),
                        result.detail.isEmpty() ? "" : ": ",
                        result.detail.toLocal8Bit().constData());
            return result.verdict == CodeSignature::Verdict::valid ? 0 : 1;
        }
        if (command == "public-key" && argc == 3) {
            std::printf("%s\n",
                        CodeSignature::publicKeyOfPrivateKeyFile(arg(2)).toBase64().constData());
            return 0;
        }
        if (command == "pack" && argc == 4) {
            orvane::ZipPacker::pack(arg(2), arg(3));
            return 0;
        }
    } catch (const std::exception& error) {
        // Errors thrown by signing, key reading or packing end here as one line on stderr, which
        // keeps stdout for verdicts and keys.
        std::fprintf(stderr, "orvane-codesign: %s\n", error.what());
        return 1;
    }
    return usage();
}
