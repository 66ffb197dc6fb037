/*
 * Runs LocalPlayerBackend against a real PlayerStore on in-memory SQLite and checks the order,
 * thread and lifetime of its answers. The parameterised tests repeat the same requests with the
 * store's part on the main loop, in an inline queue and on a worker thread; callbacks append to a
 * shared answers list, which is compared after Settle. The last two tests use OnAWorker, whose
 * separate clocks and holdable connection let them stop a statement midway and look at each stage
 * of delivery.
 */
#include "platform/local/LocalPlayerBackend.h"

#include "platform/WorkQueue.h"
#include "platform/sim/ManualClock.h"
#include "platform/sql/SqliteConnection.h"
#include "services/AccountOutbox.h"
#include "services/FacebookVerifier.h"
#include "services/NumberRegistration.h"
#include "services/PlayerStore.h"
#include "tests/services/AccountTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavorin {
namespace {

using namespace std::chrono_literals;

// An SQLite connection that notes which thread ran each statement and what it said, and
// that can hold every statement at its start until released.
class StatementWatch final : public sql::SqlConnection {
public:
    // Enter comes before the inner call, so a held statement has not touched the database yet.
    sql::Result Execute(std::string_view statement, const std::vector<sql::Value>& parameters) override {
        Enter(statement);
        return inner_->Execute(statement, parameters);
    }
    void Begin() override {
        Enter("BEGIN");
        inner_->Begin();
    }
    void Commit() override {
        Enter("COMMIT");
        inner_->Commit();
    }
    void Rollback() override {
        Enter("ROLLBACK");
        inner_->Rollback();
    }
    std::string Driver() const override { return inner_->Driver(); }

    struct Seen {
        std::thread::id thread;
        std::string statement;
    };
    // Returns a copy made under the lock, because the worker may still be adding entries while a
    // test reads them.
    std::vector<Seen> Statements() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    void Forget() {
        std::lock_guard lock(mutex_);
        seen_.clear();
    }
    void Hold() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    void Release() {
        {
            std::lock_guard lock(mutex_);
            holding_ = false;
        }
        changed_.notify_all();
    }
    // True once a statement is waiting at the hold (bounded wait).
    bool WaitUntilHeld() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [this] { return waiting_ > 0; });
    }

private:
    // Notes the statement before it can block, so a held one is already in seen_. The first notify
    // wakes WaitUntilHeld, and the wait gives up the mutex so that Release can get in. Without a
    // hold the predicate is true at once, the mutex is not let go, and no other thread ever sees
    // waiting_ above 0.
    void Enter(std::string_view statement) {
        std::unique_lock lock(mutex_);
        seen_.push_back({std::this_thread::get_id(), std::string(statement)});
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !holding_; });
        --waiting_;
    }

    // A ":memory:" database belongs to its connection: stores built on the same StatementWatch
    // share the data, and it vanishes with the fixture, so tests start from an empty database.
    std::unique_ptr<sql::SqlConnection> inner_ = sql::OpenSqlite(":memory:");
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Seen> seen_;
    bool holding_ = false;
    int waiting_ = 0;
};

// Where the store's part runs: on a scheduler step (no queue), in the caller (the inline
// queue, which completes inside the call) or on a worker thread.
enum class Where { MainLoop, InlineQueue, WorkerThread };

// Gives the parameter's part of the test name. gtest accepts no blanks or dashes there, so these
// are plain words.
std::string Name(const ::testing::TestParamInfo<Where>& info) {
    switch (info.param) {
        case Where::MainLoop: return "MainLoop";
        case Where::InlineQueue: return "InlineQueue";
        case Where::WorkerThread: return "WorkerThread";
    }
    return "Unknown";
}

class LocalPlayerBackendTest : public ::testing::TestWithParam<Where> {
protected:
    // The members are built before this body runs, so statements issued while the store was being
    // set up are dropped from the record.
    LocalPlayerBackendTest() { connection.Forget(); }

    std::unique_ptr<LocalPlayerBackend> NewBackend() { return BackendOn(store); }
    // Takes the store as an argument so that a test can put a backend on one with its own setup,
    // yet with the same clock and queue as the fixture's.
    std::unique_ptr<LocalPlayerBackend> BackendOn(PlayerStore& on) {
        switch (GetParam()) {
            case Where::MainLoop: return std::make_unique<LocalPlayerBackend>(on, clock);
            case Where::InlineQueue: return std::make_unique<LocalPlayerBackend>(on, clock, inlineQueue);
            case Where::WorkerThread: return std::make_unique<LocalPlayerBackend>(on, clock, *worker);
        }
        return nullptr;
    }

