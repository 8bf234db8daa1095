// The scanner tests need a widget application for the web view, made once
// for the whole run, and a web engine that resolves no host but loopback:
// the fixture pages name the video site's hosts, and no test may reach them.
// The web engine takes its switches from the application's arguments too.
#include <QApplication>
#include <gtest/gtest.h>
#include <vector>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    static char loopbackOnly[] = "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1";
    std::vector<char*> arguments(argv, argv + argc);
    arguments.push_back(loopbackOnly);
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(count, arguments.data());
    return RUN_ALL_TESTS();
}
