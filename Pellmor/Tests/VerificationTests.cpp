/*
 * Checks what an update must pass before it may replace the app: its signature, checksum, version
 * and executables. SignatureTest builds a fresh bundle in a temporary folder; a test signs it,
 * changes something and compares the exact reason verification gives. Setup, signing and change
 * have to come in that order, since a change made before signing would simply be covered by the
 * signature. The remaining tests call the separate checks on plain bundles, where an empty result
 * means the check passed.
 */
#include "Pellmor/UpdateVerification.h"
#include "Platform/CodeSignature/CodeSignature.h"
#include "Platform/Json/Json.h"
#include "Platform/Testing/QtPrinters.h"
#include "UpdateTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <functional>
#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::pellmor;
using namespace orvane::pellmor::testing;

namespace {

// The members are public because the case lambdas reach them through a SignatureTest reference,
// which protected access from the derived test class wouldn't allow.
class SignatureTest : public ::testing::Test {
public:
    // Also called by hand inside loops, so it must be repeatable: the key is made once per fixture
    // and kept, while the counter gives each call a new folder. No case sees what an earlier one
    // changed.
    void SetUp() override {
        if (key_.publicKey.isEmpty())
            key_ = makeSigningKey(keys_.path());
        bundle_ = dir_.filePath(QString("Orvane-%1").arg(++bundles_));
        makeBundle(bundle_, "2.0");
        writeFile(bundle_ + "/Resources/notes.txt", "notes");
        // The link's target is relative, so it points to the notes file beside it wherever the
        // bundle lies.
        QFile::link("notes.txt", bundle_ + "/Resources/link");
        // Present before signing so that the signature covers an empty folder; one case removes it
        // later.
        QDir().mkpath(bundle_ + "/Resources/empty-signed");
    }

    // Goes through the requirement text as a caller would. Passing another team changes only what
    // is demanded, not how the bundle was signed.
    std::optional<InstallFailure> verify(const QString& team = testTeam) const {
        return UpdateVerification::verifySignature(
            bundle_, UpdateVerification::requirementString(testIdentifier, team), key_.publicKey);
    }

    QTemporaryDir keys_;
    QTemporaryDir dir_;
    SigningKey key_;
    QString bundle_;
    int bundles_ = 0;
};

// Rewrites the file without signing it again, so an edit to the signed text leaves a signature
// that no longer fits it.
void editSignatureFile(const QString& bundle, const std::function<void(json::Value&)>& edit) {
    const QString path = bundle + "/CodeSignature.json";
    json::Value value = json::parse(readFile(path));
    edit(value);
    writeFile(path, json::serializeBytes(value));
}

} // namespace

TEST(Requirement, NamesIdentifierAndTeamVerbatim) {
    EXPECT_EQ(UpdateVerification::requirementString("app.orvane.app", "ABCDE12345"),
              "anchor apple generic and identifier \"app.orvane.app\" and certificate "
              "leaf[subject.OU] = \"ABCDE12345\" and certificate 1[field.1.2.840.113635.100.6.2.6] "
              "and certificate leaf[field.1.2.840.113635.100.6.1.13]");
}

