/*
 * Builds a plan from its JSON record and, where the record carries no plan type, derives one from
 * the price through a lenient number reader.
 */
#include "core/models/user_plan.h"

#include "core/models/record_json.h"

#include <cmath>
#include <limits>

UserPlan UserPlan::fromJson(const Json &json) {
    UserPlan plan;
    plan.name = json::requireString(json, "name");
    const std::optional<QString> planType = json::optionalString(json, "planType");
    // A given type is kept as it stands. Otherwise the truncated price decides: 0.9 becomes 0 and
    // gives "free", 1 gives "pro", and a text such as "abc" counts as 0.
    if (planType)
        plan.planType = *planType;
    else
        plan.planType =
            _int(recordJson::member(json, "priceToman")) < 1 ? QStringLiteral("free") : QStringLiteral("pro");
    plan.deviceLimit = recordJson::optionalInt(json, "deviceLimit").value_or(1);
    // Checked, not kept.
    (void)recordJson::requireNumber(json, "trafficGb");
    (void)recordJson::requireNumber(json, "durationDays");
    return plan;
}

qint64 UserPlan::_int(const Json &value) {
    if (value.is_number_integer()) {
        // Converting an unsigned value above the signed range would wrap to a negative number, and
        // a huge price would then read as "free".
        if (value.is_number_unsigned() && value.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
            return std::numeric_limits<qint64>::max();
        return value.get<qint64>();
    }
    if (value.is_number_float()) {
        // Saturates instead of overflowing: only the sign and size matter to the callers.
        const double n = std::trunc(value.get<double>());
        // This is 2^63, one past the largest qint64; casting a double that large is undefined.
        if (n >= 9223372036854775808.0)
            return std::numeric_limits<qint64>::max();
        if (n <= -9223372036854775808.0)
            return std::numeric_limits<qint64>::min();
        return static_cast<qint64>(n);
    }
    if (value.is_string()) {
        bool ok = false;
        const qint64 n = json::fromStd(value.get<std::string>()).trimmed().toLongLong(&ok, 10);
        return ok ? n : 0;
    }
    return 0;
}
