// tavorin-chatclient: a client process of the chat and presence service alone, over the
// network adapters the desktop client uses (NetPlayerBackend, NetChatClient). It signs in as
// the guest of --device on the services at --services and takes the realtime token, then
// follows commands on stdin, one a line:
//
//   connect            connects the chat session (and subscribes to the invitations channel)
//   watch ID           registers the user ID
//   send ID TEXT       sends TEXT to the user ID
//
// and tells the test, one line per event on stdout, flushed at once:
//
//   signed-in PLAYERID       the guest is signed in and holds its token
//   connected                the chat session is connected
//   subscribed CHANNEL=0|1   per channel
//   status ID N              the status of a registered user
//   private SENDER TEXT      a private message and its authenticated sender
//   disconnected REASON      the chat session ended
//
// Exit codes: 0 stdin closed; 2 bad options; 3 the sign-in failed.
#include "platform/ChatClient.h"
#include "platform/net/NetChatClient.h"
#include "platform/net/NetPlayerBackend.h"
#include "platform/qt/QtScheduler.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace tavorin::e2e {
namespace {

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

class Printer final : public ChatListener {
public:
    void OnChatConnected() override { Say("connected"); }
    void OnChatSubscribed(const std::vector<std::string>& channels, const std::vector<bool>& results) override {
        for (std::size_t i = 0; i < channels.size(); ++i) Say("subscribed " + channels[i] + "=" + (results[i] ? "1" : "0"));
    }
    void OnChatStatusUpdate(const std::string& userId, int status, bool, const std::string&) override {
        Say("status " + userId + " " + std::to_string(status));
    }
    void OnPrivateMessage(const std::string& sender, const std::string& message, const std::string&) override {
        Say("private " + sender + " " + message);
    }
    void OnChatDisconnected(const std::string& reason) override { Say("disconnected " + reason); }
};

}  // namespace
}  // namespace tavorin::e2e

int main(int argc, char** argv) {
    using namespace tavorin;
    using namespace tavorin::e2e;
    std::string services;
    std::string device;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--services") {
            services = argv[i + 1];
        } else if (option == "--device") {
            device = argv[i + 1];
        } else {
            std::fprintf(stderr, "tavorin-chatclient: unknown option %s\n", option.c_str());
            return 2;
        }
    }
    if (services.empty() || device.empty()) {
        std::fprintf(stderr, "tavorin-chatclient: --services ADDRESS and --device NAME are needed\n");
        return 2;
    }
    QCoreApplication application(argc, argv);
    QtScheduler scheduler;
    NetPlayerBackend backend(scheduler, services);
    Printer printer;
    NetChatClient chat(scheduler, services, printer);
    std::string player;
    std::string token;

    backend.LoginWithCustomID(
        device, true,
        [&](const LoginResult& login) {
            player = login.PlayFabId;
            backend.GetPhotonAuthenticationToken(
                "app",
                [&](const std::string& issued) {
                    token = issued;
                    Say("signed-in " + player);
                },
                [](const std::string& message) {
                    std::fprintf(stderr, "tavorin-chatclient: no token: %s\n", message.c_str());
                    QCoreApplication::exit(3);
                });
        },
        [](const std::string& message) {
            std::fprintf(stderr, "tavorin-chatclient: sign-in failed: %s\n", message.c_str());
            QCoreApplication::exit(3);
        });

    // The chat client's reports, once a frame as the game would.
    QTimer frame;
    QObject::connect(&frame, &QTimer::timeout, [&chat] { chat.Service(); });
    frame.start(16);

    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            QCoreApplication::exit(0);
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(got));
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line == "connect") {
                if (!chat.Connect("app", "1.0", {player, token})) Say("refused connect");
                chat.Subscribe({"invitationsChannel"});
            } else if (line.rfind("watch ", 0) == 0) {
                if (!chat.AddFriends({line.substr(6)})) Say("refused watch");
            } else if (line.rfind("send ", 0) == 0) {
                const std::string rest = line.substr(5);
                const auto space = rest.find(' ');
                if (space == std::string::npos || !chat.SendPrivateMessage(rest.substr(0, space), rest.substr(space + 1))) {
                    Say("refused send");
                }
            }
        }
    });
    return QCoreApplication::exec();
}
