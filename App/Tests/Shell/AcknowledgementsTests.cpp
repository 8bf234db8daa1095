// The acknowledgements: the table itself, the licence lookups on a
// temporary resources tree, the tab's Licence buttons and source block, the
// licence sheet, and the texts the built bundle really carries.
#include "Shell/Acknowledgements.h"
#include "Shell/Attributions.h"
#include "Shell/LicenceSheet.h"
#include "TaskOutcome.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>
#include <dirent.h>
#include <map>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::waitUntil;

// Makes the parent folders first, so a test can name a deep path in one call, and replaces a file
// that is already there. An ASSERT in a helper ends only the helper: the test is marked failed but
// runs on. The file is closed as the helper returns, so the text is on disk for the next lookup.
void write(const QString& path, const QByteArray& text) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// The entry names of folder in the order the file system lists them.
QStringList listingOrder(const QString& folder) {
    QStringList names;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    // The names are kept as readdir gives them and not sorted, because the lookup under test is
    // held to this same raw order.
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(dir);
    return names;
}

// Fails the test through an exception when no row has the name, so callers can use the result
// unchecked. The reference points into what all() returns, so that container has to outlive the
// call.
const Attribution& row(const QString& name) {
    for (const Attribution& a : Attributions::all())
        if (a.name == name)
            return a;
    throw std::runtime_error("no row " + name.toStdString());
}

// Points the bundle at a folder of the test's own for the object's life.
class BundleOverride {
public:
    // The old value is read in the initialiser list, before the body overwrites the variable; the
    // destructor needs it to put things back.
    explicit BundleOverride(const QString& root) : saved_(qgetenv("ORVANE_BUNDLE_DIR")) {
        qputenv("ORVANE_BUNDLE_DIR", root.toLocal8Bit());
    }
    ~BundleOverride() { qputenv("ORVANE_BUNDLE_DIR", saved_); }
    // A copy would write the saved value back a second time, perhaps while the other object's
    // folder should still be in force.
    BundleOverride(const BundleOverride&) = delete;
    BundleOverride& operator=(const BundleOverride&) = delete;

private:
    QByteArray saved_;
};

TEST(AttributionsTable, RowsInOrderEachWithAnHttpsLinkAndFilesWhereTheBundleHasThem) {
    const QStringList expected{
        "TrelixService",
        "FFmpeg",
        "x264 \u00b7 x265",
        "libvpx \u00b7 libaom \u00b7 Opus \u00b7 Ogg \u00b7 Vorbis",
        "LAME",
        "yt-dlp",
        "yt-dlp-ejs",
        "Python",
        "Requests",
        "urllib3",
        "certifi",
        "Brotli",
        "charset-normalizer",
        "idna",
        "Mutagen",
        "PyCryptodome",
        "websockets",
        "SponsorBlock"};
    QStringList names;
    for (const Attribution& a : Attributions::all()) {
        names.append(a.name);
        // Strict mode turns a malformed address into an invalid URL, where the default tolerant
        // mode would try to repair it.
        const QUrl url(a.url, QUrl::StrictMode);
        EXPECT_TRUE(url.isValid() && url.scheme() == "https" && !url.host().isEmpty())
            << a.name.toStdString() << ": " << a.url.toStdString();
    }
    // Comparing whole lists catches a missing, added, renamed or moved row at once.
    EXPECT_EQ(names, expected);
    // Rows with no licence file to open. expected[3] is the row that begins with libvpx, taken
    // from the list so that its long name is spelled once.
    const QSet<QString> withoutFile{"x264 \u00b7 x265", expected[3], "LAME", "yt-dlp-ejs",
                                    "SponsorBlock"};
    // Checked both ways: a row outside the set must name a file, and a row inside it must not.
    for (const Attribution& a : Attributions::all())
        EXPECT_EQ(a.file.has_value(), !withoutFile.contains(a.name)) << a.name.toStdString();
    EXPECT_TRUE(row("Python").note->endsWith(")."));
    EXPECT_EQ(row("SponsorBlock").note, "Uses SponsorBlock data from sponsor.ajay.app.");
}

