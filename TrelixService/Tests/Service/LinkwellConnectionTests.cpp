// Connections and listeners over real socket pairs: typed messages, replies
// that come exactly once, descriptors, order, large messages, refusal of
// classes an interface does not allow, and the service factory.
#include "Linkwell/Connection.h"
#include "Linkwell/Listener.h"
#include "Linkwell/ServiceCatalog.h"
#include "Linkwell/XPCListenerDelegate.h"
#include "Linkwell/XPCServiceFactory.h"
#include "Linkwell/XPCServiceFactoryProxy.h"
#include "ServiceTestSupport.h"

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using namespace linkwell;
using trelix::testing::eventually;
using namespace std::chrono_literals;

namespace {

// A small protocol of our own, to drive the transport directly.
class EchoProtocol {
public:
    virtual ~EchoProtocol() = default;
    virtual void echo(Object value, ReplyBlock reply) = 0;
    // The selector also carries a text, but the dispatcher passes on just the reply block.
    virtual void hold(ReplyBlock reply) = 0;
    virtual void note(std::string text) = 0;
    virtual void read(FileHandle handle, ReplyBlock reply) = 0;
};

constexpr const char* echoSelector = "echo:reply:";
constexpr const char* holdSelector = "hold:reply:";
constexpr const char* noteSelector = "note:";
constexpr const char* readSelector = "read:reply:";
// EchoProtocol has no method for this one. It exists for its argument class, a number, which a
// test breaks on purpose.
constexpr const char* strictSelector = "strict:";

// Both ends use this description: the service exports it and the clients set it as their remote
// interface. Each entry gives the selector, the classes allowed for each argument, whether a reply
// is expected, and the classes allowed in that reply.
Interface echoInterface() {
    ClassSet text{&WireClass::string()};
    ClassSet any = ClassSet::propertyList();
    std::vector<Interface::Method> methods{
        {echoSelector, {any}, true, {any}},
        {holdSelector, {text}, true, {text}},
        {noteSelector, {text}, false, {}},
        {readSelector, {ClassSet{&WireClass::fileHandle()}}, true, {text}},
        {strictSelector, {ClassSet{&WireClass::number()}}, false, {}},
    };
    // Returns false only when the target is not an EchoProtocol. The unchecked dereferences of
    // asString() and asFileHandle() rely on the class sets above having been applied to the
    // arguments before dispatch.
    auto dispatcher = [](ExportedObject& target, Invocation&& invocation) {
        auto* echo = dynamic_cast<EchoProtocol*>(&target);
        if (!echo)
            return false;
        auto& args = invocation.arguments;
        if (invocation.selector == echoSelector)
            echo->echo(args[0], std::move(invocation.reply));
        else if (invocation.selector == holdSelector)
            echo->hold(std::move(invocation.reply));
        else if (invocation.selector == noteSelector)
            echo->note(*args[0].asString());
        else if (invocation.selector == readSelector)
            echo->read(*args[0].asFileHandle(), std::move(invocation.reply));
        return true;
    };
    // The proxy factory returns an empty value because these tests send by selector and never ask
    // for a typed proxy.
    return Interface("EchoProtocol", std::move(methods), dispatcher,
                     [](std::shared_ptr<Connection>, ErrorHandler) { return std::any(); });
}

// The far end of the connections under test. One mutex guards all its recorded state, and hold(),
// note() and openGate() signal the one condition variable, so a test can lock the mutex and wait
// for the state it needs. Accepting a connection records it without a signal.
class EchoService : public XPCAnonymousListenerDelegate, public EchoProtocol {
public:
    EchoService() : XPCAnonymousListenerDelegate(echoInterface()) {}

