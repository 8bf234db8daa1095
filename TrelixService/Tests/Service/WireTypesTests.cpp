// The wire records and service errors: their JSON form (what the task
// writes), their keyed archives (what crosses a connection) and the tokens.
#include "TrelixServiceFramework/FFmpegProgress.h"
#include "TrelixServiceFramework/FFmpegRequest.h"
#include "TrelixServiceFramework/FFmpegStatus.h"
#include "TrelixServiceFramework/FFmpegVersion.h"
#include "TrelixServiceFramework/ServiceError.h"
#include "TrelixServiceFramework/UUID.h"

#include <clocale>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace trelix;
using linkwell::ClassSet;
using linkwell::DescriptorTable;
using linkwell::Object;
using json = nlohmann::json;

namespace {

// A keyed archive of one object, unarchived again with its own class allowed.
template <class T> std::shared_ptr<const T> roundTrip(const T& value) {
    // The same table serves both directions, since descriptors are kept there beside the JSON and
    // not within it.
    DescriptorTable table;
    json archived = linkwell::archive(Object::custom(std::make_shared<const T>(value)), table);
    // Only the record's own class is allowed, so the archive has to name exactly that class for
    // the object to come back.
    return linkwell::unarchive(archived, ClassSet{&T::codingClass()}, table).template as<T>();
}

// Unarchives hand-written fields as the class named.
Object unarchiveFields(const linkwell::WireClass& wireClass, json fields) {
    // Builds the archive's outer form by hand, the class name under "c" and the fields under "k".
    // That lets a test leave out or mistype a field, which an archive made from a real record
    // never does. The table starts empty because such fields refer to no descriptors.
    DescriptorTable table;
    return linkwell::unarchive(json{{"c", wireClass.name()}, {"k", std::move(fields)}},
                               ClassSet{&wireClass}, table);
}

} // namespace

// The codes beside the known ones are tried as well: 5, 124, 254 and 256 all fall to
// unexpectedExit. So does -1, which is not folded into 255, and so does 0, since a clean exit is
// no failure with a case of its own.
TEST(ServiceErrorTest, ExitCodesMapToCases) {
    struct Case {
        int exitCode;
        ServiceError expected;
    } cases[] = {{1, ServiceError::failure},          {2, ServiceError::insufficientArguments},
                 {3, ServiceError::invalidArgument},  {4, ServiceError::unknownRequest},
                 {123, ServiceError::hardExit},       {255, ServiceError::uncaughtSignal},
                 {0, ServiceError::unexpectedExit},   {5, ServiceError::unexpectedExit},
                 {124, ServiceError::unexpectedExit}, {254, ServiceError::unexpectedExit},
                 {256, ServiceError::unexpectedExit}, {-1, ServiceError::unexpectedExit}};
    for (const auto& c : cases)
        EXPECT_EQ(ServiceError::fromExitCode(c.exitCode), c.expected) << c.exitCode;
}

TEST(ServiceErrorTest, RawValuesErrorsAndJSON) {
    // Raw values run from 1 to 11; 0 and 12 are the nearest numbers outside and give no error
    // value.
    EXPECT_FALSE(ServiceError::fromRawValue(0));
    EXPECT_FALSE(ServiceError::fromRawValue(12));
    // Takes each value through both of its outside forms and back, the remote error by domain and
    // code and the JSON form, so a case missing from any of the mappings would show.
    for (int raw = 1; raw <= 11; ++raw) {
        auto error = ServiceError::fromRawValue(raw);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->rawValue(), raw);
        auto remote = error->asError();
        // Spelled out and not taken from errorDomain: both ends of a connection compare this text,
        // so a change to the constant should fail here.
        EXPECT_EQ(remote.domain, "com.quillmarsh.TrelixService.ServiceError");
        EXPECT_EQ(remote.code, raw);
        EXPECT_EQ(remote.localizedDescription, error->errorDescription());
        EXPECT_FALSE(remote.localizedDescription.empty());
        EXPECT_EQ(ServiceError::fromError(remote), error);
        EXPECT_EQ(ServiceError::fromJSON(error->toJSON()), error);
    }
    EXPECT_EQ(ServiceError(ServiceError::cancelled).errorDescription(),
              "The operation was cancelled.");
    EXPECT_EQ(ServiceError(ServiceError::inaccessibleFile).errorDescription(),
              "A file needed for the operation could not be opened.");
    // Another domain, or a code outside the table, is not a service error.
    EXPECT_FALSE(ServiceError::fromError({"com.quillmarsh.TrelixService.Other", 8, ""}));
    // The domain is right and the code is the first one past the table. The line before has the
    // opposite mix, a valid code under a foreign domain, so each condition is tested alone.
    EXPECT_FALSE(ServiceError::fromError({std::string(ServiceError::errorDomain), 12, ""}));
}

