// Reading the segment index: hand-built boxes, the fragmented MP4s ffmpeg
// makes, the rates, and the ranged requests a load makes.
#include "ChildProcess.h"
#include "FixtureServer.h"
#include "MediaFixtures.h"
#include "Mp4Boxes.h"
#include "Platform/Http/HttpClient.h"
#include "Platform/Testing/QtPrinters.h"
#include "Streams/SegmentIndex.h"
#include "Streams/StreamError.h"

#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

using namespace orvane;
using namespace orvane::testsupport;
using fixtures::Fault;
using fixtures::FixtureServer;
using fixtures::MediaFixtures;
using Kind = SegmentIndex::ParseResult::Kind;

namespace {

QByteArray bytes(const std::string& s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// ftyp (24), moov (1000), then the sidx at 1024.
std::string exampleFile(int version, std::uint64_t firstOffset,
                        std::vector<Reference> references = {{5000, 2000}, {7000, 3000}}) {
    return box("ftyp", 24) + box("moov", 1000) + sidx(version, 1000, firstOffset, references);
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Bytes that end right before an inaccessible page, so a parse that reads
// even one byte past its data crashes instead of reading a terminator.
class GuardedBytes {
public:
    explicit GuardedBytes(const std::string& data) {
        const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        const std::size_t dataPages = (data.size() + page - 1) / page;
        length_ = (dataPages + 1) * page;
        void* mapped =
            ::mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::runtime_error("mmap failed");
        base_ = static_cast<char*>(mapped);
        char* const guard = base_ + dataPages * page;
        ::mprotect(guard, page, PROT_NONE);
        begin_ = guard - data.size();
        std::copy(data.begin(), data.end(), begin_);
        size_ = static_cast<qsizetype>(data.size());
    }
    ~GuardedBytes() { ::munmap(base_, length_); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    // Shares the bytes, no copy, no terminator.
    QByteArray bytes() const { return QByteArray::fromRawData(begin_, size_); }

private:
    char* base_ = nullptr;
    std::size_t length_ = 0;
    char* begin_ = nullptr;
    qsizetype size_ = 0;
};

SegmentIndex::ParseResult parseGuarded(const std::string& data) {
    const GuardedBytes guarded(data);
    return SegmentIndex::parse(guarded.bytes());
}

} // namespace

TEST(SegmentIndexParse, ReadsVersionZeroAndOneIndexes) {
    const std::int64_t end = 1024 + 32 + 24; // the version-0 box holds 32 bytes of header
    struct Case {
        const char* what;
        std::string data;
        std::vector<SegmentIndex::Segment> segments;
    };
    const std::vector<Case> cases = {
        {"version 0", exampleFile(0, 0), {{end, 5000, 2.0}, {end + 5000, 7000, 3.0}}},
        {"first offset 16",
         exampleFile(0, 16),
         {{end + 16, 5000, 2.0}, {end + 16 + 5000, 7000, 3.0}}},
        // 64-bit times and offsets: a header 8 bytes longer, and a first
        // offset beyond 32 bits read from bytes 28-35.
        {"version 1",
         exampleFile(1, 0x100000010ULL),
         {{end + 8 + 0x100000010LL, 5000, 2.0}, {end + 8 + 0x100000010LL + 5000, 7000, 3.0}}},
        {"media after the index",
         exampleFile(0, 0) + box("moof", 100) + box("mdat", 4900),
         {{end, 5000, 2.0}, {end + 5000, 7000, 3.0}}},
        {"a box of another type with bytes that are not ASCII",
         box("\xff\xfe\x01x", 24) + box("moov", 1000) +
             sidx(0, 1000, 0, {{5000, 2000}, {7000, 3000}}),
         {{end, 5000, 2.0}, {end + 5000, 7000, 3.0}}},
    };
    for (const Case& c : cases) {
        const auto result = parseGuarded(c.data);
        ASSERT_EQ(result.kind, Kind::ok) << c.what;
        EXPECT_EQ(result.index->initEnd, 1024) << c.what;
        EXPECT_EQ(result.index->segments, c.segments) << c.what;
    }
}

TEST(SegmentIndexParse, AsksForMoreOrGivesUp) {
    const std::string file = exampleFile(0, 0);
    struct Case {
        const char* what;
        std::string data;
        Kind kind;
        std::int64_t needed = 0;
    };
    const std::vector<Case> cases = {
        {"nothing", "", Kind::needMore, 65536},
        {"seven bytes", file.substr(0, 7), Kind::needMore, 65536},
        {"a moov past the data", file.substr(0, 500), Kind::needMore, 1024 + 65536},
        {"fewer than 8 bytes after a box", file.substr(0, 1028), Kind::needMore, 1024 + 65536},
        {"a sidx past the data", file.substr(0, 1060), Kind::needMore, 1080},
        {"moof before the index", box("ftyp", 24) + box("moof", 100) + sidx(0, 1000, 0, {{1, 1}}),
         Kind::none},
        {"mdat before the index", box("ftyp", 24) + box("mdat", 100), Kind::none},
        {"a box of size 0", box("ftyp", 24) + bigEndian(0, 4) + "free" + std::string(100, '\0'),
         Kind::none},
        {"a box of size 1", box("ftyp", 24) + bigEndian(1, 4) + "free" + std::string(100, '\0'),
         Kind::none},
        {"timescale 0", box("ftyp", 24) + sidx(0, 0, 0, {{5000, 2000}}), Kind::none},
        {"no references", box("ftyp", 24) + sidx(0, 1000, 0, {}), Kind::none},
        // A reference of type 1 names another index box, not media.
        {"a hierarchical index", exampleFile(0, 0, {{5000, 2000}, {7000, 3000, true}}), Kind::none},
        // Malformed boxes are never read beyond their own end.
        {"a sidx too small for its header",
         box("ftyp", 24) + box("sidx", 20) + std::string(100, '\0'), Kind::none},
        {"more references than the box holds",
         box("ftyp", 24) + bigEndian(44, 4) + sidx(0, 1000, 0, {{1, 1}, {2, 2}}).substr(4),
         Kind::none},
        {"an absurd first offset", box("ftyp", 24) + sidx(1, 1000, 0xffffffffffffff00ULL, {{1, 1}}),
         Kind::none},
    };
    for (const Case& c : cases) {
        const auto result = parseGuarded(c.data);
        EXPECT_EQ(result.kind, c.kind) << c.what;
        if (c.kind == Kind::needMore) {
            EXPECT_EQ(result.needed, c.needed) << c.what;
        }
    }
}

namespace {

// A file as ffmpeg's DASH muxer writes it: after ftyp (24) and moov (1000),
// an index box of one reference before every fragment of fragmentBytes;
// change may alter the box of each fragment (its number, the box as written).
std::string fragmentedFile(int fragments, std::uint32_t fragmentBytes,
                           const std::function<std::string(int, std::string)>& change = {}) {
    std::string file = box("ftyp", 24) + box("moov", 1000);
    for (int i = 0; i < fragments; ++i) {
        std::string index = sidx(1, 1000, 0, {{fragmentBytes, 2000}}, 2000ULL * i);
        if (change)
            index = change(i, std::move(index));
        file += index + box("moof", 100) + box("mdat", fragmentBytes - 100);
    }
    return file;
}

constexpr std::int64_t fragmentIndexBytes = 52; // a version-1 box of one reference

} // namespace

TEST(SegmentIndexParse, FollowsIndexBoxesThatContinueEachOther) {
    const auto replaced = [](int which, std::string replacement) {
        return [which, replacement](int i, std::string index) {
            return i == which ? replacement : std::move(index);
        };
    };
    struct Case {
        const char* what;
        std::string file;
        std::optional<std::size_t> segments; // none: no index
    };
    const std::vector<Case> cases = {
        {"three boxes", fragmentedFile(3, 1000), 3},
        {"a box of another stream ends the index",
         fragmentedFile(3, 1000, replaced(1, sidx(1, 1000, 0, {{1000, 2000}}, 2000, 2))), 1},
        {"a box that starts at another time ends the index",
         fragmentedFile(3, 1000, replaced(2, sidx(1, 1000, 0, {{1000, 2000}}, 5000))), 2},
        {"a box in other time units ends the index",
         fragmentedFile(3, 1000, replaced(1, sidx(1, 90000, 0, {{1000, 2000}}, 2000))), 1},
        {"a continuing box that names other indexes",
         fragmentedFile(3, 1000, replaced(1, sidx(1, 1000, 0, {{1000, 2000, true}}, 2000))),
         std::nullopt},
    };
    for (const Case& c : cases) {
        const auto result = parseGuarded(c.file);
        if (!c.segments) {
            EXPECT_EQ(result.kind, Kind::none) << c.what;
            continue;
        }
        ASSERT_EQ(result.kind, Kind::ok) << c.what;
        const SegmentIndex& index = *result.index;
        EXPECT_EQ(index.initEnd, 1024) << c.what;
        ASSERT_EQ(index.segments.size(), *c.segments) << c.what;
        for (std::size_t i = 0; i < index.segments.size(); ++i) {
            const std::int64_t offset =
                1024 + std::int64_t(i) * (fragmentIndexBytes + 1000) + fragmentIndexBytes;
            EXPECT_EQ(index.segments[i], (SegmentIndex::Segment{offset, 1000, 2.0}))
                << c.what << " " << i;
        }
        EXPECT_EQ(result.chained, *c.segments > 1) << c.what;
    }

    // Cut short, the index goes as far as the data and tells where it goes on.
    const std::string file = fragmentedFile(3, 1000);
    const auto cut = parseGuarded(file.substr(0, 2100));
    ASSERT_EQ(cut.kind, Kind::ok);
    EXPECT_EQ(cut.index->segments.size(), 1u);
    EXPECT_EQ(cut.continuation, 1024 + fragmentIndexBytes + 1000);
}

// The smallest inputs known to have gone wrong, as raw bytes.
TEST(SegmentIndexParse, HostileIndexesStayWithinTheirBytesAndTheRatesRange) {
    constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* what;
        const char* hex;
        Kind kind;
        std::int64_t averageBps = 0;
        std::int64_t peakBps = 0;
    };
    const std::vector<Case> cases = {
        {"a sidx of nothing but its size and type", "0000000873696478", Kind::none},
        {"a sidx that ends inside its version-1 header",
         "00000024736964780100000000000001000003e800000000000000000000000000000000", Kind::none},
        // Timescale 2^32 - 1 and one reference of 2 GiB lasting one unit:
        // about 7.4e19 bits per second, beyond a 64-bit integer.
        {"2 GiB in a fraction of a nanosecond",
         "0000002c736964780000000000000001ffffffff0000000000000000000000017fffffff00000001"
         "90000000",
         Kind::ok, top, top},
    };
    for (const Case& c : cases) {
        const QByteArray data = QByteArray::fromHex(c.hex);
        const auto result = parseGuarded(data.toStdString());
        ASSERT_EQ(result.kind, c.kind) << c.what;
        if (c.kind == Kind::ok) {
            EXPECT_EQ(result.index->averageBps(), c.averageBps) << c.what;
            EXPECT_EQ(result.index->peakBps(), c.peakBps) << c.what;
        }
    }
}

TEST(SegmentIndexParse, ReadsTheFragmentedMP4sFFmpegMakes) {
    const MediaFixtures& media = MediaFixtures::get();
    int checked = 0;
    for (const char* name : {"dash_video_h264_180", "dash_video_h264_90", "dash_audio_aac_en",
                             "dash_audio_aac_de", "dash_video_av1_180", "dash_audio_opus_en"}) {
        if (!media.has(name))
            continue;
        ++checked;
        const auto& item = media.item(name);
        const std::string file = readFile(media.path(name));
        const auto result =
            SegmentIndex::parse(bytes(file.substr(0, SegmentIndex::firstRequestBytes)));
        ASSERT_EQ(result.kind, Kind::ok) << name;
        const SegmentIndex& index = *result.index;
        EXPECT_EQ(file.substr(static_cast<std::size_t>(index.initEnd) + 4, 4), "sidx") << name;
        // The segments tile the file from the end of the index to its end.
        double seconds = 0;
        for (std::size_t i = 0; i < index.segments.size(); ++i) {
            const auto& segment = index.segments[i];
            if (i > 0) {
                EXPECT_EQ(segment.offset, index.segments[i - 1].offset + index.segments[i - 1].size)
                    << name;
            }
            EXPECT_EQ(file.substr(static_cast<std::size_t>(segment.offset) + 4, 4), "moof")
                << name << " " << i;
            seconds += segment.duration;
        }
        EXPECT_EQ(index.segments.back().offset + index.segments.back().size,
                  static_cast<std::int64_t>(file.size()))
            << name;
        EXPECT_NEAR(seconds, item["duration"].get<double>(), 0.1) << name;
        EXPECT_NEAR(index.segments.front().duration, item["segment_duration"].get<double>(), 0.1)
            << name;
        const double expected =
            double(file.size() - static_cast<std::size_t>(index.initEnd)) * 8 / seconds;
        EXPECT_NEAR(double(index.averageBps()), expected, 1.0) << name;
        EXPECT_GE(index.peakBps(), index.averageBps() * 9 / 10) << name;
    }
    EXPECT_GE(checked, 4);
}

namespace {

// 20 s of video as ffmpeg's DASH muxer writes a single-file representation:
// an index box before each 2 s fragment.
std::filesystem::path makeDashMuxerFile(const QTemporaryDir& dir) {
    const std::string folder = dir.path().toStdString();
    const auto made = fixtures::runCommand({"/usr/bin/ffmpeg",
                                            "-nostdin",
                                            "-loglevel",
                                            "error",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "testsrc=size=320x240:rate=25",
                                            "-t",
                                            "20",
                                            "-c:v",
                                            "libx264",
                                            "-preset",
                                            "ultrafast",
                                            "-g",
                                            "50",
                                            "-keyint_min",
                                            "50",
                                            "-sc_threshold",
                                            "0",
                                            "-f",
                                            "dash",
                                            "-single_file",
                                            "1",
                                            "-seg_duration",
                                            "2",
                                            folder + "/muxed.mpd"});
    EXPECT_EQ(made.exitCode, 0);
    return std::filesystem::path(folder) / "muxed-stream0.mp4";
}

} // namespace

TEST(SegmentIndexParse, ReadsEveryIndexBoxOfFFmpegsDashMuxer) {
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string file = readFile(makeDashMuxerFile(dir));
    ASSERT_FALSE(file.empty());
    const auto result = SegmentIndex::parse(bytes(file));
    ASSERT_EQ(result.kind, Kind::ok);
    const SegmentIndex& index = *result.index;
    EXPECT_EQ(index.segments.size(), 10u);
    EXPECT_NEAR(index.duration(), 20.0, 0.05);
    // Each segment is a fragment; the next index box follows it.
    for (const SegmentIndex::Segment& segment : index.segments) {
        EXPECT_EQ(file.substr(static_cast<std::size_t>(segment.offset) + 4, 4), "moof");
        const auto end = static_cast<std::size_t>(segment.offset + segment.size);
        if (end < file.size()) {
            EXPECT_EQ(file.substr(end + 4, 4), "sidx");
        }
    }
    EXPECT_EQ(index.segments.back().offset + index.segments.back().size,
              static_cast<std::int64_t>(file.size()));
}

TEST(SegmentIndexRates, AverageCountsFromTheIndexAndPeakSlidesOverTenSeconds) {
    // Five segments of 1,000,000 bytes and 4 s after a 56-byte index.
    SegmentIndex steady{1000, {}};
    for (int i = 0; i < 5; ++i)
        steady.segments.push_back({1056 + i * 1000000LL, 1000000, 4.0});
    EXPECT_EQ(steady.peakBps(), 2000000);
    EXPECT_EQ(steady.averageBps(), static_cast<std::int64_t>((5000000.0 + 56) * 8 / 20));

    // A burst counts over the shorter window it first appears in; windows
    // longer than ten seconds lose their oldest segments.
    const SegmentIndex burst{
        0,
        {{0, 100000, 4.0}, {100000, 3000000, 2.0}, {3100000, 100000, 4.0}, {3200000, 100000, 4.0}}};
    EXPECT_EQ(burst.peakBps(), static_cast<std::int64_t>(3100000.0 * 8 / 6));
    const SegmentIndex lateBurst{0,
                                 {{0, 100000, 6.0}, {100000, 100000, 4.0}, {200000, 2000000, 4.0}}};
    EXPECT_EQ(lateBurst.peakBps(), static_cast<std::int64_t>(2100000.0 * 8 / 8));

    const SegmentIndex single{0, {{0, 12000000, 12.0}}};
    EXPECT_EQ(single.peakBps(), 8000000);
    EXPECT_EQ(single.averageBps(), 8000000);

    EXPECT_EQ(SegmentIndex{}.averageBps(), 0);
    EXPECT_EQ(SegmentIndex{}.peakBps(), 0);
    const SegmentIndex timeless{0, {{0, 1000, 0.0}}};
    EXPECT_EQ(timeless.averageBps(), 0);
    EXPECT_EQ(timeless.peakBps(), 0);
}

class SegmentIndexLoadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = std::make_unique<FixtureServer>(MediaFixtures::get().dir());
    }
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override { server_->reset(); }

