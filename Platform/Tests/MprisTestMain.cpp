// The media-control tests run on a private session bus: the program starts
// itself again under dbus-run-session, which gives it a bus of its own and
// ends it afterwards.
#include <QCoreApplication>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    if (!std::getenv("ORVANE_PRIVATE_BUS")) {
        ::setenv("ORVANE_PRIVATE_BUS", "1", 1);
        std::vector<char*> command{const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
        for (int i = 0; i < argc; ++i)
            command.push_back(argv[i]);
        command.push_back(nullptr);
        ::execvp(command[0], command.data());
        std::perror("dbus-run-session");
        return 127;
    }
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