TEST(FFmpegStatusTest, JSONIsStrict) {
    auto status = FFmpegStatus::fromJSON(
        json::parse(R"({"domain":"unkown","message":"odd line","indent":2})"));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->domain(), FFmpegStatus::Domain::unkown);
    EXPECT_EQ(status->indent(), 2);
    EXPECT_EQ(FFmpegStatus::fromJSON(status->toJSON()), status);

    // Each text breaks one rule: a word that is not in the list, wrong letter case, a missing
    // member, a number for a text, a fraction, a boolean for a number, and an array in place of
    // the object. The JSON library's plain conversion to an integer would cut 1.5 down to 1, so
    // the reader has to check the value itself.
    const char* refused[] = {
        R"({"domain":"unknown","message":"m","indent":0})", // the wire word is "unkown"
        R"({"domain":"Error","message":"m","indent":0})",
        R"({"domain":"error","message":"m"})",
        R"({"domain":"error","message":3,"indent":0})",
        R"({"domain":"error","message":"m","indent":1.5})",
        R"({"domain":"error","message":"m","indent":true})",
        R"(["error","m",0])",
    };
    for (const char* text : refused)
        EXPECT_FALSE(FFmpegStatus::fromJSON(json::parse(text))) << text;
    // A number written as 4.0 is still whole and passes where 1.5 does not. An empty message is
    // allowed too.
    EXPECT_TRUE(
        FFmpegStatus::fromJSON(json::parse(R"({"domain":"os_log","message":"","indent":4.0})")));
}

TEST(FFmpegStatusTest, TextsAndLenientArchive) {
    FFmpegStatus status(FFmpegStatus::Domain::error, "Invalid data", 0);
    // The longer text is made for showing as an error, the one below it for a plain line; both
    // carry the domain word and the message.
    EXPECT_EQ(status.errorDescription(),
              "The operation could not be completed (error: Invalid data)");
    EXPECT_EQ(status.description(), "error: Invalid data");

    auto osLog = roundTrip(FFmpegStatus(FFmpegStatus::Domain::os_log, "from the log", 3));
    ASSERT_TRUE(osLog);
    EXPECT_EQ(osLog->domain(), FFmpegStatus::Domain::os_log);
    EXPECT_EQ(osLog->indent(), 3);

    // A domain word outside the eleven, or none, reads as unkown; the rest stays.
    for (json domain : {json{{"c", "String"}, {"v", "loud"}}, json()}) {
        // The fields as an archive holds them: texts are wrapped with their class, while the
        // indent stands as a bare number. The second round adds no domain at all, to cover the
        // missing field beside the unknown word.
        json fields{{"message", {{"c", "String"}, {"v", "kept"}}}, {"indent", 5}};
        if (!domain.is_null())
            fields["domain"] = domain;
        auto decoded = unarchiveFields(FFmpegStatus::codingClass(), fields).as<FFmpegStatus>();
        ASSERT_TRUE(decoded);
        // The archive reader falls back where the JSON reader refuses, so a status from a
        // connection keeps its message even if its domain means nothing here.
        EXPECT_EQ(decoded->domain(), FFmpegStatus::Domain::unkown);
        EXPECT_EQ(decoded->message(), "kept");
        EXPECT_EQ(decoded->indent(), 5);
    }
}

