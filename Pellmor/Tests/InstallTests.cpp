/*
 * Drives AppUpdater::installUpdate inside the test process, against a local server and throwaway
 * folders, and checks the outcome, the reported stages and what stays on disk. The fixture builds
 * an installed 1.0 bundle, publishes signed archives with matching manifests, and refuses the quit
 * so that the test process survives the hand-off. Tests bend one thing at a time, such as the
 * manifest, the served bytes, the signed bundle, the free space or the stop token. Separate tests
 * cover progress filtering, the sweep of old staging entries, and a second install while a real
 * swap helper is still waiting.
 */
#include "FixtureServer.h"
#include "Pellmor/AppUpdater.h"
#include "Pellmor/ByteCountFormat.h"
#include "Pellmor/StagedCopyLock.h"
#include "Pellmor/UpdateVerification.h"
#include "Pellmor/WindowsAcrossUpdate.h"
#include "Platform/CodeSignature/ZipPacker.h"
#include "Platform/Defaults/Defaults.h"
#include "Platform/Testing/QtPrinters.h"
#include "TaskOutcome.h"
#include "UpdateTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

using namespace orvane;
using namespace orvane::pellmor;
using namespace orvane::pellmor::testing;
using orvane::fixtures::Fault;
using orvane::fixtures::FixtureServer;

