// Keyed coding: what survives an archive, and what a receiver refuses.
#include "Linkwell/Coding.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

using namespace linkwell;
using json = nlohmann::json;

namespace {

// Both directions share one table, because the archive only refers to descriptors and the table
// holds them.
Object roundTrip(const Object& object, const ClassSet& allowed) {
    DescriptorTable table;
    json archived = archive(object, table);
    return unarchive(archived, allowed, table);
}

} // namespace

TEST(LinkwellCodingTest, PropertyListsRoundTrip) {
    Object::Dictionary inner{{"n", Object::null()}, {"t", Object::boolean(true)}};
    Object value = Object::dictionary(
        {{"list", Object::array({Object::integer(-3), Object::real(2.5), Object::string("ü")})},
         {"inner", Object::dictionary(inner)},
         {"data", Object::data({0, 1, 2, 250, 255})},
         {"date", Object::date({1.7e9})},
         {"big", Object::integer(9007199254740993)}});
    auto all = ClassSet::propertyList();
    Object copy = roundTrip(value, all);
    EXPECT_EQ(copy, value);
    // This is 2^53 + 1, the first positive integer a double cannot hold. A detour through floating
    // point would bring it back as 9007199254740992.
    EXPECT_EQ(*copy.asDictionary()->at("big").asInteger(), 9007199254740993);
    // Asks for the kind of number as well as its value, so a true that came back as a plain 1
    // would show.
    EXPECT_TRUE(copy.asDictionary()->at("inner").asDictionary()->at("t").isBooleanNumber());
    // Nil survives as the whole archived value, though archive() refuses it as an array element,
    // as MalformedArchivesAreRefused checks.
    EXPECT_TRUE(roundTrip(Object(), all).isNil());

    // Data of every length through base64.
    for (std::size_t n = 0; n < 7; ++n) {
        // Lengths 0 to 6 cover each remainder modulo three, and so base64 endings with no, two and
        // one padding characters.
        Object::Bytes bytes(n, 0xa5);
        const Object decoded = roundTrip(Object::data(bytes), all);
        EXPECT_EQ(*decoded.asData(), bytes);
    }
}

TEST(LinkwellCodingTest, JSONConversion) {
    // The value of "u" is 2^64 - 1, beyond a signed 64-bit integer. It is therefore compared as a
    // double below, and need not come back as the exact integer.
    json text = json::parse(R"({"a":[1,2.5,"x",null,true,{"b":{}}],"u":18446744073709551615})");
    Object object = Object::fromJSON(text);
    auto back = object.toJSON();
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)["a"], text["a"]);
    EXPECT_DOUBLE_EQ((*back)["u"].get<double>(), 18446744073709551615.0);
    // A date has no JSON form, and one such element makes the conversion of the whole array come
    // back empty.
    EXPECT_FALSE(Object::array({Object::date({0})}).toJSON());
}

TEST(LinkwellCodingTest, ClassSetsApplyToTheWholeObject) {
    Object strings = Object::array({Object::string("a")});
    // The set must name the container and what it holds. With the array class alone, the same
    // value is refused because of the string inside it.
    EXPECT_NO_THROW(roundTrip(strings, ClassSet{&WireClass::array(), &WireClass::string()}));
    EXPECT_THROW(roundTrip(strings, ClassSet{&WireClass::array()}), DecodingError);
    EXPECT_THROW(roundTrip(Object::array({Object::integer(1)}),
                           ClassSet{&WireClass::array(), &WireClass::string()}),
                 DecodingError);
    EXPECT_THROW(roundTrip(Object::string("a"), ClassSet{&WireClass::number()}), DecodingError);
}