// Debian's FFmpeg runs as separate programs and Debian's Python is the
// interpreter: no row may claim static linking, a bundled third-party build
// or a sandbox this platform does not have.
TEST(AttributionsTable, NoRowClaimsWhatThisBundleIsNot) {
    for (const Attribution& a : Attributions::all()) {
        // The three texts are joined so one search covers them; a row without a note adds nothing.
        // The search is case-sensitive.
        const QString all = a.role + ' ' + a.license + ' ' + a.note.value_or("");
        for (const char* claim :
             {"statically links", "python-build-standalone", "sandboxed", "GPL v3", "Inside the"})
            EXPECT_FALSE(all.contains(claim)) << a.name.toStdString() << ": " << claim;
    }
}

// Every codec library a row names is one Debian's ffmpeg is built with (a
// name it is not built with, such as libvmaf, is no acknowledgement).
TEST(AttributionsTable, EveryCodecNamedIsInTheFFmpegThisBundleRuns) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-buildconf")});
    // Also false when the program cannot be started, so a machine without ffmpeg on its path fails
    // here and not on an empty configuration below.
    ASSERT_TRUE(ffmpeg.waitForFinished(20000));
    ASSERT_EQ(ffmpeg.exitCode(), 0);
    // Both streams are read, so it does not matter which one the configuration is printed on.
    const QString configuration = QString::fromUtf8(ffmpeg.readAllStandardOutput() +
                                                    ffmpeg.readAllStandardError());
    ASSERT_TRUE(configuration.contains("--enable-gpl")) << configuration.toStdString();
    // The configure option that brings each name in (Ogg comes with Vorbis).
    const std::map<QString, QString> option{
        {"x264", "libx264"},   {"x265", "libx265"},   {"libvpx", "libvpx"},
        {"libaom", "libaom"},  {"Opus", "libopus"},   {"Ogg", "libvorbis"},
        {"Vorbis", "libvorbis"}, {"LAME", "libmp3lame"}, {"libvmaf", "libvmaf"},
        {"dav1d", "libdav1d"},
    };
    int named = 0;
    for (const Attribution& a : Attributions::all()) {
        // The FFmpeg row names the program itself, not a codec library, and rows whose role does
        // not mention Debian's ffmpeg have no configure option to look for.
        if (a.name == "FFmpeg" || !a.role.contains("Debian's ffmpeg"))
            continue;
        // One row can name several libraries: "x264 · x265" is split into x264 and x265, and each
        // is looked up by itself.
        for (const QString& codec : a.name.split(QStringLiteral(" \u00b7 "))) {
            ++named;
            const auto found = option.find(codec);
            // A codec newly named in the table stops the test here until the map above has its
            // option.
            ASSERT_NE(found, option.end()) << "no option known for " << codec.toStdString();
            // The space or line end after the option makes it a whole word, so a longer option
            // that merely starts the same does not count.
            EXPECT_TRUE(configuration.contains("--enable-" + found->second + ' ') ||
                        configuration.contains("--enable-" + found->second + '\n'))
                << codec.toStdString() << " is not in this ffmpeg";
        }
    }
    // Two from the x264 row, five from the libvpx row and one from LAME. Without this count the
    // test would pass if the role text changed and the loop skipped every row.
    EXPECT_EQ(named, 8);
}

// Gives each test a temporary bundle of its own, removed with the fixture. The Resources folder
// does not exist until file() writes the first entry, which some tests rely on.
class LicenceLookup : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bundle.isValid()); }
    QString resources() const { return bundle.filePath("Resources"); }
    void file(const QString& relative, const QByteArray& text) {
        write(resources() + "/" + relative, text);
    }

    QTemporaryDir bundle;
};