    static QString url(const std::string& path) {
        return QString::fromStdString(server_->url(path + "?itag=1"));
    }
    static std::vector<std::string> ranges(const std::string& path) {
        std::vector<std::string> out;
        for (const auto& request : server_->requestsTo(path))
            out.push_back(request.param("range").value_or("(none)"));
        return out;
    }
    static StreamError loadFailure(const QString& address) {
        try {
            SegmentIndex::load(address);
        } catch (const StreamError& error) {
            return error;
        }
        ADD_FAILURE() << "load succeeded or failed otherwise";
        return StreamError::failed({});
    }

    static inline std::unique_ptr<FixtureServer> server_;
};

TEST_F(SegmentIndexLoadTest, OneRequestOf96KiBCoversAnIndexNearTheStart) {
    const SegmentIndex index = SegmentIndex::load(url("/dash/video-h264-180.mp4"));
    const auto parsed =
        SegmentIndex::parse(bytes(readFile(MediaFixtures::get().path("dash_video_h264_180"))));
    EXPECT_EQ(index, *parsed.index);
    EXPECT_EQ(ranges("/dash/video-h264-180.mp4"), std::vector<std::string>{"0-98303"});
    // No Range header: the range travels only in the query.
    EXPECT_FALSE(server_->requestsTo("/dash/video-h264-180.mp4").front().range.has_value());
}

