// GIO's headers name struct fields "signals", which Qt defines as a macro:
// they come before any Qt header.
// clang-format off
#include <gio/gio.h>
// clang-format on

#include "Platform/Desktop/DesktopSettings.h"

#include <QVariant>
#include <memory>
#include <vector>

namespace orvane {
namespace {

// Schemas are reference counted by GIO but are not GObjects, so they need a deleter of their own.
struct SchemaUnref {
    void operator()(GSettingsSchema* schema) const { g_settings_schema_unref(schema); }
};
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using SchemaPtr = std::unique_ptr<GSettingsSchema, SchemaUnref>;
using SettingsPtr = std::unique_ptr<GSettings, ObjectUnref>;

// The settings object for source, or none when its schema or key is not
// installed. g_settings_new() aborts on an unknown schema, so the schema is
// looked up first and the object made from it.
SettingsPtr openChecked(const GioDesktopSettings::Source& source,
                        const GVariantType* expectedType) {
    // Borrowed from GIO, so it is not released here; null when no schemas are installed at all.
    GSettingsSchemaSource* installed = g_settings_schema_source_get_default();
    if (!installed)
        return {};
    const QByteArray schemaId = source.schema.toUtf8();
    // TRUE also searches the parent sources, which covers schemas in the other data directories.
    // The lookup returns a reference that SchemaPtr then owns.
    SchemaPtr schema(g_settings_schema_source_lookup(installed, schemaId.constData(), TRUE));
    if (!schema)
        return {};
    const QByteArray key = source.key.toUtf8();
    // Must come before g_settings_schema_get_key(), which aborts on a key the schema does not
    // have.
    if (!g_settings_schema_has_key(schema.get(), key.constData()))
        return {};
    GSettingsSchemaKey* schemaKey = g_settings_schema_get_key(schema.get(), key.constData());
    // A key of another type is treated like a missing one, because read() uses the typed getters,
    // which are only valid for a matching key. An integer key where a boolean is expected gives no
    // settings object.
    const bool typed =
        g_variant_type_equal(g_settings_schema_key_get_value_type(schemaKey), expectedType);
    // Released only after the comparison, since the type it returned belongs to the key.
    g_settings_schema_key_unref(schemaKey);
    if (!typed)
        return {};
    // The null arguments select the default backend and the schema's own path. The new object
    // holds its own reference to the schema, so SchemaPtr may let go on return.
    return SettingsPtr(g_settings_new_full(schema.get(), nullptr, nullptr));
}

} // namespace

// The reader is made on the first call. GIO ties a settings object to the main context of the
// thread that creates it, so that first call decides where change signals are delivered.
const DesktopSettings& DesktopSettings::system() {
    static const GioDesktopSettings reader;
    return reader;
}

std::optional<QString>
DesktopSettings::doubleClickDefaultsValue(const std::optional<QString>& raw) {
    if (!raw)
        return std::nullopt;
    if (*raw == QLatin1String("toggle-maximize"))
        return QStringLiteral("Maximize");
    if (*raw == QLatin1String("minimize"))
        return QStringLiteral("Minimize");
    if (*raw == QLatin1String("none"))
        return QStringLiteral("None");
    return raw;
}

// An explicit scheme wins over the theme's name: "prefer-light" with "Adwaita-dark" is light,
// while "default" with "Adwaita-dark" is dark. An absent colorScheme equals neither string and so
// falls through to the theme as well.
ColorScheme DesktopSettings::gnomeColorScheme(const std::optional<QString>& colorScheme,
                                              const std::optional<QString>& gtkTheme) {
    if (colorScheme == QLatin1String("prefer-dark"))
        return ColorScheme::dark;
    if (colorScheme == QLatin1String("prefer-light"))
        return ColorScheme::light;
    if (gtkTheme && gtkTheme->endsWith(QLatin1String("-dark"), Qt::CaseInsensitive))
        return ColorScheme::dark;
    return ColorScheme::noPreference;
}

// One followed key: its settings object (none when not installed), its
// value as last read, and the handler of its change signal.
struct GioDesktopSettings::Watched {
    struct Key {
        SettingsPtr settings;
        QByteArray name;
        bool isBoolean = false;
        QVariant value; // invalid while not said
        // 0 means not connected; GLib's handler ids are greater than 0.
        gulong handler = 0;
    };
    // Not owned: the owner holds this object through watched_ and so outlives it.
    GioDesktopSettings* owner = nullptr;
    Key doubleClick, buttonLayout, animations, colorScheme, gtkTheme;