// Each case makes one change to a correctly signed bundle. The expected reasons also fix which
// check speaks first: altering the team inside the signed text gives the invalid reason, while
// signing properly for another team gives the wrong-signer one.
TEST_F(SignatureTest, EachReasonInItsOrder) {
    const QString invalid = "its signature is invalid — the download may be damaged or altered";
    const QString wrongSigner = "it isn't signed by the expected developer certificate";
    const QString contents = "its contents don't match its signature";
    const struct {
        const char* name;
        std::function<void(SignatureTest&)> change;
        std::optional<QString> reason;
    } cases[] = {
        {"valid", [](SignatureTest&) {}, std::nullopt},
        {"unsigned", [](SignatureTest& t) { QFile::remove(t.bundle_ + "/CodeSignature.json"); },
         QString("it isn't signed")},
        {"not json", [](SignatureTest& t) { writeFile(t.bundle_ + "/CodeSignature.json", "{"); },
         invalid},
        {"signature altered",
         [](SignatureTest& t) {
             editSignatureFile(t.bundle_, [](json::Value& v) {
                 std::string text = v["signed"];
                 // Swaps the first letter of the team. The file stays valid JSON, so it is the
                 // signature check and not the parser that has to refuse it. The signed text must
                 // contain the test team for find to give a usable position.
                 text[text.find("TESTTEAM01")] = 'X';
                 v["signed"] = text;
             });
         },
         invalid},
        {"another key",
         [](SignatureTest& t) { signBundle(t.bundle_, makeSigningKey(t.dir_.path())); },
         wrongSigner},
        {"another identifier",
         [](SignatureTest& t) { signBundle(t.bundle_, t.key_, "app.other.app"); }, wrongSigner},
        {"another team",
         [](SignatureTest& t) { signBundle(t.bundle_, t.key_, testIdentifier, "OTHERTEAM1"); },
         wrongSigner},
        {"file changed",
         [](SignatureTest& t) { writeFile(t.bundle_ + "/Resources/notes.txt", "Notes"); },
         contents},
        {"file missing",
         [](SignatureTest& t) { QFile::remove(t.bundle_ + "/Resources/notes.txt"); }, contents},
        {"file added", [](SignatureTest& t) { writeFile(t.bundle_ + "/Resources/extra", "x"); },
         contents},
        {"mode changed",
         [](SignatureTest& t) {
             // The bytes stay the same and only the owner's execute bit is new compared with plain
             // owner read and write, so modes must be part of what is signed.
             QFile::setPermissions(t.bundle_ + "/Resources/notes.txt", QFileDevice::ReadOwner |
                                                                           QFileDevice::WriteOwner |
                                                                           QFileDevice::ExeOwner);
         },
         contents},
        {"folder opened to everyone",
         [](SignatureTest& t) {
             // In Qt's permission flags each hex digit is one class of user, and 7 grants read,
             // write and execute, so this opens the folder to everyone.
             QFile::setPermissions(t.bundle_ + "/bin", QFileDevice::Permissions(0x7777));
         },
         contents},
        {"empty folder added",
         [](SignatureTest& t) { QDir().mkpath(t.bundle_ + "/Resources/empty"); }, contents},
        {"empty folder removed",
         [](SignatureTest& t) { QDir(t.bundle_).rmdir("Resources/empty-signed"); }, contents},
        {"link retargeted",
         [](SignatureTest& t) {
             // The old link has to go first, as QFile::link doesn't replace an existing name. The
             // signature must cover where a link points, or it could be turned to a file outside
             // the bundle.
             QFile::remove(t.bundle_ + "/Resources/link");
             QFile::link("/etc/passwd", t.bundle_ + "/Resources/link");
         },
         contents},
        {"file made a link",
         [](SignatureTest& t) {
             // The name stays the same but the kind of entry changes, which must count as a change
             // of contents.
             QFile::remove(t.bundle_ + "/Resources/notes.txt");
             QFile::link("/etc/hostname", t.bundle_ + "/Resources/notes.txt");
         },
         contents},
    };
    for (const auto& c : cases) {
        // The test framework has already run SetUp once, so that first bundle stays unused and the
        // first case works on the one numbered 2.
        SetUp();
        signBundle(bundle_, key_);
        c.change(*this);
        const auto failure = verify();
        if (!c.reason) {
            EXPECT_FALSE(failure) << c.name;
            continue;
        }
        // Stops the test here, because the next two lines read the failure.
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(failure->kind, InstallFailure::Kind::signature) << c.name;
        EXPECT_EQ(failure->detail, *c.reason) << c.name;
    }
}

