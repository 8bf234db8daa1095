#include "Shell/ViewEnvironment.h"

#include "Player/PlayerModel.h"
#include "Shell/StandInViews.h"

#include <QDialog>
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
    saveButton = StandIn::saveButton;
    updateBanner = [](const ViewEnvironment&, QWidget* parent) {
        return StandIn::updateBanner(parent);
    };
    addVideosSheet = StandIn::addVideosSheet;
    libraryPageTitle = StandIn::libraryPageTitle;
    openSettings = [] {
    };
    // Until the model reads the field itself: a link opens, anything else
    // waits for the search of the model.
    submit = [&model_](const QString& text) {
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty())
            model_.open(trimmed);
    };
    showAddVideos = [&model_] {
        model_.setAddText(QString());
        model_.setShowAdd(true);
    };
    searching = [] {
        return false;
    };
    lastQuery = [] {
        return QString();
    };
    windowChanged = [](QWidget*) {
    };
    fullScreenChanged = [](bool) {
    };
}

} // namespace orvane