TEST(FFmpegProgressTest, OptionalMembersStayAbsent) {
    // The optional members are absent in two ways, bitrate as an explicit null and the other three
    // by not being there. Both must read the same.
    auto progress = FFmpegProgress::fromJSON(json::parse(
        R"({"frame":12,"fps":25,"input":0,"stream":0,"quality":28.0,"duplicateFrames":0,)"
        R"("droppedFrames":0,"finished":true,"bitrate":null})"));
    ASSERT_TRUE(progress);
    // This asks whether the values are present and not what they are, so a member wrongly read as
    // 0 would fail as well.
    EXPECT_FALSE(progress->bitrate || progress->totalSize || progress->outTime || progress->speed);
    // The null is not written back: an absent value leaves no key behind.
    EXPECT_FALSE(progress->toJSON().contains("bitrate"));
    // Parts without a value are left out of the text instead of being shown as zero.
    EXPECT_EQ(progress->description(), "frame 12, 25.0 fps, finished");

    auto copy = roundTrip(*progress);
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, *progress);
    EXPECT_FALSE(copy->totalSize);
}

TEST(FFmpegProgressTest, DescriptionAndFullRoundTrip) {
    FFmpegProgress progress;
    progress.frame = 120;
    progress.fps = 29.97;
    progress.outTime = 4;
    progress.totalSize = 512000;
    // The rate is rounded to one decimal, 29.97 to 30.0, and the time always gets two, 4 to 4.00s.
    // No dropped frames are mentioned while their count is 0.
    EXPECT_EQ(progress.description(), "frame 120, 30.0 fps, 4.00s, 512000 bytes");
    progress.droppedFrames = 3;
    progress.bitrate = 1411.2;
    // The bitrate takes its place before the size although it was set later: the order of the text
    // is fixed and does not follow the assignments.
    EXPECT_EQ(progress.description(),
              "frame 120, 30.0 fps, 4.00s, 1411.2 kbits/s, 512000 bytes, 3 dropped");

    // The members still at their defaults get values now, so one that was lost or swapped on the
    // way would make the copies below differ.
    progress.speed = 1.5;
    progress.input = 1;
    progress.stream = 2;
    progress.quality = -1;
    progress.duplicateFrames = 7;
    auto viaJSON = FFmpegProgress::fromJSON(progress.toJSON());
    ASSERT_TRUE(viaJSON);
    EXPECT_EQ(*viaJSON, progress);
    auto viaArchive = roundTrip(progress);
    ASSERT_TRUE(viaArchive);
    EXPECT_EQ(*viaArchive, progress);
}

TEST(FFmpegProgressTest, DescriptionIgnoresTheProcessLocale) {
    // The application runs with the user's locale, which may write "30,0".
    FFmpegProgress progress;
    progress.frame = 120;
    progress.fps = 29.97;
    progress.outTime = 4;
    progress.bitrate = 1411.2;
    // setlocale returns null and changes nothing if the locale is not installed. The text is still
    // made, and the test decides further down whether it proves anything.
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    const std::string text = progress.description();
    // The locale belongs to the whole process, so it is put back before anything can leave the
    // test early; otherwise later tests would run with it.
    std::setlocale(LC_ALL, "C");
    if (!german)
        GTEST_SKIP() << "no German locale here to prove it with";
    EXPECT_EQ(text, "frame 120, 30.0 fps, 4.00s, 1411.2 kbits/s");
}

