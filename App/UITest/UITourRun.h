// The working state of one screenshot tour, shared by its stations, and the
// two ways it waits: a fixed pause and a silent conditional wait.
#pragma once

#include "UITest/UITourAppearance.h"
#include "UITest/UITourContext.h"

#include <QCoroTask>
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>

class QWidget;

namespace orvane {

class PlayerModel;

struct UITourRun {
    UITourRun(PlayerModel& model, TourContext context, QString folder);

    PlayerModel& model;
    TourContext context;
    QString folder;
    QPointer<QWidget> main; // looked up once; may be none
    UITourAppearance appearance;
    bool captionsWere = false; // showCaptions before the captions station
    QString suffix;            // "-dark" in the dark pass
    QRect panelsFrame;

    // Sleeps; a cut-short sleep counts as elapsed.
    QCoro::Task<> pause(int milliseconds) const;
    // Until condition holds or seconds have passed; the outcome is not used.
    QCoro::Task<> waitUntil(double seconds, std::function<bool()> condition) const;
    // Gives the main window this size with its top-left corner kept; nothing
    // without a main window.
    void resizeMain(QSize size) const;
    void setMainFrame(const QRect& frame) const;
};
} // namespace orvane
