// The control bar's download control on the real download manager over
// the fixture's throwaway library, with a scripted download job: its states
// in order and what each action does to the manager, the library and the
// files; how each part comes and goes as the phase moves on.
#include "AnimationClock.h"
#include "Downloads/Downloads.h"
#include "PlayerScreen/DownloadControl.h"
#include "PlayerScreen/ProgressRing.h"
#include "ScreenFixture.h"
#include "ScriptedDownloadJob.h"
#include "Shell/Motion.h"
#include "Shell/MotionPresence.h"
#include "Shell/Symbols.h"
#include "Shell/TextStyles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QStandardPaths>
#include <QTest>
#include <clocale>
#include <functional>

namespace orvane::testing {
namespace {

using namespace std::chrono_literals;
using State = DownloadControl::State;

// Puts a real Downloads manager in the environment but swaps its job for a scripted one, so a
// download starts when the manager decides and ends when the test says. Member order matters:
// scripted comes before the calls reference that is bound into it.
class DownloadControlTest : public ScreenFixture {
protected:
    using Call = ScriptedDownloadJob::Call;

    DownloadControlTest() {
        // The job callback reaches into scripted, which is declared after downloads. That works
        // because the constructor body runs once all members exist, and the callback is only
        // handed over here. The two unnamed arguments are ignored.
        downloads = std::make_unique<Downloads>(
            *library, clock,
            [this](QString id, DownloadQuality quality, std::optional<double>,
                   std::optional<QString>) { return job(std::move(id), quality); });
        env->downloads = downloads.get();
        env->revealFile = [this](const QString& path) {
            revealed << path;
        };
    }
    // The window goes first, while the manager that its control watches still exists, and then the
    // manager itself. The recorded jobs are ended after that, and the last settle lets their
    // coroutines run out while scripted is still alive. Left to the members' own destruction,
    // scripted would go before the manager that calls into it.
    ~DownloadControlTest() override {
        window.reset();
        downloads.reset();
        for (const auto& call : calls)
            end(*call, "test over");
        settle(0);
    }

    // A job that runs until the test ends it: with a file, recorded as the
    // real job records it, or with an error.
    QCoro::Task<QString> job(QString id, DownloadQuality quality) {
        return scripted.run(*downloads, *library, std::move(id), quality);
    }
    // Ends the job: with its file, or with the error text.
    void end(Call& call, const char* error = nullptr) {
        // A null error means success, so end(call) finishes with a file and end(call, "text")
        // fails with that text.
        scripted.end(call, error ? std::optional<std::string>(error) : std::nullopt);
    }
    // Returns void because ASSERT_TRUE needs it. A failed open leaves only this function, and the
    // test that called it goes on.
    static void writeFile(const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("downloaded");
    }
    // Lets the manager's 0.2-second reconcile and the job start run.
    void reconcile() {
        // Each round advances 250 ms, just past the 0.2-second reconcile, so three rounds give the
        // manager 750 ms: enough to take in a change, start or finish a job and take in the
        // result. The settle before each advance lets queued events run before the clock moves.
        for (int i = 0; i < 3; ++i) {
            settle(0);
            advance(250ms);
        }
        settle();
    }

    // Sets the control that button, symbol and choose read, so a test must call this before any of
    // them.
    DownloadControl& makeControl() {
        control = new DownloadControl(*env);
        host(*control, {200, 40});
        return *control;
    }
    QToolButton* button(const char* name) const {
        return find<QToolButton>(*control, QString::fromLatin1(name));
    }
    // Triggers the action directly, without opening the menu. It returns after the first match,
    // since the action may already have changed the control's state. An unknown item name fails
    // the test but does not stop it.
    void choose(const char* menuButton, const char* item) {
        for (QAction* action : button(menuButton)->menu()->actions())
            if (action->objectName() == QLatin1String(item)) {
                action->trigger();
                settle();
                return;
            }
        ADD_FAILURE() << "no item " << item;
    }
    // The visible state button's symbol.
    QString symbol(const char* name) const {
        return button(name)->property(symbolProperty).toString();
    }
    // A video downloaded before the test.
    QString downloadedFile(const QString& id) {
        // The same path the scripted job uses for this id, so a video prepared here looks like one
        // downloaded through the manager.
        const QString path =
            Downloads::folder() + QStringLiteral("/") + id + QStringLiteral(".mp4");
        // The file is written before the record, because a record without its file counts as not
        // downloaded.
        writeFile(path);
        library->update(id, true, [&](LibraryEntry& e) {
            e.download = DownloadInfo{path, DownloadQuality::compatible, 10, clock.now()};
        });
        settle();
        return path;
    }
    // The place of the user's own trash on a freedesktop system: Trash/files under the generic
    // data folder. The name is expected unchanged, which holds while no file of that name was
    // trashed before.
    static QString trashed(const QString& name) {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
               QStringLiteral("/Trash/files/") + name;
    }