TEST(FFmpegProgressTest, JSONRefusesWrongTypes) {
    json good = json::parse(R"({"frame":1,"fps":1,"input":0,"stream":0,"quality":0,)"
                            R"("duplicateFrames":0,"droppedFrames":0,"finished":false})");
    // The base record must be accepted, or the refusals below would say nothing about the single
    // member changed in each.
    ASSERT_TRUE(FFmpegProgress::fromJSON(good));
    // The last four rows lie just outside a signed 64-bit integer: the largest unsigned value,
    // then 2^63 as an integer and as a floating-point number, then the first double below -2^63,
    // which is 2048 further down. Converting such a double to an integer is undefined in C++, so
    // the range has to be checked first.
    struct Change {
        const char* key;
        json value;
    } changes[] = {{"frame", 1.5},
                   {"frame", "1"},
                   {"fps", true},
                   {"finished", 0},
                   {"bitrate", "fast"},
                   {"totalSize", 2.5},
                   {"speed", json::array()},
                   // Numbers no 64-bit integer holds, of each kind of JSON number.
                   {"frame", json::parse("18446744073709551615")},
                   {"frame", json::parse("9223372036854775808")},
                   {"frame", json::parse("9223372036854775808.0")},
                   {"totalSize", json::parse("-9223372036854777856.0")}};
    for (const auto& change : changes) {
        // A fresh copy each time, so the changes do not pile up and each refusal has one cause.
        json bad = good;
        bad[change.key] = change.value;
        EXPECT_FALSE(FFmpegProgress::fromJSON(bad)) << change.key << " " << change.value;
    }
    // droppedFrames is required even though it is often 0; unlike the bitrate it may not be left
    // out.
    json missing = good;
    missing.erase("droppedFrames");
    EXPECT_FALSE(FFmpegProgress::fromJSON(missing));
}

TEST(FFmpegVersionTest, JSONAndArchive) {
    auto version = FFmpegVersion::fromJSON(
        json::parse(R"({"version":"5.1.6","compiler":"gcc 12","ffmpegCopyright":"(c) 2000-2024",)"
                    R"("configuration":"--enable-gpl","libraries":{"libavutil":"57.28.100"}})"));
    ASSERT_TRUE(version);
    EXPECT_EQ(version->libraries.at("libavutil"), "57.28.100");
    auto copy = roundTrip(*version);
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, *version);

    // First the libraries table is missing, then it holds a number where a version text belongs.
    // The JSON reader refuses both.
    EXPECT_FALSE(FFmpegVersion::fromJSON(json::parse(
        R"({"version":"5","compiler":"c","ffmpegCopyright":"x","configuration":"y"})")));
    EXPECT_FALSE(FFmpegVersion::fromJSON(json::parse(
        R"({"version":"5","compiler":"c","ffmpegCopyright":"x","configuration":"y","libraries":{"a":1}})")));

    // A table holding anything but texts archives as an empty table.
    json fields{
        {"version", {{"c", "String"}, {"v", "5"}}},
        {"libraries", {{"c", "Dictionary"}, {"v", {{"libavutil", {{"c", "Number"}, {"v", 57}}}}}}}};
    // The archive reader is milder with the same kind of fault: the table comes out empty, the
    // version beside it is kept, and the members that were not in the archive read as empty texts.
    auto lenient = unarchiveFields(FFmpegVersion::codingClass(), fields).as<FFmpegVersion>();
    ASSERT_TRUE(lenient);
    EXPECT_EQ(lenient->version(), "5");
    EXPECT_TRUE(lenient->libraries.empty());
    EXPECT_EQ(lenient->compiler(), "");
}

TEST(FFmpegRequestTest, ArchiveIsStrict) {
    FFmpegRequest request("-ffmpeg", {"-i", "in", "out"});
    auto copy = roundTrip(request);
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, request);
    // An empty argument list is valid; what the cases below reject is a list that is absent.
    EXPECT_TRUE(roundTrip(FFmpegRequest("-version", {})));

    json word{{"c", "String"}, {"v", "-ffmpeg"}};
    json list{{"c", "Array"}, {"v", json::array({{{"c", "String"}, {"v", "a"}}})}};
    json numberList{{"c", "Array"}, {"v", json::array({{{"c", "Number"}, {"v", 1}}})}};
    DescriptorTable table;
    // Without its arguments, without its request word, or with a number among the arguments, a
    // request does not decode at all. Nothing is filled in, unlike in the status and version
    // records.
    EXPECT_THROW(unarchiveFields(FFmpegRequest::codingClass(), {{"request", word}}),
                 linkwell::DecodingError);
    EXPECT_THROW(unarchiveFields(FFmpegRequest::codingClass(), {{"arguments", list}}),
                 linkwell::DecodingError);
    EXPECT_THROW(unarchiveFields(FFmpegRequest::codingClass(),
                                 {{"request", word}, {"arguments", numberList}}),
                 linkwell::DecodingError);
    // The same hand-written parts, put together properly, do decode, so the failures above come
    // from what was missing or mistyped and not from the way the fields were written.
    EXPECT_NO_THROW(
        unarchiveFields(FFmpegRequest::codingClass(), {{"request", word}, {"arguments", list}}));
}

