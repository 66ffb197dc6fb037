/*
 * Settles each answer at the moment of the request and leaves only its delivery to the scheduler,
 * so serving an address anew does not alter an answer already on its way. Get and PostForm record
 * the request, look the address up and pass the response to Answer, which picks the delay.
 */
#include "platform/sim/CannedHttpClient.h"

namespace tavorin {

void CannedHttpClient::ServeForm(const std::string& address, std::string body) {
    ServeForm(address, FormHandler([body = std::move(body)](const FormFields&) { return body; }));
}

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
    Answer(address, std::move(response), std::move(onDone));
}

void CannedHttpClient::PostForm(const std::string& address, const FormFields& fields, ResponseCallback onDone) {
    // Recorded before the handler runs, so a handler that looks at Posts() finds its own post
    // there.
    posts_.push_back(FormPost{address, fields});
    HttpResponse response;
    // An empty handler counts as not served, since calling it would throw.
    if (const auto it = forms_.find(address); it != forms_.end() && it->second) {
        response.ok = true;
        response.status = 200;
        // A copy: the handler may serve the address anew while it runs.
        const FormHandler handler = it->second;
        response.body = handler(fields);
    } else {
        response.status = 404;
    }
    Answer(address, std::move(response), std::move(onDone));
}

void CannedHttpClient::Answer(const std::string& address, HttpResponse response, ResponseCallback onDone) {
    const auto delay = delays_.find(address);
    // The callback holds no pointer to the client, only this weak one, which expires together with
    // alive_.
    std::weak_ptr<int> alive = alive_;
    scheduler_.After(delay == delays_.end() ? answerDelay_ : delay->second,
                     [alive, response = std::move(response), onDone = std::move(onDone)] {
                         if (alive.lock() && onDone) onDone(response);
                     });
}

}  // namespace tavorin