    std::unique_ptr<Downloads> downloads;
    ScriptedDownloadJob scripted{clock,
                                 [](const QString& id) {
                                     return Downloads::folder() + QStringLiteral("/") + id +
                                            QStringLiteral(".mp4");
                                 },
                                 10};
    // A reference into scripted, not a copy, so jobs started later in a test show up here in the
    // order they started.
    std::vector<std::shared_ptr<Call>>& calls = scripted.calls;
    QStringList revealed;
    DownloadControl* control = nullptr;
};

TEST_F(DownloadControlTest, NothingLoadedShowsNothingAndTakesNoRoom) {
    // The control is made before a video is loaded, so this also checks that a live control moves
    // from hidden to notDownloaded by itself.
    makeControl();
    EXPECT_EQ(control->state(), State::hidden);
    EXPECT_FALSE(control->isVisible());
    loadVideo(QStringLiteral("dlcontrol01"), QStringLiteral("One"));
    EXPECT_EQ(control->state(), State::notDownloaded);
    EXPECT_TRUE(control->isVisible());
}

TEST_F(DownloadControlTest, ACourseFromTheMenuThroughWaitingAndProgressToDownloaded) {
    loadVideo(QStringLiteral("dlcontrol01"), QStringLiteral("One"));
    makeControl();
    ASSERT_EQ(control->state(), State::notDownloaded);
    EXPECT_TRUE(button("downloadMenu")->isVisible());
    EXPECT_EQ(symbol("downloadMenu"), QStringLiteral("arrow.down.circle"));
    EXPECT_EQ(button("downloadMenu")->toolTip(),
              plainToolTip(QStringLiteral("Download for offline viewing")));
    EXPECT_EQ(menuTitles(*button("downloadMenu")),
              (QStringList{"1080p (H.264, plays anywhere)", "Best (up to 4K, VP9)"}));
    EXPECT_EQ(button("downloadMenu")->popupMode(), QToolButton::InstantPopup);

    choose("downloadMenu", "download-best");
    ASSERT_TRUE(model->toast());
    EXPECT_EQ(model->toast()->text, QStringLiteral("Downloading. It plays offline when it’s done"));
    EXPECT_FALSE(model->toast()->undo);
    // Asked for, not yet started: the manager queues it at its next reconcile.
    settle(0);
    advance(200ms);
    // Whether the waiting state shows after 200 ms depends on where the reconcile falls, so its
    // look is checked only if it is there. The cancelling test below holds a video in that state
    // for certain.
    if (control->state() == State::waiting) {
        EXPECT_EQ(symbol("waitingDownload"), QStringLiteral("clock.arrow.circlepath"));
        EXPECT_EQ(tip(*button("waitingDownload")),
                  QStringLiteral("Waiting to download. Click to cancel"));
    }
    reconcile();
    ASSERT_EQ(control->state(), State::active);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]->quality, DownloadQuality::best);
    auto* percent = find<QLabel>(*control, QStringLiteral("downloadPercent"));
    EXPECT_EQ(percent->text(), QStringLiteral("0%"));
    EXPECT_EQ(tip(*button("cancelDownload")), QStringLiteral("Cancel download"));

    // This is a copy of the manager's entry. Changing it does nothing until setActive hands it
    // back, which is what moves the control.
    Downloads::Active running = downloads->active().value(calls[0]->id);
    running.fraction = 0.999;
    downloads->setActive(calls[0]->id, running);
    settle();
    // The percentage is cut, not rounded: 0.999 gives 99%, so 100% never shows before the work is
    // done. The ring still gets the exact 0.999.
    EXPECT_EQ(percent->text(), QStringLiteral("99%"));
    EXPECT_DOUBLE_EQ(find<ProgressRing>(*control, QStringLiteral("downloadProgress"))->value(),
                     0.999);
    running.fraction = 0.37;
    running.speed = 12.4;
    downloads->setActive(calls[0]->id, running);
    settle();
    // The speed joins the text only when it is known, and is rounded to a whole number: 12.4
    // becomes 12×.
    EXPECT_EQ(percent->text(), QStringLiteral("37% · 12×"));