TEST_F(SignatureTest, TheRequirementsTeamCountsAndABuildWithoutAKeyAcceptsNothing) {
    signBundle(bundle_, key_);
    EXPECT_FALSE(verify());
    // The bundle still carries a valid signature for the test team; the demand for another team
    // alone makes it fail.
    EXPECT_EQ(verify("OTHERTEAM1")->detail,
              "it isn't signed by the expected developer certificate");
    // A requirement that isn't in the form requirementString builds is refused with its own
    // reason, even though the bundle and key are right.
    EXPECT_EQ(
        UpdateVerification::verifySignature(bundle_, "identifier \"x\"", key_.publicKey)->detail,
        "the requirement couldn't be compiled (OSStatus -67052)");
    // An empty key must fail verification, not skip it: this bundle passed at the top of the test
    // with the real key.
    EXPECT_TRUE(UpdateVerification::verifySignature(
        bundle_, UpdateVerification::requirementString(testIdentifier, testTeam), QByteArray()));
}

// Covers the bundle folder itself, a folder inside it and a single file. Write access for others
// on any of these makes signing throw.
TEST_F(SignatureTest, SigningRefusesWhatOthersCouldWriteThrough) {
    for (const char* relative : {".", "bin", "Resources/notes.txt"}) {
        SetUp();
        const QString path = bundle_ + "/" + relative;
        const auto mode = QFile::permissions(path);
        QFile::setPermissions(path, mode | QFileDevice::WriteOther);
        EXPECT_THROW(signBundle(bundle_, key_), CodeSignatureError) << relative;
        // Signing the same bundle again after restoring the mode shows that the extra permission
        // was the only cause.
        QFile::setPermissions(path, mode);
        EXPECT_NO_THROW(signBundle(bundle_, key_)) << relative;
    }
}

// The downloaded signature file is read on a worker, as the install reads
// it; a file nested far beyond any real one is refused with a reason
// instead of exhausting that thread's stack.
TEST_F(SignatureTest, ADeeplyNestedSignatureFileIsRefusedWithAReason) {
    constexpr int depth = 100000;
    // The brackets are balanced, so the text is well-formed JSON and only its depth of 100,000
    // against a limit of 256 can get it refused.
    const QByteArray deep = "{\"key\": " + QByteArray(depth, '[') + QByteArray(depth, ']') + "}";
    writeFile(bundle_ + "/" + CodeSignature::fileName, deep);
    QFuture<CodeSignature::Result> verifying = QtConcurrent::run([this] {
        return CodeSignature::verify(bundle_, {key_.publicKey, testIdentifier, testTeam});
    });
    // Waits for the worker, which keeps the fixture alive while the lambda uses it.
    const CodeSignature::Result result = verifying.result();
    EXPECT_EQ(result.verdict, CodeSignature::Verdict::invalidSignature);
    EXPECT_TRUE(result.detail.startsWith("malformed signature file: "))
        << result.detail.toStdString();
    EXPECT_TRUE(result.detail.contains("nested deeper than 256")) << result.detail.toStdString();
    // The same file through the updater's own check: the parser's detail is replaced by the
    // general reason used for any invalid signature.
    QFuture<std::optional<InstallFailure>> installing =
        QtConcurrent::run([this] { return verify(); });
    EXPECT_EQ(installing.result(),
              InstallFailure::signature(
                  "its signature is invalid — the download may be damaged or altered"));
}

// A digest is 64 hexadecimal characters for 32 bytes. Capitals and a trailing newline, as found in
// published checksum files, don't matter, but a digest cut to 63 characters must not match as a
// prefix.
TEST(Checksum, TrimsAndIgnoresCaseOfTheExpectedDigest) {
    const QByteArray data = "archive";
    const QString digest = UpdateVerification::sha256(data);
    EXPECT_EQ(digest.size(), 64);
    EXPECT_TRUE(UpdateVerification::hashMatches(data, digest));
    EXPECT_TRUE(UpdateVerification::hashMatches(data, digest.toUpper()));
    EXPECT_TRUE(UpdateVerification::hashMatches(data, digest + "\n"));
    EXPECT_FALSE(UpdateVerification::hashMatches(data, digest.left(63)));
    EXPECT_FALSE(UpdateVerification::hashMatches("other", digest));
}

