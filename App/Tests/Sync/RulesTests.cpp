// The rules form: what each control writes, that the state file is written
// before the poll that follows, and how values outside the pickers' options
// and collections that no longer exist are treated.
#include "Sync/SyncRulesView.h"
#include "SyncPolling.h"
#include "SyncViewFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QSignalSpy>

using namespace orvane;
using namespace orvane::testing;

namespace {

class RulesTest : public SyncViewFixture {
protected:
    SyncRulesView& showRules() {
        rules = new SyncRulesView(views(), sync());
        host(*rules, {700, 700});
        settle(0);
        return *rules;
    }
    template <typename T> T* find(const char* name) const {
        return rules->findChild<T*>(QString::fromLatin1(name));
    }
    const sync::SyncRules& current() { return sync().saved().rules; }
    // The rules as the state file holds them now.
    QString stateFile() const {
        QFile file(model->sync()->savedPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    void choose(QComboBox& picker, const QString& text) {
        const int index = picker.findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        picker.setCurrentIndex(index);
        emit picker.activated(index);
        settle(0);
    }

    SyncRulesView* rules = nullptr;
};

TEST_F(RulesTest, UpNextToggleAndCount) {
    setRules([](sync::SyncRules& r) { r.upNextCount = 0; });
    showRules();
    auto* toggle = find<QCheckBox>("sync-rules-upnext");
    auto* count = find<QComboBox>("sync-rules-upnext-count");
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(count->currentText(), "3");
    EXPECT_FALSE(count->isEnabled());
    toggle->click();
    settle(0);
    EXPECT_EQ(current().upNextCount, 3);
    EXPECT_TRUE(count->isEnabled());

    choose(*count, "10");
    EXPECT_EQ(current().upNextCount, 10);
    toggle->click();
    settle(0);
    EXPECT_EQ(current().upNextCount, 0);
    toggle->click();
    settle(0);
    EXPECT_EQ(current().upNextCount, 3);

    // A count set from a phone that the picker does not offer shows blank.
    setRules([](sync::SyncRules& r) { r.upNextCount = 4; });
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(count->currentIndex(), -1);
}

TEST_F(RulesTest, EachChangeWritesTheStateFileBeforeThePoll) {
    showRules();
    struct Case {
        const char* name;
        std::function<void()> act;
        std::function<bool(const sync::SyncRules&)> written;
    };
    const std::vector<Case> cases{
        {"accept links", [&] { find<QCheckBox>("sync-rules-accept-links")->click(); },
         [](const sync::SyncRules& r) {
             return !r.acceptLinks;
         }},
        {"remove finished", [&] { find<QCheckBox>("sync-rules-remove-finished")->click(); },
         [](const sync::SyncRules& r) {
             return !r.removeFinished;
         }},
        {"limit", [&] { choose(*find<QComboBox>("sync-rules-limit"), "25 GB"); },
         [](const sync::SyncRules& r) {
             return r.limitGB == 25;
         }},
        {"count", [&] { choose(*find<QComboBox>("sync-rules-upnext-count"), "5"); },
         [](const sync::SyncRules& r) {
             return r.upNextCount == 5;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The poll's first visible step: the engine tests the folder. The
        // state file must already hold the new rules then.
        std::optional<QString> fileAtPoll;
        const auto connection = QObject::connect(&sync(), &Sync::queueChanged, [&] {
            if (!fileAtPoll)
                fileAtPoll = stateFile();
        });
        const QString before = stateFile();
        c.act();
        // The file is written on the folder's worker, ahead of the poll's
        // reading there; the poll the change asked for ends too.
        EXPECT_TRUE(waitUntil([&] { return stateFile() != before; }, 10000));
        pollAndWait(sync());
        settle(0);
        QObject::disconnect(connection);
        EXPECT_TRUE(c.written(current()));
        if (fileAtPoll) {
            EXPECT_EQ(*fileAtPoll, stateFile());
        }
    }
    EXPECT_EQ(find<QComboBox>("sync-rules-limit")->currentText(), "25 GB");
    EXPECT_EQ(current().limitGB, 25);
}

TEST_F(RulesTest, RefreshingNeverWrites) {
    showRules();
    QSignalSpy saved(&sync(), &Sync::savedChanged);
    rules->refresh();
    find<QComboBox>("sync-rules-limit")->setCurrentIndex(0);
    find<QCheckBox>("sync-rules-accept-links")->setChecked(false);
    settle(0);
    EXPECT_EQ(saved.count(), 0);
    EXPECT_EQ(current().limitGB, 15);
    EXPECT_TRUE(current().acceptLinks);
}

TEST_F(RulesTest, CollectionTogglesKeepEachIDOnce) {
    const QUuid mix = makeCollection("Mix & Match", {});
    const QUuid talks = makeCollection("Talks", {});
    const QString mixID = mix.toString(QUuid::WithoutBraces).toUpper();
    const QString talksID = talks.toString(QUuid::WithoutBraces).toUpper();
    const std::string gone = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    setRules([&](sync::SyncRules& r) {
        r.collections = {mixID.toStdString(), gone, mixID.toStdString()};
    });
    showRules();
    // Watch Later first, in the library's order; nothing for the vanished one.
    QStringList ids = rules->collectionIDs();
    ASSERT_EQ(ids.size(), 3);
    EXPECT_EQ(ids[1], mixID);
    EXPECT_EQ(ids[2], talksID);
    EXPECT_EQ(rules->collectionToggle(mixID)->text(), "Everything in Mix && Match");
    EXPECT_TRUE(rules->collectionToggle(mixID)->isChecked());
    EXPECT_FALSE(rules->collectionToggle(talksID)->isChecked());

    rules->collectionToggle(talksID)->click();
    settle(0);
    EXPECT_EQ(current().collections,
              (std::vector<std::string>{mixID.toStdString(), gone, mixID.toStdString(),
                                        talksID.toStdString()}));
    // Switching on again moves it to the end, once.
    rules->collectionToggle(mixID)->click();
    settle(0);
    rules->collectionToggle(mixID)->click();
    settle(0);
    EXPECT_EQ(current().collections,
              (std::vector<std::string>{gone, talksID.toStdString(), mixID.toStdString()}));
    rules->collectionToggle(talksID)->click();
    settle(0);
    EXPECT_EQ(current().collections, (std::vector<std::string>{gone, mixID.toStdString()}));
}

} // namespace
