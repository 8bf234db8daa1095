// The updater window tests run with a widget application object under the
// offscreen platform and find the string tables in the build's bundle.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::setenv("ORVANE_BUNDLE_DIR", ORVANE_BUNDLE_DIR, 0);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