    // Lets every request made so far finish and every answer due arrive: the worker's jobs
    // run in order, so once a job posted now has completed, every earlier one has too.
    void Settle() {
        if (worker) {
            bool drained = false;
            // The job itself does nothing; its completion is the signal. It is delivered through
            // the clock's frames, so the loop below has to keep advancing them.
            worker->Post([] {}, [&drained](std::exception_ptr) { drained = true; });
            // The limit is in real time because the worker is a real thread; the manual clock
            // moves just as fast as this loop turns it.
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (!drained && std::chrono::steady_clock::now() < deadline) {
                clock.Advance(clock.FrameInterval());
                std::this_thread::yield();
            }
            ASSERT_TRUE(drained) << "the worker did not finish";
        }
        // A drained worker is not enough: the backend hands out its answers on scheduler steps,
        // which still have to run.
        clock.RunUntilIdle(1.0);
    }

    // The order of these members matters. They are built from top to bottom and destroyed in
    // reverse, so the backend goes first, then the worker, and the clock, store and connection
    // they use go last.
    StatementWatch connection;
    PlayerStore store{connection};
    ManualClock clock;
    InlineWorkQueue inlineQueue;
    std::unique_ptr<ThreadWorkQueue> worker =
        GetParam() == Where::WorkerThread ? std::make_unique<ThreadWorkQueue>(clock) : nullptr;
    std::unique_ptr<LocalPlayerBackend> owned = NewBackend();
    LocalPlayerBackend& backend = *owned;
    std::vector<std::string> answers;

    // Makes an error callback that records the request's name with the message, for example "login
    // failed: User not found", so successes and refusals share one ordered list.
    PlayerBackend::ErrorCallback Failure(std::string name) {
        return [this, name](const std::string& message) { answers.push_back(name + " failed: " + message); };
    }
};

// The five requests are made back to back without waiting. The later ones need the session of the
// sign-in before them, so this works only if the store's part also runs in call order.
TEST_P(LocalPlayerBackendTest, AnswersArriveOnALaterStepInCallOrder) {
    LoginResult login;
    std::string token;
    UserDataRecords data;
    backend.LoginWithCustomID(
        "device", true,
        [&](const LoginResult& result) {
            login = result;
            answers.push_back("login");
        },
        Failure("login"));
    backend.UpdateUserTitleDisplayName("Shown", [&] { answers.push_back("name"); }, Failure("name"));
    backend.UpdateUserData({{"PlayerName", "Kiran"}}, UserDataPermission::Public, [&] { answers.push_back("write"); },
                           Failure("write"));
    backend.GetUserData(
        "",
        [&](const UserDataRecords& result) {
            data = result;
            answers.push_back("read");
        },
        Failure("read"));
    backend.GetPhotonAuthenticationToken(
        "app",
        [&](const std::string& result) {
            token = result;
            answers.push_back("token");
        },
        Failure("token"));
    // Matters most for the inline queue: there the store's work is already done at this point, and
    // the answer must still wait for a step.
    EXPECT_TRUE(answers.empty()) << "answered inside the call";

    Settle();
    EXPECT_EQ(answers, (std::vector<std::string>{"login", "name", "write", "read", "token"}));
    EXPECT_TRUE(login.NewlyCreated);
    ASSERT_EQ(data.count("PlayerName"), 1u);
    EXPECT_EQ(data.at("PlayerName").Value, "Kiran");
    // Asks the store directly, past the backend, to show that the name was really stored; after
    // Settle the worker is idle and the connection is free.
    EXPECT_EQ(store.DisplayNameOf(login.PlayFabId), "Shown");
    EXPECT_TRUE(store.CheckToken(login.PlayFabId, token));
}

// Mixes refusals with one successful sign-in. The first read fails for want of a session, the
// later one because the id is unknown, and a refusal does not keep the requests after it from
// being answered.
TEST_P(LocalPlayerBackendTest, RefusalsReachTheFailureCallbackWithTheirMessage) {
    backend.GetUserData("", [&](const UserDataRecords&) { answers.push_back("read"); }, Failure("read"));
    backend.LoginWithCustomID("unknown", false, [&](const LoginResult&) { answers.push_back("login"); },
                              Failure("login"));
    backend.LoginWithCustomID("device", true, [&](const LoginResult&) { answers.push_back("login"); },
                              Failure("login"));
    backend.GetUserData("0123456789ABCDEF", [&](const UserDataRecords&) { answers.push_back("read"); },
                        Failure("read"));
    backend.UpdateUserData({{"", "x"}}, UserDataPermission::Public, [&] { answers.push_back("write"); },
                           Failure("write"));
    Settle();
    EXPECT_EQ(answers, (std::vector<std::string>{"read failed: Not signed in", "login failed: User not found", "login",
                                                 "read failed: User not found",
                                                 "write failed: Invalid user data key"}));
}

