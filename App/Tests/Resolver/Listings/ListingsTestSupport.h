// Workbenches of the listing, confirmation and caption tests: the scripted
// fake engine answering by operation from its catalogue, an engine that is
// not there, a loopback fixture server, and printers for the records compared.
#pragma once

#include "EngineFixture.h"
#include "FixtureServer.h"
#include "Models/CaptionCue.h"
#include "Models/SearchResult.h"
#include "Models/SkipSegment.h"
#include "Models/TranscriptLine.h"
#include "Platform/Testing/QtPrinters.h"
#include "TaskOutcome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orvane {

// Readable failure messages for the records these tests compare.
inline void PrintTo(const SearchResult& r, std::ostream* os) {
    auto text = [](const std::optional<QString>& s) {
        return s ? '"' + s->toStdString() + '"' : std::string("none");
    };
    *os << "{id \"" << r.id.toStdString() << "\", title \"" << r.title.toStdString()
        << "\", channel \"" << r.channel.toStdString() << "\", duration "
        << (r.duration ? std::to_string(*r.duration) : "none") << ", published "
        << (r.published ? std::to_string(r.published->unixSeconds()) : "none") << ", channelURL "
        << text(r.channelURL) << ", live " << r.isLive << ", page " << text(r.page)
        << ", thumbnail " << text(r.thumbnail) << ", unconfirmed " << r.unconfirmed << ", maybe "
        << r.maybe << "}";
}
inline void PrintTo(const CaptionCue& c, std::ostream* os) {
    *os << "{" << c.start << "-" << c.end << " \"" << c.text.toStdString() << "\"}";
}
inline void PrintTo(const SkipSegment& s, std::ostream* os) {
    *os << "{" << s.id.toStdString() << " " << s.start << "-" << s.end << " "
        << s.category.toStdString() << "}";
}
inline void PrintTo(const TranscriptLine& l, std::ostream* os) {
    *os << "{" << l.id << " @" << l.start << " \"" << l.text.toStdString() << "\"}";
}

} // namespace orvane

namespace orvane::testing {

// The fake engine answering from its catalogue; answers are set per op.
class CatalogueEngineFixture : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        makeEngine();
    }
};

// An engine whose folder does not exist: nothing can be sent.
class MissingEngineFixture : public ::testing::Test {
protected:
    MissingEngineFixture() {
        Engine::Setup setup;
        setup.candidates = {root.filePath(QStringLiteral("nowhere"))};
        engine = Engine::create(setup);
    }

    int argc = 0;
    QCoreApplication app{argc, nullptr};
    QTemporaryDir root;
    std::shared_ptr<Engine> engine;
};

// One loopback fixture server per test program, reset before every test.
class FixtureServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        files_ = std::make_unique<QTemporaryDir>();
        server_ = std::make_unique<fixtures::FixtureServer>(files_->path().toStdString());
    }
    static void TearDownTestSuite() {
        server_.reset();
        files_.reset();
    }
    void SetUp() override { server_->reset(); }

    static fixtures::FixtureServer& server() { return *server_; }
    static QString url(const std::string& pathAndQuery) {
        return QString::fromStdString(server_->url(pathAndQuery));
    }
    static void route(const std::string& path, const std::string& body, int status = 200) {
        server_->addRoute({.path = path, .body = body, .status = status});
    }
    // A file served under path (which must start with "/").
    static void file(const QString& path, const QByteArray& body) {
        const QString full = files_->path() + path;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(full).path()));
        QFile out(full);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(body);
    }

    int argc = 0;
    QCoreApplication app{argc, nullptr};

private:
    static inline std::unique_ptr<QTemporaryDir> files_;
    static inline std::unique_ptr<fixtures::FixtureServer> server_;
};

} // namespace orvane::testing
