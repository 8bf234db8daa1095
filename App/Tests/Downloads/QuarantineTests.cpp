// Clearing the quarantine mark of the task executable, on a real file in a
// throwaway bundle folder.
#include "Downloads/HelperQuarantine.h"
#include "Library/Log.h"
#include "Platform/Testing/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace orvane {
namespace {

// Builds a temporary bundle folder for each test, points ORVANE_BUNDLE_DIR at it and lets
// HelperQuarantine::clear() work on a real extended attribute there. A test puts the file in place
// with makeHelper(), marks it with mark(), calls clear() and then looks at two results: whether
// isMarked() still finds the attribute, and which lines newLines() returns. The environment
// variable and the log outlive a single test, so TearDown() unsets the one and linesBefore marks
// the starting point in the other. After mark() a test has to ask IsSkipped(), because
// GTEST_SKIP() inside a helper returns from that helper only.
class QuarantineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bundle.isValid());
        qputenv("ORVANE_BUNDLE_DIR", QFile::encodeName(bundle.path()));
        ASSERT_TRUE(QDir().mkpath(bundle.path() + "/libexec/TrelixService"));
        helper = bundle.path() + "/libexec/TrelixService/Cinderjob";
        // Lines logged before this point don't count for the test: with 5 in the tail now and 1
        // added later, newLines() returns just the sixth.
        linesBefore = Log::tail().size();
    }
    void TearDown() override { qunsetenv("ORVANE_BUNDLE_DIR"); }

    void makeHelper(const QString& path) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("#!/bin/sh\n");
    }
    // Marks the file; skips the test where the file system refuses user
    // attributes.
    void mark(const QString& path) {
        const QByteArray value = "0083;65f1a2b3;Safari;";
        if (::setxattr(QFile::encodeName(path).constData(), HelperQuarantine::attributeName,
                       value.constData(), value.size(), 0) != 0) {
            if (errno == ENOTSUP || errno == EOPNOTSUPP)
                GTEST_SKIP() << "user attributes are not supported here";
            FAIL() << "setxattr: " << errno;
        }
    }
    static bool isMarked(const QString& path) {
        // With a size of 0 getxattr copies nothing and returns the length of the value, or -1 if
        // there is none. An empty value therefore counts as a mark too.
        return ::getxattr(QFile::encodeName(path).constData(), HelperQuarantine::attributeName,
                          nullptr, 0) >= 0;
    }
    QStringList newLines() const { return Log::tail().mid(linesBefore); }

    QTemporaryDir bundle;
    QString helper;
    qsizetype linesBefore = 0;
};

TEST_F(QuarantineTest, TheHelperLiesInTheServiceFolder) {
    EXPECT_EQ(HelperQuarantine::helperPath(), bundle.path() + "/libexec/TrelixService/Cinderjob");
    EXPECT_FALSE(HelperQuarantine::isTranslocated());
}

TEST_F(QuarantineTest, AMarkIsClearedAndLoggedOnce) {
    makeHelper(helper);
    mark(helper);
    if (IsSkipped())
        return;
    HelperQuarantine::clear();
    EXPECT_FALSE(isMarked(helper));
    ASSERT_EQ(newLines().size(), 1);
    EXPECT_TRUE(newLines().front().endsWith(" cleared quarantine on the download helper"));

    HelperQuarantine::clear();
    EXPECT_EQ(newLines().size(), 1) << "nothing more to do, nothing logged";
}

TEST_F(QuarantineTest, AnUnmarkedOrMissingHelperLogsNothing) {
    HelperQuarantine::clear(); // missing
    makeHelper(helper);
    HelperQuarantine::clear(); // unmarked
    EXPECT_TRUE(newLines().isEmpty());
}

TEST_F(QuarantineTest, ALinkIsReadAsItselfNotItsTarget) {
    const QString target = bundle.path() + "/real-helper";
    makeHelper(target);
    mark(target);
    if (IsSkipped())
        return;
    // The link takes the helper's name and points at the marked file. Since getxattr follows
    // links, the check below asks about the target by its own path.
    ASSERT_TRUE(QFile::link(target, helper));
    HelperQuarantine::clear();
    EXPECT_TRUE(isMarked(target)) << "the target keeps its mark";
    EXPECT_TRUE(newLines().isEmpty());
}

TEST_F(QuarantineTest, AFailedRemovalLogsItsErrorNumber) {
    // For root the removal would succeed despite the file mode, and there would be no error to
    // log.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may change attributes of any file";
    makeHelper(helper);
    mark(helper);
    if (IsSkipped())
        return;
    // Without write permission the owner may read user attributes but not
    // remove them.
    ASSERT_EQ(::chmod(QFile::encodeName(helper).constData(), 0444), 0);
    HelperQuarantine::clear();
    EXPECT_TRUE(isMarked(helper));
    ASSERT_EQ(newLines().size(), 1);
    // Only the end of the line is compared, so whatever the log puts before the message doesn't
    // matter. EACCES is the error for changing a user attribute without write permission.
    EXPECT_TRUE(newLines().front().endsWith(
        QStringLiteral(" ERROR can't clear quarantine on the download helper (errno %1, "
                       "translocated: false)")
            .arg(EACCES)))
        << newLines().front().toStdString();
}

} // namespace
} // namespace orvane