    // Keeps each connection so that a test can count them or close one from the service's side.
    // The inner scope releases the mutex before the base class does its part.
    bool shouldAcceptNewConnection(const std::shared_ptr<Connection>& connection) override {
        {
            std::lock_guard lock(mutex);
            accepted.push_back(connection);
        }
        return XPCAnonymousListenerDelegate::shouldAcceptNewConnection(connection);
    }
    void echo(Object value, ReplyBlock reply) override { reply({std::move(value)}); }
    // Stores the block unanswered. The test then decides whether to call it or destroy it, and
    // destroying it unused is what the sender sees as an abandoned reply.
    void hold(ReplyBlock reply) override {
        std::lock_guard lock(mutex);
        held.push_back(std::move(reply));
        changed.notify_all();
    }
    // "block" keeps the service's queue stuck until the test opens the gate
    // (or half a minute passes), so a sender that waited for it would show.
    void note(std::string text) override {
        std::unique_lock lock(mutex);
        if (text == "block") {
            blocking = true;
            changed.notify_all();
            // The wait releases the mutex, so a test can still lock it and read the flags while
            // this call is stuck. The text "block" is recorded only after the wait ends, and then
            // counts as a note like the others.
            changed.wait_for(lock, 30s, [this] { return gateOpen; });
            blocking = false;
        }
        notes.push_back(std::move(text));
        changed.notify_all();
    }
    void openGate() {
        std::lock_guard lock(mutex);
        // The gate never closes again, so a later "block" would pass straight through.
        gateOpen = true;
        changed.notify_all();
    }
    void read(FileHandle handle, ReplyBlock reply) override {
        char buffer[64] = {};
        // Reading at offset 0 does not depend on the file position, which duplicated descriptors
        // share. At most 63 bytes are read, and an empty file or a failed read is answered with an
        // empty string.
        ssize_t n = ::pread(handle.fd(), buffer, sizeof buffer - 1, 0);
        reply({Object::string(n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "")});
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::shared_ptr<Connection>> accepted;
    std::vector<ReplyBlock> held;
    std::vector<std::string> notes;
    // True only while note() waits at the gate; it turns false when the gate opens or the 30
    // seconds run out.
    bool blocking = false;
    bool gateOpen = false;
};

// Answers of the messages one test sends, by kind.
struct Answers {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<Object>> replies;
    std::vector<RemoteError> errors;

    // The handler refers to this object, so the object must still exist when the reply arrives.
    // The same holds for onError().
    ReplyHandler onReply() {
        return [this](std::vector<Object> arguments) {
            std::lock_guard lock(mutex);
            replies.push_back(std::move(arguments));
            changed.notify_all();
        };
    }
    ErrorHandler onError() {
        return [this](const RemoteError& error) {
            std::lock_guard lock(mutex);
            errors.push_back(error);
            changed.notify_all();
        };
    }
    // Counts replies and errors together, so an unexpected error ends the wait early instead of
    // using up the timeout. The caller must then check which of the two arrived. Returns false on
    // timeout.
    bool waitForTotal(std::size_t count, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout,
                                [&] { return replies.size() + errors.size() >= count; });
    }
};

class LinkwellConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        service = std::make_shared<EchoService>();
        service->resume();
        client = connectClient();
    }

    // The interface is set before resume(), so it is in place before the first message. The
    // endpoint comes straight from the anonymous listener, with no catalog entry involved.
    std::shared_ptr<Connection> connectClient() {
        auto connection = Connection::connect(service->endpoint());
        connection->setRemoteObjectInterface(echoInterface());
        connection->resume();
        return connection;
    }

    std::shared_ptr<EchoService> service;
    std::shared_ptr<Connection> client;
    Answers answers;
};

} // namespace

TEST_F(LinkwellConnectionTest, RepliesCarryStructuredValues) {
    Object value = Object::dictionary(
        {{"list", Object::array({Object::integer(1), Object::null(), Object::string("two")})},
         {"flag", Object::boolean(false)}});
    client->sendWithReply(echoSelector, {value}, answers.onReply(), answers.onError());
    ASSERT_TRUE(answers.waitForTotal(1));
    ASSERT_EQ(answers.replies.size(), 1u);
    EXPECT_EQ(answers.replies[0][0], value);

    // A second connection to the same listener reaches the same object.
    auto second = connectClient();
    second->sendWithReply(echoSelector, {Object::string("again")}, answers.onReply(),
                          answers.onError());
    ASSERT_TRUE(answers.waitForTotal(2));
    // Index 1 is certain to be the second connection's answer, because the first answer was
    // awaited before this message was sent.
    EXPECT_EQ(*answers.replies[1][0].asString(), "again");
    std::lock_guard lock(service->mutex);
    // One connection from SetUp() and one from this test, both accepted by the same listener.
    EXPECT_EQ(service->accepted.size(), 2u);
}

