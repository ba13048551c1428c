// The Linux hand-over's two ends, without a bus: what the sender writes is what the first
// instance reads after the bus has carried it, and a bus that cannot take it lets the launch
// go on to the shell.
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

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

} // namespace
