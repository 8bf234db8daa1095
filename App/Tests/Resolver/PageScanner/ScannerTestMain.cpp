// The scanner tests need a widget application for the web view, made once
// for the whole run, and a web engine that resolves no host but loopback:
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
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
