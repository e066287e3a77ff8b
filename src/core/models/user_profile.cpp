/*
 * Builds the signed-in user from its JSON record: the email is required, the other kept fields
 * have fallbacks, and the nested plan is read by UserPlan.
 */
#include "core/models/user_profile.h"

#include "core/models/record_json.h"

UserProfile UserProfile::fromJson(const Json &json) {
    UserProfile profile;
    profile.email = json::requireString(json, "email");
    const std::optional<QString> username = json::optionalString(json, "username");
    // section() gives the whole text when there is no "@".
    profile.username = username ? *username : profile.email.section(QLatin1Char('@'), 0, 0);
    // An absent plan leaves the field empty, but an exception from reading a present one fails the
    // whole profile.
    if (const Json *plan = recordJson::optionalObject(json, "plan"))
        profile.plan = UserPlan::fromJson(*plan);
    profile.planExpiresAt = recordJson::optionalDateTime(json, "planExpiresAt");
    profile.createdAt = recordJson::optionalDateTime(json, "createdAt");
    profile.trafficUsedGb = recordJson::optionalNumber(json, "trafficUsedGb").value_or(0);
    profile.trafficTotalGb = recordJson::optionalNumber(json, "trafficTotalGb").value_or(0);
    profile.isActive = json::optionalBool(json, "isActive").value_or(true);
    (void)recordJson::requireNumber(json, "id"); // checked, not kept
    return profile;
}