    end(*calls[0]);
    reconcile();
    ASSERT_EQ(control->state(), State::downloaded);
    EXPECT_EQ(symbol("downloadedMenu"), QStringLiteral("arrow.down.circle.fill"));
    EXPECT_EQ(button("downloadedMenu")->toolTip(),
              plainToolTip(QStringLiteral("Downloaded — plays offline")));
    EXPECT_EQ(menuTitles(*button("downloadedMenu")),
              (QStringList{"Show in Folder", "Delete Download"}));
}

TEST_F(DownloadControlTest, CancellingARunningOrWaitingDownloadLeavesTheVideoDeclined) {
    storeVideo(QStringLiteral("dlcontrol02"), QStringLiteral("Other"));
    loadVideo(QStringLiteral("dlcontrol01"), QStringLiteral("One"));
    makeControl();
    // Another video runs first, so this one waits.
    downloads->request(QStringLiteral("dlcontrol02"));
    // Lets the other video take the running place before this one is asked for. The manager then
    // has one job running and keeps dlcontrol01 waiting.
    reconcile();
    downloads->request(QStringLiteral("dlcontrol01"));
    reconcile();
    ASSERT_EQ(control->state(), State::waiting);
    QTest::mouseClick(button("waitingDownload"), Qt::LeftButton);
    reconcile();
    EXPECT_EQ(control->state(), State::notDownloaded);
    EXPECT_TRUE(library->declined().contains(QStringLiteral("dlcontrol01")));
    EXPECT_EQ(calls.size(), 1u) << "the cancelled video never started";

    // Asked for anew it is no longer declined; cancelled while running it is again.
    choose("downloadMenu", "download-compatible");
    EXPECT_FALSE(library->declined().contains(QStringLiteral("dlcontrol01")));
    // calls[0] is still the other video's job. Ending it frees the place, so the next reconcile
    // starts dlcontrol01 and the control turns active.
    end(*calls[0]);
    reconcile();
    ASSERT_EQ(control->state(), State::active);
    QTest::mouseClick(button("cancelDownload"), Qt::LeftButton);
    reconcile();
    EXPECT_EQ(control->state(), State::notDownloaded);
    EXPECT_TRUE(library->declined().contains(QStringLiteral("dlcontrol01")));
    EXPECT_TRUE(downloads->failed().isEmpty()) << "a cancel is not a failure";
}

