// The Linux hand-over's two ends: what the sender writes is what the first instance reads
// after the bus has carried it, a bus that cannot take it lets the launch go on to the shell,
// and a running instance that does not answer keeps the launch waiting its time limit at most.
#include <atomic>
#include <chrono>
#include <fstream>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/log.h"
#include "core/second_launch.h"
#include "gtk/gobject_ptr.h"
#include "gtk/hand_over.h"
#include "shell/hand_over.h"

namespace {

using shell::gtk::GObjectPtr;
using shell::gtk::GVariantPtr;

// The parameter as the other process gets it: serialized and read back from its bytes.
shell::core::SecondLaunch carried(GVariant* floating) {
    const GVariantPtr sent(g_variant_ref_sink(floating));
    auto* bytes = g_variant_get_data_as_bytes(sent.get());
    const GVariantPtr received(
        g_variant_ref_sink(g_variant_new_from_bytes(g_variant_get_type(sent.get()), bytes, FALSE)));
    g_bytes_unref(bytes);
    return shell::gtk::read_hand_over(received.get());
}

TEST(HandOver, WhatIsSentIsReadByteForByte) {
    const std::vector<std::string> args{"/usr/bin/zorvenda-restaurant", "caf\xe9", "", "a|b"};
    const auto launch = carried(shell::gtk::hand_over_parameter("/home/caja/Men\xfa", args));
    EXPECT_EQ(launch.fault, "");
    EXPECT_EQ(launch.cwd, "/home/caja/Men\xfa");
    EXPECT_EQ(launch.args, args);

    const auto bare = carried(shell::gtk::hand_over_parameter("/", {}));
    EXPECT_EQ(bare.fault, "");
    EXPECT_EQ(bare.cwd, "/");
    EXPECT_TRUE(bare.args.empty());
}

TEST(HandOver, AParameterOfAnotherShapeIsAFaultAndCarriesNothing) {
    for (GVariant* other : {g_variant_new("(ss)", "/tmp", "x"), g_variant_new_string("/tmp")}) {
        const GVariantPtr parameter(g_variant_ref_sink(other));
        const auto launch = shell::gtk::read_hand_over(parameter.get());
        EXPECT_NE(launch.fault, "");
        EXPECT_EQ(launch.cwd, "");
        EXPECT_TRUE(launch.args.empty());
    }
    EXPECT_NE(shell::gtk::read_hand_over(nullptr).fault, "");
}

// A bus nobody listens on, and one that takes the connection and never answers: no hand-over,
// and the call comes back (the second within the bus's time limit) instead of waiting.
TEST(HandOver, NoBusOrASilentOneLeavesTheLaunchToTheShell) {
    char dir_template[] = "/tmp/zv-hand-over-XXXXXX";
    ASSERT_NE(g_mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template;
    const std::string path = dir + "/bus";
    const auto address = GObjectPtr<GSocketAddress>::adopt(g_unix_socket_address_new(path.c_str()));
    const auto listener = GObjectPtr<GSocket>::adopt(g_socket_new(
        G_SOCKET_FAMILY_UNIX, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr));
    ASSERT_TRUE(listener);
    ASSERT_TRUE(g_socket_bind(listener.get(), address.get(), TRUE, nullptr));
    ASSERT_TRUE(g_socket_listen(listener.get(), nullptr));

    const char* saved = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string restore = saved ? saved : "";
    for (const std::string& bus : {"unix:path=" + dir + "/nobody", "unix:path=" + path}) {
        g_setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), TRUE);
        const auto handed = shell::hand_over_to_running_instance("com.zorvenda.zorvendarestaurant",
                                                                 {"/usr/bin/zorvenda-restaurant"});
        ASSERT_TRUE(handed) << bus << ": " << handed.error().message;
        EXPECT_FALSE(*handed) << bus;
    }
    // Not even asked: an identifier the bus could not carry.
    const auto invalid = shell::hand_over_to_running_instance("no dots", {});
    ASSERT_TRUE(invalid);
    EXPECT_FALSE(*invalid);

    if (saved)
        g_setenv("DBUS_SESSION_BUS_ADDRESS", restore.c_str(), TRUE);
    else
        g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
    g_unlink(path.c_str());
    g_rmdir(dir.c_str());
}

constexpr char kId[] = "com.zorvenda.zorvendarestaurant";

// What the peer that owns the application's name does with the hand-over.
enum class Answer { at_once, never, leaves };

struct Peer {
    Answer answer = Answer::at_once;
    std::atomic<int> activations{0};
    std::string action; // the action the last hand-over named, written before the count
};

