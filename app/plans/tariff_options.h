#pragma once
// The plan choices whose names are codes exchanged with the API and stored in the
// preferences: the applications of a plan and the traffic packs, with what the plan tab
// shows for each.

#include "app/foundation/named_values.h"

#include <QList>
#include <QStringView>

#include <array>

namespace vantrel {

enum class TariffApp { youtube, telegram, tiktok, instagram, discord, steam, netflix };
enum class TrafficPack { gb5, gb20, gb50, gb150, gb350, unlimited };

template <typename E>
struct TariffNameRow {
    E value;
    QStringView name;
    QStringView title;
    int includedGb = 0;  // traffic packs: the volume the pack brings, 0 for none
};

inline constexpr std::array<TariffNameRow<TariffApp>, 7> kTariffApps{{
    {TariffApp::youtube, u"youtube", u"YouTube"},
    {TariffApp::telegram, u"telegram", u"Telegram"},
    {TariffApp::tiktok, u"tiktok", u"TikTok"},
    {TariffApp::instagram, u"instagram", u"Instagram"},
    {TariffApp::discord, u"discord", u"Discord"},
    {TariffApp::steam, u"steam", u"Steam"},
    {TariffApp::netflix, u"netflix", u"Netflix"},
}};

inline constexpr std::array<TariffNameRow<TrafficPack>, 6> kTrafficPacks{{
    {TrafficPack::gb5, u"gb5", u"5 ГБ", 5},
    {TrafficPack::gb20, u"gb20", u"20 ГБ", 20},
    {TrafficPack::gb50, u"gb50", u"50 ГБ", 50},
    {TrafficPack::gb150, u"gb150", u"150 ГБ", 150},
    {TrafficPack::gb350, u"gb350", u"350 ГБ", 350},
    {TrafficPack::unlimited, u"unlimited", u"Безлимит", 0},
}};

// In the order of choice, each application once.
using TariffAppSet = QList<TariffApp>;

}  // namespace vantrel
