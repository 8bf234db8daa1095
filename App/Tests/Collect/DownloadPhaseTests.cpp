// Where a video stands with its offline copy as the manager and the
// library change: running first, then failed, waiting and downloaded.
#include "BrowseFixture.h"
#include "Downloads/DownloadPhase.h"

using namespace orvane;
using namespace orvane::testing;

namespace {

class DownloadPhaseTest : public BrowseFixture {
protected:
    DownloadPhase phase(const QString& id) const {
        return downloadPhase(id, downloads.get(), *library);
    }
};

TEST_F(DownloadPhaseTest, FirstThatHoldsInItsOrder) {
    const QString a = QStringLiteral("a");
    const QString b = QStringLiteral("b");
    store(a, QStringLiteral("A"));
    store(b, QStringLiteral("B"));
    EXPECT_EQ(phase(a), DownloadPhase::none);
    EXPECT_EQ(phase(QStringLiteral("unknown")), DownloadPhase::none);

    // An earlier download is recorded while the video downloads again.
    markDownloaded(a);
    EXPECT_EQ(phase(a), DownloadPhase::done);
    downloads->request(b);
    downloads->request(a);
    settleDownloads();
    EXPECT_EQ(phase(b), DownloadPhase::active);

    downloads->setActive(a, Downloads::Active{0.3, std::nullopt, nullptr, {}, nullptr});
    EXPECT_EQ(phase(a), DownloadPhase::active) << "running before recorded";
    downloads->removeActive(a);

    // Failed comes before waiting and before the record.
    failJob(b, QStringLiteral("No connection"));
    EXPECT_EQ(phase(b), DownloadPhase::failed);
    markDownloaded(b);
    EXPECT_EQ(phase(b), DownloadPhase::failed);
    downloads->retry(b);
    EXPECT_EQ(phase(b), DownloadPhase::done);

    // Waiting before the record: queued behind a running download.
    store(QStringLiteral("c"), QStringLiteral("C"));
    store(QStringLiteral("d"), QStringLiteral("D"));
    downloads->request(QStringLiteral("c"));
    downloads->request(QStringLiteral("d"));
    settleDownloads();
    EXPECT_EQ(phase(QStringLiteral("c")), DownloadPhase::active);
    EXPECT_EQ(phase(QStringLiteral("d")), DownloadPhase::waiting);

    // The record removed (the download deleted): none again.
    downloads->trash(b);
    EXPECT_EQ(phase(b), DownloadPhase::none);
    // No manager: only the record counts.
    EXPECT_EQ(downloadPhase(a, nullptr, *library), DownloadPhase::done);
}

} // namespace