TEST_F(LinkwellConnectionTest, LargeMessagesArriveWhole) {
    // This makes 3,145,745 bytes. The loop puts a letter at every 4099th byte, such as 'a' at 0
    // and 'r' at 4099, so a piece that was lost, repeated or out of place would change the text
    // and not just its length.
    std::string big(3 * 1024 * 1024 + 17, 'x');
    for (std::size_t i = 0; i < big.size(); i += 4099)
        big[i] = static_cast<char>('a' + i % 26);
    client->sendWithReply(echoSelector, {Object::string(big)}, answers.onReply(),
                          answers.onError());
    ASSERT_TRUE(answers.waitForTotal(1, 20s));
    ASSERT_EQ(answers.replies.size(), 1u);
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of text.
    EXPECT_TRUE(*answers.replies[0][0].asString() == big);
}

TEST_F(LinkwellConnectionTest, FileHandlesTravelAsDuplicates) {
    trelix::testing::TemporaryDirectory folder;
    trelix::testing::writeFile(folder.file("a"), "contents of a");
    int fd = ::open(folder.file("a").c_str(), O_RDONLY | O_CLOEXEC);
    // The handle gets a descriptor of its own, so the test still owns the original and must close
    // it.
    client->sendWithReply(readSelector, {Object::fileHandle(FileHandle::duplicating(fd))},
                          answers.onReply(), answers.onError());
    ::close(fd); // the receiver has its own copy
    ASSERT_TRUE(answers.waitForTotal(1));
    ASSERT_EQ(answers.replies.size(), 1u);
    EXPECT_EQ(*answers.replies[0][0].asString(), "contents of a");
}

TEST_F(LinkwellConnectionTest, MessagesAreHandledInOrder) {
    // No replies are asked for, so the service's notes are the only evidence of arrival. The
    // numbers as text expose a message that was lost, repeated or swapped.
    for (int i = 0; i < 2000; ++i)
        client->send(noteSelector, {Object::string(std::to_string(i))}, nullptr);
    std::unique_lock lock(service->mutex);
    ASSERT_TRUE(
        service->changed.wait_for(lock, 10s, [&] { return service->notes.size() == 2000; }));
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(service->notes[static_cast<std::size_t>(i)], std::to_string(i));
}

TEST_F(LinkwellConnectionTest, SendingNeverWaitsForASlowPeer) {
    client->send(noteSelector, {Object::string("block")}, nullptr);
    {
        // The sends below prove something only once the service is really stuck, so wait for that
        // first.
        std::unique_lock lock(service->mutex);
        ASSERT_TRUE(service->changed.wait_for(lock, 10s, [&] { return service->blocking; }));
    }
    std::string chunk(512 * 1024, 'n');
    for (int i = 0; i < 40; ++i) // 20 MiB, far beyond what the socket buffers hold
        client->send(noteSelector, {Object::string(chunk)}, nullptr);
    {
        std::lock_guard lock(service->mutex);
        // If the sends had waited for the peer, note() would have run into its 30-second limit and
        // cleared the flag. The notes are still empty because even "block" is recorded only after
        // the gate.
        EXPECT_TRUE(service->blocking) << "the sends waited until the peer gave up blocking";
        EXPECT_TRUE(service->notes.empty());
    }
    // Must come before the lock below, since openGate() takes the same mutex.
    service->openGate();
    std::unique_lock lock(service->mutex);
    // 41 notes are "block" itself and the 40 chunks.
    EXPECT_TRUE(service->changed.wait_for(lock, 20s, [&] { return service->notes.size() == 41; }));
}

TEST_F(LinkwellConnectionTest, AReplyComesExactlyOnce) {
    // Answered twice: the second answer goes nowhere.
    client->sendWithReply(holdSelector, {Object::string("first")}, answers.onReply(),
                          answers.onError());
    {
        std::unique_lock lock(service->mutex);
        ASSERT_TRUE(service->changed.wait_for(lock, 5s, [&] { return service->held.size() == 1; }));
        // The result tells whether the answer was accepted: true for the first call, false for the
        // second.
        EXPECT_TRUE(service->held[0]({Object::string("one")}));
        EXPECT_FALSE(service->held[0]({Object::string("two")}));
        // Destroying a block that has been answered must not count as abandoning it; the single
        // error expected at the end confirms this.
        service->held.clear();
    }
    ASSERT_TRUE(answers.waitForTotal(1));

    // Dropped unanswered: the sender's error handler hears of it.
    client->sendWithReply(holdSelector, {Object::string("second")}, answers.onReply(),
                          answers.onError());
    {
        std::unique_lock lock(service->mutex);
        ASSERT_TRUE(service->changed.wait_for(lock, 5s, [&] { return service->held.size() == 1; }));
        // This destroys the block without an answer, which must reach the sender as
        // replyAbandoned.
        service->held.clear();
    }
    ASSERT_TRUE(answers.waitForTotal(2));
    // waitForTotal() returns as soon as the count is reached, so it cannot show a surplus. The
    // pause gives a stray third answer time to arrive.
    std::this_thread::sleep_for(100ms);
    std::lock_guard lock(answers.mutex);
    ASSERT_EQ(answers.replies.size(), 1u);
    EXPECT_EQ(*answers.replies[0][0].asString(), "one");
    ASSERT_EQ(answers.errors.size(), 1u);
    EXPECT_EQ(answers.errors[0].code, ConnectionError::replyAbandoned);
}

