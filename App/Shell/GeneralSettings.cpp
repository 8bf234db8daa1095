/*
 * Builds the tab's four groups of controls, stores preferences as they change, and runs engine
 * updates and roll-backs without blocking the window. checkForUpdate and rollBack each hand a
 * coroutine to run, which sets busy_, queues the work on the application object and ends in finish
 * with a text for the status label. refresh brings the folder, version, progress and status
 * widgets into line with the current state, so run, finish and chooseFolder call it after their
 * changes. The two check boxes are read from the defaults at construction only.
 */
#include "GeneralSettings.h"

#include "Downloads/Downloads.h"
#include "MiddleElidedLabel.h"
#include "Platform/Defaults/Defaults.h"
#include "Platform/Json/Json.h"
#include "Platform/Places/BundleInfo.h"
#include "Platform/Places/Places.h"
#include "Resolver/ResolverError.h"
#include "SettingsStyle.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane {
namespace {

// A resolver error supplies its own description; another exception gives its what() text, read as
// UTF-8.
QString describe(const std::exception& error) {
    if (const auto* resolver = dynamic_cast<const ResolverError*>(&error))
        return resolver->errorDescription();
    return QString::fromUtf8(error.what());
}

// The home folder as "~", as the user knows the path.
QString abbreviated(const QString& path) {
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    // The slash belongs to the comparison: with the home /home/me, /home/me/Films becomes ~/Films,
    // while /home/member/Films stays whole.
    if (!home.isEmpty() && home != QLatin1String("/") && path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

QLabel* explanation(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    SettingsStyle::caption(label);
    SettingsStyle::secondary(label);
    return label;
}

// The title becomes part of the object name, so the first group can be found as "section:Updates";
// changing a title changes that name too.
QGroupBox* section(const QString& title, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(QStringLiteral("section:") + title);
    return box;
}

QFormLayout* formOf(QGroupBox* box) {
    auto* form = new QFormLayout(box);
    // Some platform styles keep form fields at their size hint by default, which would deny the
    // folder path and the status text the spare width.
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return form;
}

} // namespace

// An empty chooser is replaced by the real dialog, so chooseFolder_ can be called either way, and
// a caller may pass one that answers without a dialog. The defaults are held by reference and must
// outlive the tab.
GeneralSettings::GeneralSettings(std::shared_ptr<Engine> engine, Defaults& defaults,
                                 FolderChooser chooseFolder, QWidget* parent)
    : QWidget(parent), engine_(std::move(engine)), defaults_(defaults),
      chooseFolder_(chooseFolder ? std::move(chooseFolder) : FolderChooser(&chooseWithDialog)) {
    setObjectName(QStringLiteral("generalSettings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(12);

    // Updates
    auto* updates = section(QStringLiteral("Updates"), this);
    auto* updatesForm = formOf(updates);
    autoUpdates_ = new QCheckBox(QStringLiteral("Check for Orvane updates automatically"), updates);
    autoUpdates_->setObjectName(QStringLiteral("autoUpdatesToggle"));
    // Set before the signal is connected, so that showing a stored or default value does not write
    // it back as if the user had chosen it.
    autoUpdates_->setChecked(defaults_.get<bool>(QString::fromLatin1(autoUpdatesKey), true));
    connect(autoUpdates_, &QCheckBox::toggled, this,
            [this](bool on) { defaults_.set<bool>(QString::fromLatin1(autoUpdatesKey), on); });
    updatesForm->addRow(autoUpdates_);
    auto* version = new QLabel(applicationVersion(), updates);
    version->setObjectName(QStringLiteral("versionValue"));
    version->setTextFormat(Qt::PlainText);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    updatesForm->addRow(QStringLiteral("Version"), version);
    layout->addWidget(updates);

    // Download
    auto* download = section(QStringLiteral("Download"), this);
    auto* downloadForm = formOf(download);
    auto* saveTo = new QWidget(download);
    auto* saveToRow = new QHBoxLayout(saveTo);
    saveToRow->setContentsMargins(0, 0, 0, 0);
    folder_ = new MiddleElidedLabel(saveTo);
    folder_->setObjectName(QStringLiteral("downloadFolderPath"));
    saveToRow->addWidget(folder_, 1);
    auto* choose = new QPushButton(QStringLiteral("Choose\u2026"), saveTo);
    choose->setObjectName(QStringLiteral("chooseFolderButton"));
    connect(choose, &QPushButton::clicked, this, &GeneralSettings::chooseFolder);
    saveToRow->addWidget(choose);
    downloadForm->addRow(QStringLiteral("Save to"), saveTo);
    layout->addWidget(download);

    // Video engine
    auto* engineBox = section(QStringLiteral("Video engine"), this);
    auto* engineForm = formOf(engineBox);
    engineVersion_ = new QLabel(engineBox);
    engineVersion_->setObjectName(QStringLiteral("engineVersion"));
    engineVersion_->setTextFormat(Qt::PlainText);
    engineForm->addRow(QStringLiteral("yt-dlp"), engineVersion_);
    engineRow_ = new QWidget(engineBox);
    engineRow_->setObjectName(QStringLiteral("engineRow"));
    auto* actions = new QHBoxLayout(engineRow_);
    actions->setContentsMargins(0, 0, 0, 0);
    auto* check = new QPushButton(QStringLiteral("Check for Update"), engineRow_);
    check->setObjectName(QStringLiteral("checkForUpdateButton"));
    connect(check, &QPushButton::clicked, this, &GeneralSettings::checkForUpdate);
    actions->addWidget(check);
    auto* rollBackButton = new QPushButton(QStringLiteral("Roll Back"), engineRow_);
    rollBackButton->setObjectName(QStringLiteral("rollBackButton"));
    connect(rollBackButton, &QPushButton::clicked, this, &GeneralSettings::rollBack);
    actions->addWidget(rollBackButton);
    progress_ = new QProgressBar(engineRow_);
    progress_->setObjectName(QStringLiteral("engineProgress"));
    // An equal minimum and maximum of 0 turns the bar into a busy indicator, as no percentage is
    // known.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedSize(48, 10);
    actions->addWidget(progress_);
    // Engine and script errors are shown as text, never interpreted.
    statusLabel_ = new QLabel(engineRow_);
    statusLabel_->setObjectName(QStringLiteral("engineStatus"));
    statusLabel_->setTextFormat(Qt::PlainText);
    statusLabel_->setWordWrap(true);
    SettingsStyle::secondary(statusLabel_);
    // Leaves room for two lines and 2 pixels more, so a long error cannot stretch the tab.
    statusLabel_->setMaximumHeight(statusLabel_->fontMetrics().lineSpacing() * 2 + 2);
    actions->addWidget(statusLabel_, 1);
    // The buttons keep their own width; what is left goes after them.
    actions->addStretch(0);
    engineForm->addRow(engineRow_);
    engineForm->addRow(explanation(
        QStringLiteral("YouTube changes often, so the engine updates itself daily, separately "
                       "from Orvane. A new version must play a test video before it is used."),
        engineBox));
    layout->addWidget(engineBox);

    // Advanced
    auto* advanced = section(QStringLiteral("Advanced"), this);
    auto* advancedForm = formOf(advanced);
    forceDASH_ =
        new QCheckBox(QStringLiteral("Use the DASH fallback instead of YouTube's HLS"), advanced);
    forceDASH_->setObjectName(QStringLiteral("forceDASHToggle"));
    forceDASH_->setChecked(defaults_.get<bool>(QString::fromLatin1(forceDASHKey), false));
    connect(forceDASH_, &QCheckBox::toggled, this,
            [this](bool on) { defaults_.set<bool>(QString::fromLatin1(forceDASHKey), on); });
    advancedForm->addRow(forceDASH_);
    advancedForm->addRow(explanation(
        QStringLiteral("For testing. Orvane switches to DASH by itself when YouTube stops serving "
                       "HLS. Takes effect for the next video opened."),
        advanced));
    layout->addWidget(advanced);
    layout->addStretch(1);

    // Fills the labels and sets the visibility of the progress bar and status; it needs the
    // widgets made above.
    refresh();
}

// The empty owner makes this a non-null pointer with a use count of 0: copies can be passed around
// like other shared pointers, and releasing the last one deletes nothing.
std::shared_ptr<Engine> GeneralSettings::applicationEngine() {
    // The shared engine lives for the whole process; the pointer owns nothing.
    return std::shared_ptr<Engine>(std::shared_ptr<Engine>(), &Engine::shared());
}

std::optional<QString> GeneralSettings::chooseWithDialog(QWidget* parent, QString start) {
    QFileDialog dialog(parent);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
    dialog.setDirectory(nearestExistingFolder(start));
    // exec runs its own event loop until the dialog closes, so other events are still handled
    // meanwhile. An accepted dialog without a selection counts as cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

// Walks upwards from the cleaned path. When only /data exists, /data/films/new is tried first,
// then /data/films, and /data is returned. An empty or relative path skips the loop and gives the
// home folder, and the root, being its own parent, ends the walk.
QString GeneralSettings::nearestExistingFolder(const QString& path) {
    QString candidate = QDir::cleanPath(path);
    while (!candidate.isEmpty() && QDir::isAbsolutePath(candidate)) {
        if (QFileInfo(candidate).isDir())
            return candidate;
        const QString parent = QFileInfo(candidate).path();
        if (parent == candidate)
            break;
        candidate = parent;
    }
    return QDir::homePath();
}

QString GeneralSettings::applicationVersion() {
    return BundleInfo::text("shortVersion").value_or(QStringLiteral("dev"));
}

// Absent fields have defaults: a missing rejected counts as false, and a rejection without a
// reason reads "failed its test". A result neither rejected nor updated is reported as up to date.
QString GeneralSettings::updateText(const Engine::UpdateResult& result) {
    // A rejected candidate never reads as installed, whatever else it says.
    if (result.rejected.value_or(false))
        return result.version + QStringLiteral(" rejected: ") +
               result.reason.value_or(QStringLiteral("failed its test"));
    if (result.updated)
        return QStringLiteral("Updated to ") + result.version;
    return QStringLiteral("Up to date (") + result.version + QStringLiteral(")");
}

QString GeneralSettings::rollbackText(bool rolledBack) {
    return rolledBack ? QStringLiteral("Rolled back") : QStringLiteral("Nothing to roll back to");
}

QString GeneralSettings::downloadFolder() const {
    return defaults_.get<QString>(QString::fromLatin1(downloadFolderKey),
                                  Downloads::defaultFolder());
}

// Cancelling or an empty answer leaves the stored folder untouched. The full path is stored; only
// the label shows the home folder shortened.
void GeneralSettings::chooseFolder() {
    const std::optional<QString> chosen = chooseFolder_(this, downloadFolder());
    if (!chosen || chosen->isEmpty())
        return;
    defaults_.set<QString>(QString::fromLatin1(downloadFolderKey), *chosen);
    refresh();
}

void GeneralSettings::checkForUpdate() {
    // The engine comes in as a parameter, so the coroutine's frame keeps its pointer during the
    // wait. Nothing of the tab is captured, since the tab may be gone by then; updateText is
    // static and does not need it.
    run([](std::shared_ptr<Engine> engine) -> QCoro::Task<QString> {
        auto updating = engine->update(QStringLiteral("stable"));
        co_return updateText(co_await std::move(updating));
    });
}

void GeneralSettings::rollBack() {
    run([](std::shared_ptr<Engine> engine) -> QCoro::Task<QString> {
        auto rolling = engine->rollback();
        co_return rollbackText(co_await std::move(rolling));
    });
}

void GeneralSettings::run(std::function<QCoro::Task<QString>(std::shared_ptr<Engine>)> action) {
    // One action runs at a time: a second request while busy, or one without a usable engine,
    // returns without touching the status shown.
    if (busy_ || !engine_ || !engine_->isAvailable())
        return;
    busy_ = true;
    // The old outcome is cleared first, so it does not stand beside the progress bar of the new
    // action.
    status_.reset();
    refresh();
    // The task belongs to no window: closing the settings does not stop an
    // update half-way, and its outcome is dropped when the tab has gone.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self = QPointer<GeneralSettings>(this), engine = engine_, action = std::move(action)] {
            // Tab pointer, engine and action are passed as parameters, because the queued lambda
            // that holds them may be destroyed while the coroutine still waits. The tab is held
            // weakly and does not have to stay alive, whereas the engine pointer and the action
            // are copies of the coroutine's own.
            [](QPointer<GeneralSettings> self, std::shared_ptr<Engine> engine,
               std::function<QCoro::Task<QString>(std::shared_ptr<Engine>)> action)
                -> QCoro::Task<> {
                QString status;
                // A failure derived from std::exception becomes the status text, so finish is
                // still reached and the buttons are enabled again.
                try {
                    auto acting = action(engine);
                    status = co_await std::move(acting);
                } catch (const std::exception& error) {
                    status = describe(error);
                }
                if (self)
                    self->finish(std::move(status));
            }(self, engine, action);
        },
        Qt::QueuedConnection);
}

// busy_ has to be cleared before refresh, which derives the enabled row and the hidden progress
// bar from it.
void GeneralSettings::finish(QString status) {
    status_ = std::move(status);
    busy_ = false;
    refresh();
}

void GeneralSettings::refresh() {
    folder_->setFullText(abbreviated(downloadFolder()));
    // Without a usable engine the version label names the PATH and the row is disabled, buttons
    // included. With one, a version not yet known reads as starting.
    const bool available = engine_ && engine_->isAvailable();
    if (!available)
        engineVersion_->setText(QStringLiteral("on PATH (development)"));
    else
        engineVersion_->setText(engine_->version().value_or(QStringLiteral("starting\u2026")));
    // Disabling the row disables its child widgets with it, so both buttons are blocked together
    // while an action runs.
    engineRow_->setEnabled(available && !busy_);
    progress_->setVisible(busy_);
    statusLabel_->setText(status_.value_or(QString()));
    // A missing status hides the label, while one that is present but empty keeps it visible.
    statusLabel_->setVisible(status_.has_value());
}

// The engine's version and the stored folder can change while the tab is hidden, and no signal
// connected here reports that, so they are read again on each show.
void GeneralSettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

} // namespace orvane
