#include "Collect/SaveButton.h"

#include "Collect/SavePopover.h"
#include "Library/Library.h"
#include "Player/PlayerModel.h"
#include "Shell/Symbols.h"
#include "Shell/ViewEnvironment.h"

namespace orvane {

SaveButton::SaveButton(const ViewEnvironment& env, QWidget* parent)
    : QToolButton(parent), env_(env) {
    setObjectName(QStringLiteral("save"));
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIconSize(QSize(16, 16));
    setFixedHeight(28);
    setToolTip(QStringLiteral("Save to a collection, Up Next, or for offline (Ctrl+D)"));

    // As wide as its wider label, so saving does not shift the title bar.
    setText(QStringLiteral("Saved"));
    setSymbol(*this, QStringLiteral("checkmark.circle.fill"));
    setMinimumWidth(sizeHint().width());

    PlayerModel& model = env_.model;
    connect(this, &QToolButton::clicked, this, [&model] { model.toggleSave(); });
    connect(&model, &PlayerModel::videoChanged, this, &SaveButton::refresh);
    connect(&model, &PlayerModel::windowChanged, this, &SaveButton::followShowSave);
    connect(&env_.library, &Library::orgChanged, this, &SaveButton::refresh);
    refresh();
    followShowSave();
}

SaveButton::~SaveButton() {
    delete popover_.data();
}

void SaveButton::refresh() {
    const PlayerModel& model = env_.model;
    const bool saved = model.entryID() && env_.library.isSaved(*model.entryID());
    setText(saved ? QStringLiteral("Saved") : QStringLiteral("Save"));
    setSymbol(*this,
              saved ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("plus.circle"));
    setEnabled(model.meta().has_value());
}

void SaveButton::followShowSave() {
    const bool open = env_.model.showSave();
    if (open && !popover_) {
        // Made afresh at every opening: the new-collection field starts empty.
        popover_ = new SavePopover(env_, this);
        popover_->place();
        popover_->show();
        popover_->activateWindow();
    } else if (!open && popover_) {
        SavePopover* closing = popover_.data();
        popover_.clear();
        closing->hide();
        closing->deleteLater();
    }
}

} // namespace orvane
