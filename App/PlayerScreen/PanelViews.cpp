/*
 * Sets four page factories of the view environment, each making a new panel under the parent it is
 * handed. SidePanel::makeView calls them when a tab opens.
 */
#include "PanelViews.h"

#include "ChaptersPanel.h"
#include "CommentsPanel.h"
#include "NotesPanel.h"
#include "Shell/ViewEnvironment.h"
#include "TranscriptPanel.h"

namespace orvane {

// Has to run before a SidePanel is built, whose constructor already makes the view of the model's
// current tab.
void PanelViews::install(ViewEnvironment& env) {
    env.chaptersPanel = [](const ViewEnvironment& environment, QWidget* parent) -> QWidget* {
        return new ChaptersPanel(environment, parent);
    };
    env.transcriptPanel = [](const ViewEnvironment& environment, QWidget* parent) -> QWidget* {
        return new TranscriptPanel(environment, parent);
    };
    env.notesPanel = [](const ViewEnvironment& environment, QWidget* parent) -> QWidget* {
        return new NotesPanel(environment, parent);
    };
    env.commentsPanel = [](const ViewEnvironment& environment, QWidget* parent) -> QWidget* {
        return new CommentsPanel(environment, parent);
    };
}

} // namespace orvane