TEST_F(SegmentIndexLoadTest, LargerRequestsAreSizedFromWhatTheParseLearned) {
    // The index lies beyond the first 96 KiB: a second request reaches the
    // box after the large one, plus 64 KiB.
    const std::string far =
        box("ftyp", 24) + box("free", 200000) + sidx(0, 1000, 0, {{100, 2000}}) + box("moof", 100);
    server_->addRoute({.path = "/far.mp4", .body = far});
    const SegmentIndex index = SegmentIndex::load(url("/far.mp4"));
    EXPECT_EQ(index.initEnd, 200024);
    EXPECT_EQ(ranges("/far.mp4"), (std::vector<std::string>{"0-98303", "0-265559"}));

    // An index that straddles the end of the first answer: asked for to its end.
    const std::string straddling =
        box("ftyp", 24) + box("free", 98250) +
        sidx(0, 1000, 0, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}) + box("moof", 100);
    server_->addRoute({.path = "/straddling.mp4", .body = straddling});
    SegmentIndex::load(url("/straddling.mp4"));
    EXPECT_EQ(ranges("/straddling.mp4"), (std::vector<std::string>{"0-98303", "0-98377"}));

    // Three boxes of 150,000 bytes before the index: the third request is the
    // last one allowed.
    const std::string deep = box("ftyp", 24) + box("free", 150000) + box("free", 150000) +
                             box("free", 150000) + sidx(0, 1000, 0, {{1, 1}});
    server_->addRoute({.path = "/deep.mp4", .body = deep});
    EXPECT_EQ(loadFailure(url("/deep.mp4")).message(),
              QStringLiteral("DASH segment index too large"));
    EXPECT_EQ(ranges("/deep.mp4"), (std::vector<std::string>{"0-98303", "0-215559", "0-365559"}));
}

