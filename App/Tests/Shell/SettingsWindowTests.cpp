// The settings window under the offscreen platform, driven through its
// controls' object names: the stored preferences, the selected tab, the
// engine buttons against the fake engine's scripted update runs, and the
// folder chooser.
#include "FakeEngineFolder.h"
#include "Platform/Async/Clock.h"
#include "Platform/Defaults/Defaults.h"
#include "Shell/GeneralSettings.h"
#include "Shell/MiddleElidedLabel.h"
#include "Shell/SettingsWindow.h"
#include "TaskOutcome.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::FakeEngineFolder;
using testing::waitUntil;

// Holds the window under test and all it works on. Members are destroyed in reverse order of
// declaration, so the window goes before the engine, the defaults, the clock and the folders. Keep
// that order when adding members.
class SettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.isValid());
        // The scratch folder is new for each test, so the file does not exist yet and the store
        // starts out empty.
        defaults = std::make_unique<Defaults>(scratch.filePath("defaults.json"));
    }
    void TearDown() override {
        // The window goes first, so that no control is left to show or call an engine that is
        // stopping. Tests that open the window with a null engine leave the member empty, hence
        // the check.
        window.reset();
        if (engine)
            engine->stop();
    }

    // The engine is also kept in the member so that TearDown can stop it and tests can start it.
    // The window alone would not give them access to it.
    std::shared_ptr<Engine> fakeEngine() {
        engine = Engine::create(folder.engineSetup(&clock, defaults.get()));
        return engine;
    }
    // One object per run of the update script, the last repeating.
    void scriptUpdates(std::initializer_list<json::Value> runs) {
        // Each call writes the file anew, so a test can call this between two clicks to choose
        // what the next run answers.
        json::Value list = json::Value::array();
        for (const json::Value& run : runs)
            list.push_back(run);
        folder.writeJson("fake_update.json", json::Value{{"runs", list}});
    }
    // Replaces the window of an earlier call. The new window is built before the assignment
    // destroys the old one, so both exist for a moment on the same defaults, and control pointers
    // found in the old window must not be used afterwards. The function passed last stands in for
    // the folder dialog: it notes the folder it was asked to start in and answers with chosen.
    SettingsWindow& open(std::shared_ptr<Engine> with) {
        window = std::make_unique<SettingsWindow>(std::move(with), *defaults,
                                                  [this](QWidget*, QString start) {
                                                      chooserStarts.push_back(start);
                                                      return chosen;
                                                  });
        window->show();
        return *window;
    }
    // A missing name records a failure and still returns null. Callers use the result straight
    // away, so the name and the widget type must both match a control in the current window.
    template <class T> T* find(const char* name) const {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    // isVisibleTo tells whether the label would show if the window did, so the answer does not
    // hang on the window being visible itself.
    bool statusShown() const { return find<QLabel>("engineStatus")->isVisibleTo(window.get()); }
    QString status() const { return find<QLabel>("engineStatus")->text(); }
    bool busyShown() const {
        return find<QProgressBar>("engineProgress")->isVisibleTo(window.get());
    }
    // Clicks and waits for the action's end; false when it did not end.
    bool clickAndWait(const char* button) {
        find<QPushButton>(button)->click();
        // This relies on the click setting the busy state before it returns. Were it set later,
        // the wait would end at once and the test would read the status of the action before.
        return waitUntil([&] { return !window->general()->isBusy(); }, 20000);
    }

    QTemporaryDir scratch;
    FakeEngineFolder folder;
    VirtualClock clock;
    std::unique_ptr<Defaults> defaults;
    std::shared_ptr<Engine> engine;
    std::unique_ptr<SettingsWindow> window;
    std::optional<QString> chosen;
    // One entry for each time the dialog was asked for, so the size also counts the openings.
    QStringList chooserStarts;
};

