#pragma once
// What a test of the screens' state stands on: a throwaway drive C: with the real stores and
// the real Windows tool stand-ins, a manual clock and a scripted tunnel backend. The API
// points at a loopback port nobody listens on, so the shell's start-up requests fail at
// once instead of leaving the machine; a test that needs a service nests its own scope.

#include "app/api/api_settings.h"
#include "app/shell/app_environment.h"
#include "app/state/session_store.h"
#include "tests/support/await.h"
#include "tests/support/manual_clock.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/scripted_vpn_backend.h"
#include "tests/support/temp_drive.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <memory>

namespace vantrel::test {

using namespace Qt::StringLiterals;

struct ScreenTestBed {
    static inline const QString kPrefs = u"C:\\ProgramData\\Corlix\\state\\prefs.json"_s;
    static inline const QString kPendingAction = u"C:\\ProgramData\\Corlix\\state\\pending_vpn_action.txt"_s;
    static inline const QString kClientLog = u"C:\\ProgramData\\Corlix\\auth.log"_s;
    static inline const QString kManagedConfig = u"C:\\ProgramData\\Corlix\\CorlixDev1.conf"_s;

    ScreenTestBed() { drive.makeDirectory(u"C:\\ProgramData\\Corlix\\state"_s); }

    AppEnvironment environment() const { return {clock, ScriptedVpnBackend::factory(backend)}; }

    Session session(const QString &email = u"ann@example.com"_s) const {
        Session session;
        session.accessToken = u"token-of-ann"_s;
        session.email = email;
        session.apiBaseUrl = u"https://10.77.0.1:8443"_s;
        return session;
    }
    void storeSession(const QString &email = u"ann@example.com"_s) const { await(SessionStore().write(session(email))); }
    std::optional<Session> storedSession() const { return await(SessionStore().read()); }

    bool exists(const QString &windowsPath) const { return QFileInfo::exists(drive.native(windowsPath)); }
    // The client log's messages, without time stamps.
    QStringList clientLog() const {
        QStringList messages;
        for (const QString &line : QString::fromUtf8(drive.readFile(kClientLog)).split(u'\n', Qt::SkipEmptyParts)) {
            if (line.contains(u"] UI "_s)) messages << line.section(u"] UI "_s, 1);
        }
        return messages;
    }
    // The authentication log's lines (sign-in flows, the transport), without time stamps.
    QStringList authLog() const {
        QStringList messages;
        for (const QString &line : QString::fromUtf8(drive.readFile(kClientLog)).split(u'\n', Qt::SkipEmptyParts)) {
            if (!line.contains(u"] UI "_s)) messages << line.section(u"] "_s, 1);
        }
        return messages;
    }

    TempDrive drive;
    ApiTestScope api{ApiDeploymentSettings{u"https://127.0.0.1:1"_s, {}, {}, 18000, {}}};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<VpnBackendScript> backend = std::make_shared<VpnBackendScript>();
};

}  // namespace vantrel::test
