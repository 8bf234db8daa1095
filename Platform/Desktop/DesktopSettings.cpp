// GIO's headers name struct fields "signals", which Qt defines as a macro:
// they come before any Qt header.
// clang-format off
#include <gio/gio.h>
// clang-format on

#include "Platform/Desktop/DesktopSettings.h"

#include <memory>

namespace orvane {
namespace {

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
    GSettingsSchemaSource* installed = g_settings_schema_source_get_default();
    if (!installed)
        return {};
    const QByteArray schemaId = source.schema.toUtf8();
    SchemaPtr schema(g_settings_schema_source_lookup(installed, schemaId.constData(), TRUE));
    if (!schema)
        return {};
    const QByteArray key = source.key.toUtf8();
    if (!g_settings_schema_has_key(schema.get(), key.constData()))
        return {};
    GSettingsSchemaKey* schemaKey = g_settings_schema_get_key(schema.get(), key.constData());
    const bool typed =
        g_variant_type_equal(g_settings_schema_key_get_value_type(schemaKey), expectedType);
    g_settings_schema_key_unref(schemaKey);
    if (!typed)
        return {};
    return SettingsPtr(g_settings_new_full(schema.get(), nullptr, nullptr));
}

} // namespace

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

GioDesktopSettings::Source GioDesktopSettings::defaultDoubleClickSource() {
    return {QStringLiteral("org.gnome.desktop.wm.preferences"),
            QStringLiteral("action-double-click-titlebar")};
}

GioDesktopSettings::Source GioDesktopSettings::defaultAnimationsSource() {
    return {QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations")};
}

GioDesktopSettings::GioDesktopSettings(Source doubleClick, Source animations)
    : doubleClick_(std::move(doubleClick)), animations_(std::move(animations)) {}

std::optional<QString> GioDesktopSettings::titlebarDoubleClick() const {
    const SettingsPtr settings = openChecked(doubleClick_, G_VARIANT_TYPE_STRING);
    if (!settings)
        return std::nullopt;
    const QByteArray key = doubleClick_.key.toUtf8();
    gchar* value = g_settings_get_string(settings.get(), key.constData());
    const QString text = QString::fromUtf8(value);
    g_free(value);
    return text;
}

bool GioDesktopSettings::animationsEnabled() const {
    const SettingsPtr settings = openChecked(animations_, G_VARIANT_TYPE_BOOLEAN);
    if (!settings)
        return true;
    const QByteArray key = animations_.key.toUtf8();
    return g_settings_get_boolean(settings.get(), key.constData()) != FALSE;
}

} // namespace orvane
