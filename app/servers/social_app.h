#pragma once
// The applications whose networks social-only routing sends through the tunnel. Their names
// are what the preferences store.

#include "app/foundation/named_values.h"

#include <QList>
#include <QStringView>

#include <array>

namespace vantrel {

enum class SocialApp { telegram, instagram, tiktok, discord, youtube };

struct SocialAppRow {
    SocialApp value;
    QStringView name;
    QStringView title;
};

inline constexpr std::array<SocialAppRow, 5> kSocialApps{{
    {SocialApp::telegram, u"telegram", u"Telegram"},
    {SocialApp::instagram, u"instagram", u"Instagram"},
    {SocialApp::tiktok, u"tiktok", u"TikTok"},
    {SocialApp::discord, u"discord", u"Discord"},
    {SocialApp::youtube, u"youtube", u"YouTube"},
}};

// In the order of choice, each application once.
using SocialAppSet = QList<SocialApp>;

}  // namespace vantrel