TEST_F(LicenceLookup, PatternsPathsAndFailures) {
    // This folder shares the start "yt_dlp" with the next one. The pattern yt_dlp-* must pass it
    // over, since an underscore and not a hyphen follows.
    file("engine/site/yt_dlp_ejs-0.3.1.dist-info/licenses/LICENSE", "ejs licence");
    file("engine/site/yt_dlp-2024.10.22.dist-info/licenses/LICENSE", "yt-dlp licence");
    file("engine/site/idna-3.3.dist-info/licenses/LICENSE.md", "idna licence");
    // The folder matches its pattern but holds no LICENSE, so the lookup has to give nothing and
    // not settle for a neighbouring file.
    file("engine/site/requests-2.28.1.dist-info/licenses/README", "not the licence");
    file("Licenses/Plain.txt", "plain <b>text</b>\n");
    file("Licenses/Empty.txt", "");
    // A folder with a file's name: it exists, yet has no text to read.
    ASSERT_TRUE(QDir().mkpath(resources() + "/Licenses/Folder.txt"));
    struct Case {
        const char* path;
        // No value means that no text was found; an empty string means that the file was found and
        // is empty. The cases keep the two apart.
        std::optional<QString> text;
    };
    const std::vector<Case> cases{
        {"engine/site/yt_dlp-*.dist-info/licenses/LICENSE", "yt-dlp licence"},
        {"engine/site/yt_dlp_ejs-*.dist-info/licenses/LICENSE", "ejs licence"},
        {"engine/site/idna-*.dist-info/licenses/LICENSE.md", "idna licence"},
        {"engine//site/idna-*.dist-info//licenses/LICENSE.md/", "idna licence"},
        {"/Licenses/Plain.txt", "plain <b>text</b>\n"},
        {"Licenses/Empty.txt", ""},
        {"engine/site/requests-*.dist-info/licenses/LICENSE", std::nullopt},
        {"engine/site/certifi-*.dist-info/licenses/LICENSE", std::nullopt},
        {"engine/nowhere/idna-*/LICENSE.md", std::nullopt},
        {"Licenses/Plain.txt/*", std::nullopt},
        {"Licenses/Folder.txt", std::nullopt},
        {"Licenses/Missing.txt", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Attributions::text(c.path, resources()), c.text);
    }
    // A root that does not exist, then an empty root: both give no text, though Plain.txt does
    // exist under the real one.
    EXPECT_EQ(Attributions::text("Licenses/Plain.txt", bundle.filePath("NoResources")),
              std::nullopt);
    EXPECT_EQ(Attributions::text("Licenses/Plain.txt", QString()), std::nullopt);
}

TEST_F(LicenceLookup, SeveralMatchesTakeTheFirstInListingOrder) {
    const QString site = resources() + "/engine/site";
    for (const char* version : {"1.0", "2.0", "3.0", "4.0"})
        file(QString("engine/site/certifi-%1.dist-info/licenses/LICENSE").arg(version),
             QByteArray("certifi ") + version);
    const QStringList order = listingOrder(site);
    // Exactly the four folders just written, so the first name listed is sure to be one of them.
    ASSERT_EQ(order.size(), 4);
    const QString first = order[0];
    // "certifi-" is eight characters long, so for "certifi-2.0.dist-info" this takes "2.0" and the
    // text expected is "certifi 2.0".
    const QString version = first.mid(8, 3);
    EXPECT_EQ(Attributions::text("engine/site/certifi-*.dist-info/licenses/LICENSE", resources()),
              "certifi " + version);
}

