/*
 * Builds simple widgets for several places in the interface: a label page, an empty view, a text
 * sheet, a save button and a hidden banner. Each gets an object name by which it can be found.
 * Only the save button is tied to the player model: it follows the current video and toggles the
 * model's save flag.
 */
#include "Shell/StandInViews.h"

#include "Player/PlayerModel.h"
#include "Shell/Symbols.h"
#include "Shell/ViewEnvironment.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvane::StandIn {

QWidget* page(const QString& name, QWidget* parent) {
    auto* label = new QLabel(name, parent);
    label->setObjectName(name);
    // The name is shown literally, even if it looks like markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QWidget* empty(const QString& name, QWidget* parent) {
    auto* view = new QWidget(parent);
    view->setObjectName(name);
    return view;
}

QDialog* addVideosSheet(const ViewEnvironment&, const QString& initial, QWidget* parent) {
    auto* sheet = new QDialog(parent);
    sheet->setObjectName(QStringLiteral("addVideosSheet"));
    sheet->setWindowTitle(QStringLiteral("Add Videos"));
    auto* layout = new QVBoxLayout(sheet);
    auto* text = new QPlainTextEdit(sheet);
    text->setObjectName(QStringLiteral("addText"));
    text->setPlainText(initial);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, sheet);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Done"));
    // Done only closes the sheet with an accepted result; the text stays in the editor and nothing
    // here reads it.
    QObject::connect(buttons, &QDialogButtonBox::accepted, sheet, &QDialog::accept);
    layout->addWidget(buttons);
    return sheet;
}

QWidget* saveButton(const ViewEnvironment& env, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("save"));
    button->setAutoRaise(true);
    setSymbol(*button, QStringLiteral("bookmark"));
    // Both lambdas keep a reference to the model, so it must outlive the button.
    PlayerModel& model = env.model;
    const auto update = [button, &model] {
        button->setEnabled(model.meta().has_value());
    };
    // The signal reports later changes only, so the first state is set by hand.
    update();
    // With the button as context, the connection ends when the button is destroyed, and update
    // can't run on a dead pointer.
    QObject::connect(&model, &PlayerModel::videoChanged, button, update);
    QObject::connect(button, &QToolButton::clicked, button,
                     [&model] { model.setShowSave(!model.showSave()); });
    return button;
}

QWidget* updateBanner(QWidget* parent) {
    auto* banner = new QWidget(parent);
    banner->setObjectName(QStringLiteral("updateBanner"));
    // Hidden explicitly, it stays hidden when its parent is shown, until something shows it.
    banner->hide();
    return banner;
}

} // namespace orvane::StandIn
