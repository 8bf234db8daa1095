// The order of caption translation languages and which ones are offered.
#include "PlayerScreen/TranslationLanguages.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace orvane;

namespace {

class TranslationLanguagesTest : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

QStringList list(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* item : items)
        out << QString::fromUtf8(item);
    return out;
}

} // namespace

TEST_F(TranslationLanguagesTest, PreferredFirstThenOthersByName) {
    struct Case {
        QStringList codes, preferred;
        TranslationLanguages::Ordered expected;
    };
    const std::vector<Case> cases{
        {list({"fr", "de", "es", "en"}),
         list({"en-US", "de"}),
         {list({"en", "de"}), list({"fr", "es"})}},
        // zh of zh-Hans does not match the code zh-Hans, which sorts with the others.
        {list({"zh-Hans", "ar"}), list({"zh-Hans"}), {{}, list({"ar", "zh-Hans"})}},
        {list({"de", "en"}), list({"en-GB", "en", "en-US"}), {list({"en"}), list({"de"})}},
        // A repeated code: once among the preferred, as often as given among the others.
        {list({"it", "it", "en", "en"}), list({"en"}), {list({"en"}), list({"it", "it"})}},
        {list({"sv", "nl", "da"}), {}, {{}, list({"da", "nl", "sv"})}},
        {{}, list({"en"}), {}},
        // Preferred matching is exact: "EN" is not "en".
        {list({"EN"}), list({"en"}), {{}, list({"EN"})}},
        // No language in the identifier: skipped.
        {list({"en"}), list({"und", "en"}), {list({"en"}), {}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TranslationLanguages::ordered(c.codes, c.preferred), c.expected)
            << c.codes.join(u',').toStdString() << " / " << c.preferred.join(u',').toStdString();
}

TEST_F(TranslationLanguagesTest, NamesAreTitleCasedOrTheCode) {
    EXPECT_EQ(TranslationLanguages::displayName(QStringLiteral("fr")), QStringLiteral("French"));
    EXPECT_EQ(TranslationLanguages::displayName(QStringLiteral("zzq")), QStringLiteral("zzq"));
    QLocale::setDefault(QLocale(QStringLiteral("fr_FR")));
    // French writes language names in lower case; the menu capitalizes them.
    EXPECT_EQ(TranslationLanguages::displayName(QStringLiteral("de")), QStringLiteral("Allemand"));
}

TEST_F(TranslationLanguagesTest, TrackLanguagesAreNotOfferedAgain) {
    EXPECT_EQ(TranslationLanguages::offered(list({"en", "EN", "de", "fr-CA", "pt"}),
                                            list({"en-US", "fr"})),
              list({"de", "fr-CA", "pt"}));
    EXPECT_EQ(TranslationLanguages::offered(list({"en"}), list({"en"})), QStringList());
}