TEST_P(LocalPlayerBackendTest, AnswersStillQueuedWhenTheBackendGoesAreDropped) {
    // A second backend on the fixture's store and queue. The answers list outlives it, so an
    // answer that came through after the reset would show up in the final check.
    auto shortLived = NewBackend();
    shortLived->LoginWithCustomID("device", true, [&](const LoginResult&) { answers.push_back("login"); },
                                  Failure("login"));
    shortLived.reset();
    Settle();
    EXPECT_TRUE(answers.empty());
}

// Every account operation through the backend, on a store with an outbox and a verifier: the
// sign-ins keep their session, as the guest's does, and refusals carry the store's message.
TEST_P(LocalPlayerBackendTest, TheAccountOperationsReachTheStoreAndKeepTheSession) {
    testing::ScratchFolder folder;
    AccountOutbox outbox(folder.Path(), {});
    ScriptedFacebookVerifier facebook;
    facebook.Accept("fb-token", {"fb-1", "Asha F", ""});
    AccountSetup setup;
    setup.outbox = &outbox;
    setup.facebook = &facebook;
    // Shares the fixture's connection, and so its database, but has the outbox and the verifier
    // that the default store was built without.
    PlayerStore accounts(connection, setup);
    NumberRegistration numbers(connection);
    // Walks the phone check as a player would: a code is sent, read back from the outbox's SMS
    // file and exchanged for the ticket that proves the number.
    auto ticket = [&] {
        EXPECT_TRUE(numbers.SendCode("9876543210", outbox));
        return numbers.CheckCode("9876543210", testing::LastCodeFor(outbox.SmsPath(), "9876543210")).ticket;
    };
    auto on = BackendOn(accounts);
    std::vector<LoginResult> logins;
    // Keeps the whole login result next to the name, since later steps need the credential and
    // compare the player ids.
    auto keep = [&](std::string name) {
        return [&logins, this, name](const LoginResult& result) {
            logins.push_back(result);
            answers.push_back(name);
        };
    };
    auto done = [this](std::string name) { return [this, name] { answers.push_back(name); }; };

    // Made before any sign-in, so it is refused; the same call further down succeeds because a
    // session exists by then.
    on->LinkFacebookAccount("fb-token", true, done("link"), Failure("link"));
    on->RegisterPlayFabUser({"asha@example.com", "9876543210", ticket(), "Asha"}, keep("register"), Failure("register"));
    Settle();
    // Stops the test here if registration failed, because the next line reads logins[0].
    ASSERT_EQ(logins.size(), 1u);
    const std::string credential = logins[0].DeviceCredential;
    const std::string second = ticket();  // made while the store is idle: the worker shares the connection
    on->GetUserData("", [&](const UserDataRecords& data) { answers.push_back("read " + data.at("MobileNumber").Value); },
                    Failure("read"));
    // The same credential is used on both sides of the revocation: it signs in before and is
    // refused after, which also shows that the three requests keep their order.
    on->LoginWithDeviceCredential(credential, keep("device"), Failure("device"));
    on->RevokeDeviceCredential(credential, done("revoke"), Failure("revoke"));
    on->LoginWithDeviceCredential(credential, keep("device"), Failure("device"));
    on->LoginWithMobileTicket("9876543210", second, keep("number"), Failure("number"));
    // A refused sign-in leaves the session of the number sign-in in place: the link request below
    // still finds a player signed in.
    on->LoginWithEmailAddress("asha@example.com", "9876543210", keep("email"), Failure("email"));
    on->SendAccountRecoveryEmail("nobody@example.com", done("recovery"), Failure("recovery"));
    on->SendAccountRecoveryEmail("asha@example.com", done("recovery"), Failure("recovery"));
    on->LinkFacebookAccount("fb-token", false, done("link"), Failure("link"));
    on->LoginWithFacebook("fb-token", false, keep("facebook"), Failure("facebook"));
    Settle();
    EXPECT_EQ(answers, (std::vector<std::string>{
                           "link failed: Not signed in", "register", "read 9876543210", "device", "revoke",
                           "device failed: The device credential is not valid", "number",
                           "email failed: Invalid email address or password",
                           "recovery failed: Account with specified email doesn't exist", "recovery", "link",
                           "facebook"}));
    // The refused sign-ins add nothing, so the four are register, device, number and facebook, and
    // logins[3] is the Facebook one. All must lead to the account that was registered first.
    ASSERT_EQ(logins.size(), 4u);
    for (const LoginResult& login : logins) EXPECT_EQ(login.PlayFabId, logins[0].PlayFabId);
    EXPECT_TRUE(logins[3].DeviceCredential.empty()) << "Facebook issues none";
    EXPECT_FALSE(testing::LastResetTokenFor(outbox.MailPath(), "asha@example.com").empty());
}

