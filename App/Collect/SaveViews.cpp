/*
 * Gives the environment a factory that makes a new SaveButton for whichever environment and parent
 * it receives.
 */
#include "Collect/SaveViews.h"

#include "Collect/SaveButton.h"
#include "Shell/ViewEnvironment.h"

namespace orvane {

void SaveViews::install(ViewEnvironment& env) {
    env.saveButton = [](const ViewEnvironment& environment, QWidget* parent) -> QWidget* {
        return new SaveButton(environment, parent);
    };
}

} // namespace orvane
