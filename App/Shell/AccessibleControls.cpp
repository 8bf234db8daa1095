#include "Shell/AccessibleControls.h"

#include "Shell/WindowActions.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace orvane {
namespace {

constexpr const char* roleProperty = "orvaneAccessibleRole";
constexpr const char* labelProperty = "orvaneAccessibleLabel";
constexpr const char* tipNameProperty = "orvaneNameFromTip"; // the name a tip gave

QAccessible::Role roleOf(const QObject& object) {
    return static_cast<QAccessible::Role>(object.property(roleProperty).toInt());
}

// A button read as one choice of a group (radio button, page tab) or as a
// plain button, with Qt's button actions: press clicks it, toggle flips it
// as Qt's own interface does (toggled, not clicked).
class ChoiceButtonAccessible final : public QAccessibleWidget {
public:
    ChoiceButtonAccessible(QAbstractButton* button, QAccessible::Role role)
        : QAccessibleWidget(button, role) {}

    QString text(QAccessible::Text kind) const override {
        QString value = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && value.isEmpty())
            value = button()->text(); // no mnemonics on these
        return value;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        const QAbstractButton* b = button();
        state.checkable = b->isCheckable();
        state.checked = b->isChecked();
        state.pressed = b->isDown();
        if (role() == QAccessible::PageTab || role() == QAccessible::RadioButton) {
            state.selectable = true;
            state.selected = b->isChecked();
        }
        return state;
    }

    QStringList actionNames() const override {
        QStringList names{pressAction()};
        if (button()->isCheckable() && role() == QAccessible::Button)
            names << toggleAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (!widget()->isEnabled())
            return;
        if (name == pressAction())
            button()->click();
        else if (name == toggleAction())
            button()->toggle();
        else
            QAccessibleWidget::doAction(name);
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* roleFactory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    const QVariant role = object->property(roleProperty);
    if (!role.isValid())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return new ChoiceButtonAccessible(button, roleOf(*object));
    return new QAccessibleWidget(widget, roleOf(*object));
}

} // namespace

void setAccessibleRole(QWidget& widget, QAccessible::Role role) {
    // Put last, so asked first, ahead of Qt's own, also when an application
    // object made later put Qt's factory back after it.
    QAccessible::removeFactory(&roleFactory);
    QAccessible::installFactory(&roleFactory);
    widget.setProperty(roleProperty, static_cast<int>(role));
    // An interface Qt made before (a base class's constructor announcing
    // its text) would be read in its place for the widget's whole life.
    if (QAccessible::isActive())
        if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&widget);
            made && made->role() != role)
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void setAccessibleLabel(QWidget& control, const QString& label) {
    control.setProperty(labelProperty, true);
    control.setAccessibleName(label);
}

void nameAfterTip(QWidget& control, const QString& tip) {
    if (control.property(labelProperty).toBool())
        return;
    const auto* button = qobject_cast<const QAbstractButton*>(&control);
    if (button && !button->text().isEmpty())
        return;
    // A name its view gave it ("New Collection") is kept.
    const QString current = control.accessibleName();
    if (!current.isEmpty() && current != control.property(tipNameProperty).toString())
        return;
    const QString name = tipWithoutKeys(tip);
    control.setProperty(tipNameProperty, name);
    control.setAccessibleName(name);
}

void announceAccessibleName(QWidget& widget) {
    // Cheap without assistive technology: Qt drops the events unread.
    QAccessibleEvent named(&widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    // A notification that shows is read at once.
    QAccessibleEvent shown(&widget, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

} // namespace orvane