TEST_F(SettingsWindowTest, AFreshInstallationShowsTheDefaultsAndShowingWritesNothing) {
    SettingsWindow& w = open(fakeEngine());
    EXPECT_EQ(w.size(), QSize(620, 520));
    EXPECT_EQ(w.tab(), "general");
    EXPECT_TRUE(find<QCheckBox>("autoUpdatesToggle")->isChecked());
    EXPECT_FALSE(find<QCheckBox>("forceDASHToggle")->isChecked());
    EXPECT_EQ(find<MiddleElidedLabel>("downloadFolderPath")->fullText(), "~/Videos/Orvane");
    EXPECT_FALSE(statusShown());
    EXPECT_FALSE(busyShown());
    EXPECT_TRUE(find<QWidget>("engineRow")->isEnabled());

    // Going to the other tab and back hides and shows the general tab again, which must not store
    // its preferences either.
    find<QTabWidget>("settingsTabs")->setCurrentIndex(1);
    find<QTabWidget>("settingsTabs")->setCurrentIndex(0);
    // Switching tabs stores this key on purpose. The check below is about the preferences only.
    defaults->remove("settingsTab");
    // Destroyed before the check, so that a write made on closing would be noticed too.
    window.reset();
    for (const char* key : {"forceDASH", "Pellmor.automaticChecks", "downloadFolder"})
        EXPECT_FALSE(defaults->contains(key)) << key;
}

// Each case stores raw values and lists what the controls must show. In the last one "yes", 0 and
// 5 have the wrong types, so the controls fall back to off, on and ~/Videos/Orvane; the 0 is not
// taken as false. The case outside home shows that only paths under the home folder are shortened
// with a tilde.
TEST_F(SettingsWindowTest, StoredPreferencesShowAndValuesOfAnotherTypeReadAsTheDefault) {
    struct Case {
        const char* name;
        json::Value forceDASH, autoUpdates, folder;
        bool dashShown, autoShown;
        QString folderShown;
    };
    const QString home = QDir::homePath();
    const std::vector<Case> cases{
        {"set", true, false, (home + "/Films").toStdString(), true, false, "~/Films"},
        {"outside home", false, true, "/srv/media", false, true, "/srv/media"},
        {"wrong types", "yes", 0, 5, false, true, "~/Videos/Orvane"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults->setRaw("forceDASH", c.forceDASH);
        defaults->setRaw("Pellmor.automaticChecks", c.autoUpdates);
        defaults->setRaw("downloadFolder", c.folder);
        open(nullptr);
        EXPECT_EQ(find<QCheckBox>("forceDASHToggle")->isChecked(), c.dashShown);
        EXPECT_EQ(find<QCheckBox>("autoUpdatesToggle")->isChecked(), c.autoShown);
        EXPECT_EQ(find<MiddleElidedLabel>("downloadFolderPath")->fullText(), c.folderShown);
        // The raw value is compared, type included, so "yes" must still be the string and not the
        // false that the toggle shows.
        EXPECT_EQ(defaults->raw("forceDASH"), c.forceDASH) << "showing rewrote it";
    }
}

// Automatic checks start on and forceDASH starts off, so the first clicks store false and true.
// The last click returns to the default, and the key must then read true, not keep the earlier
// false.
TEST_F(SettingsWindowTest, TogglesWriteTheirKeyWhenChanged) {
    open(nullptr);
    find<QCheckBox>("autoUpdatesToggle")->click();
    find<QCheckBox>("forceDASHToggle")->click();
    EXPECT_EQ(defaults->lookup<bool>("Pellmor.automaticChecks").value, false);
    EXPECT_EQ(defaults->lookup<bool>("forceDASH").value, true);
    find<QCheckBox>("autoUpdatesToggle")->click();
    EXPECT_EQ(defaults->lookup<bool>("Pellmor.automaticChecks").value, true);
}

// The tab and the key follow each other: a stored change moves the tab, and a change of tab writes
// the key. A value of the wrong type, here 7, or an unknown name shows the general tab.
TEST_F(SettingsWindowTest, TheTabIsRestoredAndFollowsTheStoredKey) {
    defaults->set<QString>("settingsTab", "ack");
    SettingsWindow& w = open(nullptr);
    EXPECT_EQ(w.tab(), "ack");

    // Written underneath, as the UI tour does before it shows the window.
    defaults->set<QString>("settingsTab", "general");
    EXPECT_EQ(w.tab(), "general");

    find<QTabWidget>("settingsTabs")->setCurrentIndex(1);
    EXPECT_EQ(defaults->get<QString>("settingsTab", ""), "ack");
    // A second window has just the stored key to go by, so it shows whether the change of tab was
    // really saved.
    open(nullptr);
    EXPECT_EQ(window->tab(), "ack");

    defaults->setRaw("settingsTab", 7);
    EXPECT_EQ(window->tab(), "general");
    // Moving the tab in answer to the key must not count as a choice by the user, or the fallback
    // to general would overwrite the stored 7.
    EXPECT_EQ(defaults->raw("settingsTab"), json::Value(7)) << "following wrote the key";
    defaults->set<QString>("settingsTab", "elsewhere");
    EXPECT_EQ(window->tab(), "general");
}

// The cases fix which part of an answer wins. A rejection beats "updated", so the case with both
// true and the reason "no video" reads as rejected, and a rejection without a reason says "failed
// its test". Roll-back output that is not JSON counts as nothing to roll back to, while a script
// that exits with 1 or 2 is reported as a failure.
TEST_F(SettingsWindowTest, EngineActionsShowWhatTheyEndedWith) {
    struct Case {
        const char* name;
        json::Value run;
        const char* button;
        QString status;
    };
    const std::vector<Case> cases{
        {"installed",
         {{"stdout", R"({"updated": true, "version": "2099.01.01"})"}},
         "checkForUpdateButton",
         "Updated to 2099.01.01"},
        {"current",
         {{"stdout", R"({"updated": false, "version": "2024.01.01"})"}},
         "checkForUpdateButton",
         "Up to date (2024.01.01)"},
        {"rejected without a reason",
         {{"stdout", R"({"updated": false, "version": "2099.02.02", "rejected": true})"}},
         "checkForUpdateButton",
         "2099.02.02 rejected: failed its test"},
        {"rejected, though it says updated",
         {{"stdout",
           R"({"updated": true, "version": "2099.02.02", "rejected": true, "reason": "no video"})"}},
         "checkForUpdateButton",
         "2099.02.02 rejected: no video"},
        {"update script fails", {{"exit", 1}}, "checkForUpdateButton", "Engine update failed"},
        {"rolled back", {{"stdout", R"({"rolledBack": true})"}}, "rollBackButton", "Rolled back"},
        {"nothing to roll back",
         {{"stdout", R"({"rolledBack": false})"}},
         "rollBackButton",
         "Nothing to roll back to"},
        {"roll-back output not JSON",
         {{"stdout", "no state file"}},
         "rollBackButton",
         "Nothing to roll back to"},
        {"roll-back script fails", {{"exit", 2}}, "rollBackButton", "Engine updater failed"},
    };
    // One window and one engine serve all the cases, so this also covers a status being replaced
    // by the next one.
    open(fakeEngine());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scriptUpdates({c.run});
        ASSERT_TRUE(clickAndWait(c.button));
        EXPECT_TRUE(statusShown());
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(window->general()->status(), c.status);
    }
}

