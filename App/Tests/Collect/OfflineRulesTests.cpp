// The offline rules form: each control writes its rule (and only when the
// user acts on it), pickers fall back as the stored values demand, and the
// collections' toggles follow the library.
#include "BrowseFixture.h"
#include "Collect/OfflineRulesView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSignalSpy>

using namespace orvane;
using namespace orvane::testing;

namespace {

// The seven numbers are the limits the form offers; the tests pick 50 from them and store 33 and
// 20.5 as values outside them.
class OfflineRulesTest : public BrowseFixture {
protected:
    OfflineRulesTest() : form(*library, {5, 10, 20, 50, 100, 200, 500}) {}

    // ASSERT_NE needs a void function, so a missing control is recorded as a failure here and null
    // goes back to the caller.
    template <typename T> T* control(const QString& name) const {
        auto* found = form.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // QComboBox emits activated only for a user's choice, and setCurrentIndex alone does not count
    // as one. The signal is therefore emitted by hand after the index is set, as a real pick would
    // do it.
    void choose(const QString& picker, const QString& text) {
        auto* box = control<QComboBox>(picker);
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    // Reads the rules through a round trip of the library, not from the form or from memory. If
    // nothing comes back, the result is default rules.
    OfflineRules stored() {
        const auto org = library->roundTrip();
        return org ? org->rules : OfflineRules{};
    }
    // Puts text, order and state into one list, so a single comparison covers all three: a checked
    // box for Talks gives "Everything in Talks [on]".
    QStringList collectionToggles() const {
        QStringList texts;
        for (const QCheckBox* box : form.findChildren<QCheckBox*>())
            if (box->objectName().startsWith(QStringLiteral("rule-collection-")))
                texts.append(box->text() +
                             (box->isChecked() ? QStringLiteral(" [on]") : QString()));
        return texts;
    }

    // A member of the derived class, so it is built after the fixture's library and destroyed
    // before it.
    OfflineRulesView form;
};

TEST_F(OfflineRulesTest, EachControlWritesItsRule) {
    control<QCheckBox>(QStringLiteral("rule-removeFinished"))->click();
    EXPECT_TRUE(stored().removeFinished);
    choose(QStringLiteral("rule-limit"), QStringLiteral("50 GB"));
    EXPECT_EQ(stored().limitGB, 50);
    choose(QStringLiteral("rule-quality"), QStringLiteral("Best (up to 4K, VP9)"));
    EXPECT_EQ(stored().quality, DownloadQuality::best);

    auto* toggle = control<QCheckBox>(QStringLiteral("rule-upNext"));
    auto* count = control<QComboBox>(QStringLiteral("rule-upNextCount"));
    EXPECT_FALSE(toggle->isChecked());
    // Off is a count of 0, which is not among the choices; the disabled picker shows 3, the count
    // that switching on will store.
    EXPECT_EQ(count->currentText(), QStringLiteral("3"));
    EXPECT_FALSE(count->isEnabled());
    toggle->click();
    EXPECT_EQ(stored().upNextCount, 3);
    EXPECT_TRUE(count->isEnabled());
    choose(QStringLiteral("rule-upNextCount"), QStringLiteral("10"));
    EXPECT_EQ(stored().upNextCount, 10);
    // Switching off overwrites the 10 with 0, so the earlier choice is gone from the stored rules
    // and the next switching on starts from 3.
    toggle->click();
    EXPECT_EQ(stored().upNextCount, 0);
    EXPECT_EQ(count->currentText(), QStringLiteral("3"));
    toggle->click();
    EXPECT_EQ(stored().upNextCount, 3) << "on again is 3, not the last choice";

    // The other rules were left as they were.
    const OfflineRules rules = stored();
    EXPECT_TRUE(rules.removeFinished);
    EXPECT_EQ(rules.limitGB, 50);
    EXPECT_EQ(rules.quality, DownloadQuality::best);
}

TEST_F(OfflineRulesTest, ShowingStoredValuesWritesNothingAndOddValuesLeavePickersBlank) {
    struct Case {
        std::int64_t upNextCount;
        double limitGB;
        QString countShown; // empty: blank
        QString limitShown;
    };
    // Each row replaces the two rules left by the row before. In the third, 4 and 33 match no
    // option, so both pickers go blank; in the last, 20.5 must not pass for 20 GB.
    const Case cases[] = {
        {0, 20, QStringLiteral("3"), QStringLiteral("20 GB")},
        {5, 500, QStringLiteral("5"), QStringLiteral("500 GB")},
        {4, 33, QString(), QString()}, // neither among the options
        {1, 20.5, QStringLiteral("1"), QString()},
    };
    for (const Case& c : cases) {
        Organization org = library->org();
        org.rules.upNextCount = c.upNextCount;
        org.rules.limitGB = c.limitGB;
        // Worked out before setOrg, since afterwards the two sides would be equal. Rules that are
        // already in place should signal nothing and changed ones once, so an extra signal means
        // the form wrote to the library.
        const int expected = library->org().rules == org.rules ? 0 : 1;
        QSignalSpy changes(library.get(), &Library::orgChanged);
        library->setOrg(org);
        settle(0);
        EXPECT_EQ(changes.count(), expected) << "the form wrote back what it showed";
        EXPECT_EQ(control<QComboBox>(QStringLiteral("rule-upNextCount"))->currentText(),
                  c.countShown)
            << c.upNextCount;
        EXPECT_EQ(control<QComboBox>(QStringLiteral("rule-limit"))->currentText(), c.limitShown)
            << c.limitGB;
        // A blank picker must not disturb the rule behind it: 4 and 33 stay stored although
        // neither can be shown.
        EXPECT_EQ(library->org().rules.upNextCount, c.upNextCount);
        EXPECT_EQ(library->org().rules.limitGB, c.limitGB);
    }
    EXPECT_EQ(control<QComboBox>(QStringLiteral("rule-limit"))->count(), 7)
        << "a stored limit is not added to the options";
}

TEST_F(OfflineRulesTest, CollectionTogglesFollowTheLibrary) {
    EXPECT_TRUE(collectionToggles().isEmpty()) << "only Watch Later without user collections";
    auto* watchLater = control<QCheckBox>(QStringLiteral("rule-watchLater"));
    EXPECT_EQ(watchLater->text(), QStringLiteral("Videos I add to Watch Later"));
    watchLater->click();
    EXPECT_TRUE(library->watchLater().downloadAll);
    // Watch Later is expected at the front of the stored collections, ahead of those the user
    // creates.
    EXPECT_TRUE(library->roundTrip()->collections.front().downloadAll);

    const QUuid films = library->createCollection(QStringLiteral("Films"));
    const QUuid talks = library->createCollection(QStringLiteral("Talks"));
    settle(0);
    EXPECT_EQ(collectionToggles(), (QStringList{QStringLiteral("Everything in Films"),
                                                QStringLiteral("Everything in Talks")}));
    // The box is named after the collection's id without braces, not its title, so two collections
    // stay distinct whatever they are called.
    form.findChild<QCheckBox*>(QStringLiteral("rule-collection-") +
                               talks.toString(QUuid::WithoutBraces))
        ->click();
    EXPECT_TRUE(library->collection(talks)->downloadAll);
    EXPECT_FALSE(library->collection(films)->downloadAll);
    EXPECT_EQ(collectionToggles(), (QStringList{QStringLiteral("Everything in Films"),
                                                QStringLiteral("Everything in Talks [on]")}));

    library->rename(films, QStringLiteral("Cinema"));
    library->deleteCollection(talks);
    settle(0);
    // findChildren also returns hidden boxes, so the toggle of the deleted collection must be
    // gone, not merely out of sight.
    EXPECT_EQ(collectionToggles(), QStringList{QStringLiteral("Everything in Cinema")});
}

} // namespace
