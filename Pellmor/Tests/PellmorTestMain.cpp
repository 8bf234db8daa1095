// The updater tests run with an application object (timers, queued reports)
// and find the string tables in the build's bundle.
#include <QCoreApplication>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::setenv("ORVANE_BUNDLE_DIR", ORVANE_BUNDLE_DIR, 0);
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