// The output is valid JSON, but it lacks "updated" and has a number as its version. The wording of
// the error is left open: there must be some text, and the 12 must not pass for a version.
TEST_F(SettingsWindowTest, AnUpdateWhoseOutputIsNoResultShowsTheDecodingError) {
    open(fakeEngine());
    scriptUpdates({{{"stdout", R"({"version": 12})"}}});
    ASSERT_TRUE(clickAndWait("checkForUpdateButton"));
    EXPECT_TRUE(statusShown());
    EXPECT_FALSE(status().isEmpty());
    EXPECT_NE(status(), "Up to date (12)");
}

// With the script and the interpreter both gone, no process can run. That has to be told apart
// from a script whose output is not JSON, which reads as "Nothing to roll back to".
TEST_F(SettingsWindowTest, AnUpdaterThatCannotStartShowsTheLaunchError) {
    open(fakeEngine());
    QFile::remove(folder.engineDir + "/update_engine.py");
    // The helper makes assertions of its own, which would end just the helper. The wrapper ends
    // this test as well if one of them fails.
    ASSERT_NO_FATAL_FAILURE(folder.breakInterpreter());
    ASSERT_TRUE(clickAndWait("rollBackButton"));
    EXPECT_TRUE(statusShown());
    EXPECT_FALSE(status().isEmpty());
    EXPECT_NE(status(), "Nothing to roll back to");
}

