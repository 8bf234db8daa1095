// Why an install in place stopped, with the text the user is shown.
#pragma once

#include <QString>
#include <optional>

namespace orvane::pellmor {

struct InstallFailure {
    enum class Kind {
        notEligible,
        download,
        signature,
        notNewer,
        install,
        cancelled,
        hashMismatch,
        unreadableArchive,
        noAppInArchive,
    };

    Kind kind = Kind::install;
    QString detail; // the reason, or the version for notNewer

    static InstallFailure notEligible(QString reason) {
        return {Kind::notEligible, std::move(reason)};
    }
    static InstallFailure download(QString reason) { return {Kind::download, std::move(reason)}; }
    static InstallFailure signature(QString reason) { return {Kind::signature, std::move(reason)}; }
    static InstallFailure notNewer(QString version) { return {Kind::notNewer, std::move(version)}; }
    static InstallFailure install(QString reason) { return {Kind::install, std::move(reason)}; }
    static InstallFailure cancelled() { return {Kind::cancelled, {}}; }
    static InstallFailure hashMismatch() { return {Kind::hashMismatch, {}}; }
    static InstallFailure unreadableArchive() { return {Kind::unreadableArchive, {}}; }
    static InstallFailure noAppInArchive() { return {Kind::noAppInArchive, {}}; }

    // The text shown to the user; none for a cancellation.
    std::optional<QString> description() const;

    bool operator==(const InstallFailure&) const = default;
};

} // namespace orvane::pellmor
