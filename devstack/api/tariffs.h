#pragma once
// The tariff catalogue and the price quote for a tariff selection. Prices are whole rubles
// per month; the quote validates the selection the way a billing backend would.

#include "reply.h"

#include <string>

namespace vantrel::devstack {

struct PlanDefinition {
    const char *code;
    const char *name;
    int days;
    int price;
};

// Plans that subscriptions and orders can carry; the first is the trial every account starts with.
const PlanDefinition *findPlan(const std::string &code);
const PlanDefinition &trialPlan();

Reply tariffCatalog();
Reply quoteTariff(const Json &body);

}  // namespace vantrel::devstack