// The roll-back at the start is there to leave a status behind. Without it the later check that a
// new action clears the status would pass with nothing to clear.
TEST_F(SettingsWindowTest, WhileAnActionRunsTheRowIsDisabledWithAProgressIndicator) {
    open(fakeEngine());
    scriptUpdates({{{"stdout", R"({"rolledBack": false})"}}});
    ASSERT_TRUE(clickAndWait("rollBackButton"));
    ASSERT_TRUE(statusShown());

    scriptUpdates({{{"stdout", R"({"updated": false, "version": "2024.01.01"})"}, {"delay", 1.0}}});
    // No event loop runs between this click and the checks below, so the click itself has to set
    // the busy state, disable the buttons and show the progress bar.
    find<QPushButton>("checkForUpdateButton")->click();
    EXPECT_TRUE(window->general()->isBusy());
    EXPECT_FALSE(find<QPushButton>("checkForUpdateButton")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("rollBackButton")->isEnabled());
    EXPECT_TRUE(busyShown());
    EXPECT_FALSE(statusShown()) << "an action clears the last status";
    // A second click while busy starts nothing.
    find<QPushButton>("rollBackButton")->click();

    ASSERT_TRUE(waitUntil([&] { return !window->general()->isBusy(); }, 20000));
    EXPECT_FALSE(busyShown());
    EXPECT_TRUE(find<QPushButton>("checkForUpdateButton")->isEnabled());
    EXPECT_EQ(status(), "Up to date (2024.01.01)");
    // One record is from the first roll-back and one from the update. A third would mean that the
    // click on the disabled button had started a run.
    EXPECT_EQ(folder.records("updates.jsonl").size(), 2u);
}

// The window goes while the delayed script still runs, and the engine lives on because the fixture
// holds it too. The last wait has a condition that is never true: it just keeps the event loop
// going for 800 ms, so that the answer can arrive while a wrong use of the destroyed tab would
// still show up in this test.
TEST_F(SettingsWindowTest, ClosingTheWindowDuringAnActionLetsItFinishUnseen) {
    scriptUpdates({{{"stdout", R"({"updated": false, "version": "2024.01.01"})"}, {"delay", 0.5}}});
    open(fakeEngine());
    find<QPushButton>("checkForUpdateButton")->click();
    window.reset();
    ASSERT_TRUE(waitUntil([&] { return folder.records("updates.jsonl").size() == 1; }, 20000));
    // The late answer finds no tab to write to.
    waitUntil([] { return false; }, 800);
}

// An engine whose candidate path does not exist and no engine at all give the same text, with the
// buttons disabled. The fake engine reads as starting until its version is known.
TEST_F(SettingsWindowTest, TheEngineRowTellsNoEngineStartingAndReady) {
    Engine::Setup missing;
    missing.candidates = {scratch.filePath("no-engine-here")};
    missing.clock = &clock;
    missing.defaults = defaults.get();
    open(Engine::create(missing));
    EXPECT_EQ(find<QLabel>("engineVersion")->text(), "on PATH (development)");
    EXPECT_FALSE(find<QPushButton>("checkForUpdateButton")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("rollBackButton")->isEnabled());

    open(nullptr);
    EXPECT_EQ(find<QLabel>("engineVersion")->text(), "on PATH (development)");
    EXPECT_FALSE(find<QPushButton>("rollBackButton")->isEnabled());

    // Written before the engine starts, so that the version it reports is the one expected below.
    folder.writeJson("fake_engine.json", json::Value{{"version", "2031.05.06"}});
    open(fakeEngine());
    EXPECT_EQ(find<QLabel>("engineVersion")->text(), "starting\u2026");
    engine->start();
    ASSERT_TRUE(waitUntil([&] { return engine->version().has_value(); }));
    // The engine is not observed: the row changes when the tab is drawn again.
    window->hide();
    window->show();
    EXPECT_EQ(find<QLabel>("engineVersion")->text(), "2031.05.06");
}

