/*
 * Builds the About dialog on first use and shows the same one again on later calls. The texts are
 * read from the bundle's information once, while the dialog is built, and laid out as a column of
 * centred labels. Closing only hides the dialog, which lives until its parent or other code
 * deletes it; the next call then builds a new one.
 */
#include "Shell/AboutPanel.h"

#include "Platform/Places/BundleInfo.h"
#include "Shell/AppIcon.h"
#include "Shell/TextStyles.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace orvane::AboutPanel {
namespace {

constexpr int panelWidth = 480;

struct Identity {
    QString name = QStringLiteral("Orvane");
    QString version;
    QString build;
};

// Each value falls back separately: a missing name keeps the default, while a missing version or
// build becomes empty, which the version line tests for.
Identity readIdentity() {
    Identity identity;
    identity.name = BundleInfo::text("name").value_or(identity.name);
    identity.version = BundleInfo::text("shortVersion").value_or(QString());
    identity.build = BundleInfo::text("build").value_or(QString());
    return identity;
}

QLabel* centred(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Bundle texts are shown literally, even if they contain something that looks like markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QDialog* build(QWidget* parent) {
    auto* panel = new QDialog(parent);
    panel->setObjectName(QStringLiteral("about"));
    // show() keeps a pointer to the dialog and reuses it, so closing must not delete it.
    panel->setAttribute(Qt::WA_DeleteOnClose, false);
    const Identity identity = readIdentity();
    panel->setWindowTitle(QStringLiteral("About %1").arg(identity.name));

    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(8);

    auto* icon = new QLabel(panel);
    icon->setObjectName(QStringLiteral("aboutIcon"));
    icon->setAlignment(Qt::AlignCenter);
    const QIcon appIcon =
        QApplication::windowIcon().isNull() ? AppIcon::load() : QApplication::windowIcon();
    icon->setPixmap(appIcon.pixmap(64, 64));
    column->addWidget(icon);

    auto* name = centred(identity.name, panel);
    name->setObjectName(QStringLiteral("aboutName"));
    applyTextStyle(*name, TextStyle::headline);
    column->addWidget(name);

    // Version 1.2 with build 34 gives "Version 1.2 (34)"; without a build, "Version 1.2". With no
    // version the label stays blank, even if a build is known.
    const QString version =
        identity.build.isEmpty()
            ? QStringLiteral("Version %1").arg(identity.version)
            : QStringLiteral("Version %1 (%2)").arg(identity.version, identity.build);
    auto* versionLabel = centred(identity.version.isEmpty() ? QString() : version, panel);
    versionLabel->setObjectName(QStringLiteral("aboutVersion"));
    applyTextStyle(*versionLabel, TextStyle::caption);
    column->addWidget(versionLabel);

    auto* creditsLabel = centred(credits(), panel);
    creditsLabel->setObjectName(QStringLiteral("aboutCredits"));
    creditsLabel->setWordWrap(true);
    applyTextStyle(*creditsLabel, TextStyle::tip);
    applyTextLevel(*creditsLabel, TextLevel::secondary);
    column->addSpacing(6);
    column->addWidget(creditsLabel);
    // Wrapped labels need their width fixed to know their height.
    for (auto* label : panel->findChildren<QLabel*>())
        label->setFixedWidth(panelWidth - 48);
    // The dialog keeps to the size its layout asks for, so the user cannot resize it: 432 for the
    // labels plus two side margins of 24 make 480.
    column->setSizeConstraint(QLayout::SetFixedSize);
    return panel;
}

} // namespace

const QString& credits() {
    static const QString text =
        QStringLiteral("A player for long YouTube videos: no ads, resume, chapters, transcripts.\n"
                       "Not affiliated with YouTube or Google.\n"
                       "\n"
                       "Open-source components are listed in Settings ▸ Acknowledgements.");
    return text;
}

QDialog* show(QWidget* parent) {
    static QPointer<QDialog> panel; // the one panel, while it exists
    // The pointer turns null when the dialog is destroyed, for instance with its parent. While it
    // exists, a different parent passed here has no effect.
    if (!panel)
        panel = build(parent);
    panel->show();
    panel->raise();
    panel->activateWindow();
    return panel;
}

} // namespace orvane::AboutPanel