TEST(FFmpegRequestTest, Tokens) {
    // Parsing accepts lower case, and text() gives upper case, so the tokens made from this value
    // are in upper case too.
    auto uuid = *UUID::parse("0f8e5a3c-1b2d-4e5f-8a9b-0c1d2e3f4a5b");
    EXPECT_EQ(uuid.text(), "0F8E5A3C-1B2D-4E5F-8A9B-0C1D2E3F4A5B");
    EXPECT_EQ(FFmpegRequest::token(uuid), "\x01trelix.fd.0F8E5A3C-1B2D-4E5F-8A9B-0C1D2E3F4A5B\x01");

    std::string kept = FFmpegRequest::scratchToken(uuid, true);
    EXPECT_EQ(kept, "\x01trelix.scratch.keep.0F8E5A3C-1B2D-4E5F-8A9B-0C1D2E3F4A5B\x01");
    // An id of nullopt marks an argument that is no scratch token. The closing control character
    // may be missing, and an id in lower case is returned as it was written. Refused are a
    // descriptor token, an id that is not a UUID, an id made of path parts, and a token that does
    // not start the argument, as in "pass=".
    struct Case {
        std::string argument;
        std::optional<std::string> id;
        bool retained;
    } cases[] = {
        {kept, uuid.text(), true},
        {kept.substr(0, kept.size() - 1), uuid.text(), true},
        {FFmpegRequest::scratchToken(uuid, false), uuid.text(), false},
        {"\x01trelix.scratch.0f8e5a3c-1b2d-4e5f-8a9b-0c1d2e3f4a5b\x01",
         "0f8e5a3c-1b2d-4e5f-8a9b-0c1d2e3f4a5b", false},
        {FFmpegRequest::token(uuid), std::nullopt, false},
        {"\x01trelix.scratch.keep.not-a-uuid\x01", std::nullopt, false},
        {"\x01trelix.scratch.../../etc\x01", std::nullopt, false},
        {"pass=" + kept, std::nullopt, false},
    };
    for (const auto& c : cases) {
        auto scratch = FFmpegRequest::scratch(c.argument);
        // Fatal, because the expected id is dereferenced below: from here on both sides have a
        // value or neither has.
        ASSERT_EQ(scratch.has_value(), c.id.has_value()) << c.argument;
        if (scratch) {
            EXPECT_EQ(scratch->id, *c.id);
            EXPECT_EQ(scratch->isRetained, c.retained);
        }
    }
}

TEST(UUIDTest, ParseAndRandom) {
    // One fault in each: no hyphens, a letter that is no hexadecimal digit, and one digit too few.
    EXPECT_FALSE(UUID::parse("0f8e5a3c1b2d4e5f8a9b0c1d2e3f4a5b"));
    EXPECT_FALSE(UUID::parse("0f8e5a3c-1b2d-4e5f-8a9b-0c1d2e3f4a5g"));
    EXPECT_FALSE(UUID::parse("0f8e5a3c-1b2d-4e5f-8a9b-0c1d2e3f4a5"));
    auto a = UUID::random();
    auto b = UUID::random();
    EXPECT_NE(a, b);
    EXPECT_EQ(UUID::parse(a.text()), a);
    // Index 14 follows the first two groups with their hyphens (8 + 1 + 4 + 1) and holds the
    // version digit, which is 4 for random UUIDs.
    EXPECT_EQ(a.text()[14], '4');
}