TEST_F(LinkwellConnectionTest, PendingRepliesFailWhenThePeerGoes) {
    std::atomic<int> invalidations{0};
    client->setInvalidationHandler([&] { ++invalidations; });
    client->sendWithReply(holdSelector, {Object::string("wait")}, answers.onReply(),
                          answers.onError());
    {
        // Waiting for the held block makes sure the request has reached the service, so what fails
        // next is a pending reply and not an unsent message.
        std::unique_lock lock(service->mutex);
        ASSERT_TRUE(service->changed.wait_for(lock, 5s, [&] { return service->held.size() == 1; }));
        // The first accepted connection is the service's side of the fixture's client.
        service->accepted[0]->invalidate();
    }
    ASSERT_TRUE(answers.waitForTotal(1));
    EXPECT_TRUE(eventually([&] { return invalidations == 1; }));
    // The held reply block now answers into a closed connection: nothing more arrives.
    service->held.clear();
    std::this_thread::sleep_for(100ms);
    std::lock_guard lock(answers.mutex);
    EXPECT_EQ(answers.replies.size(), 0u);
    ASSERT_EQ(answers.errors.size(), 1u);
    // The error names the end of the connection, not an abandoned reply, although the block was
    // dropped later without an answer.
    EXPECT_EQ(answers.errors[0].code, ConnectionError::invalidated);

    // Sending on the invalidated connection fails at once.
    Answers later;
    client->sendWithReply(echoSelector, {Object::null()}, later.onReply(), later.onError());
    ASSERT_TRUE(later.waitForTotal(1));
    EXPECT_EQ(later.errors.size(), 1u);
}

TEST_F(LinkwellConnectionTest, AClassTheInterfaceDoesNotAllowDropsTheConnection) {
    std::atomic<bool> invalidated{false};
    client->setInvalidationHandler([&] { invalidated = true; });
    // The message has neither a reply nor an error handler, so the invalidation handler is how the
    // client learns of the refusal.
    client->send(strictSelector, {Object::string("not a number")}, nullptr);
    EXPECT_TRUE(eventually([&] { return invalidated.load(); }));
    std::lock_guard lock(service->mutex);
    EXPECT_TRUE(service->notes.empty());
}

TEST_F(LinkwellConnectionTest, AnInvalidatedListenerLeadsNowhere) {
    Answers before;
    client->sendWithReply(echoSelector, {Object::null()}, before.onReply(), before.onError());
    ASSERT_TRUE(before.waitForTotal(1)); // the client has reached the listener
    service->invalidate();
    // Connecting through the endpoint of an invalidated listener does not fail here; the error
    // reaches the sender of the first message.
    auto late = Connection::connect(service->endpoint());
    late->setRemoteObjectInterface(echoInterface());
    late->resume();
    late->sendWithReply(echoSelector, {Object::null()}, answers.onReply(), answers.onError());
    ASSERT_TRUE(answers.waitForTotal(1));
    EXPECT_EQ(answers.errors.size(), 1u);
    // The connection made before goes on working.
    Answers earlier;
    client->sendWithReply(echoSelector, {Object::string("still")}, earlier.onReply(),
                          earlier.onError());
    ASSERT_TRUE(earlier.waitForTotal(1));
    EXPECT_EQ(earlier.replies.size(), 1u);
}

