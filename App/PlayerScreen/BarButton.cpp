#include "PlayerScreen/BarButton.h"

#include "Shell/TextStyles.h"

#include <QMenu>
#include <QToolButton>
#include <QVariantAnimation>

namespace orvane {

namespace {

QString menuButtonSheet(const QColor& color) {
    // No arrow beside the label: the menus are their labels.
    return QStringLiteral("QToolButton { color: %1; } "
                          "QToolButton::menu-indicator { image: none; width: 0; }")
        .arg(color.name(QColor::HexArgb));
}

} // namespace

QToolButton* makeBarButton(const QString& objectName, QWidget* parent, bool checkable) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setCheckable(checkable);
    button->setIconSize(QSize(barIconSize, barIconSize));
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::ArrowCursor);
    return button;
}

QToolButton* makeBarMenuButton(const QString& objectName, const QString& toolTip, QWidget* parent) {
    QToolButton* button = makeBarButton(objectName, parent);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolTip(plainToolTip(toolTip));
    button->setMenu(new QMenu(button));
    button->setStyleSheet(menuButtonSheet(button->palette().color(QPalette::ButtonText)));
    return button;
}

void repolishMenuButton(QToolButton& button, const QColor& color) {
    button.setStyleSheet(menuButtonSheet(color));
}

QString markedTitle(const QString& title, bool current) {
    return current ? QStringLiteral("✓ ") + title : title;
}

void resetMenu(QMenu& menu) {
    for (QAction* action : menu.actions()) {
        menu.removeAction(action);
        if (QMenu* submenu = action->menu(); submenu && submenu->parent() == &menu)
            submenu->deleteLater();
        else if (action->parent() == &menu)
            action->deleteLater();
    }
}

void bounce(QToolButton& button) {
    button.setProperty("bounces", button.property("bounces").toInt() + 1);
    auto* pulse = new QVariantAnimation(&button);
    pulse->setDuration(280);
    pulse->setKeyValueAt(0, barIconSize);
    pulse->setKeyValueAt(0.4, barIconSize + 4);
    pulse->setKeyValueAt(1, barIconSize);
    QObject::connect(pulse, &QVariantAnimation::valueChanged, &button,
                     [&button](const QVariant& v) {
                         const int size = v.toInt();
                         button.setIconSize(QSize(size, size));
                     });
    pulse->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace orvane
