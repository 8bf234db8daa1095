// The throughput estimate: the start budget it gives, how samples fold in,
// and that each observation of the player counts once.
#include "Streams/Throughput.h"

#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace orvane;

namespace {

// Each test gets its own temporary directory, so its store starts with no estimate.
class ThroughputTest : public ::testing::Test {
protected:
    QString file() const { return dir.filePath(QStringLiteral("defaults.json")); }
    // The -1 fallback keeps a missing estimate apart from a stored zero.
    double estimate() const {
        return defaults.get<double>(QString::fromLatin1(Throughput::key), -1);
    }

    // Must stay declared before defaults, whose initializer calls file() and so needs the
    // directory to exist already.
    QTemporaryDir dir;
    Defaults defaults{file()};
};

} // namespace

TEST_F(ThroughputTest, BudgetIsHalfTheEstimateWithinLimits) {
    EXPECT_EQ(Throughput::startBudget(defaults), 3000000); // no estimate yet
    struct Case {
        json::Value stored;
        std::int64_t budget;
    };
    // Zero, negative and non-numeric values give the 3000000 default. Others are halved, the
    // fraction dropped, and held between 1000000 and 8000000: 3000001 gives 1500000, while 1999999
    // would give 999999 and is raised.
    const std::vector<Case> cases = {
        {0, 3000000},         {-5.0, 3000000},       {"fast", 3000000},
        {1999999.0, 1000000}, {2000001.0, 1000000},  {3000001.0, 1500000},
        {7000000, 3500000},   {16000000.0, 8000000}, {20000000.0, 8000000},
    };
    for (const Case& c : cases) {
        defaults.setRaw(QString::fromLatin1(Throughput::key), c.stored);
        EXPECT_EQ(Throughput::startBudget(defaults), c.budget) << c.stored.dump();
    }
}

TEST_F(ThroughputTest, SamplesFoldInBySmoothingAndSurviveARestart) {
    Throughput::record(5000000, defaults);
    EXPECT_EQ(estimate(), 5000000);
    EXPECT_EQ(Throughput::startBudget(defaults), 2500000);
    Throughput::record(10000000, defaults);
    // The old estimate weighs 0.6 and the new sample 0.4: 3000000 + 4000000.
    EXPECT_DOUBLE_EQ(estimate(), 7000000);
    EXPECT_EQ(Throughput::startBudget(defaults), 3500000);

    // 100000 itself is ignored; the next test shows 100001 accepted.
    for (const double ignored : {100000.0, 0.0, -1.0, std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN()})
        Throughput::record(ignored, defaults);
    EXPECT_DOUBLE_EQ(estimate(), 7000000);

    // The second store reads the same file, so pending writes must finish first.
    defaults.waitForWrites();
    const Defaults reopened(file());
    EXPECT_DOUBLE_EQ(reopened.get<double>(QString::fromLatin1(Throughput::key), 0), 7000000);
}

TEST_F(ThroughputTest, AFirstSampleOrOneAfterANegativeEstimateIsTakenOutright) {
    Throughput::record(100001, defaults);
    EXPECT_EQ(estimate(), 100001);
    EXPECT_EQ(Throughput::startBudget(defaults), 1000000);

    // Blending with -3 would give about 1600000, so the exact 4000000 below shows the old value
    // was dropped.
    defaults.set(QString::fromLatin1(Throughput::key), -3.0);
    Throughput::record(4000000, defaults);
    EXPECT_EQ(estimate(), 4000000);
}

TEST_F(ThroughputTest, TheRecorderCountsEachObservationOnce) {
    ThroughputRecorder recorder(defaults);
    EXPECT_TRUE(recorder.observe(1, 5000000));
    // The next position saves still see observation 1.
    EXPECT_FALSE(recorder.observe(1, 5000000));
    // Folding 5000000 into itself changes nothing, so only the return value reveals a repeat.
    EXPECT_FALSE(recorder.observe(1, 5000000));
    EXPECT_EQ(estimate(), 5000000);
    EXPECT_TRUE(recorder.observe(2, 10000000));
    EXPECT_DOUBLE_EQ(estimate(), 7000000);

    // A new item may number its observations from the start again.
    recorder.reset();
    // Number 2 counts again after the reset, but the stored estimate remains: 0.6 × 7000000 + 0.4
    // × 10000000 = 8200000.
    EXPECT_TRUE(recorder.observe(2, 10000000));
    EXPECT_DOUBLE_EQ(estimate(), 8200000);
}
