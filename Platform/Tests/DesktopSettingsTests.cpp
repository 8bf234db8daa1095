// GIO's headers come before Qt's (they name struct fields "signals").
// clang-format off
#include <gio/gio.h>
// clang-format on

#include "Platform/Desktop/DesktopSettings.h"

#include <cstdlib>
#include <gtest/gtest.h>

using orvane::DesktopSettings;
using orvane::GioDesktopSettings;

namespace {

// GNOME's schemas as installed, their values kept in memory: a test changes
// them without touching anyone's desktop.
class GnomeSettings : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ::setenv("GSETTINGS_BACKEND", "memory", 1); }

    static void setString(const char* schema, const char* key, const char* value) {
        GSettings* settings = g_settings_new(schema);
        g_settings_set_string(settings, key, value);
        g_object_unref(settings);
    }
    static void setBoolean(const char* schema, const char* key, bool value) {
        GSettings* settings = g_settings_new(schema);
        g_settings_set_boolean(settings, key, value);
        g_object_unref(settings);
    }
};

} // namespace

TEST(DesktopSettings, GnomeDoubleClickValuesInTheChromesWords) {
    const struct {
        std::optional<QString> raw;
        std::optional<QString> expected;
    } cases[] = {
        {QStringLiteral("toggle-maximize"), QStringLiteral("Maximize")},
        {QStringLiteral("minimize"), QStringLiteral("Minimize")},
        {QStringLiteral("none"), QStringLiteral("None")},
        // Values the chrome has no word for stay as they are and fall back.
        {QStringLiteral("toggle-shade"), QStringLiteral("toggle-shade")},
        {QStringLiteral("Minimize"), QStringLiteral("Minimize")},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopSettings::doubleClickDefaultsValue(c.raw), c.expected)
            << c.raw.value_or(QStringLiteral("<none>")).toStdString();
}

TEST_F(GnomeSettings, ReadsTheCurrentValueAtEveryUse) {
    const GioDesktopSettings reader;
    setString("org.gnome.desktop.wm.preferences", "action-double-click-titlebar",
              "toggle-maximize");
    EXPECT_EQ(reader.titlebarDoubleClick(), QStringLiteral("toggle-maximize"));
    setString("org.gnome.desktop.wm.preferences", "action-double-click-titlebar", "minimize");
    EXPECT_EQ(reader.titlebarDoubleClick(), QStringLiteral("minimize"));

    setBoolean("org.gnome.desktop.interface", "enable-animations", false);
    EXPECT_FALSE(reader.animationsEnabled());
    setBoolean("org.gnome.desktop.interface", "enable-animations", true);
    EXPECT_TRUE(reader.animationsEnabled());
}

// GIO aborts the process when asked for a schema that is not installed; the
// reader must look first and report "not said".
TEST_F(GnomeSettings, MissingSchemaKeyOrWrongTypeReadsAsNotSaid) {
    const GioDesktopSettings::Source missingSchema{QStringLiteral("app.orvane.no-such-schema"),
                                                   QStringLiteral("enable-animations")};
    const GioDesktopSettings::Source missingKey{QStringLiteral("org.gnome.desktop.interface"),
                                                QStringLiteral("no-such-key")};
    // An integer where a text or a Boolean is expected.
    const GioDesktopSettings::Source wrongType{QStringLiteral("org.gnome.desktop.wm.preferences"),
                                               QStringLiteral("num-workspaces")};
    for (const auto& source : {missingSchema, missingKey, wrongType}) {
        const GioDesktopSettings reader(source, source);
        EXPECT_EQ(reader.titlebarDoubleClick(), std::nullopt) << source.key.toStdString();
        EXPECT_TRUE(reader.animationsEnabled()) << source.key.toStdString();
    }
}
