#pragma once
// The table of operations a client may call on tavorin-services. Adding an operation is one
// entry here: its name, its access check, its decoder and its handler; the WebSocket session
// finds the entry by the request's name, checks access, decodes the arguments strictly and
// runs the handler, which answers exactly once (at once or later, from a worker's result).
//
// Handlers run on the node's I/O thread: anything that touches a database goes through
// Call::OffThread, whose job runs on a worker and whose completion runs back on the I/O
// thread, so a stalled database never stalls another connection.

#include "platform/Outcome.h"
#include "protocol/ServiceCalls.h"
#include "protocol/ServiceWire.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavorin::server {

class ServiceSession;

// Who may call an operation.
enum class Access {
    Anyone,    // no sign-in needed (sign-in itself, the room service's own authentication)
    SignedIn,  // the request's "ticket" must be a valid session ticket; the call acts for its player
};

// One request being answered.
class Call {
public:
    virtual ~Call() = default;

    virtual const WireValue& Arguments() const = 0;
    // The player the session ticket stands for (empty for Access::Anyone).
    virtual const std::string& Player() const = 0;
    // The ticket the player signed in with (empty for Access::Anyone).
    virtual const std::string& Ticket() const = 0;
    // The connection the request came on; null once it has gone.
    virtual ServiceSession* Session() = 0;

    // Answers: exactly one of these, once. Later calls are ignored.
    virtual void Reply(WireValue result) = 0;
    virtual void Fail(std::string_view code, std::string_view message) = 0;

    // Runs `job` on a worker thread, then `then` back on the I/O thread with what the job
    // threw (null when it finished). `then` does not run when the node stops first.
    virtual void OffThread(std::function<void()> job, std::function<void(std::exception_ptr)> then) = 0;
};

struct Operation {
    std::string name;
    Access access = Access::SignedIn;
    // Checks the arguments before the handler runs; a refusal is answered with
    // wire_error::kBadArguments and the handler does not run. Empty: the handler checks them
    // itself (what TypedOperation does, so the arguments are read once).
    std::function<Outcome(const WireValue& arguments)> decode;
    std::function<void(std::shared_ptr<Call> call)> handle;
};

// An entry whose handler gets the arguments already read into `Arguments` by `decode` (a
// reader of the wire's typed codec): they are read once, and a refusal is answered with
// wire_error::kBadArguments and the refusal's text without the handler running.
template <typename Arguments>
Operation TypedOperation(std::string name, Access access, Outcome (*decode)(const WireValue&, Arguments&),
                         std::function<void(std::shared_ptr<Call>, Arguments)> handle) {
    Operation operation;
    operation.name = std::move(name);
    operation.access = access;
    operation.handle = [decode, handle = std::move(handle)](std::shared_ptr<Call> call) {
        Arguments arguments{};
        const Outcome read = decode(call->Arguments(), arguments);
        if (!read) {
            call->Fail(wire_error::kBadArguments, read.error);
            return;
        }
        handle(std::move(call), std::move(arguments));
    };
    return operation;
}

// The entry of one of the shared operations (protocol/ServiceCalls.h): its name, its access
// and its decoder are the ones its argument struct's Signature names.
template <typename Arguments>
Operation TypedOperation(std::function<void(std::shared_ptr<Call>, Arguments)> handle) {
    using Shared = calls::Signature<Arguments>;
    Outcome (*decode)(const WireValue&, Arguments&) = &calls::FromWire;
    return TypedOperation<Arguments>(std::string(Shared::kName), Shared::kSignedIn ? Access::SignedIn : Access::Anyone,
                                     decode, std::move(handle));
}

// Runs `work` off the I/O thread and answers with its result (through the wire's codec of
// `Result`): an exception of type `Refusal` is the service's refusal, answered "refused" with
// its text; anything else that went wrong is answered "unavailable" with `unavailable`, so
// nothing of a storage failure reaches the client.
template <class Result, class Refusal, class Work>
void AnswerOffThread(const std::shared_ptr<Call>& call, Work work, std::string_view unavailable) {
    auto result = std::make_shared<std::optional<Result>>();
    call->OffThread([result, work = std::move(work)] { result->emplace(work()); },
                    [call, result, unavailable = std::string(unavailable)](std::exception_ptr failure) {
                        if (!failure) {
                            call->Reply(calls::ToWire(**result));
                            return;
                        }
                        try {
                            std::rethrow_exception(failure);
                        } catch (const Refusal& refused) {
                            call->Fail(wire_error::kRefused, refused.what());
                        } catch (...) {
                            call->Fail(wire_error::kUnavailable, unavailable);
                        }
                    });
}

// Checks on the store worker that `token` was issued for `playerId` (`checkToken`, the player
// store's check), then, on the I/O thread, runs `then(connection, valid)` for the call's
// connection: what the room and the chat services connect with. A store failure answers
// "unavailable"; a connection gone meanwhile gets nothing.
template <class Check, class Then>
void AfterTokenCheck(const std::shared_ptr<Call>& call, Check checkToken, Then then) {
    auto valid = std::make_shared<bool>(false);
    call->OffThread([valid, checkToken = std::move(checkToken)] { *valid = checkToken(); },
                    [call, valid, then = std::move(then)](std::exception_ptr failure) {
                        if (failure) {
                            call->Fail(wire_error::kUnavailable, "The player store is unavailable");
                            return;
                        }
                        ServiceSession* connection = call->Session();
                        if (!connection) return;  // gone while the token was checked
                        then(*connection, *valid);
                    });
}

class OperationTable {
public:
    // Adds `operation`; a name given twice is a programming error (it throws).
    void Add(Operation operation);
    const Operation* Find(std::string_view name) const;
    // The names, for the services' help and the protocol's documentation test.
    std::vector<std::string> Names() const;

private:
    std::map<std::string, Operation, std::less<>> operations_;
};

}  // namespace tavorin::server