TEST_F(LicenceLookup, TheBundleLookupsReadTheBundlesResourcesAfreshEachTime) {
    // The override names the bundle folder, not its Resources folder; the lookups add that part
    // themselves.
    const BundleOverride override(bundle.path());
    EXPECT_EQ(Attributions::ffmpegSource(), std::nullopt);
    // The blank lines and outer spaces are there to be trimmed: only "Source: here" may come back.
    file("Licenses/TrelixService-SOURCE.txt", "\n  Source: here  \n\n");
    EXPECT_EQ(Attributions::ffmpegSource(), "Source: here");
    // Same path, new text: a value remembered from the call before would still say "here".
    file("Licenses/TrelixService-SOURCE.txt", "Source: elsewhere");
    EXPECT_EQ(Attributions::ffmpegSource(), "Source: elsewhere");
    file("Licenses/FFmpeg-COPYING.txt", "GPL");
    EXPECT_EQ(Acknowledgements::text("Licenses/FFmpeg-COPYING.txt"), "GPL");
    QFile::remove(resources() + "/Licenses/FFmpeg-COPYING.txt");
    EXPECT_EQ(Acknowledgements::text("Licenses/FFmpeg-COPYING.txt"), std::nullopt);
}

class AcknowledgementsView : public LicenceLookup {
protected:
    QPushButton* licence(const QString& name) const {
        // Null when the row has no such button, which shown() accepts as not shown.
        return view->findChild<QPushButton*>("ackLicence:" + name);
    }
    // Asks whether the widget would be seen if the view were, so the answer does not hang on the
    // state of anything above the view.
    bool shown(QWidget* widget) const { return widget && widget->isVisibleTo(view.get()); }

    // Declared in the derived fixture, so the view is destroyed before the temporary folder in the
    // base.
    std::unique_ptr<Acknowledgements> view;
};

TEST_F(AcknowledgementsView, LicenceButtonsAndTheSourceBlockFollowTheFilesEachTimeTheTabShows) {
    const BundleOverride override(bundle.path());
    file("Licenses/FFmpeg-COPYING.txt", "FFmpeg's licence");
    file("engine/site/yt_dlp-2024.1.dist-info/licenses/LICENSE", "yt-dlp's licence");
    file("Licenses/TrelixService-SOURCE.txt", "Cinderjob source: here\n");
    // Made only after the override and the files are in place, so that its first showing already
    // finds them.
    view = std::make_unique<Acknowledgements>();
    view->show();

    for (const Attribution& a : Attributions::all()) {
        SCOPED_TRACE(a.name.toStdString());
        const bool expected = a.name == "FFmpeg" || a.name == "yt-dlp";
        // Other rows may name a file too, but it is not in this bundle, so their button must be
        // hidden or absent.
        EXPECT_EQ(shown(licence(a.name)), expected);
        // A row that names no file must have no button at all, not just a hidden one.
        if (!a.file) {
            EXPECT_EQ(licence(a.name), nullptr);
        }
        EXPECT_TRUE(view->findChild<QLabel*>("ackLink:" + a.name));
    }
    auto* source = view->findChild<QLabel*>("ackSource");
    ASSERT_TRUE(shown(source));
    EXPECT_EQ(source->text(), "Cinderjob source: here");
    EXPECT_EQ(view->findChildren<QLabel*>("ackSource").size(), 1);
    EXPECT_TRUE(view->findChild<QWidget*>("ackRow:TrelixService")->isAncestorOf(source));
    // After the link colour of the palette in use comes the link itself.
    EXPECT_TRUE(view->findChild<QLabel*>("ackLink:yt-dlp")
                    ->text()
                    .endsWith("<a href=\"https://github.com/yt-dlp/yt-dlp\">github.com/yt-dlp/"
                              "yt-dlp</a>"))
        << view->findChild<QLabel*>("ackLink:yt-dlp")->text().toStdString();

    // One licence and the source notice go and another licence arrives, so the next showing has to
    // hide as well as reveal.
    QFile::remove(resources() + "/Licenses/FFmpeg-COPYING.txt");
    QFile::remove(resources() + "/Licenses/TrelixService-SOURCE.txt");
    file("Licenses/TrelixService-NOTICE.txt", "MIT");
    // The files are looked at again when the tab is shown, so it has to be hidden first; a second
    // show() on a visible widget would do nothing.
    view->hide();
    view->show();
    EXPECT_FALSE(shown(licence("FFmpeg")));
    EXPECT_TRUE(shown(licence("TrelixService")));
    // The label found before the refresh is used again here, so the refresh has to hide it and not
    // delete it.
    EXPECT_FALSE(shown(source));
}

