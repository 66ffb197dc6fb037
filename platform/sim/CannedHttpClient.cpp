#include "platform/sim/CannedHttpClient.h"

namespace tavorin {

void CannedHttpClient::Get(const std::string& address, ResponseCallback onDone) {
    requested_.push_back(address);
    HttpResponse response;
    if (const auto it = canned_.find(address); it != canned_.end()) {
        response.ok = true;
        response.status = 200;
        response.body = it->second;
    } else {
        response.status = 404;
    }
    const auto delay = delays_.find(address);
    std::weak_ptr<int> alive = alive_;
    scheduler_.After(delay == delays_.end() ? answerDelay_ : delay->second,
                     [alive, response = std::move(response), onDone = std::move(onDone)] {
                         if (alive.lock() && onDone) onDone(response);
                     });
}

// Not served yet: every form post answers as unreachable.
void CannedHttpClient::PostForm(const std::string& address, const FormFields&, ResponseCallback onDone) {
    requested_.push_back(address);
    std::weak_ptr<int> alive = alive_;
    scheduler_.After(answerDelay_, [alive, onDone = std::move(onDone)] {
        if (alive.lock() && onDone) onDone(HttpResponse{});
    });
}

}  // namespace tavorin