// Only a string under shortVersion is shown. A missing file, a missing key, the number 3 and text
// that is not JSON all give "dev", so a damaged bundle still opens the window. The variable points
// at a temporary folder, and each case opens a new window to have the file read again.
TEST_F(SettingsWindowTest, TheVersionIsTheBundlesShortVersionOrDev) {
    const QByteArray saved = qgetenv("ORVANE_BUNDLE_DIR");
    QTemporaryDir bundle;
    qputenv("ORVANE_BUNDLE_DIR", bundle.path().toLocal8Bit());
    struct Case {
        const char* name;
        std::optional<QByteArray> info;
        QString shown;
    };
    const std::vector<Case> cases{
        {"no Info.json", std::nullopt, "dev"},
        {"text", R"({"identifier": "app.orvane.app", "shortVersion": "3.1"})", "3.1"},
        {"no key", R"({"identifier": "app.orvane.app"})", "dev"},
        {"a number", R"({"shortVersion": 3})", "dev"},
        {"not JSON", "shortVersion = 3.1", "dev"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without the file, so a case that has no content cannot see one left by
        // another.
        QFile::remove(bundle.filePath("Info.json"));
        if (c.info) {
            // The file object ends with this block, which closes it and writes its bytes out
            // before the window reads them.
            QFile file(bundle.filePath("Info.json"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*c.info);
        }
        open(nullptr);
        EXPECT_EQ(find<QLabel>("versionValue")->text(), c.shown);
    }
    qputenv("ORVANE_BUNDLE_DIR", saved);
}

// Three rounds: cancelling with nothing stored, choosing a folder, and cancelling with a folder
// stored. The dialog is given absolute paths, while the label shortens the home folder to a tilde.
TEST_F(SettingsWindowTest, ChoosingAFolderStoresItAndCancellingChangesNothing) {
    open(nullptr);
    auto* path = find<MiddleElidedLabel>("downloadFolderPath");

    chosen.reset();
    find<QPushButton>("chooseFolderButton")->click();
    EXPECT_FALSE(defaults->contains("downloadFolder"));
    EXPECT_EQ(path->fullText(), "~/Videos/Orvane");
    // Asserted, not just expected, because the next line reads the first entry.
    ASSERT_EQ(chooserStarts.size(), 1);
    EXPECT_EQ(chooserStarts[0], QDir::homePath() + "/Videos/Orvane");

    chosen = QDir::homePath() + "/Downloads/Clips";
    find<QPushButton>("chooseFolderButton")->click();
    EXPECT_EQ(defaults->get<QString>("downloadFolder", ""), *chosen);
    EXPECT_EQ(path->fullText(), "~/Downloads/Clips");
    EXPECT_FALSE(QDir(*chosen).exists()) << "the folder is made when it is used";

    chosen.reset();
    find<QPushButton>("chooseFolderButton")->click();
    // The dialog function receives the stored folder even though it does not exist, as checked
    // above, so the search for an existing one is not done before this call.
    EXPECT_EQ(chooserStarts.last(), QDir::homePath() + "/Downloads/Clips");
    EXPECT_EQ(defaults->get<QString>("downloadFolder", ""), QDir::homePath() + "/Downloads/Clips");
}

// The folder dialog opens where the chosen folder is, or would be: at the
// nearest folder of it that exists (a dialog asked for a missing one shows
// the working folder).
TEST(FolderChooser, StartsAtTheNearestExistingFolder) {
    // The search climbs from the given path to the first folder that exists:
    // "Videos/Orvane/not/yet/made" goes up three levels to "Videos/Orvane". A plain file on the
    // way does not count, so "Videos/notes.txt/x" ends at "Videos". Dots and doubled slashes do
    // not disturb it, and a relative or empty path gives the home folder.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir().mkpath(root.filePath("Videos/Orvane")));
    QFile plain(root.filePath("Videos/notes.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    const struct {
        QString path;
        QString expected;
    } cases[] = {
        {root.filePath("Videos/Orvane"), root.filePath("Videos/Orvane")},
        {root.filePath("Videos/Orvane/not/yet/made"), root.filePath("Videos/Orvane")},
        {root.filePath("Videos/notes.txt/x"), root.filePath("Videos")},
        {root.filePath("Videos/./Orvane//later/"), root.filePath("Videos/Orvane")},
        {"relative/folder", QDir::homePath()},
        {"", QDir::homePath()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GeneralSettings::nearestExistingFolder(c.path), c.expected) << c.path.toStdString();
}

TEST_F(SettingsWindowTest, ALongFolderStaysOnOneLineWithItsMiddleCut) {
    // Twelve times 22 characters, with the tilde, the slash and the last name, make 273
    // characters, far more than one line of a window 620 pixels wide can show.
    const QString deep =
        QDir::homePath() + "/" + QString("very-long-folder-name/").repeated(12) + "the-end";
    defaults->set<QString>("downloadFolder", deep);
    open(nullptr);
    auto* path = find<MiddleElidedLabel>("downloadFolderPath");
    EXPECT_LE(path->width(), window->width());
    // text gives what is drawn, where fullText would give the whole path. Both ends must survive,
    // as they tell where the folder lies and what it is called.
    EXPECT_TRUE(path->text().startsWith("~/very-long")) << path->text().toStdString();
    EXPECT_TRUE(path->text().endsWith("the-end")) << path->text().toStdString();
    // The ellipsis character shows that the label itself made the cut, and the next check that it
    // did not wrap the path instead.
    EXPECT_TRUE(path->text().contains(QChar(0x2026)));
    EXPECT_FALSE(path->text().contains('\n'));
}

} // namespace
} // namespace orvane