TEST_F(SegmentIndexLoadTest, FailuresAreTheResolversOrTheLoadersOwn) {
    // A short file without a complete index: the file ended, one request.
    server_->addRoute({.path = "/short.mp4", .body = box("ftyp", 24) + box("moov", 4000)});
    const StreamError shortFile = loadFailure(url("/short.mp4"));
    EXPECT_EQ(shortFile.kind(), StreamError::Kind::failed);
    EXPECT_EQ(shortFile.message(), QStringLiteral("No segment index in DASH stream"));
    EXPECT_EQ(ranges("/short.mp4").size(), 1u);

    server_->addRoute({.path = "/media.mp4", .body = box("ftyp", 24) + box("moof", 100)});
    EXPECT_EQ(loadFailure(url("/media.mp4")).message(),
              QStringLiteral("No segment index in DASH stream"));

    // Only status 200 counts, 206 included.
    for (int status : {206, 403, 503}) {
        server_->addFault({.path = "/dash/video-h264-90.mp4", .count = 1, .status = status});
        const StreamError error = loadFailure(url("/dash/video-h264-90.mp4"));
        EXPECT_EQ(error.kind(), StreamError::Kind::badServerResponse) << status;
        EXPECT_EQ(error.status(), status);
    }

    // Transport failures stay the HTTP client's. Twice: a kept-alive
    // connection that dies before answering is retried once on a new one.
    server_->addFault({.path = "/dash/video-h264-90.mp4", .count = 2, .drop = true});
    EXPECT_THROW(SegmentIndex::load(url("/dash/video-h264-90.mp4")), HttpError);

    // Addresses that are not http or https, or could break a playlist line,
    // are refused before any request.
    server_->clearLog();
    for (const QString& bad :
         {QStringLiteral("file:///etc/passwd?x=1"), QStringLiteral("ftp://127.0.0.1/a?x=1"),
          url("/dash/video-h264-90.mp4") + QStringLiteral("\n#EXT-X-ENDLIST"),
          url("/dash/video-h264-90.mp4") + QStringLiteral("\"x")}) {
        EXPECT_EQ(loadFailure(bad).kind(), StreamError::Kind::badURL) << bad.toStdString();
    }
    EXPECT_TRUE(server_->requests().empty());
}

