/*
 * Asks for a clip's destination in a modal dialog and reduces each way of not getting a path to
 * nullopt.
 */
#include "Player/ClipSavePanel.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QStringList>

namespace orvane::ClipSavePanel {

std::optional<QString> choose(const ClipSaveRequest& request) {
    // QFileDialog is a widget and needs a QApplication; a plain QCoreApplication, or none, fails
    // this cast.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    QFileDialog dialog(QApplication::activeWindow(), request.message,
                       QDir(request.folder).filePath(request.suggestedName),
                       QStringLiteral("MPEG-4 movie (*.mp4)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension gets one: "clip" becomes "clip.mp4".
    dialog.setDefaultSuffix(QStringLiteral("mp4"));
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return std::nullopt;
    return chosen.first();
}

} // namespace orvane::ClipSavePanel