// On GDBus's worker thread, before any dispatch: the hand-over is taken here, as the peer says.
GDBusMessage* on_peer_message(GDBusConnection* connection, GDBusMessage* message, gboolean incoming,
                              gpointer data) noexcept {
    auto* peer = static_cast<Peer*>(data);
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL ||
        g_strcmp0(g_dbus_message_get_interface(message), "org.gtk.Actions") != 0 ||
        g_strcmp0(g_dbus_message_get_member(message), "Activate") != 0)
        return message;
    const auto taken = GObjectPtr<GDBusMessage>::adopt(message);
    GVariant* body = g_dbus_message_get_body(message);
    if (body && g_variant_is_of_type(body, G_VARIANT_TYPE("(sava{sv})"))) {
        const char* name = nullptr;
        g_variant_get_child(body, 0, "&s", &name);
        peer->action = name;
    }
    if (peer->answer == Answer::at_once) {
        const auto reply =
            GObjectPtr<GDBusMessage>::adopt(g_dbus_message_new_method_reply(message));
        g_dbus_connection_send_message(connection, reply.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE,
                                       nullptr, nullptr);
    } else if (peer->answer == Answer::leaves) {
        g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
    }
    ++peer->activations;
    return nullptr;
}

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A private session bus on which a peer of this process owns the application's name: one that
// answers at once, one that never answers (a hung first instance) and one that goes away
// before it answers (a first instance on its way out).
TEST(HandOver, ARunningInstanceIsWaitedForWithinTheLimitAndALaunchItDoesNotTakeIsLogged) {
    using namespace std::chrono_literals;
    char dir_template[] = "/tmp/zv-hand-over-XXXXXX";
    ASSERT_NE(g_mkdtemp(dir_template), nullptr);
    const std::string state = dir_template;
    g_setenv("XDG_STATE_HOME", state.c_str(), TRUE);
    const auto bus = GObjectPtr<GTestDBus>::adopt(g_test_dbus_new(G_TEST_DBUS_NONE));
    g_test_dbus_up(bus.get());
    const std::string address = g_test_dbus_get_bus_address(bus.get());

    const struct {
        Answer answer;
        std::chrono::milliseconds limit;
        bool ends; // the launch ends here rather than starting the shell
        bool logged;
    } cases[] = {
        {Answer::at_once, shell::core::kHandOverTimeLimit, true, false},
        {Answer::never, 500ms, true, true},
        {Answer::leaves, shell::core::kHandOverTimeLimit, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        Peer peer;
        peer.answer = c.answer;
        GError* raw = nullptr;
        const auto owner =
            GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
                address.c_str(),
                GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                     G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &raw));
        const shell::gtk::GErrorPtr no_owner(raw);
        ASSERT_TRUE(owner) << (no_owner ? no_owner->message : "");
        g_dbus_connection_add_filter(owner.get(), on_peer_message, &peer, nullptr);
        const GVariantPtr requested(g_dbus_connection_call_sync(
            owner.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", kId, 4u), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &raw));
        const shell::gtk::GErrorPtr not_owned(raw);
        ASSERT_TRUE(requested) << (not_owned ? not_owned->message : "");
        guint32 reply = 0;
        g_variant_get(requested.get(), "(u)", &reply);
        ASSERT_EQ(reply, 1u) << "not the name's primary owner";

        testing::internal::CaptureStderr();
        const auto started = std::chrono::steady_clock::now();
        const auto handed = shell::gtk::hand_over(kId, {"/usr/bin/zorvenda-restaurant"}, c.limit);
        const auto took = std::chrono::steady_clock::now() - started;
        const std::string said = testing::internal::GetCapturedStderr();

        ASSERT_TRUE(handed) << handed.error().message;
        EXPECT_EQ(*handed, c.ends);
        EXPECT_EQ(peer.activations, 1);
        EXPECT_EQ(peer.action, "second-launch");
        // The line with this process as the instance (the bus names it) and whatever reason
        // GDBus gives: the text around the reason.
        const std::string line = shell::core::hand_over_not_taken_line(
            static_cast<std::uint64_t>(getpid()), c.limit, "");
        const std::string before_reason = line.substr(0, line.rfind(" (") + 2);
        const std::string after_reason = line.substr(line.rfind(')'));
        if (c.logged) {
            EXPECT_GE(took, c.limit) << "gave up before the instance's time limit";
            EXPECT_NE(said.find(before_reason), std::string::npos) << said;
            EXPECT_NE(said.find(after_reason), std::string::npos) << said;
            const std::string logged = file_text(state + "/" + kId + "/shell.log");
            EXPECT_NE(logged.find(before_reason), std::string::npos) << logged;
        } else {
            EXPECT_EQ(said.find("single-instance:"), std::string::npos) << said;
        }
        if (c.answer != Answer::leaves) g_dbus_connection_close_sync(owner.get(), nullptr, nullptr);
    }

    g_test_dbus_down(bus.get());
    // The sink keeps no file in a folder that is about to go.
    shell::core::set_log_folder({});
    const std::string log_folder = state + "/" + kId;
    g_unlink((log_folder + "/shell.log").c_str());
    g_rmdir(log_folder.c_str());
    g_rmdir(state.c_str());
    g_unsetenv("XDG_STATE_HOME");
}

} // namespace
