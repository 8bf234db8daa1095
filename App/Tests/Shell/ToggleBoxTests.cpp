// A toggle row takes a click anywhere in its frame, where a plain check box
// takes it only on its indicator and text.
#include "Shell/ToggleBox.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace orvane {
namespace {

TEST(ToggleBox, AClickAnywhereInTheRowToggles) {
    int argc = 0;
    std::unique_ptr<QApplication> app;
    if (!qApp)
        app = std::make_unique<QApplication>(argc, nullptr);
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* toggle = new ToggleBox(QStringLiteral("Remove downloads"), &window);
    auto* plain = new QCheckBox(QStringLiteral("Remove downloads"), &window);
    layout->addWidget(toggle);
    layout->addWidget(plain);
    window.resize(1200, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Far to the right of the text: inside the frame, outside the label.
    const QPoint pastTheText(toggle->width() - 8, toggle->height() / 2);
    QTest::mouseClick(toggle, Qt::LeftButton, {}, pastTheText);
    QTest::mouseClick(plain, Qt::LeftButton, {}, pastTheText);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_FALSE(plain->isChecked())
        << "the plain box ignores it, so the test shows the difference";

    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    EXPECT_FALSE(toggle->isChecked());
}

} // namespace
} // namespace orvane