TEST(VersionChecks, NewerAndAnnounced) {
    QTemporaryDir dir;
    const QString bundle = dir.filePath("Orvane");
    makeBundle(bundle, "2.0");
    const QString unreadable = "the download has no readable version";
    EXPECT_FALSE(UpdateVerification::checkNewer(bundle, "1.9"));
    EXPECT_FALSE(
        UpdateVerification::checkNewer(bundle, "dev")); // an unreadable running version passes
    // Equal isn't newer: 2.0 and 2.0.0 compare the same. The message names the version in the
    // bundle, not the running one.
    EXPECT_EQ(UpdateVerification::checkNewer(bundle, "2.0.0"), InstallFailure::notNewer("2.0"));
    EXPECT_EQ(UpdateVerification::checkNewer(bundle, "3"), InstallFailure::notNewer("2.0"));
    // The offered version is compared by value, so 2 matches a bundle that says 2.0.
    EXPECT_FALSE(UpdateVerification::checkAnnounced(bundle, "2"));
    EXPECT_EQ(UpdateVerification::checkAnnounced(bundle, "2.1"),
              InstallFailure::signature("the download is version 2.0, not the 2.1 offered"));
    // An offered version that can't be read fails here, whereas an unreadable running version
    // passes checkNewer above.
    EXPECT_EQ(UpdateVerification::checkAnnounced(bundle, "two"),
              InstallFailure::signature("the download is version 2.0, not the two offered"));
    // A number in place of a string makes the version unreadable, and both checks then report that
    // as a signature failure before comparing anything.
    writeFile(bundle + "/Info.json", R"({"shortVersion": 2})");
    EXPECT_EQ(UpdateVerification::checkNewer(bundle, "1"), InstallFailure::signature(unreadable));
    EXPECT_EQ(UpdateVerification::checkAnnounced(bundle, "1"),
              InstallFailure::signature(unreadable));
}

TEST(VersionChecks, RequiredExecutablesAndFindingTheApp) {
    QTemporaryDir dir;
    const QString expanded = dir.filePath("expanded");
    // The folder doesn't exist yet; that gives no app rather than an error.
    EXPECT_FALSE(UpdateVerification::findApp(expanded));
    writeFile(expanded + "/a-file", "x");
    QDir().mkpath(expanded + "/Nested/Orvane");
    writeFile(expanded + "/Nested/Orvane/Info.json", "{}");
    EXPECT_FALSE(UpdateVerification::findApp(expanded)) << "subfolders are not searched";
    makeBundle(expanded + "/Orvane", "2");
    // The link sorts before the real bundle and leads to it, so a search that followed links would
    // return the link's path instead.
    QFile::link(expanded + "/Orvane", expanded + "/A-link");
    EXPECT_EQ(UpdateVerification::findApp(expanded), expanded + "/Orvane");

    const QString bundle = expanded + "/Orvane";
    EXPECT_FALSE(UpdateVerification::checkRequiredExecutables(requiredExecutables(), bundle));
    // An empty list demands nothing and passes.
    EXPECT_FALSE(UpdateVerification::checkRequiredExecutables({}, bundle));
    // The file stays in place but loses its execute permission, and is then reported as if it were
    // missing.
    QFile::setPermissions(bundle + "/Resources/engine/orvane-jsc", QFileDevice::ReadOwner);
    EXPECT_EQ(UpdateVerification::checkRequiredExecutables(requiredExecutables(), bundle),
              InstallFailure::install("the download has no Resources/engine/orvane-jsc"));
}
