#include "Shell/ViewEnvironment.h"

#include "Platform/Desktop/Desktop.h"
#include "Player/PlayerModel.h"
#include "Shell/LibraryPageTitle.h"
#include "Shell/StandInViews.h"

#include <QDesktopServices>
#include <QDialog>
#include <QMenu>
#include <QUrl>
#include <QWidget>

namespace orvane {

ViewEnvironment::ViewEnvironment(PlayerModel& model_, Library& library_, Clock& clock_,
                                 Defaults& defaults_, Downloads* downloads_)
    : model(model_), library(library_), clock(clock_), defaults(defaults_), downloads(downloads_) {
    reduceMotion = [] {
        return false;
    };
    libraryScreen = [](const ViewEnvironment&, QWidget* parent) {
        return StandIn::page(QStringLiteral("libraryScreen"), parent);
    };
    playerScreen = [](const ViewEnvironment&, QWidget* parent) {
        return StandIn::page(QStringLiteral("playerScreen"), parent);
    };
    auto empty = [](const char* name) {
        // The name is copied into the factory as a QString, so the factory does not depend on the
        // pointer it was made from.
        return [name = QString::fromLatin1(name)](const ViewEnvironment&, QWidget* parent) {
            return StandIn::empty(name, parent);
        };
    };
    playerTimeline = empty("timeline");
    chapterLabel = empty("chapterLabel");
    liveReadout = empty("liveReadout");
    downloadControl = empty("downloadControl");
    chaptersPanel = empty("chaptersPanel");
    transcriptPanel = empty("transcriptPanel");
    notesPanel = empty("notesPanel");
    upNextPanel = empty("upNextPanel");
    commentsPanel = empty("commentsPanel");
    auto labelled = [](const char* name) {
        return [name = QString::fromLatin1(name)](const ViewEnvironment&, QWidget* parent) {
            return StandIn::page(name, parent);
        };
    };
    upNextPage = labelled("upNextPage");
    upNextColumn = labelled("upNextColumn");
    offlinePage = labelled("offlinePage");
    syncPage = labelled("syncPage");
    searchPage = labelled("searchPage");
    channelPage = [](const ViewEnvironment&, const QString&, QWidget* parent) {
        return StandIn::page(QStringLiteral("channelPage"), parent);
    };
    // Null means no row at all, so a caller must check the result before placing it.
    devicesItem = [](const ViewEnvironment&, QWidget*) -> QWidget* {
        return nullptr;
    };
    iCloudToggle = [](const ViewEnvironment&, QWidget*) -> QWidget* {
        return nullptr;
    };
    exportClip = [player = &model_](double from, double to, const QString& label) {
        player->exportClip(from, to, label);
    };
    saveButton = StandIn::saveButton;
    updateBanner = [](const ViewEnvironment&, QWidget* parent) {
        return StandIn::updateBanner(parent);
    };
    addVideosSheet = StandIn::addVideosSheet;
    // Qualified because the member of the same name hides the free function inside the
    // constructor.
    libraryPageTitle = orvane::libraryPageTitle;
    // An empty body rather than an unset function: calling an unset std::function throws
    // std::bad_function_call.
    openSettings = [] {
    };
    openUrl = [](const QUrl& url) {
        // QUrl keeps schemes in lower case, so an address typed with HTTP passes as well; a file
        // or mailto address is dropped silently.
        if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
            QDesktopServices::openUrl(url);
    };
    revealFile = [](const QString& path) {
        Desktop::reveal(path);
    };
    syncMenuItems = [](const ViewEnvironment&, QMenu&, const QStringList&) {
    };
    submit = [&model_](const QString& text) {
        model_.submit(text);
    };
    showAddVideos = [&model_] {
        model_.showAddVideos();
    };
    searching = [&model_] {
        return model_.searching();
    };
    lastQuery = [&model_] {
        return model_.lastQuery();
    };
    windowChanged = [&model_](QWidget* window) {
        model_.setWindow(window);
    };
    fullScreenChanged = [&model_](bool fullScreen) {
        model_.setIsFullScreen(fullScreen);
    };
}

} // namespace orvane
