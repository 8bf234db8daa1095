// The scanner tests need an application made once for the whole run (the
// request filter's rules are tried in the web engine's own types), and a web
// engine, in the scan helper, that resolves no host but loopback:
// the fixture pages name the video site's hosts, and no test may reach them
// (one made-up host stands for the loopback server). The launcher's engine
// switches are kept; this one is added to them.
#include <QApplication>
#include <QByteArray>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    flags += " \"--host-resolver-rules=MAP www.pages.test 127.0.0.1, MAP * ~NOTFOUND,"
             " EXCLUDE 127.0.0.1\"";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    // The scanner finds its helper in the bundle.
    if (qEnvironmentVariableIsEmpty("ORVANE_BUNDLE_DIR"))
        qputenv("ORVANE_BUNDLE_DIR", ORVANE_BUNDLE_DIR);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
