// The run's last checks on copies of the built bundle: the licence texts the
// acknowledgements name, and the signature seal over the bundle's files.
#include "QStringPrinter.h"
#include "SelfTest/ClosingChecks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace orvane {
namespace {

// What a check last reported, kept so a test can look at it after the check has returned. The
// helpers below run a check against a bundle copy with a callback that fills this in, and the
// tests then compare its fields with the exact texts the run prints.
struct Outcome {
    QString name;
    bool pass = false;
    QString detail;
};

// A copy of the built bundle, links kept as links.
struct BundleCopy {
    // The target does not exist yet inside the fresh temporary folder, so cp creates it as the
    // copy itself and does not nest the bundle one level deeper. EXPECT is used because a
    // constructor cannot hold ASSERT's return, so a failed copy is recorded and the test carries
    // on.
    BundleCopy() {
        const int status = QProcess::execute(
            QStringLiteral("cp"), {QStringLiteral("-a"), QStringLiteral(ORVANE_BUNDLE_DIR),
                                   dir.filePath(QStringLiteral("Orvane"))});
        EXPECT_EQ(status, 0);
    }
    QString root() const { return dir.filePath(QStringLiteral("Orvane")); }
    QString resources() const { return root() + QStringLiteral("/Resources"); }
    // Deletes the copy with the struct, so what one test damages never reaches another or the
    // built bundle.
    QTemporaryDir dir;
};

// The check as the bundle at root runs it.
Outcome attributions(const QString& root) {
    // This check takes no path, so the copy's root reaches it through the environment. The value
    // read here is written back before returning, to keep the copy's path out of later tests.
    const QByteArray saved = qgetenv("ORVANE_BUNDLE_DIR");
    qputenv("ORVANE_BUNDLE_DIR", QFile::encodeName(root));
    Outcome outcome;
    SelfTest::attributionsCheck([&](const QString& name, bool pass, const QString& detail) {
        // A later report overwrites an earlier one, so the outcome returned is the last one
        // reported.
        outcome = {name, pass, detail};
    });
    qputenv("ORVANE_BUNDLE_DIR", saved);
    return outcome;
}

Outcome bundle(const QString& root) {
    Outcome outcome;
    SelfTest::bundleCheck(
        [&](const QString& name, bool pass, const QString& detail) {
            outcome = {name, pass, detail};
        },
        root);
    return outcome;
}

TEST(ClosingChecks, AttributionsNameTheEntriesWhoseLicenceTextIsGone) {
    const BundleCopy copy;
    const Outcome whole = attributions(copy.root());
    EXPECT_EQ(whole.name, "attributions");
    EXPECT_TRUE(whole.pass) << whole.detail.toStdString();
    // The count is pinned, so adding or dropping an acknowledgement means changing this number
    // too.
    EXPECT_TRUE(whole.detail.startsWith("18 entries \u00b7 ")) << whole.detail.toStdString();
    EXPECT_FALSE(whole.detail.contains('\n'));

    const QDir licences(copy.resources() + "/Licenses");
    const QStringList files = licences.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    QString removedName;
    for (const QString& file : files) {
        // The source notice has its own failure text, tested below, so the file removed here must
        // be another one. Names are sorted, which makes the choice the same on each run.
        if (file.startsWith("TrelixService-SOURCE"))
            continue;
        ASSERT_TRUE(QFile::remove(licences.filePath(file)));
        removedName = file;
        break;
    }
    const Outcome missing = attributions(copy.root());
    EXPECT_FALSE(missing.pass);
    EXPECT_TRUE(missing.detail.startsWith("missing licence text: "))
        << missing.detail.toStdString();
    // Being longer than the bare prefix shows that at least one entry is named. The entry's name
    // is not known from the file name, so the removed file is only printed on failure.
    EXPECT_GT(missing.detail.size(), QString("missing licence text: ").size())
        << removedName.toStdString();
}

TEST(ClosingChecks, AttributionsFailWithoutTheTranscodingSourceNotice) {
    const BundleCopy copy;
    ASSERT_TRUE(QFile::remove(copy.resources() + "/Licenses/TrelixService-SOURCE.txt"));
    const Outcome outcome = attributions(copy.root());
    EXPECT_FALSE(outcome.pass);
    // With just the notice gone the detail still leads with the entry count, unlike the missing
    // text case above, and the note at its end gives the reason.
    EXPECT_TRUE(outcome.detail.endsWith(" entries \u00b7 no FFmpeg source note"))
        << outcome.detail.toStdString();
}

TEST(ClosingChecks, AnyFileWrittenIntoTheSignedBundleBreaksTheSeal) {
    if (!QFileInfo::exists(QStringLiteral(ORVANE_BUNDLE_DIR "/CodeSignature.json")))
        GTEST_SKIP() << "the build signs no bundle without a signing key";
    {
        // The untouched copy must pass first; otherwise the failures below could come from copying
        // and not from the changes.
        const BundleCopy copy;
        const Outcome intact = bundle(copy.root());
        EXPECT_EQ(intact.name, "bundle unmodified");
        EXPECT_TRUE(intact.pass);
        EXPECT_EQ(intact.detail, "signature seal intact after the engine ran");
    }
    const struct {
        const char* what;
        // An ASSERT that fails in one of these returns from the lambda only, so the loop below
        // still runs the check and goes on to the next change.
        std::function<void(const QString& root)> change;
    } changes[] = {
        {"a file added",
         [](const QString& root) {
             QFile extra(root + "/Resources/engine/stray.pyc");
             ASSERT_TRUE(extra.open(QIODevice::WriteOnly));
             extra.write("x");
         }},
        {"a file changed",
         [](const QString& root) {
             QFile info(root + "/Info.json");
             ASSERT_TRUE(info.open(QIODevice::Append));
             // A trailing space leaves the JSON's meaning as it was, so only a comparison of the
             // bytes can notice it.
             info.write(" ");
         }},
        {"a licence removed",
         [](const QString& root) {
             const QDir licences(root + "/Resources/Licenses");
             ASSERT_TRUE(QFile::remove(licences.filePath(licences.entryList(QDir::Files).front())));
         }},
        {"a folder opened to everyone",
         [](const QString& root) {
             // 0x7777 sets the read, write and execute bits for owner, user, group and others. No
             // content changes, so the seal has to cover permissions as well.
             ASSERT_TRUE(QFile::setPermissions(root + "/bin", QFileDevice::Permissions(0x7777)));
         }},
        {"an empty folder added",
         [](const QString& root) {
             // No file is added here, so comparing files alone would miss it.
             ASSERT_TRUE(QDir().mkpath(root + "/Resources/engine/empty"));
         }},
        {"the seal removed",
         [](const QString& root) {
             ASSERT_TRUE(QFile::remove(root + "/CodeSignature.json"));
         }},
    };
    for (const auto& c : changes) {
        // A fresh copy for each change, so that no failure is owed to an earlier one.
        const BundleCopy copy;
        c.change(copy.root());
        const Outcome broken = bundle(copy.root());
        EXPECT_FALSE(broken.pass) << c.what;
        EXPECT_EQ(broken.detail, "codesign --verify fails: something wrote into the app bundle")
            << c.what;
    }
}

} // namespace
} // namespace orvane