TEST_F(SegmentIndexLoadTest, IndexBoxesBeyondTheFirstAnswerComeWithGrowingRequests) {
    // Five fragments of 60,000 bytes: the first answer holds two index boxes;
    // the next request asks for one box, each later one reaches over twice as
    // many fragments, and the end of the file ends the index.
    const std::string file = fragmentedFile(5, 60000);
    server_->addRoute({.path = "/chained.mp4", .body = file});
    const SegmentIndex index = SegmentIndex::load(url("/chained.mp4"));
    EXPECT_EQ(index, *SegmentIndex::parse(bytes(file)).index);
    EXPECT_EQ(index.segments.size(), 5u);
    const std::int64_t stride = fragmentIndexBytes + 60000;
    const auto range = [](std::int64_t first, std::int64_t length) {
        return std::to_string(first) + "-" + std::to_string(first + length - 1);
    };
    EXPECT_EQ(ranges("/chained.mp4"),
              (std::vector<std::string>{"0-98303", range(1024 + 2 * stride, 4096),
                                        range(1024 + 3 * stride, 4096 + stride),
                                        range(1024 + 5 * stride, 4096 + 2 * stride)}));

    // The same from a file ffmpeg's DASH muxer made.
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string muxed = readFile(makeDashMuxerFile(dir));
    server_->addRoute({.path = "/muxed.mp4", .body = muxed});
    EXPECT_EQ(SegmentIndex::load(url("/muxed.mp4")), *SegmentIndex::parse(bytes(muxed)).index);
}