TEST_P(LocalPlayerBackendTest, TheFriendsListIsTheSignedInPlayersOwn) {
    // The two future friends are created straight on the store, before the backend has any request
    // running. Only Ravi gets a display name, so the list is also checked for a player without
    // one.
    const LoginResult ravi = store.LoginWithCustomID("ravi", true);
    store.UpdateUserTitleDisplayName(ravi.SessionTicket, "Ravi");
    const LoginResult kasim = store.LoginWithCustomID("kasim", true);
    // Flattens a list into one line of id=name pairs; a friend without a display name ends in a
    // bare "=".
    const auto list = [this](std::string name) {
        return [this, name](const std::vector<FriendInfo>& friends) {
            std::string line = name + ":";
            for (const FriendInfo& entry : friends) line += " " + entry.FriendPlayFabId + "=" + entry.TitleDisplayName;
            answers.push_back(line);
        };
    };
    const auto done = [this](std::string name) { return [this, name] { answers.push_back(name); }; };

    backend.GetFriendsList(list("list"), Failure("list"));
    backend.LoginWithCustomID("asha", true, [](const LoginResult&) {}, Failure("login"));
    backend.AddFriend(kasim.PlayFabId, done("add"), Failure("add"));
    backend.AddFriend(ravi.PlayFabId, done("add"), Failure("add"));
    // A repeated add is refused and must not produce a second entry; the repeated removal below is
    // refused in the same way.
    backend.AddFriend(ravi.PlayFabId, done("add"), Failure("add"));
    backend.GetFriendsList(list("list"), Failure("list"));
    backend.RemoveFriend(kasim.PlayFabId, done("remove"), Failure("remove"));
    backend.RemoveFriend(kasim.PlayFabId, done("remove"), Failure("remove"));
    backend.GetFriendsList(list("list"), Failure("list"));
    EXPECT_TRUE(answers.empty()) << "answered inside the call";
    Settle();
    EXPECT_EQ(answers, (std::vector<std::string>{
                           "list failed: Not signed in", "add", "add", "add failed: The player is already your friend",
                           "list: " + kasim.PlayFabId + "= " + ravi.PlayFabId + "=Ravi", "remove",
                           "remove failed: The player is not your friend", "list: " + ravi.PlayFabId + "=Ravi"}));
    // Adding a friend works in one direction: Asha has Ravi on her list, but he does not get her
    // on his.
    EXPECT_TRUE(store.GetFriendsList(ravi.SessionTicket).empty()) << "Ravi's own list is untouched";
}

// Runs each TEST_P above three times, once per place, with Name supplying the suffix.
INSTANTIATE_TEST_SUITE_P(Where, LocalPlayerBackendTest,
                         ::testing::Values(Where::MainLoop, Where::InlineQueue, Where::WorkerThread), Name);

// The store's part on a worker thread whose statements can be held at their start. The
// queue completes on the frames of one clock and the backend answers on the steps of
// another, so a test can tell the two apart.
struct OnAWorker {
    // The store is built on the main thread. Any statement it ran there would fail the check that
    // all recorded statements come from the worker.
    OnAWorker() { connection.Forget(); }
    // A test that stops early must not leave the worker held: the queue waits for it.
    ~OnAWorker() { connection.Release(); }

