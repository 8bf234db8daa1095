/*
 * Builds a fixed-size dialog from top to bottom: a heading, a read-only text view and a button
 * row. Everything happens in the constructor, and the widgets and layouts end up owned by the
 * dialog, so nothing needs separate cleanup.
 */
#include "LicenceSheet.h"

#include "SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane {

LicenceSheet::LicenceSheet(const QString& title, const QString& text, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("licenceSheet"));
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    setFixedSize(fixedWidth, fixedHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);

    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("licenceSheetTitle"));
    // A label guesses its format by default, so a title with markup in it would otherwise be
    // rendered as rich text.
    heading->setTextFormat(Qt::PlainText);
    SettingsStyle::headline(heading);
    layout->addWidget(heading);

    // Plain text: a licence file is shown as written, never interpreted.
    auto* body = new QPlainTextEdit(this);
    body->setObjectName(QStringLiteral("licenceSheetText"));
    body->setReadOnly(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    body->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    body->setPlainText(text);
    SettingsStyle::monospacedCaption(body);
    // The stretch factor gives the text view the height left over by the heading and the buttons.
    layout->addWidget(body, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setObjectName(QStringLiteral("licenceSheetDone"));
    done->setDefault(true);
    done->setAutoDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(done);
    layout->addLayout(buttons);
    // Without this the text view, created earlier, would come first in the focus order.
    done->setFocus();
}

} // namespace orvane