TEST_F(SegmentIndexLoadTest, AChainOfManyBoxesTakesAFewRequests) {
    // 2,000 fragments: more boxes than one request per box could fetch in
    // reasonable time.
    const std::string file = fragmentedFile(2000, 1000);
    server_->addRoute({.path = "/long.mp4", .body = file});
    const SegmentIndex index = SegmentIndex::load(url("/long.mp4"));
    EXPECT_EQ(index.segments.size(), 2000u);
    EXPECT_EQ(index, *SegmentIndex::parse(bytes(file)).index);
    const std::vector<std::string> asked = ranges("/long.mp4");
    EXPECT_LE(asked.size(), 16u);
    // Each request reaches further than the one before.
    std::int64_t previous = 0;
    for (std::size_t i = 1; i < asked.size(); ++i) {
        const std::int64_t first = std::stoll(asked[i]);
        const std::int64_t length = std::stoll(asked[i].substr(asked[i].find('-') + 1)) - first + 1;
        EXPECT_GT(length, previous) << asked[i];
        previous = length;
    }
}

TEST_F(SegmentIndexLoadTest, BytesAndTimeBoundTheChain) {
    // Past the byte bound each request fetches one box, however many remain.
    const std::string file = fragmentedFile(12, 60000);
    server_->addRoute({.path = "/bounded.mp4", .body = file});
    const SegmentIndex index = SegmentIndex::load(url("/bounded.mp4"), {.chainBytes = 0});
    EXPECT_EQ(index.segments.size(), 12u);
    const std::vector<std::string> asked = ranges("/bounded.mp4");
    ASSERT_EQ(asked.size(), 12u) << "the first answer, a box each, then the end of the file";
    for (std::size_t i = 1; i < asked.size(); ++i) {
        const std::int64_t first = 1024 + std::int64_t(i + 1) * (fragmentIndexBytes + 60000);
        EXPECT_EQ(asked[i], std::to_string(first) + "-" + std::to_string(first + 4095));
    }

    // A chain that takes longer than allowed is cut off, not returned short.
    server_->clearLog();
    server_->addFault({.path = "/bounded.mp4", .delaySeconds = 0.2, .rangeFrom = 1});
    const auto started = std::chrono::steady_clock::now();
    try {
        SegmentIndex::load(url("/bounded.mp4"), {.chainTime = std::chrono::milliseconds(300)});
        ADD_FAILURE() << "no error";
    } catch (const StreamError& error) {
        EXPECT_EQ(error.kind(), StreamError::Kind::failed);
        EXPECT_EQ(error.message(), QStringLiteral("DASH segment index too large"));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_LT(ranges("/bounded.mp4").size(), 6u);
}

TEST_F(SegmentIndexLoadTest, TheTracksDurationTellsWhetherMoreBoxesFollow) {
    // Fragments of 120,000 bytes: the first answer holds the first box only.
    const std::string file = fragmentedFile(4, 120000);
    server_->addRoute({.path = "/per-fragment.mp4", .body = file});
    struct Case {
        const char* what;
        std::optional<double> duration;
        std::size_t segments;
    };
    const std::vector<Case> cases = {
        {"nothing says the file goes on", std::nullopt, 1},
        {"the whole file", 8.0, 4},
        {"a duration a little short of it", 7.9, 4},
        {"one the first box covers 90 % of", 2.2, 1},
        {"no duration", 0.0, 1},
        {"no number", std::numeric_limits<double>::quiet_NaN(), 1},
        {"the file ends first: what it holds", 100.0, 4},
    };
    for (const Case& c : cases) {
        server_->clearLog();
        const SegmentIndex index =
            SegmentIndex::load(url("/per-fragment.mp4"), {.duration = c.duration});
        EXPECT_EQ(index.segments.size(), c.segments) << c.what;
        if (c.segments == 1) {
            EXPECT_EQ(ranges("/per-fragment.mp4").size(), 1u) << c.what;
        }
    }
    // The address's own duration counts first.
    const SegmentIndex declared = SegmentIndex::load(
        url("/per-fragment.mp4") + QStringLiteral("&dur=8.0"), {.duration = 2.0});
    EXPECT_EQ(declared.segments.size(), 4u);
}

namespace {

// 20 s of 640x360 video in fragments of 2 s, each larger than the first
// request, as ffmpeg writes it for DASH: a file of the DASH muxer, and an MP4
// of the "dash" flag.
struct DashFile {
    const char* name;
    std::vector<std::string> output; // the arguments after the input's
    const char* file;                // what ffmpeg wrote, in the output folder
};

void makeDashFile(const DashFile& made) {
    std::vector<std::string> argv = {"/usr/bin/ffmpeg",
                                     "-nostdin",
                                     "-loglevel",
                                     "error",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "testsrc2=size=640x360:rate=25",
                                     "-t",
                                     "20",
                                     "-c:v",
                                     "libx264",
                                     "-preset",
                                     "ultrafast",
                                     "-b:v",
                                     "1500k",
                                     "-g",
                                     "50",
                                     "-keyint_min",
                                     "50",
                                     "-sc_threshold",
                                     "0"};
    argv.insert(argv.end(), made.output.begin(), made.output.end());
    const auto result = fixtures::runCommand(argv);
    ASSERT_EQ(result.exitCode, 0) << made.name;
}

} // namespace

TEST(SegmentIndexLoadChain, FFmpegsPerFragmentIndexesAreReadWithTheTracksDuration) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const std::string folder = root.path().toStdString();
    const std::vector<DashFile> files = {
        {"the DASH muxer, single file",
         {"-f", "dash", "-single_file", "1", "-seg_duration", "2", "{}/muxer.mpd"},
         "muxer-stream0.mp4"},
        {"an MP4 with the dash flag",
         {"-movflags", "+dash", "-frag_duration", "2000000", "{}/flagged.mp4"},
         "flagged.mp4"},
    };
    for (const DashFile& made : files) {
        std::vector<std::string> output;
        for (const std::string& argument : made.output)
            output.push_back(argument.find("{}") == 0 ? folder + argument.substr(2) : argument);
        makeDashFile({made.name, output, made.file});
    }
    FixtureServer server(root.path().toStdString());
    for (const DashFile& made : files) {
        SCOPED_TRACE(made.name);
        const std::string file = readFile(std::filesystem::path(folder) / made.file);
        const auto whole = SegmentIndex::parse(bytes(file));
        ASSERT_EQ(whole.kind, Kind::ok);
        ASSERT_EQ(whole.index->segments.size(), 10u);
        ASSERT_GT(whole.index->segments.front().size, SegmentIndex::firstRequestBytes)
            << "the fixture shows nothing unless the first fragment outgrows the first request";

        const std::string path = std::string("/") + made.file;
        const SegmentIndex index = SegmentIndex::load(
            QString::fromStdString(server.url(path + "?itag=1")), {.duration = 20.0});
        EXPECT_EQ(index, *whole.index);
        EXPECT_NEAR(index.duration(), 20.0, 0.05);
        // Fewer requests than boxes: the later ones take in several.
        EXPECT_LT(server.requestsTo(path).size(), 10u);
        server.clearLog();
    }
}