    // Runs the queue's frames until `flag` is set, as long as the worker takes (bounded).
    bool FramesUntil(const bool& flag) {
        // Real time again, as the worker's progress does not depend on either manual clock. On a
        // timeout the flag is returned still false, and the caller's ASSERT_TRUE ends the test.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!flag && std::chrono::steady_clock::now() < deadline) {
            frames.Advance(frames.FrameInterval());
            std::this_thread::yield();
        }
        return flag;
    }
    // Lets every job posted so far complete: they run and complete in order.
    bool Drain() {
        bool drained = false;
        queue.Post([] {}, [&drained](std::exception_ptr) { drained = true; });
        return FramesUntil(drained);
    }

    StatementWatch connection;
    PlayerStore store{connection};
    ManualClock frames;
    ManualClock clock;
    // Declared after the connection, store and frames clock and before the backend, so at the end
    // the backend is destroyed first and the queue goes while everything its jobs use still
    // exists.
    ThreadWorkQueue queue{frames};
    std::unique_ptr<LocalPlayerBackend> backend = std::make_unique<LocalPlayerBackend>(store, clock, queue);
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<std::string> answers;
};

TEST(LocalPlayerBackendOnAWorker, StatementsRunOffTheMainThreadAndAnswersWaitForAStepOfTheirOwn) {
    OnAWorker w;
    // Set before the first request, so that the sign-in's very first statement is caught.
    w.connection.Hold();
    const auto onMain = [&w](std::string what) {
        EXPECT_EQ(std::this_thread::get_id(), w.mainThread) << what;
        w.answers.push_back(std::move(what));
    };
    w.backend->LoginWithCustomID("device", true, [&](const LoginResult&) { onMain("login"); },
                                 [&](const std::string& e) { onMain("login failed: " + e); });
    w.backend->GetPhotonAuthenticationToken("app", [&](const std::string&) { onMain("token"); },
                                            [&](const std::string& e) { onMain("token failed: " + e); });
    // The worker is inside the first statement while the main thread goes on.
    ASSERT_TRUE(w.connection.WaitUntilHeld());
    // Both clocks move on by a second while the statement is held. Neither a frame of the queue
    // nor a step of the backend may produce an answer yet.
    w.frames.Advance(1.0);
    w.clock.Advance(1.0);
    EXPECT_TRUE(w.answers.empty());
    w.connection.Release();

    // Both completions have reached the main thread; the answers wait for the backend's step.
    ASSERT_TRUE(w.Drain());
    // Drain advanced the frames clock only. An answer here would mean that the backend called back
    // straight from the queue's completion.
    EXPECT_TRUE(w.answers.empty());
    w.clock.RunUntilIdle(1.0);
    EXPECT_EQ(w.answers, (std::vector<std::string>{"login", "token"}));

    const std::vector<StatementWatch::Seen> statements = w.connection.Statements();
    // Without this the loop below would pass on an empty record and prove nothing.
    ASSERT_FALSE(statements.empty());
    for (const StatementWatch::Seen& seen : statements) {
        EXPECT_NE(seen.thread, w.mainThread) << seen.statement;
    }
}

TEST(LocalPlayerBackendOnAWorker, DestroyedWithRequestsInFlightNoAnswerRunsAndQueuedRequestsDoNothing) {
    OnAWorker w;
    w.connection.Hold();
    // The inner lambda accepts any arguments, so one helper serves for success and failure
    // callbacks of every signature used here.
    const auto note = [&w](std::string what) { return [&w, what](auto&&...) { w.answers.push_back(what); }; };
    w.backend->LoginWithCustomID("device", true, note("login"), note("login failed"));
    ASSERT_TRUE(w.connection.WaitUntilHeld());  // the sign-in is running on the worker
    w.backend->UpdateUserData({{"PlayerName", "Kiran"}}, UserDataPermission::Public, note("write"),
                              note("write failed"));
    w.backend->GetUserData("", note("read"), note("read failed"));
    // The sign-in is still held and is released only on the next line, so a destructor that waited
    // for it would hang here.
    w.backend.reset();
    w.connection.Release();

    // The two queued jobs still pass through the worker after the backend has gone; draining makes
    // sure they have run before the record is examined.
    ASSERT_TRUE(w.Drain());
    w.clock.RunUntilIdle(1.0);
    EXPECT_TRUE(w.answers.empty());
    // The sign-in that was running finished on the store; the two queued after it never
    // reached it.
    const std::vector<StatementWatch::Seen> statements = w.connection.Statements();
    // The sign-in's statements must be there, otherwise the search below would succeed for lack of
    // anything to look at.
    ASSERT_FALSE(statements.empty());
    for (const StatementWatch::Seen& seen : statements) {
        // The table name in a statement's text is taken as the mark of the queued write or read.
        EXPECT_EQ(seen.statement.find("player_user_data"), std::string::npos) << seen.statement;
    }
}

}  // namespace
}  // namespace tavorin
