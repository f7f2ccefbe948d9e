#pragma once
// The plan choices whose names are codes exchanged with the API and stored in the
// preferences: the applications of a plan and the traffic packs.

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
};

inline constexpr std::array<TariffNameRow<TariffApp>, 7> kTariffApps{{
    {TariffApp::youtube, u"youtube"},
    {TariffApp::telegram, u"telegram"},
    {TariffApp::tiktok, u"tiktok"},
    {TariffApp::instagram, u"instagram"},
    {TariffApp::discord, u"discord"},
    {TariffApp::steam, u"steam"},
    {TariffApp::netflix, u"netflix"},
}};

inline constexpr std::array<TariffNameRow<TrafficPack>, 6> kTrafficPacks{{
    {TrafficPack::gb5, u"gb5"},
    {TrafficPack::gb20, u"gb20"},
    {TrafficPack::gb50, u"gb50"},
    {TrafficPack::gb150, u"gb150"},
    {TrafficPack::gb350, u"gb350"},
    {TrafficPack::unlimited, u"unlimited"},
}};

// In the order of choice, each application once.
using TariffAppSet = QList<TariffApp>;

}  // namespace vantrel