TEST_F(SegmentIndexLoadTest, AnIndexShorterThanTheAddressDeclaresIsUnreadable) {
    const std::string path = "/dash/video-h264-180.mp4";
    const double seconds = MediaFixtures::get().item("dash_video_h264_180")["duration"];
    const QString declared = url(path) + QStringLiteral("&dur=%1");
    EXPECT_NO_THROW(SegmentIndex::load(declared.arg(seconds)));
    EXPECT_NO_THROW(SegmentIndex::load(declared.arg(seconds / 0.91)));
    const StreamError shortIndex = loadFailure(declared.arg(seconds / 0.89));
    EXPECT_EQ(shortIndex.kind(), StreamError::Kind::failed);
    EXPECT_EQ(shortIndex.message(), QStringLiteral("DASH segment index incomplete"));
    // Looking for boxes that continue it stopped at the end of the file.
    EXPECT_EQ(ranges(path).back().substr(0, ranges(path).back().find('-')),
              std::to_string(
                  std::filesystem::file_size(MediaFixtures::get().path("dash_video_h264_180"))));

    // A single box of one fragment, with the rest of the file unread: the
    // declared duration tells that the boxes of the others are to be found.
    const std::string file = fragmentedFile(4, 120000);
    server_->addRoute({.path = "/one-per-answer.mp4", .body = file});
    const SegmentIndex index =
        SegmentIndex::load(url("/one-per-answer.mp4") + QStringLiteral("&dur=8.0"));
    EXPECT_EQ(index.segments.size(), 4u);
}

