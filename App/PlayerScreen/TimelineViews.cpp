/*
 * Fills the environment's factory slots, so code that holds a ViewEnvironment can create these
 * widgets without including their classes. install only stores the functions; a widget is built
 * when its factory is called, from the environment passed in that call, as the lambdas capture
 * nothing.
 */
#include "PlayerScreen/TimelineViews.h"

#include "PlayerScreen/ChapterLabel.h"
#include "PlayerScreen/DownloadControl.h"
#include "PlayerScreen/LiveReadout.h"
#include "PlayerScreen/PlayerTimeline.h"
#include "Shell/ViewEnvironment.h"

namespace orvane {

void TimelineViews::install(ViewEnvironment& env) {
    env.playerTimeline = [](const ViewEnvironment& environment, QWidget* parent) -> QWidget* {
        // With no provider given, the previews come from the shared PreviewImages.
        return new PlayerTimeline(environment, PreviewSource::of(), parent);
    };
    env.chapterLabel = [](const ViewEnvironment& environment, QWidget* parent) -> QWidget* {
        return new ChapterLabel(environment, parent);
    };
    env.liveReadout = [](const ViewEnvironment& environment, QWidget* parent) -> QWidget* {
        return new LiveReadout(environment, parent);
    };
    env.downloadControl = [](const ViewEnvironment& environment, QWidget* parent) -> QWidget* {
        return new DownloadControl(environment, parent);
    };
}

} // namespace orvane
