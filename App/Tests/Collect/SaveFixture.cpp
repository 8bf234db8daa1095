/*
 * Puts a video into the library and the player, hosts the Save button in a window, and reaches the
 * open popover's controls by object name. Visible widgets are looked up afresh on each call, so
 * nothing stale is kept when the popover closes. Helpers that read text return an empty string
 * when their control is missing.
 */
#include "SaveFixture.h"

#include "Collect/OfflineToggle.h"
#include "Collect/SaveButton.h"
#include "TaskOutcome.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace orvane::testing {

SaveFixture::SaveFixture() = default;

// Runs before the base fixture is torn down, so the window and its widgets go while the model and
// library they use still exist.
SaveFixture::~SaveFixture() {
    window.reset();
    settle(0);
}

void SaveFixture::load(const QString& id, const QString& title, double duration) {
    store(id, title, duration);
    auto opening = model->open(id);
    ASSERT_TRUE(waitUntil([&] { return model->entryID() == id && model->meta().has_value(); }))
        << "the video never loaded";
    settle(0);
}

SaveButton& SaveFixture::button() {
    // Later calls return the same button; the row and page are built and hosted once.
    if (!button_) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->addStretch(1);
        button_ = new SaveButton(*browseEnv, row);
        layout->addWidget(button_);
        layout->addSpacing(200);
        row->setFixedHeight(52);
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(row);
        column->addStretch(1);
        host(*page, QSize(700, 400));
    }
    return *button_;
}

QWidget* SaveFixture::popover() {
    // Matches the class name, so any visible top-level widget with "Popover" in it counts, and the
    // first one found wins.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && QString::fromLatin1(widget->metaObject()->className())
                                       .contains(QLatin1String("Popover")))
            return widget;
    return nullptr;
}

void SaveFixture::click(const QString& name) {
    auto* target = control<QAbstractButton>(name);
    ASSERT_NE(target, nullptr) << "no control " << name.toStdString();
    ASSERT_TRUE(target->isVisible()) << name.toStdString() << " is hidden";
    // A check box reacts only over its indicator and label, not the empty width beside them, so
    // the click lands near the left edge.
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(6, target->height() / 2));
    settle(0);
}

QCheckBox* SaveFixture::offline() const {
    return control<QCheckBox>(QStringLiteral("save-offline"));
}

QString SaveFixture::offlineStatus() const {
    auto* toggle = control<OfflineToggle>(QStringLiteral("offlineToggle"));
    return toggle ? toggle->statusText() : QString();
}

QString SaveFixture::headingText() const {
    auto* heading = control<QLabel>(QStringLiteral("saveHeading"));
    return heading ? heading->text() : QString();
}

Organization SaveFixture::storedOrganization() {
    auto stored = library->roundTrip();
    EXPECT_TRUE(stored.has_value()) << "collections.json does not read back";
    return stored.value_or(Organization{});
}

} // namespace orvane::testing