TEST(SegmentIndexLoadBound, ReadsNoMoreThanAskedOfAServerThatSendsTheWholeFile) {
    // A 128 MiB representation whose index sits near its start (the rest is
    // a sparse stretch of zeros, made in no time).
    constexpr std::int64_t fileSize = 128LL * 1024 * 1024;
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const std::filesystem::path file = root.filePath(QStringLiteral("big.mp4")).toStdString();
    {
        std::ofstream out(file, std::ios::binary);
        out << box("ftyp", 24) << sidx(0, 1000, 0, {{0x7ffffff, 2000}});
    }
    std::filesystem::resize_file(file, fileSize);
    FixtureServer server(root.path().toStdString());
    // The redirect drops the query with the range in it: the file comes whole,
    // with status 200, as from a server that ignores the range.
    server.addFault({.path = "/ignores-range/big.mp4", .redirect = server.url("/big.mp4")});

    const SegmentIndex index =
        SegmentIndex::load(QString::fromStdString(server.url("/ignores-range/big.mp4?itag=1")));
    EXPECT_EQ(index.initEnd, 24);

    // The client went away after its bytes; wait for the server to notice.
    std::vector<fixtures::RecordedRequest> sent;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        sent = server.requestsTo("/big.mp4");
        if (sent.size() == 1 && sent[0].aborted)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].aborted);
    // What the socket buffers took before the connection closed, no more.
    EXPECT_LT(sent[0].bytesSent, fileSize / 4);
}
