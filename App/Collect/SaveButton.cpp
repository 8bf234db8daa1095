/*
 * Ties a tool button to the player model's showSave flag and describes button and popover to
 * assistive technology. A click only asks the model to toggle the flag; followShowSave() then
 * creates or disposes of the popover when windowChanged arrives, so the flag alone decides,
 * whoever set it. refresh() separately keeps the label, symbol and enabled state in line with the
 * loaded video. The two accessible items link button and popover as parent and child in both
 * directions, and saveFactory() hands them out.
 */
#include "Collect/SaveButton.h"

#include "Browse/RowAccessibility.h"
#include "Collect/SavePopover.h"
#include "Library/Library.h"
#include "Player/PlayerModel.h"
#include "Shell/Symbols.h"
#include "Shell/ViewEnvironment.h"

#include <QAccessibleWidget>

namespace orvane {

namespace {

// The button, with the open popover as its last child.
class SaveButtonItem : public QAccessibleWidget {
public:
    explicit SaveButtonItem(SaveButton& button) : QAccessibleWidget(&button, QAccessible::Button) {}

    // A name set on the widget wins; without one the visible label is used, so the name changes
    // between Save and Saved along with it.
    QString text(QAccessible::Text t) const override {
        const QString own = QAccessibleWidget::text(t);
        return t == QAccessible::Name && own.isEmpty() ? button().text() : own;
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.hasPopup = true;
        state.expanded = popover() != nullptr;
        return state;
    }
    // childCount(), child() and indexOfChild() have to agree: the popover's index equals the base
    // class's count, so with 2 ordinary children it is index 2 of 3.
    int childCount() const override { return QAccessibleWidget::childCount() + (popover() ? 1 : 0); }
    QAccessibleInterface* child(int index) const override {
        if (SavePopover* open = popover(); open && index == QAccessibleWidget::childCount())
            return QAccessible::queryAccessibleInterface(open);
        return QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (SavePopover* open = popover(); open && child && child->object() == open)
            return QAccessibleWidget::childCount();
        return QAccessibleWidget::indexOfChild(child);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction() && button().isEnabled())
            button().click();
    }

private:
    // The cast holds because the constructor accepts nothing but a SaveButton.
    SaveButton& button() const { return *static_cast<SaveButton*>(widget()); }
    // A popover that exists but is not visible counts as none. It is created before it is shown,
    // and must not be listed or reported as expanded in between.
    SavePopover* popover() const {
        SavePopover* open = button().popover();
        return open && open->isVisible() ? open : nullptr;
    }
};

// The popover: a dialog named after the button that opened it.
class SavePopoverItem : public QAccessibleWidget {
public:
    explicit SavePopoverItem(SavePopover& popover)
        : QAccessibleWidget(&popover, QAccessible::Dialog) {}

    QString text(QAccessible::Text t) const override {
        const QString own = QAccessibleWidget::text(t);
        return t == QAccessible::Name && own.isEmpty() ? QStringLiteral("Save") : own;
    }
    // Up the tree as down it: under the button it belongs to, not under the
    // application, which does not list it.
    QAccessibleInterface* parent() const override {
        QWidget* anchor = widget()->parentWidget();
        return anchor ? QAccessible::queryAccessibleInterface(anchor) : QAccessibleWidget::parent();
    }
};

// Returning null for other objects leaves them to the remaining factories.
QAccessibleInterface* saveFactory(const QString&, QObject* object) {
    if (auto* button = qobject_cast<SaveButton*>(object))
        return new SaveButtonItem(*button);
    if (auto* popover = qobject_cast<SavePopover*>(object))
        return new SavePopoverItem(*popover);
    return nullptr;
}

} // namespace

SaveButton::SaveButton(const ViewEnvironment& env, QWidget* parent)
    : QToolButton(parent), env_(env) {
    installAccessibleFactory(&saveFactory, "orvaneSaveAccessibility");
    setObjectName(QStringLiteral("save"));
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIconSize(QSize(16, 16));
    setFixedHeight(28);
    setToolTip(QStringLiteral("Save to a collection, Up Next, or for offline (Ctrl+D)"));

    // As wide as its wider label, so saving does not shift the title bar.
    setText(QStringLiteral("Saved"));
    // The width is measured with the Saved label and its symbol in place; refresh() at the end of
    // the constructor puts in the ones that apply.
    setSymbol(*this, QStringLiteral("checkmark.circle.fill"));
    setMinimumWidth(sizeHint().width());

    PlayerModel& model = env_.model;
    // Does not touch the popover itself: the model's answer comes back through followShowSave().
    connect(this, &QToolButton::clicked, this, [&model] { model.toggleSave(); });
    connect(&model, &PlayerModel::videoChanged, this, &SaveButton::refresh);
    connect(&model, &PlayerModel::windowChanged, this, &SaveButton::followShowSave);
    connect(&env_.library, &Library::orgChanged, this, &SaveButton::refresh);
    refresh();
    followShowSave();
}

SaveButton::~SaveButton() {
    // Deletes the popover while the button's members still exist. Left to QWidget's clean-up of
    // children, it would go only after popover_ had been destroyed.
    delete popover_.data();
}

void SaveButton::refresh() {
    const PlayerModel& model = env_.model;
    const bool saved = model.entryID() && env_.library.isSaved(*model.entryID());
    setText(saved ? QStringLiteral("Saved") : QStringLiteral("Save"));
    setSymbol(*this,
              saved ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("plus.circle"));
    // Tied to the video's metadata and not to its id, so the button can stay disabled while an id
    // is already set.
    setEnabled(model.meta().has_value());
}

// Safe to call at any time, as it acts only when the flag and the popover disagree; other window
// changes pass through without effect.
void SaveButton::followShowSave() {
    const bool open = env_.model.showSave();
    if (open && !popover_) {
        // Made afresh at every opening: the new-collection field starts empty.
        popover_ = new SavePopover(env_, this);
        // Placed before it is shown, so it appears at its final position with its arrow side
        // already chosen.
        popover_->place();
        popover_->show();
        popover_->activateWindow();
    } else if (!open && popover_) {
        SavePopover* closing = popover_.data();
        // Forgotten before it is hidden, so that a call coming back here through the popover's
        // hideEvent() finds nothing left to close.
        popover_.clear();
        closing->hide();
        // The close may have started in one of the popover's own handlers, such as its Done button
        // or hideEvent(), so it must live until that handler has returned.
        closing->deleteLater();
    }
}

} // namespace orvane