namespace {

// Every folder of the bundle, itself included, made writable by anyone.
void openFoldersToEveryone(const QString& bundle) {
    // Qt keeps one hex digit each for owner, user, group and other, so 0x7777 grants read, write
    // and execute to all four. The bundle folder is set here because the iterator below yields
    // just what lies inside it.
    QFile::setPermissions(bundle, QFileDevice::Permissions(0x7777));
    QDirIterator it(bundle, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString folder = it.next();
        // Setting permissions through a link would change its target, which may lie elsewhere, so
        // links are passed over.
        if (!QFileInfo(folder).isSymLink())
            QFile::setPermissions(folder, QFileDevice::Permissions(0x7777));
    }
}

// Fixture for one installed bundle, one server and one defaults store. A test usually calls
// publish for a manifest, changes the manifest or adds a server fault, then calls install and
// looks at stages_, keysAtQuit_ and the folder beside the bundle.
class InstallTest : public ::testing::Test {
public:
    void SetUp() override {
        ::setenv("ORVANE_UPDATE_FEED", "http://127.0.0.1/feed.json", 1);
        // The key has to exist before publish signs a release with it; install passes its public
        // half as the anchor.
        key_ = makeSigningKey(work_.path());
        installed_ = apps_.filePath("Orvane");
        makeBundle(installed_, "1.0");
        // The helper records how it was started, so the hand-off can be seen
        // without a swap running against the test process.
        writeFile(installed_ + "/bin/swap-helper",
                  QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\n")
                      .arg(work_.filePath("helper-args"))
                      .toUtf8(),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        server_ = std::make_unique<FixtureServer>(serverRoot_.path().toStdString());
        defaults_ = std::make_unique<Defaults>(work_.filePath("defaults.json"));
    }
    void TearDown() override { ::unsetenv("ORVANE_UPDATE_FEED"); }

    // Lends out a raw pointer to defaults_, so a configuration must not outlive the fixture. A
    // test can change a field, such as the swap strategy, and pass its copy to install.
    UpdaterConfiguration configuration() const {
        return {"Orvane",
                testIdentifier,
                testTeam,
                QUrl(),
                86400,
                SwapStrategy::helper("bin/swap-helper", {"--extra"}),
                requiredExecutables(),
                defaults_.get(),
                "Pellmor.automaticChecks",
                "Pellmor.lastCheck"};
    }

    // Publishes a release: a signed bundle of version, changed by edit after
    // signing, packed as /update.zip; the manifest announces it.
    UpdateManifest publish(const QString& version,
                           const std::function<void(const QString&)>& edit = {}, bool sign = true) {
        // Each release gets a folder of its own, so nothing of an earlier one mixes in. The zip
        // path is shared, though: a manifest from an earlier publish no longer describes the
        // served file once another release is packed.
        const QString release =
            work_.filePath("release-" + QString::number(++releases_) + "/Orvane");
        makeBundle(release, version);
        if (sign)
            signBundle(release, key_);
        // Runs after signing but before packing. The digest in the manifest therefore matches the
        // edited archive, and an edit is left for the signature check to find.
        if (edit)
            edit(release);
        const QString zip = serverRoot_.filePath("update.zip");
        ZipPacker::pack(release, zip);
        return manifestFor(version, readFile(zip));
    }
    // Digest and size come from the bytes given, so an untouched manifest passes both download
    // checks even when those bytes are no valid archive. Cases that want a mismatch alter the
    // result afterwards.
    UpdateManifest manifestFor(const QString& version, const QByteArray& archive) {
        UpdateManifest manifest{version, QUrl("https://example.org/Orvane.dmg")};
        manifest.archive = QUrl(QString::fromStdString(server_->url("/update.zip")));
        manifest.sha256 = UpdateVerification::sha256(archive);
        manifest.archiveSize = archive.size();
        return manifest;
    }

    // Runs one install to its end and returns its failure, or nullopt when there was none. A
    // refused quit counts as no failure.
    std::optional<InstallFailure> install(const UpdateManifest& manifest,
                                          std::stop_source* stop = nullptr,
                                          UpdaterConfiguration config = {}) {
        // A default argument cannot call a member function, so an empty appName stands for the
        // fixture's own configuration.
        if (config.appName.isEmpty())
            config = configuration();
        AppUpdater::InstallHooks hooks;
        hooks.anchorKey = key_.publicKey;
        if (freeBytes_)
            hooks.freeBytes = freeBytes_;
        // Reads both window keys at the moment the quit is asked for, since they are removed again
        // once it is refused. keysAtQuit_ stays empty if the install never gets this far.
        hooks.quit = [this] {
            keysAtQuit_ = {defaults_->get<bool>(WindowsAcrossUpdate::quitKeepsWindowsKey, false),
                           defaults_->get<bool>(WindowsAcrossUpdate::keptWindowsKey, false)};
            return false; // refused, as a window that will not close does
        };
        // The stop is requested from within the report itself, so it falls at a known stage rather
        // than after some delay. Without a stop source, stopOn_ is ignored.
        StageReport report = [this, stop](const InstallStage& stage) {
            stages_.push_back(stage);
            if (stop && stopOn_ && stopOn_(stage))
                stop->request_stop();
        };
        // A default stop_token has no source behind it and can never be stopped, which suits the
        // tests that don't cancel.
        return run(AppUpdater::installUpdate(manifest, config, "1.0", installed_, report,
                                             stop ? stop->get_token() : std::stop_token(), hooks));
    }

    // Lists download folders alone; a staged copy has another prefix, so tests that expect nothing
    // at all left behind look for ".pellmor-" instead.
    QStringList staging() const { return entriesWithPrefix(apps_.path(), ".pellmor-download-"); }

    // Members are destroyed in reverse order, so the server and the defaults are gone before the
    // folders they work in are removed.
    QTemporaryDir apps_, work_, serverRoot_;
    SigningKey key_;
    QString installed_;
    std::unique_ptr<FixtureServer> server_;
    std::unique_ptr<Defaults> defaults_;
    // Grows across installs within one test; clear it before a second install whose stages are to
    // be compared.
    std::vector<InstallStage> stages_;
    std::function<bool(const InstallStage&)> stopOn_;
    // The first flag is quitKeepsWindowsKey, the second keptWindowsKey.
    std::optional<std::pair<bool, bool>> keysAtQuit_;
    // The room the install finds beside the bundle; the volume's own unset.
    std::function<std::optional<std::int64_t>(const QString&)> freeBytes_;
    int releases_ = 0;
};

} // namespace

// The plain successful path: the order of stages, the helper's exact arguments, and the two window
// keys, which are set for the quit and taken back when it is refused.
TEST_F(InstallTest, VerifiesStagesAndHandsOffThenARefusedQuitRestoresTheKeys) {
    const UpdateManifest manifest = publish("2.0");
    EXPECT_EQ(install(manifest), std::nullopt);

    // The helper was started with the pid, the staged copy and the installed
    // bundle; it runs on its own, so its record may come a moment later.
    const QString record = work_.filePath("helper-args");
    const auto recorded = [&record] {
        return QString::fromUtf8(readFile(record)).split('\n', Qt::SkipEmptyParts);
    };
    // Waits for seven lines rather than for the file, which can exist before the script has
    // finished writing. The seven are three options with their values plus the configured
    // "--extra".
    orvane::testing::waitUntil([&] { return recorded().size() >= 7; }, 10000);
    const QStringList arguments = recorded();
    ASSERT_EQ(arguments.size(), 7) << arguments.join(' ').toStdString();
    EXPECT_EQ(arguments[0], "--pid");
    EXPECT_EQ(arguments[1], QString::number(::getpid()));
    EXPECT_EQ(arguments[2], "--staged");
    EXPECT_TRUE(QFileInfo(arguments[3]).fileName().startsWith(".pellmor-staged-"))
        << arguments[3].toStdString();
    EXPECT_TRUE(arguments[3].endsWith(".app"));
    EXPECT_TRUE(readFile(arguments[3] + "/Info.json").contains("\"2.0\""));
    EXPECT_EQ(arguments[4], "--installed");
    EXPECT_EQ(arguments[5], installed_);
    EXPECT_EQ(arguments[6], "--extra");
    // The download folder is already gone, while the staged copy has to stay for the helper to
    // swap in.
    EXPECT_TRUE(staging().isEmpty());
    EXPECT_TRUE(readFile(installed_ + "/Info.json").contains("\"1.0\"")) << "the swap has not run";

    ASSERT_GE(stages_.size(), 3u);
    EXPECT_EQ(stages_.front(), InstallStage::downloading(0, *manifest.archiveSize));
    EXPECT_EQ(stages_[stages_.size() - 2], InstallStage::verifying());
    EXPECT_EQ(stages_.back(), InstallStage::relaunching());
    // Compares the download stages alone: the last two entries are verifying and relaunching. With
    // five stages, i runs over 1 and 2.
    for (std::size_t i = 1; i + 2 < stages_.size(); ++i)
        EXPECT_GE(stages_[i].receivedBytes, stages_[i - 1].receivedBytes);

    // Progress queued before the download returned never lands after it.
    const std::size_t reported = stages_.size();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(stages_.size(), reported);
    EXPECT_EQ(stages_.back(), InstallStage::relaunching());

    EXPECT_EQ(keysAtQuit_, std::make_pair(true, true));
    // Tests for the key's absence, as a key left behind with the value false would still be a
    // change to the user's defaults.
    EXPECT_FALSE(defaults_->contains(WindowsAcrossUpdate::quitKeepsWindowsKey));
    EXPECT_FALSE(defaults_->contains(WindowsAcrossUpdate::keptWindowsKey));
}

// Table of failing installs that share one fixture. Each case prepares its own fault, and the loop
// below checks the reason given, the clean-up and whether the archive was requested.
TEST_F(InstallTest, EveryFailureSaysWhyAndLeavesNoStaging) {
    // Makes an edit for publish that overwrites one file of the signed bundle. The content is
    // captured by value because the edit runs after this call has returned.
    const auto replaceFile = [](const char* relative, QByteArray content) {
        return [relative, content](const QString& bundle) {
            writeFile(bundle + "/" + relative, content);
        };
    };
    struct Case {
        const char* name;
        std::function<UpdateManifest(InstallTest&)> prepare;
        InstallFailure failure;
        // Whether /update.zip is requested at all, not whether it arrives: the 404 and redirect
        // cases count as downloads too.
        bool downloads = true;
    };
    const Case cases[] = {
        {"63-character digest",
         [](InstallTest& t) {
             UpdateManifest m = t.publish("2.0");
             // A SHA-256 digest has 64 hex digits, so one with 63 is turned down before any
             // request is made.
             m.sha256 = m.sha256->left(63);
             return m;
         },
         InstallFailure::notEligible("This update doesn't publish an archive the app can install."),
         false},
        {"helper missing",
         [](InstallTest& t) {
             QFile::remove(t.installed_ + "/bin/swap-helper");
             return t.publish("2.0");
         },
         InstallFailure::notEligible("The updater helper is missing from this build."), false},
        {"digest differs",
         [](InstallTest& t) {
             UpdateManifest m = t.publish("2.0");
             // Keeps the full 64 digits, so the manifest is accepted and the mismatch shows up
             // after the download.
             m.sha256 = QString(64, QLatin1Char('0'));
             return m;
         },
         InstallFailure::hashMismatch()},
        {"404",
         [](InstallTest& t) {
             UpdateManifest m = t.publish("2.0");
             t.server_->addFault(Fault{.path = "/update.zip", .status = 404});
             return m;
         },
         InstallFailure::download("the server returned 404")},
        {"one byte more announced",
         [](InstallTest& t) {
             UpdateManifest m = t.publish("2.0");
             // The body ends after 1000 bytes while the manifest says 1001, so the install fails
             // on the size, one byte short.
             t.server_->addFault(Fault{.path = "/update.zip", .truncate = 1000});
             m.archiveSize = 1001;
             return m;
         },
         InstallFailure::download("expected 1,001 bytes, received 1,000 bytes")},
        {"not an archive",
         [](InstallTest& t) {
             // Digest and size both match this text, so the download passes and it is the
             // unpacking that fails.
             writeFile(t.serverRoot_.filePath("update.zip"), "plain text");
             return t.manifestFor("2.0", "plain text");
         },
         InstallFailure::unreadableArchive()},
        {"app one folder down",
         [](InstallTest& t) {
             const QString outer = t.work_.filePath("outer");
             makeBundle(outer + "/Folder/Orvane", "2.0");
             // Packing the parent puts the application one level deeper than publish does. The
             // bundle is unsigned as well, yet the missing application is what gets reported, so
             // that check comes before the signature.
             ZipPacker::pack(outer + "/Folder", t.serverRoot_.filePath("update.zip"));
             return t.manifestFor("2.0", readFile(t.serverRoot_.filePath("update.zip")));
         },
         InstallFailure::noAppInArchive()},
        {"unsigned", [](InstallTest& t) { return t.publish("2.0", {}, false); },
         InstallFailure::signature("it isn't signed")},
        {"changed after signing",
         [&](InstallTest& t) {
             return t.publish("2.0", replaceFile("Resources/engine/orvane-jsc", "evil"));
         },
         InstallFailure::signature("its contents don't match its signature")},
        {"helper that cannot start",
         [](InstallTest& t) {
             // The script exists and is executable, so it passes as present, but its interpreter
             // does not exist and the start fails. By then a verified copy has been staged, which
             // must be removed too.
             writeFile(t.installed_ + "/bin/swap-helper", "#!/nonexistent/interpreter\n",
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
             return t.publish("2.0");
         },
         InstallFailure::install("the updater helper wouldn't start: No such file or directory")},
        {"repacked with world-writable folders",
         [](InstallTest& t) {
             // No file content changes here, just folder modes, so this case holds only while the
             // signature covers modes as well.
             return t.publish("2.0", [](const QString& bundle) { openFoldersToEveryone(bundle); });
         },
         InstallFailure::signature("its contents don't match its signature")},
        {"a folder's mode changed after signing",
         [](InstallTest& t) {
             return t.publish("2.0", [](const QString& bundle) {
                 // 0x7000 leaves access to the owner alone: a narrower mode has to break the
                 // signature just as a wider one does.
                 QFile::setPermissions(bundle + "/Resources", QFileDevice::Permissions(0x7000));
             });
         },
         InstallFailure::signature("its contents don't match its signature")},
        {"an empty folder added after signing",
         [](InstallTest& t) {
             // An empty folder adds no file, so the signature has to cover the folders themselves
             // to notice it.
             return t.publish(
                 "2.0", [](const QString& bundle) { QDir().mkpath(bundle + "/Resources/extra"); });
         },
         InstallFailure::signature("its contents don't match its signature")},
        {"an endless body",
         [](InstallTest& t) {
             UpdateManifest m = t.publish("2.0");
             // 40 MiB streamed without a length: the transfer stops one byte
             // past the announced size instead of taking it all.
             QFile endless(t.serverRoot_.filePath("update.zip"));
             EXPECT_TRUE(endless.resize(40LL * 1024 * 1024));
             t.server_->addFault(Fault{.path = "/update.zip", .noLength = true});
             m.archiveSize = 1000;
             return m;
         },
         InstallFailure::download("expected 1,000 bytes, received 1,001 bytes")},
        {"a redirect",
         [](InstallTest& t) {
             UpdateManifest m = t.publish("2.0");
             // The redirect is reported as a failure and not followed. The first request has still
             // reached /update.zip, so the case counts as a download.
             t.server_->addFault(
                 Fault{.path = "/update.zip", .redirect = t.server_->url("/moved.zip")});
             return m;
         },
         InstallFailure::download("the server returned 302")},
        {"no room on the volume",
         [](InstallTest& t) {
             UpdateManifest m = t.publish("2.0");
             // Two to the power of 60 bytes is more than the real volume has free. freeBytes_ is
             // unset here, so the volume itself is asked, and the install stops before any
             // request.
             m.archiveSize = std::int64_t(1) << 60;
             return m;
         },
         InstallFailure::install("the volume doesn't have room for the update"), false},
        {"same version", [](InstallTest& t) { return t.publish("1.0"); },
         InstallFailure::notNewer("1.0")},
        {"not the announced version",
         [](InstallTest& t) {
             UpdateManifest m = t.publish("2.0");
             // The bundle is validly signed as 2.0, so the feed's claim of 2.1 is what fails: the
             // version inside the download has to equal the one offered.
             m.version = "2.1";
             return m;
         },
         InstallFailure::signature("the download is version 2.0, not the 2.1 offered")},
        {"executable missing",
         [](InstallTest& t) {
             const QString release = t.work_.filePath("thin/Orvane");
             makeBundle(release, "2.0");
             // Removed before signing, so the signature is valid for the thinner bundle and the
             // check for required executables is what fails. An edit passed to publish would run
             // too late for this.
             QFile::remove(release + "/libexec/TrelixService/Cinderjob");
             signBundle(release, t.key_);
             ZipPacker::pack(release, t.serverRoot_.filePath("update.zip"));
             return t.manifestFor("2.0", readFile(t.serverRoot_.filePath("update.zip")));
         },
         InstallFailure::install("the download has no libexec/TrelixService/Cinderjob")},
    };
    for (const Case& c : cases) {
        // Drops the faults and the request log of the previous case. It has to come before
        // prepare, which may add faults of its own.
        server_->reset();
        const UpdateManifest manifest = c.prepare(*this);
        EXPECT_EQ(install(manifest), c.failure) << c.name;
        EXPECT_TRUE(staging().isEmpty()) << c.name;
        EXPECT_TRUE(entriesWithPrefix(apps_.path(), ".pellmor-").isEmpty()) << c.name;
        // The "same version" case expects a request as well, so that verdict falls after the
        // archive has been fetched.
        EXPECT_EQ(server_->requestsTo("/update.zip").empty(), !c.downloads) << c.name;
        EXPECT_TRUE(readFile(installed_ + "/Info.json").contains("\"1.0\"")) << c.name;
        EXPECT_FALSE(QFileInfo::exists(work_.filePath("helper-args"))) << c.name;
        // Some cases remove or replace the helper in the installed bundle, so bundle and helper
        // are put back for the next one.
        makeBundle(installed_, "1.0");
        writeFile(installed_ + "/bin/swap-helper", "#!/bin/sh\n",
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

// Stops an install at two points, once when the download is complete and once in the middle of it.
// Both have to end as cancelled and leave nothing beside the bundle.
TEST_F(InstallTest, CancellationDuringAndAfterTheDownload) {
    const UpdateManifest manifest = publish("2.0");
    {
        std::stop_source stop;
        // Verifying is reported after the download, so this stop meets an install that already has
        // the whole archive on disk.
        stopOn_ = [](const InstallStage& stage) {
            return stage.kind == InstallStage::Kind::verifying;
        };
        EXPECT_EQ(install(manifest, &stop), InstallFailure::cancelled());
        EXPECT_TRUE(staging().isEmpty());
        EXPECT_TRUE(entriesWithPrefix(apps_.path(), ".pellmor-").isEmpty());
    }
    {
        // The slow rate keeps the transfer running long enough for the stop to arrive before the
        // last byte.
        server_->addFault(Fault{.path = "/update.zip", .bytesPerSecond = 2000});
        std::stop_source stop;
        stopOn_ = [](const InstallStage& stage) {
            return stage.receivedBytes > 0;
        };
        EXPECT_EQ(install(manifest, &stop), InstallFailure::cancelled());
        EXPECT_TRUE(entriesWithPrefix(apps_.path(), ".pellmor-").isEmpty());
    }
}

TEST_F(InstallTest, ADownloadWithoutLengthReportsEveryStepWithoutTotal) {
    UpdateManifest manifest = publish("2.0");
    // Large enough for several reads: a file of random bytes the zip cannot shrink.
    manifest.archiveSize.reset();
    // The pace spreads the body over several reads, and without a length the server gives no total
    // either. Neither source can then supply one.
    server_->addFault(Fault{.path = "/update.zip", .bytesPerSecond = 20000, .noLength = true});
    EXPECT_EQ(install(manifest), std::nullopt);
    ASSERT_GE(stages_.size(), 3u);
    std::size_t downloads = 0;
    for (const InstallStage& stage : stages_)
        if (stage.kind == InstallStage::Kind::downloading) {
            ++downloads;
            EXPECT_FALSE(stage.total);
            // The prefix is 14 characters long: 11 letters, a space, the dash and a space. The
            // dash takes three bytes in UTF-8 but one QChar, hence fromUtf8 before comparing.
            EXPECT_EQ(stage.text().left(14), QString::fromUtf8("Downloading — "));
        }
    EXPECT_GE(downloads, 2u);
}

// A feed that announces no size gets no more than the room beside the
// application allows, whatever the server sends.
TEST_F(InstallTest, AnArchiveOfUnannouncedSizeIsBoundedByTheRoomLeft) {
    UpdateManifest manifest = publish("2.0");
    manifest.archiveSize.reset();
    const std::int64_t room = 40000;
    // Far more than the room and than loopback buffers hold.
    constexpr std::int64_t sent = 8 * 1024 * 1024;
    std::string endless(sent, 'a');
    // Fills the body with varied letters instead of one repeated byte: i = 0 gives 'a', i = 1
    // gives 7919 >> 3 = 989, and 989 % 26 = 1, so 'b'.
    for (std::size_t i = 0; i < endless.size(); ++i)
        endless[i] = static_cast<char>('a' + (i * 7919 >> 3) % 26);
    server_->addRoute({.path = "/endless.zip", .body = endless});
    server_->addFault(Fault{.path = "/endless.zip", .noLength = true});
    manifest.archive = QUrl(QString::fromStdString(server_->url("/endless.zip")));

    // The space is asked for in the folder that holds the bundle. Half of what lies above the
    // margin may go to the archive: 80,000 bytes over it give the bound of 40,000 in the expected
    // message.
    freeBytes_ = [&](const QString& folder) -> std::optional<std::int64_t> {
        EXPECT_EQ(folder, apps_.path());
        return AppUpdater::freeSpaceMargin + 2 * room;
    };
    EXPECT_EQ(install(manifest), InstallFailure::download("the archive is larger than " +
                                                          ByteCountFormat::exactBytes(room)));
    EXPECT_TRUE(entriesWithPrefix(apps_.path(), ".pellmor-").isEmpty());
    const auto requests = server_->requestsTo("/endless.zip");
    ASSERT_EQ(requests.size(), 1u);
    // The message alone would not show that the transfer was cut off; the server's own count does.
    EXPECT_LT(requests[0].bytesSent, sent) << "the transfer stopped at the bound";

    // No room past the margin: nothing is fetched at all.
    server_->clearLog();
    // Exactly the margin leaves zero bytes for the archive. The failure is then of kind install
    // rather than download, and the request log stays empty.
    freeBytes_ = [](const QString&) -> std::optional<std::int64_t> {
        return AppUpdater::freeSpaceMargin;
    };
    EXPECT_EQ(install(manifest)->kind, InstallFailure::Kind::install);
    EXPECT_TRUE(server_->requestsTo("/endless.zip").empty());
    EXPECT_TRUE(entriesWithPrefix(apps_.path(), ".pellmor-").isEmpty());
}

// Three download folders lie beside the bundle: one abandoned, one locked by a live install, and
// one that is really a link. The next start has to tell them apart.
TEST_F(InstallTest, AKilledInstallsDownloadGoesAtTheNextStart) {
    const QString killed = apps_.filePath(".pellmor-download-KILLED");
    const QString running = apps_.filePath(".pellmor-download-RUNNING");
    writeFile(killed + "/update.zip", QByteArray(100000, 'z'));
    writeFile(running + "/update.zip", "part");
    writeFile(work_.filePath("elsewhere/keep.txt"), "keep");
    // The link's name matches the prefix, so the link itself is removed, but its target must keep
    // its content.
    ASSERT_TRUE(QFile::link(work_.filePath("elsewhere"), apps_.filePath(".pellmor-download-LINK")));
    // The lock marks the folder as in use for as long as this descriptor is open, so it has to be
    // held across the call below.
    const UniqueFd held = StagedCopyLock::lock(running);
    ASSERT_TRUE(held);

    AppUpdater::finishInterruptedSwaps(installed_);
    EXPECT_FALSE(QFileInfo::exists(killed));
    EXPECT_FALSE(QFileInfo(apps_.filePath(".pellmor-download-LINK")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(work_.filePath("elsewhere/keep.txt"))) << "never followed";
    EXPECT_TRUE(QFileInfo::exists(running + "/update.zip")) << "an install under way keeps its own";
    EXPECT_TRUE(QFileInfo(installed_).isDir());
}

TEST(DownloadProgress, ForwardsEveryNewCountWithoutATotalAndOnePercentStepsWithOne) {
    std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> forwarded;
    DownloadProgress unknown([&](std::int64_t received, std::optional<std::int64_t> total) {
        forwarded.emplace_back(received, total);
    });
    // A total of -1 means unknown and is forwarded as nullopt. The repeated 10 is dropped, while
    // the first 0 goes through as a new count.
    for (const std::int64_t written : {0, 10, 10, 20})
        unknown(written, -1);
    EXPECT_EQ(forwarded,
              (decltype(forwarded){{0, std::nullopt}, {10, std::nullopt}, {20, std::nullopt}}));

    forwarded.clear();
    // A new object is needed, as the first one remembers the last count it forwarded.
    DownloadProgress known([&](std::int64_t received, std::optional<std::int64_t> total) {
        forwarded.emplace_back(received, total);
    });
    // One percent of 1000 is 10 bytes. 5 is still at 0 percent and is dropped, 10 reaches 1, 15
    // and 19 remain at 1, 20 reaches 2, and 1000 reaches 100.
    for (const std::int64_t written : {5, 10, 15, 19, 20, 1000})
        known(written, 1000);
    EXPECT_EQ(forwarded, (decltype(forwarded){{10, 1000}, {20, 1000}, {1000, 1000}}));
}

TEST(StaleStaging, SweepsOnlyOldEntriesWithTheGivenPrefixes) {
    QTemporaryDir dir;
    const QString bundle = dir.filePath("Orvane");
    makeBundle(bundle, "1");
    writeFile(dir.filePath(".pellmor-download-A/update.zip"), "x");
    QDir().mkpath(dir.filePath(".pellmor-staged-B.app"));
    QDir().mkpath(dir.filePath("Orvane.pellmor-old-1.app"));
    // With the present time the entries are seconds old, well under the limit of 3600, so the
    // sweep leaves them alone.
    AppUpdater::sweepStaleStaging(bundle, {AppUpdater::stagingPrefix}, 3600,
                                  QDateTime::currentDateTime());
    EXPECT_EQ(entriesWithPrefix(dir.path(), ".pellmor-").size(), 2) << "young entries stay";
    // Age is measured from the creation time, so where the file system keeps none the second half
    // cannot be tested.
    if (!QFileInfo(dir.filePath(".pellmor-staged-B.app")).birthTime().isValid())
        GTEST_SKIP() << "this file system records no creation times";
    // Moves the clock instead of waiting: seen from 7200 seconds ahead, the entries are past the
    // limit of 3600.
    AppUpdater::sweepStaleStaging(bundle, {AppUpdater::stagingPrefix}, 3600,
                                  QDateTime::currentDateTime().addSecs(7200));
    EXPECT_TRUE(entriesWithPrefix(dir.path(), ".pellmor-").isEmpty());
    // The set-aside bundle is just as old but begins with "Orvane", not with the staging prefix
    // that was passed, so it stays.
    EXPECT_EQ(entriesWithPrefix(dir.path(), "Orvane"),
              QStringList({"Orvane", "Orvane.pellmor-old-1.app"}));
}

namespace {

// The swap helpers this test process started, ended so none outlives it.
void endSwapHelpers() {
    // Linux lists children under the thread that created them, so every thread's list has to be
    // read to find a helper started off the main thread.
    QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QStringList children =
            QString::fromLatin1(readFile(tasks.filePath(task + "/children")))
                .split(' ', Qt::SkipEmptyParts);
        for (const QString& child : children) {
            const QString exe = QFileInfo("/proc/" + child + "/exe").symLinkTarget();
            // Goes by the executable's name, so other children of the test process are left
            // running.
            if (QFileInfo(exe).fileName() == "orvane-update-swap")
                ::kill(child.toInt(), SIGKILL);
        }
    }
}

} // namespace

// The refused quit leaves a real helper waiting for this process to end. Asking for the install
// again must reuse that pending swap and merely repeat the quit.
TEST_F(InstallTest, ASecondInstallAfterARefusedQuitStartsNoSecondSwap) {
    // A destructor does the clean-up because a failed ASSERT returns from the test early, and the
    // helper would otherwise go on waiting.
    struct Reaper {
        ~Reaper() { endSwapHelpers(); }
    } reaper;
    QFile::remove(installed_ + "/libexec/orvane-update-swap");
    ASSERT_TRUE(QFile::copy(PELLMOR_SWAP_HELPER, installed_ + "/libexec/orvane-update-swap"));
    UpdaterConfiguration config = configuration();
    // Replaces the recording script with the real helper, since a script that exits at once would
    // hold no lock on its staged copy.
    config.swap = SwapStrategy::helper("libexec/orvane-update-swap", {});
    const UpdateManifest manifest = publish("2.0");

    EXPECT_EQ(install(manifest, nullptr, config), std::nullopt);
    const QStringList first = entriesWithPrefix(apps_.path(), ".pellmor-staged-");
    ASSERT_EQ(first.size(), 1);
    // The helper waits for this process and holds its staged copy.
    orvane::testing::waitUntil([&] { return StagedCopyLock::swapPendingBeside(installed_); },
                               10000);
    // Checked on its own because the wait above may have timed out; the second install means
    // nothing unless a swap is pending.
    ASSERT_TRUE(StagedCopyLock::swapPendingBeside(installed_));

    // Forgets the first install's stages and keys, so that the checks below speak of the second
    // alone.
    stages_.clear();
    keysAtQuit_.reset();
    EXPECT_EQ(install(manifest, nullptr, config), std::nullopt);
    // The same single name as before shows that the staged copy was neither replaced nor joined by
    // another.
    EXPECT_EQ(entriesWithPrefix(apps_.path(), ".pellmor-staged-"), first);
    EXPECT_EQ(server_->requestsTo("/update.zip").size(), 1u) << "nothing downloaded again";
    EXPECT_EQ(stages_, std::vector<InstallStage>{InstallStage::relaunching()});
    EXPECT_EQ(keysAtQuit_, std::make_pair(true, true)) << "the quit is asked for again";
    EXPECT_TRUE(staging().isEmpty());

    // Once the helper is gone its staged copy is a leftover that the next
    // start removes; the installed bundle stays the previous one.
    endSwapHelpers();
    orvane::testing::waitUntil([&] { return !StagedCopyLock::swapPendingBeside(installed_); },
                               10000);
    // Cleaning up has to wait until the lock is released, because a copy held by a live helper
    // counts as a pending swap.
    StagedCopyLock::removeLeftovers(installed_);
    EXPECT_TRUE(entriesWithPrefix(apps_.path(), ".pellmor-").isEmpty());
    EXPECT_TRUE(readFile(installed_ + "/Info.json").contains("\"1.0\""));
}