TEST_F(DownloadControlTest, AFailedDownloadShowsItsErrorAndRetriesOnClick) {
    loadVideo(QStringLiteral("dlcontrol01"), QStringLiteral("One"));
    makeControl();
    downloads->request(QStringLiteral("dlcontrol01"));
    reconcile();
    ASSERT_EQ(calls.size(), 1u);
    end(*calls[0], "Download failed: the site refused.");
    reconcile();
    ASSERT_EQ(control->state(), State::failed);
    EXPECT_EQ(symbol("retryDownload"), QStringLiteral("exclamationmark.arrow.circlepath"));
    // The middle part is read from the manager, not repeated from the text given to end. So this
    // checks the words the control puts around the error, not how the manager stores it.
    EXPECT_EQ(tip(*button("retryDownload")), QStringLiteral("Download failed: ") +
                                                 downloads->failed().value("dlcontrol01") +
                                                 QStringLiteral(" Click to try again"));
    QTest::mouseClick(button("retryDownload"), Qt::LeftButton);
    reconcile();
    EXPECT_TRUE(downloads->failed().isEmpty());
    EXPECT_EQ(control->state(), State::active);
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(DownloadControlTest, ShowInFolderRevealsTheFileAndDeleteTrashesItAndDeclines) {
    loadVideo(QStringLiteral("dlcontrol01"), QStringLiteral("One"));
    // The file and its record exist before the control does, so the control must find the
    // downloaded state when it is made.
    const QString path = downloadedFile(QStringLiteral("dlcontrol01"));
    makeControl();
    ASSERT_EQ(control->state(), State::downloaded);
    choose("downloadedMenu", "showDownload");
    EXPECT_EQ(revealed, QStringList{path});

    choose("downloadedMenu", "deleteDownload");
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(QFileInfo::exists(trashed(QStringLiteral("dlcontrol01.mp4"))));
    EXPECT_FALSE(library->entry(QStringLiteral("dlcontrol01"))->download);
    EXPECT_TRUE(library->declined().contains(QStringLiteral("dlcontrol01")));
    EXPECT_EQ(control->state(), State::notDownloaded);
    // The cleared record was saved, not only kept in memory.
    library->roundTrip();
    // A second Library on the same folder knows only what reached the disk. Its entry is asserted
    // before use, because the line after it dereferences the result.
    Library reread(library->folder(), clock);
    ASSERT_TRUE(reread.entry(QStringLiteral("dlcontrol01")));
    EXPECT_FALSE(reread.entry(QStringLiteral("dlcontrol01"))->download);
}

TEST_F(DownloadControlTest, AVanishedFileShowsTheMenuAndDeleteStillClearsTheRecord) {
    loadVideo(QStringLiteral("dlcontrol01"), QStringLiteral("One"));
    const QString path = downloadedFile(QStringLiteral("dlcontrol01"));
    makeControl();
    ASSERT_EQ(control->state(), State::downloaded);
    // Nothing settles between the removal and the choice, so the control still offers the
    // downloaded menu for a file that is already gone.
    QFile::remove(path);
    // The file went while the menu was up: delete skips the file step.
    choose("downloadedMenu", "deleteDownload");
    EXPECT_FALSE(library->entry(QStringLiteral("dlcontrol01"))->download);
    EXPECT_TRUE(library->declined().contains(QStringLiteral("dlcontrol01")));
    EXPECT_EQ(control->state(), State::notDownloaded);

    // A record whose file is gone shows the download menu.
    library->update(QStringLiteral("dlcontrol01"), true, [&](LibraryEntry& e) {
        e.download = DownloadInfo{path, DownloadQuality::compatible, 10, clock.now()};
    });
    settle();
    EXPECT_EQ(control->state(), State::notDownloaded);
    EXPECT_TRUE(button("downloadMenu")->isVisible());
}

TEST(DownloadPercent, TruncatesThePercentageAndRoundsTheSpeedWhateverTheLocale) {
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    // setlocale returns a pointer to storage that a later call may overwrite, so the name is
    // copied before the locale changes.
    const std::string saved = before ? before : "C";
    // German writes a decimal comma, which would show up if the text were formatted through the C
    // locale. Where this locale is not installed the call changes nothing and the cases run under
    // the old one.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    struct Case {
        double fraction;
        std::optional<double> speed;
        const char* text;
    };
    // The cases cover the edges: 1234.6 rounds to 1235 with no thousands separator, a speed of 0.4
    // still shows as 0×, and a fraction that is not a number reads as 0%.
    for (const Case& c : {Case{0.999, std::nullopt, "99%"}, Case{0.37, 12.4, "37% · 12×"},
                          Case{1, 1234.6, "100% · 1235×"}, Case{0, 0.4, "0% · 0×"},
                          Case{std::nan(""), std::nullopt, "0%"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DownloadControl::percentText(c.fraction, c.speed), QString::fromUtf8(c.text));
    }
    // The locale belongs to the whole process, so it must be put back for the tests that follow.
    // The checks above are EXPECTs, so a failure still gets here.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// A move to another phase swaps the parts, each with its own transition on
// the bouncy spring: the downloaded menu fades as it scales from or to 0.6
// of its size about its centre, the progress and the other buttons only
// fade. Under Reduce Motion every part only fades, on the fade. A move back
// part-way turns the part round from where it is.
TEST_F(DownloadControlTest, EachPartComesAndGoesInItsOwnWay) {
    AnimationClock frames;
    const QString id = QStringLiteral("dlcontrol01");
    loadVideo(id, QStringLiteral("One"));
    makeControl();
    // Lets transitions from showing the control run out, so the first swap starts at rest.
    frames.advance(1s);
    bool reduce = false;
    // The callback reads the local by reference, so setting reduce switches the mode on the same
    // control between rounds.
    env->reduceMotion = [&reduce] { return reduce; };
    const auto start = [&] {
        // Writes the running entry straight into the manager without a job, so the phase changes
        // as soon as events are handled.
        downloads->setActive(id, Downloads::Active{0.2, std::nullopt, nullptr, {}, nullptr});
        settle(0);
    };
    // The record goes in before the running entry is removed. The other way round there would be a
    // moment with neither, which counts as not downloaded.
    const auto finish = [&] {
        downloadedFile(id);
        downloads->removeActive(id);
        settle(0);
    };
    struct Swap {
        const char* step;
        std::function<void()> change;
        const char* going;
        const char* coming;
        double goingScale; // of its picture at the hidden end
        double comingScale;
    };
    // Each swap starts from the part the one before it brought in, and the delete returns to the
    // download menu. That closes the circle, so the list can run again under Reduce Motion.
    const std::vector<Swap> swaps = {
        {"start", start, "downloadMenu", "downloadActive", 1, 1},
        {"finish", finish, "downloadActive", "downloadedMenu", 1, 0.6},
        {"delete", [&] { choose("downloadedMenu", "deleteDownload"); }, "downloadedMenu",
         "downloadMenu", 0.6, 1},
    };
    for (const bool reduced : {false, true}) {
        reduce = reduced;
        for (const Swap& swap : swaps) {
            SCOPED_TRACE(std::string(swap.step) + (reduced ? " under Reduce Motion" : ""));
            // Both parts are looked up before the change, so the incoming one must already exist
            // while hidden.
            QWidget* going = find<QWidget>(*control, QString::fromLatin1(swap.going));
            QWidget* coming = find<QWidget>(*control, QString::fromLatin1(swap.coming));
            ASSERT_TRUE(going && coming);
            ASSERT_TRUE(going->isVisible());
            swap.change();
            EXPECT_FALSE(going->isVisible()) << "the new state is there at once";
            EXPECT_TRUE(coming->isVisible());
            PresenceTransition* out = PresenceTransition::of(*going);
            PresenceTransition* in = PresenceTransition::of(*coming);
            ASSERT_NE(out, nullptr);
            ASSERT_NE(in, nullptr);
            EXPECT_FALSE(out->inserting());
            EXPECT_TRUE(in->inserting());
            EXPECT_EQ(out->change().scale, reduced ? 1 : swap.goingScale);
            EXPECT_EQ(in->change().scale, reduced ? 1 : swap.comingScale);
            EXPECT_TRUE(out->change().fades && in->change().fades);
            // The frame clock has not moved since the change, so the incoming part is still
            // exactly at its hidden end.
            EXPECT_EQ(in->presence(), 0);
            const auto partWay = reduced ? 90ms : 48ms;
            frames.advance(partWay);
            // The fade is half done at 90 ms, hence 0.5. The spring is read at 48 ms, the same
            // 0.048 seconds given to springStep. The outgoing part mirrors this, so its presence
            // is one minus the same value.
            const double expected = reduced ? 0.5 : Motion::springStep(0.35, 0.7, 0.048);
            EXPECT_NEAR(in->presence(), expected, 0.05) << "the bouncy spring, or the fade";
            EXPECT_NEAR(out->presence(), 1 - expected, 0.05);
            // A second is past the end of both the spring and the fade. Transition and graphics
            // effect must then be gone, not merely finished.
            frames.advance(1s);
            EXPECT_EQ(PresenceTransition::of(*going), nullptr);
            EXPECT_EQ(PresenceTransition::of(*coming), nullptr);
            EXPECT_EQ(coming->graphicsEffect(), nullptr) << "at rest the part draws plainly";
        }
    }

    // Started and then cancelled part-way: the menu comes back from where
    // its picture had got to.
    reduce = false;
    start();
    frames.advance(48ms);
    QWidget* menu = find<QWidget>(*control, QStringLiteral("downloadMenu"));
    const double left = PresenceTransition::of(*menu)->presence();
    // These bounds prove the menu really is part-way. At 0 or 1 the check below for no jump would
    // say little.
    ASSERT_GT(left, 0.05);
    ASSERT_LT(left, 0.95);
    // The last swap deleted the download, so with the running entry gone there is no record either
    // and the phase falls back to notDownloaded.
    downloads->removeActive(id);
    settle(0);
    ASSERT_EQ(control->state(), State::notDownloaded);
    PresenceTransition* back = PresenceTransition::of(*menu);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->inserting());
    // Exact equality is right here: the frame clock stood still between the two readings, so the
    // turned transition must start from the very same value.
    EXPECT_EQ(back->presence(), left) << "no jump";
    frames.advance(1s);
    EXPECT_EQ(PresenceTransition::of(*menu), nullptr);
}

} // namespace
} // namespace orvane::testing
