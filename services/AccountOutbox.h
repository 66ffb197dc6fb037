#pragma once
// Where the services' text messages and e-mails go: one file per kind in the service's data
// folder, each message appended as a block ("sms-outbox.txt", "mail-outbox.txt"), for the
// operator's delivery (or a test) to pick up. Every message also makes one log line through
// the callback given at construction; that line names only the masked recipient, never the
// message, which carries a secret (a code, a reset link). The files are readable by their
// owner only.
//
// Any thread: the appends are serialised.

#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavorin {

class OutboxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "********34" for "0123456734": every character but the last two as "*".
std::string MaskNumber(std::string_view number);
// "j***@example.com" for "jane@example.com": the first character of the local part and the
// domain. Something without an "@" is masked whole.
std::string MaskEmail(std::string_view address);

class AccountOutbox {
public:
    using LogLine = std::function<void(const std::string& line)>;

    static constexpr std::string_view kSmsFile = "sms-outbox.txt";
    static constexpr std::string_view kMailFile = "mail-outbox.txt";

    // `folder` is made when missing (at the first message). `log` may be empty.
    AccountOutbox(std::string folder, LogLine log);

    // Throw OutboxError when the file cannot be written.
    void SendSms(const std::string& number, const std::string& text);
    void SendMail(const std::string& address, const std::string& subject, const std::string& body);

    std::string SmsPath() const;
    std::string MailPath() const;

private:
    void Append(const std::string& path, const std::string& block);

    const std::string folder_;
    const LogLine log_;
    std::mutex mutex_;
};

}  // namespace tavorin
