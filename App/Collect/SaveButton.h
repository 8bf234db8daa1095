// The title bar's Save control for the loaded video: "Saved" with a check
// while the video is in a collection, else "Save"; it opens and closes the
// save popover through the player model, and shows the popover exactly
// while the model's showSave is set. To assistive technology the open
// popover is the button's child: Qt leaves popup windows out of the
// application's own children.
#pragma once

#include "Collect/SavePopover.h"

#include <QPointer>
#include <QToolButton>

namespace orvane {

struct ViewEnvironment;

class SaveButton : public QToolButton {
    Q_OBJECT
public:
    SaveButton(const ViewEnvironment& env, QWidget* parent = nullptr);
    ~SaveButton() override;

    // The open popover, if any.
    SavePopover* popover() const { return popover_; }

private:
    void refresh();
    void followShowSave();

    const ViewEnvironment& env_;
    QPointer<SavePopover> popover_;
};

} // namespace orvane
