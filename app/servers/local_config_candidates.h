#pragma once
// Where a developer machine keeps WireGuard configurations of this service outside the
// managed files: the shared state directory and its backups, beside the program, the
// working directory, the desktop and the downloads. The list is searched in order when no
// configuration can be had from the service.

#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

// The places the candidate list is built from; each may be unknown.
struct LocalConfigPlaces {
    std::optional<QString> programData;
    std::optional<QString> systemDrive;
    std::optional<QString> executableDirectory;
    std::optional<QString> workingDirectory;
    std::optional<QString> userProfile;

    // This process's environment, program and working directory.
    static LocalConfigPlaces current();
};

// Each path once (compared ignoring case), in search order, written with "\" throughout
// whatever separators the places came with.
QStringList _preferredLocalConfigCandidates(const LocalConfigPlaces &places = LocalConfigPlaces::current());

}  // namespace vantrel
