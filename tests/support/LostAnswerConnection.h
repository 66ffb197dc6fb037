#pragma once
// A wallet connection whose answers can get lost on the way back: a statement beginning with
// `losesAnswerTo` runs on the server and then fails as a dropped connection would, `times`
// times; `serverGone` then refuses every new connection until it is cleared.

#include "platform/sql/SqlConnection.h"

#include <memory>
#include <string>
#include <string_view>

namespace tavorin::sql::testing {

struct AnswerLoss {
    std::string losesAnswerTo;
    int times = 0;
    bool goneAfterLoss = false;  // the server stays away once an answer was lost
    bool serverGone = false;
};

class LostAnswerConnection final : public SqlConnection {
public:
    LostAnswerConnection(std::unique_ptr<SqlConnection> inner, AnswerLoss& loss) : inner_(std::move(inner)), loss_(loss) {}
    Result Execute(std::string_view statement, const std::vector<Value>& parameters) override {
        Result result = inner_->Execute(statement, parameters);
        if (loss_.times > 0 && !loss_.losesAnswerTo.empty() && statement.starts_with(loss_.losesAnswerTo)) {
            --loss_.times;
            if (loss_.goneAfterLoss) loss_.serverGone = true;
            throw SqlError("Lost connection to server during query");
        }
        return result;
    }
    void Begin() override { inner_->Begin(); }
    void Commit() override { inner_->Commit(); }
    void Rollback() override { inner_->Rollback(); }
    std::string Driver() const override { return inner_->Driver(); }

    // A factory over `connect` that loses answers as `loss` says.
    template <typename Connect>
    static auto Factory(Connect connect, AnswerLoss& loss) {
        return [connect, &loss]() -> std::unique_ptr<SqlConnection> {
            if (loss.serverGone) throw SqlError("Can't connect to the wallet server");
            return std::make_unique<LostAnswerConnection>(connect(), loss);
        };
    }

private:
    std::unique_ptr<SqlConnection> inner_;
    AnswerLoss& loss_;
};

}  // namespace tavorin::sql::testing
