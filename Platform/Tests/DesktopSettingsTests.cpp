// GIO's headers come before Qt's (they name struct fields "signals").
// clang-format off
#include <gio/gio.h>
// clang-format on

#include "Platform/Desktop/DesktopSettings.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

using orvane::DesktopSettings;
using orvane::ColorScheme;
using orvane::GioDesktopSettings;

namespace {

// GNOME's schemas as installed, their values kept in memory: a test changes
// them without touching anyone's desktop.
class GnomeSettings : public ::testing::Test {
protected:
    // GIO picks its default settings backend once per process, when it is first needed, so the
    // variable has to be set before the first g_settings_new. Set any later, it would leave the
    // writes below going to the user's real desktop settings.
    static void SetUpTestSuite() { ::setenv("GSETTINGS_BACKEND", "memory", 1); }

    // Writes through a GSettings object of its own, separate from the reader's. Both share the
    // process's one default backend, which is how the reader comes to hear of the change. The
    // schema and key must be installed, since GIO aborts on unknown ones.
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

// Each GNOME word is turned into the chrome's spelling, so "toggle-maximize" gives "Maximize". An
// unset value must stay unset and not turn into some default word, so that the caller can still
// tell the two apart.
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

// Read once, then kept up to date by GIO's change signal: a change shows
// in the next query and is told once through changed().
TEST_F(GnomeSettings, FollowsTheDesktopsChangesAndTellsOfThem) {
    // The memory backend keeps its values for the whole process, so every key the test checks gets
    // a known start before the reader is built. Each change further down then writes a value that
    // differs from the one in force.
    setString("org.gnome.desktop.wm.preferences", "action-double-click-titlebar",
              "toggle-maximize");
    setString("org.gnome.desktop.wm.preferences", "button-layout", "appmenu:close");
    setBoolean("org.gnome.desktop.interface", "enable-animations", true);
    setString("org.gnome.desktop.interface", "color-scheme", "default");
    setString("org.gnome.desktop.interface", "gtk-theme", "Adwaita");
    const GioDesktopSettings reader;
    int told = 0;
    QObject::connect(&reader, &DesktopSettings::changed, [&told] { ++told; });
    EXPECT_EQ(reader.titlebarDoubleClick(), QStringLiteral("toggle-maximize"));
    EXPECT_EQ(reader.buttonLayout(), QStringLiteral("appmenu:close"));
    EXPECT_TRUE(reader.animationsEnabled());
    EXPECT_EQ(reader.colorScheme(), ColorScheme::noPreference);

    // Runs one write, then turns GIO's default main context until changed() has been told, and
    // returns how many times it was. FALSE keeps each pass from blocking, so a change that is
    // never told ends after 100 passes with 0 and does not hang the test.
    const auto change = [&told](const std::function<void()>& write) {
        const int before = told;
        write();
        for (int i = 0; i < 100 && told == before; ++i)
            g_main_context_iteration(nullptr, FALSE);
        return told - before;
    };
    EXPECT_EQ(change([] {
                  setString("org.gnome.desktop.wm.preferences", "action-double-click-titlebar",
                            "minimize");
              }),
              1);
    EXPECT_EQ(reader.titlebarDoubleClick(), QStringLiteral("minimize"));
    EXPECT_EQ(change([] {
                  setString("org.gnome.desktop.wm.preferences", "button-layout",
                            "close,minimize,maximize:");
              }),
              1);
    EXPECT_EQ(reader.buttonLayout(), QStringLiteral("close,minimize,maximize:"));
    EXPECT_EQ(change([] { setBoolean("org.gnome.desktop.interface", "enable-animations", false); }),
              1);
    EXPECT_FALSE(reader.animationsEnabled());
    EXPECT_EQ(change([] { setString("org.gnome.desktop.interface", "color-scheme", "prefer-dark"); }),
              1);
    EXPECT_EQ(reader.colorScheme(), ColorScheme::dark);
    // Puts the scheme back to "default" while the theme is still the light "Adwaita". An explicit
    // "prefer-dark" would win over the theme and hide whether the next change, to the theme alone,
    // has any effect.
    EXPECT_EQ(change([] { setString("org.gnome.desktop.interface", "color-scheme", "default"); }), 1);
    EXPECT_EQ(change([] { setString("org.gnome.desktop.interface", "gtk-theme", "Adwaita-dark"); }),
              1);
    EXPECT_EQ(reader.colorScheme(), ColorScheme::dark) << "a dark GTK theme";
}

// An explicit preference wins over the theme: "prefer-light" with "Adwaita-dark" is light. Only
// "default" lets the theme's name decide, where "-dark" and "-Dark" endings both count but
// "darkness" does not. With both keys unset there is no preference.
TEST(DesktopSettings, GnomeColorSchemeFromItsTwoKeys) {
    const struct {
        std::optional<QString> colorScheme;
        std::optional<QString> gtkTheme;
        ColorScheme expected;
    } cases[] = {
        {QStringLiteral("prefer-dark"), QStringLiteral("Adwaita"), ColorScheme::dark},
        {QStringLiteral("prefer-light"), QStringLiteral("Adwaita-dark"), ColorScheme::light},
        {QStringLiteral("default"), QStringLiteral("Adwaita-dark"), ColorScheme::dark},
        {QStringLiteral("default"), QStringLiteral("Yaru-Dark"), ColorScheme::dark},
        {QStringLiteral("default"), QStringLiteral("Adwaita"), ColorScheme::noPreference},
        {QStringLiteral("default"), QStringLiteral("darkness"), ColorScheme::noPreference},
        {std::nullopt, std::nullopt, ColorScheme::noPreference},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopSettings::gnomeColorScheme(c.colorScheme, c.gtkTheme), c.expected)
            << c.colorScheme.value_or("-").toStdString() << " " << c.gtkTheme.value_or("-").toStdString();
}

// GIO aborts the process when asked for a schema that is not installed; the
// reader must look first and report "not said".
TEST_F(GnomeSettings, MissingSchemaKeyOrWrongTypeReadsAsNotSaid) {
    // The key is a real one in another schema, so only the lookup of the schema can fail here.
    const GioDesktopSettings::Source missingSchema{QStringLiteral("app.orvane.no-such-schema"),
                                                   QStringLiteral("enable-animations")};
    const GioDesktopSettings::Source missingKey{QStringLiteral("org.gnome.desktop.interface"),
                                                QStringLiteral("no-such-key")};
    // An integer where a text or a Boolean is expected.
    const GioDesktopSettings::Source wrongType{QStringLiteral("org.gnome.desktop.wm.preferences"),
                                               QStringLiteral("num-workspaces")};
    for (const auto& source : {missingSchema, missingKey, wrongType}) {
        // The same bad source stands in for all five settings, so each query below meets the same
        // failure. The two text settings report it as nullopt, while the other two fall back to a
        // plain value: animations on, and no colour preference.
        const GioDesktopSettings reader({source, source, source, source, source});
        EXPECT_EQ(reader.titlebarDoubleClick(), std::nullopt) << source.key.toStdString();
        EXPECT_EQ(reader.buttonLayout(), std::nullopt) << source.key.toStdString();
        EXPECT_TRUE(reader.animationsEnabled()) << source.key.toStdString();
        EXPECT_EQ(reader.colorScheme(), ColorScheme::noPreference) << source.key.toStdString();
    }
}
