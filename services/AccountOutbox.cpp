/*
 * Queues messages by appending text blocks to one file per kind. SendSms and SendMail format a
 * block, pass it to Append, and log a masked recipient once it is written. Append holds one mutex
 * for both files, so blocks from different threads do not interleave.
 */
#include "services/AccountOutbox.h"

#include <filesystem>
#include <fstream>

namespace tavorin {

std::string MaskNumber(std::string_view number) {
    std::string masked(number);
    // Adding 2 to i avoids the unsigned wrap that size() - 2 would have on shorter texts.
    for (std::size_t i = 0; i + 2 < masked.size(); ++i) masked[i] = '*';
    if (masked.size() <= 2) masked.assign(masked.size(), '*');
    return masked;
}

std::string MaskEmail(std::string_view address) {
    // The last "@" starts the domain. The fixed three stars below hide the length of the local
    // part.
    const auto at = address.rfind('@');
    if (at == std::string_view::npos || at == 0) return std::string(address.size(), '*');
    return std::string(1, address[0]) + "***" + std::string(address.substr(at));
}

AccountOutbox::AccountOutbox(std::string folder, LogLine log) : folder_(std::move(folder)), log_(std::move(log)) {}

std::string AccountOutbox::SmsPath() const { return folder_ + "/" + std::string(kSmsFile); }
std::string AccountOutbox::MailPath() const { return folder_ + "/" + std::string(kMailFile); }

void AccountOutbox::Append(const std::string& path, const std::string& block) {
    std::lock_guard lock(mutex_);
    std::error_code ignored;  // a folder that cannot be made fails the open below
    std::filesystem::create_directories(folder_, ignored);
    std::ofstream out(path, std::ios::app | std::ios::binary);
    // The messages carry codes and reset links: only the service's own user reads them.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, ignored);
    out << block;
    // Flushing first brings buffered write errors into the stream state; a failed open shows up in
    // the same check.
    out.flush();
    if (!out) throw OutboxError("the outbox cannot be written");
}

void AccountOutbox::SendSms(const std::string& number, const std::string& text) {
    Append(SmsPath(), "To: " + number + "\n" + text + "\n\n");
    // Append throws on failure, so no line claims an unwritten message. The callback runs outside
    // the mutex and may be entered by several threads at once.
    if (log_) log_("SMS to " + MaskNumber(number) + " queued");
}

void AccountOutbox::SendMail(const std::string& address, const std::string& subject, const std::string& body) {
    Append(MailPath(), "To: " + address + "\nSubject: " + subject + "\n\n" + body + "\n.\n\n");
    if (log_) log_("Mail to " + MaskEmail(address) + " queued");
}

}  // namespace tavorin