    // The pointers lead into this object, and GLib is given its address too, so a Watched must
    // stay where it was made.
    std::vector<Key*> keys() {
        return {&doubleClick, &buttonLayout, &animations, &colorScheme, &gtkTheme};
    }

    static QVariant read(const Key& key) {
        if (!key.settings)
            return {};
        // gboolean is an int; the comparison makes the variant hold a real bool.
        if (key.isBoolean)
            return QVariant(g_settings_get_boolean(key.settings.get(), key.name.constData()) != FALSE);
        // GIO returns a newly allocated string, which is copied into the QString and then freed.
        gchar* value = g_settings_get_string(key.settings.get(), key.name.constData());
        const QString text = QString::fromUtf8(value);
        g_free(value);
        return QVariant(text);
    }

    // Compares the fresh value with the stored one, so a write that leaves the value as it was
    // tells nobody. The signal goes out after the loop, when the stored values are already up to
    // date for listeners that query at once.
    static void onChanged(GSettings* settings, gchar* name, gpointer data) {
        auto* self = static_cast<Watched*>(data);
        bool changed = false;
        for (Key* key : self->keys()) {
            if (key->settings.get() != settings || key->name != name)
                continue;
            const QVariant now = read(*key);
            if (now != key->value) {
                key->value = now;
                changed = true;
            }
        }
        if (changed)
            emit self->owner->changed();
    }

    // The type and the name are set before anything else because read() depends on them. If
    // openChecked() finds nothing, the value stays invalid and the handler 0, which the getters
    // and the destructor take as "not said".
    void watch(Key& key, const Source& source, bool isBoolean) {
        key.isBoolean = isBoolean;
        key.name = source.key.toUtf8();
        key.settings = openChecked(source, isBoolean ? G_VARIANT_TYPE_BOOLEAN : G_VARIANT_TYPE_STRING);
        if (!key.settings)
            return;
        key.value = read(key);
        // The detail after "::" limits the handler to this one key, as in "changed::color-scheme".
        const QByteArray signal = "changed::" + key.name;
        key.handler = g_signal_connect(key.settings.get(), signal.constData(),
                                       G_CALLBACK(&Watched::onChanged), this);
    }

    // Disconnects before the settings members are released: should something else still hold a
    // settings object, its signal would otherwise call into a destroyed Watched.
    ~Watched() {
        for (Key* key : keys())
            if (key->settings && key->handler)
                g_signal_handler_disconnect(key->settings.get(), key->handler);
    }
};

GioDesktopSettings::GioDesktopSettings() : GioDesktopSettings(Sources{}) {}

GioDesktopSettings::GioDesktopSettings(Sources sources) : watched_(std::make_unique<Watched>()) {
    watched_->owner = this;
    watched_->watch(watched_->doubleClick, sources.doubleClick, false);
    watched_->watch(watched_->buttonLayout, sources.buttonLayout, false);
    watched_->watch(watched_->animations, sources.animations, true);
    watched_->watch(watched_->colorScheme, sources.colorScheme, false);
    watched_->watch(watched_->gtkTheme, sources.gtkTheme, false);
}

// Defined here because the header only declares Watched, and unique_ptr needs the complete type to
// delete it.
GioDesktopSettings::~GioDesktopSettings() = default;

namespace {

// Only an invalid variant means "not said"; a key whose text is empty still returns a value.
std::optional<QString> textOf(const QVariant& value) {
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

} // namespace

std::optional<QString> GioDesktopSettings::titlebarDoubleClick() const {
    return textOf(watched_->doubleClick.value);
}

std::optional<QString> GioDesktopSettings::buttonLayout() const {
    return textOf(watched_->buttonLayout.value);
}

bool GioDesktopSettings::animationsEnabled() const {
    const QVariant& value = watched_->animations.value;
    // The validity test comes first because an invalid variant converts to false, which would
    // switch animations off on a desktop that does not say.
    return !value.isValid() || value.toBool();
}

ColorScheme GioDesktopSettings::colorScheme() const {
    return gnomeColorScheme(textOf(watched_->colorScheme.value), textOf(watched_->gtkTheme.value));
}

} // namespace orvane