TEST_F(AcknowledgementsView, ALicenceOpensItsSheetAndEveryDismissalClosesIt) {
    const BundleOverride override(bundle.path());
    // The tags must reach the sheet as typed; text taken for rich text would lose them.
    file("Licenses/FFmpeg-COPYING.txt", "GNU <b>GENERAL</b> PUBLIC LICENSE\n");
    view = std::make_unique<Acknowledgements>();
    view->show();

    const std::vector<std::pair<const char*, std::function<void(LicenceSheet&)>>> dismissals{
        {"Done",
         [](LicenceSheet& sheet) {
             sheet.findChild<QPushButton*>("licenceSheetDone")->click();
         }},
        {"Return",
         [](LicenceSheet& sheet) {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
             // Sent to the text view and not to the sheet, as that is where a key lands while the
             // text has the focus. sendEvent delivers before it returns, so the event can live on
             // the stack.
             QCoreApplication::sendEvent(sheet.findChild<QPlainTextEdit*>("licenceSheetText"),
                                         &key);
         }},
        {"Escape",
         [](LicenceSheet& sheet) {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(&sheet, &key);
         }},
        {"closed",
         [](LicenceSheet& sheet) {
             sheet.close();
         }},
    };
    for (const auto& [name, dismiss] : dismissals) {
        SCOPED_TRACE(name);
        // The same view is used for each dismissal, so each one must also leave it able to open
        // the sheet again.
        licence("FFmpeg")->click();
        ASSERT_TRUE(view->showing());
        EXPECT_EQ(view->showing()->first, "FFmpeg");
        LicenceSheet* sheet = view->sheet();
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(waitUntil([&] { return sheet->isVisible(); }));
        EXPECT_EQ(sheet->size(), QSize(560, 440));
        EXPECT_EQ(sheet->findChild<QLabel*>("licenceSheetTitle")->text(), "FFmpeg");
        EXPECT_EQ(sheet->findChild<QPlainTextEdit*>("licenceSheetText")->toPlainText(),
                  "GNU <b>GENERAL</b> PUBLIC LICENSE\n");
        dismiss(*sheet);
        // Checked with no wait: the view has to forget the sheet during the dismissal itself. The
        // old sheet pointer is not used after this.
        EXPECT_FALSE(view->showing());
        EXPECT_FALSE(view->sheet());
    }
}

// The bundle this build laid out: every row's file has its text.
TEST(BuiltBundle, CarriesEveryListedLicenceAndTheSourceNotice) {
    // Here the name is a build-time macro holding the laid-out bundle's path; the override sets
    // the environment variable of the same name to it.
    const BundleOverride override(ORVANE_BUNDLE_DIR);
    for (const Attribution& a : Attributions::all()) {
        if (!a.file)
            continue;
        SCOPED_TRACE(a.file->toStdString());
        const auto text = Acknowledgements::text(*a.file);
        ASSERT_TRUE(text);
        // An existing but nearly empty file would pass the check above, so more than 200
        // characters are asked for.
        EXPECT_GT(text->size(), 200);
    }
    const auto source = Attributions::ffmpegSource();
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->contains("Debian's ffmpeg")) << source->toStdString();
    const auto ffmpeg = Acknowledgements::text("Licenses/FFmpeg-COPYING.txt");
    ASSERT_TRUE(ffmpeg);
    EXPECT_TRUE(ffmpeg->contains("Upstream-Name: FFmpeg"));
    EXPECT_TRUE(ffmpeg->contains("/usr/share/common-licenses/GPL-2 ========"));
    EXPECT_TRUE(ffmpeg->contains("GNU GENERAL PUBLIC LICENSE"));
    const auto requests = Acknowledgements::text(*row("Requests").file);
    ASSERT_TRUE(requests);
    EXPECT_TRUE(requests->contains("Apache License"));
}

} // namespace
} // namespace orvane