TEST(LinkwellCodingTest, MalformedArchivesAreRefused) {
    ClassSet all = ClassSet::propertyList();
    DescriptorTable table;
    // Each entry breaks a different rule: an archive that is no object, a missing class name, a
    // payload of the wrong type, a null element, text that is not base64, and a class name the
    // decoder does not know.
    const char* refused[] = {
        R"("bare")",
        R"({"v":"no class"})",
        R"({"c":"String","v":3})",
        R"({"c":"Array","v":[null]})",
        R"({"c":"Data","v":"not base64!"})",
        R"({"c":"Unknown","v":1})",
    };
    for (const char* text : refused)
        EXPECT_THROW(unarchive(json::parse(text), all, table), DecodingError) << text;

    // Nesting beyond any honest depth.
    json deep{{"c", "String"}, {"v", "x"}};
    // Every pass wraps the value in one more array, 300 in all. Arrays and strings are both in the
    // set, so the depth is what must cause the refusal.
    for (int i = 0; i < 300; ++i)
        deep = json{{"c", "Array"}, {"v", json::array({deep})}};
    EXPECT_THROW(unarchive(deep, all, table), DecodingError);

    // JSON has no number for NaN, so it must fail while encoding and not reach a receiver.
    EXPECT_THROW(archive(Object::real(std::nan("")), table), EncodingError);
    EXPECT_THROW(archive(Object::array({Object()}), table), EncodingError);
}

TEST(LinkwellCodingTest, JSONAndArchivesShareOneNestingLimit) {
    // Lists inside lists, `levels` deep, around one text: what the JSON
    // reader accepts, the coder can send and the receiver decode.
    auto nestedJSON = [](int levels) {
        // With no levels this is the bare text "x"; with two it is [["x"]].
        json value = "x";
        for (int i = 0; i < levels; ++i)
            value = json::array({value});
        return value;
    };
    // Tests the limit from both sides: the deepest value allowed must survive the full trip, and
    // one more level must make fromJSON() return nil instead of throwing.
    for (int levels : {linkwell::maximumNestingDepth, linkwell::maximumNestingDepth + 1}) {
        Object object = Object::fromJSON(nestedJSON(levels));
        DescriptorTable table;
        if (levels <= linkwell::maximumNestingDepth) {
            ASSERT_FALSE(object.isNil()) << levels;
            EXPECT_EQ(unarchive(archive(object, table), ClassSet::propertyList(), table), object);
        } else {
            EXPECT_TRUE(object.isNil()) << levels;
        }
    }
    // The shape that would spend the reader's stack: 20,000 lists in 40 KB.
    const std::string deep = std::string(20000, '[') + std::string(20000, ']');
    // The JSON library parses this depth without trouble; it is fromJSON() that has to stop at the
    // limit.
    EXPECT_TRUE(Object::fromJSON(json::parse(deep)).isNil());
}

TEST(LinkwellCodingTest, DescriptorsAreTakenOnce) {
    int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // The handle takes over the descriptor. The plain number is kept for the comparison and for
    // the second table below.
    auto handle = FileHandle::adopt(UniqueFd(fd));
    Object two = Object::array({Object::fileHandle(handle), Object::fileHandle(handle)});
    DescriptorTable table;
    json archived = archive(two, table);
    EXPECT_EQ(table.size(), 2u); // one duplicate per occurrence
    Object back =
        unarchive(archived, ClassSet{&WireClass::array(), &WireClass::fileHandle()}, table);
    ASSERT_EQ(back.asArray()->size(), 2u);
    // A different number shows that the receiver got a duplicate and not the sender's own
    // descriptor.
    EXPECT_NE(back.asArray()->at(0).asFileHandle()->fd(), fd);

    // An archive naming the same descriptor twice is refused.
    json twice{
        {"c", "Array"},
        {"v", json::array({{{"c", "FileHandle"}, {"fd", 0}}, {{"c", "FileHandle"}, {"fd", 0}}})}};
    // The "fd" values in the archive are positions in this table, which has one entry. The first
    // element takes entry 0, so the second finds it already used.
    DescriptorTable one;
    one.add(fd);
    EXPECT_THROW(unarchive(twice, ClassSet{&WireClass::array(), &WireClass::fileHandle()}, one),
                 DecodingError);
}
