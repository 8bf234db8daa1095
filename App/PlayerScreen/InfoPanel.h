// The Info tab of the player's side panel: the open video's title, its
// channel with the follow button, a line of facts, the description with
// live web links, the resolver engine's version and a short keyboard help.
#pragma once

#include "Models/VideoMeta.h"

#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace orvane {

class BreakableLabel;
class Engine;
class FollowButton;
struct ViewEnvironment;

class InfoPanel : public QWidget {
    Q_OBJECT
public:
    static const QString& shortcutsText();

    // engine: whose version the panel shows.
    InfoPanel(const ViewEnvironment& env, Engine& engine, QWidget* parent = nullptr);

    // The one-line summary of a video: its length, its chapter count and
    // its sponsor segments (the main site) or its site's name (others).
    static QString facts(const VideoMeta& meta, std::size_t segmentCount);
    // "Engine: " and how the engine runs.
    static QString engineLine(const Engine& engine);

private:
    // Rows for another video; for the same one again (its captions
    // translated, its metadata refreshed) the texts change in place, so a
    // selection and the scroll stay.
    void rebuildVideo();
    void showTexts(const VideoMeta& meta);
    void refreshFacts();
    void refreshEngine();

    const ViewEnvironment& env_;
    Engine& engine_;
    QWidget* videoRows_ = nullptr;   // the rows about the open video
    std::optional<VideoMeta> shown_; // the video they show
    BreakableLabel* title_ = nullptr;
    BreakableLabel* channel_ = nullptr;
    BreakableLabel* description_ = nullptr;
    QLabel* facts_ = nullptr;
    QLabel* engineLine_ = nullptr;
};

} // namespace orvane