namespace {

// Records connection failures for the test. It implements the delegate protocol itself and is
// given no other delegate, so the callbacks arrive here. The mutex guards the list, which the test
// reads while callbacks may still add to it.
class SelfDelegatingProxy : public XPCServiceProxy<XPCServiceFactoryProtocol>,
                            public XPCServiceProxyDelegateProtocol {
public:
    explicit SelfDelegatingProxy(std::string name)
        : XPCServiceProxy(std::move(name), XPCServiceFactoryProtocol::interface()) {}
    void connectionInterrupted() override {}
    void connectionInvalidated() override {}
    void connectionFailed(const RemoteError& error) override {
        std::lock_guard lock(mutex);
        failures.push_back(error);
    }
    std::mutex mutex;
    std::vector<RemoteError> failures;
};

} // namespace

TEST(LinkwellFactoryTest, HandsOutTheEndpointsOfItsListeners) {
    auto alpha = std::make_shared<EchoService>();
    // The table holds "alpha" alone, so a request for any other name has to end in notFound. The
    // test does not resume alpha itself and relies on the factory for that.
    auto factory = std::make_shared<XPCServiceFactory>(
        XPCServiceFactory::Services{{"alpha", alpha}}, Listener::anonymous());
    factory->resume();
    // The catalog is shared by the whole process, so the name is taken out again at the end of the
    // test.
    ServiceCatalog::shared().registerEndpoint("test.factory", factory->listener()->endpoint());

    auto proxy = std::make_shared<XPCServiceFactoryProxy>("test.factory");
    proxy->resume();
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<XPCServiceFactoryProxy::Result> results;
    // Appends results as they come. The checks below go by index and so also require the answers
    // to arrive in the order of the requests.
    auto collect = [&](XPCServiceFactoryProxy::Result result) {
        std::lock_guard lock(mutex);
        results.push_back(std::move(result));
        changed.notify_all();
    };
    proxy->request("alpha", collect);
    proxy->request("alpha", collect);
    proxy->suspend("beta"); // not in the table: nothing happens
    proxy->request("beta", collect);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return results.size() == 3; }));
    }
    ASSERT_TRUE(std::holds_alternative<Endpoint>(results[0]));
    ASSERT_TRUE(std::holds_alternative<Endpoint>(results[1]));
    ASSERT_TRUE(std::holds_alternative<XPCServiceFactory::FactoryError>(results[2]));
    EXPECT_EQ(std::get<XPCServiceFactory::FactoryError>(results[2]),
              XPCServiceFactory::FactoryError::notFound);

    // Both endpoints lead to the one listener of "alpha".
    for (int i = 0; i < 2; ++i) {
        // The local pointer goes away right after the send in each pass, and the note must arrive
        // all the same.
        auto connection =
            Connection::connect(std::get<Endpoint>(results[static_cast<std::size_t>(i)]));
        connection->setRemoteObjectInterface(echoInterface());
        connection->resume();
        connection->send(noteSelector, {Object::string("via " + std::to_string(i))}, nullptr);
    }
    {
        std::unique_lock lock(alpha->mutex);
        EXPECT_TRUE(alpha->changed.wait_for(lock, 5s, [&] { return alpha->notes.size() == 2; }));
    }

    // After reconnect() nothing goes out until the proxy is resumed again.
    proxy->reconnect();
    proxy->request("alpha", collect);
    std::this_thread::sleep_for(300ms);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(results.size(), 3u);
    }
    // The request is not repeated: the fourth result belongs to the one made before this call,
    // which was kept until now.
    proxy->resume();
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, 5s, [&] { return results.size() == 4; }));
    ServiceCatalog::shared().unregister("test.factory");
}

TEST(LinkwellFactoryTest, AProxyWithoutDelegateReportsFailuresToItself) {
    // Nothing exists at this path, so the service cannot be started and the failure must come back
    // as serviceUnavailable.
    ServiceCatalog::shared().registerExecutable("test.missing", "/nonexistent/service");
    auto proxy = std::make_shared<SelfDelegatingProxy>("test.missing");
    proxy->resume();
    std::atomic<bool> replied{false};
    // The reply closure must stay unused, because the failure goes to connectionFailed() instead.
    proxy->proxy()->request("alpha", [&](auto, auto) { replied = true; });
    EXPECT_TRUE(eventually([&] {
        // The lock is taken anew for each poll, which leaves connectionFailed() room to add its
        // entry in between.
        std::lock_guard lock(proxy->mutex);
        return !proxy->failures.empty();
    }));
    std::lock_guard lock(proxy->mutex);
    EXPECT_EQ(proxy->failures[0].code, ConnectionError::serviceUnavailable);
    EXPECT_FALSE(replied);
    ServiceCatalog::shared().unregister("test.missing");
}
