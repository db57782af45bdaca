/*
 * Checks, converts, parses and stores verification plans. parsePoints and parseTolerance read the
 * user's text, and pointsText and toleranceText write it back in the same form. planObject and
 * planFromObject carry a plan to and from JSON, and planFromObject ends with planProblem, so each
 * plan it returns passes the same range checks as one edited by hand. planInUnit brings an
 * absolute tolerance and the uncertainty into the run's unit, and savePlan and loadPlan wrap the
 * JSON in a whole-file write and a size-bounded read.
 */
#include "Plan.h"

#include <QFile>
#include <QLocale>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace verification {

namespace {

constexpr double kMinPercent = -100;
constexpr double kMaxPercent = 200;
// Written into each saved plan; planFromObject refuses any other format, including a missing key,
// which reads as 0.
constexpr int kPlanFormat = 1;

bool usableNumber(const QString &text, double &out)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// Cuts free text to kMaxTextLength UTF-16 code units, so a loaded plan carries no unbounded
// strings.
QString bounded(const QString &text) { return text.left(kMaxTextLength); }

} // namespace

// Checks run in this order and only the first problem is returned; an uncertainty of 0 passes, an
// absent one is not checked.
QString planProblem(const Plan &plan)
{
    if (plan.points.size() < std::size_t(kMinPoints) || plan.points.size() > std::size_t(kMaxPoints))
        return QStringLiteral("A plan has 2 to 50 test points");
    for (double p : plan.points)
        if (!std::isfinite(p) || p < kMinPercent || p > kMaxPercent)
            return QStringLiteral("A test point lies outside -100 to 200 % of the range");
    if (plan.readings < 1 || plan.readings > kMaxReadings)
        return QStringLiteral("Readings per point are 1 to 100");
    if (!std::isfinite(plan.tolerance) || plan.tolerance <= 0)
        return QStringLiteral("The tolerance is not a positive number");
    if (plan.uncertainty && (!std::isfinite(*plan.uncertainty) || *plan.uncertainty < 0))
        return QStringLiteral("The uncertainty is not a number from 0");
    return {};
}

// A percent tolerance without an uncertainty holds no unit-bound value, so, like an empty or
// matching unit, it only drops the stored unit. Otherwise each value goes plan unit to Pa to run
// unit: 0.2 in kPa (factor 0.001) into Pa (factor 1) is 0.2 / 0.001 * 1 = 200. problem is set only
// on failure, before anything changes.
bool planInUnit(Plan &plan, const QString &unit, double factor, QString &problem)
{
    const bool absolute = plan.toleranceKind == ToleranceKind::Absolute || plan.uncertainty.has_value();
    if (plan.unit.isEmpty() || plan.unit == unit || !absolute) {
        plan.unit.clear();
        plan.unitFactor = 0;
        return true;
    }
    if (!std::isfinite(plan.unitFactor) || plan.unitFactor <= 0 || !std::isfinite(factor) || factor <= 0) {
        problem = QStringLiteral("The plan's values are in another unit");
        return false;
    }
    // the factors are 32-bit floats: seven digits, so 0.2 kPa is 200 Pa, not 199.99999
    const auto convert = [&](double v) { return QString::number(v / plan.unitFactor * factor, 'g', 7).toDouble(); };
    if (plan.toleranceKind == ToleranceKind::Absolute)
        plan.tolerance = convert(plan.tolerance);
    if (plan.uncertainty)
        plan.uncertainty = convert(*plan.uncertainty);
    // With the unit cleared, a second call returns early and changes nothing.
    plan.unit.clear();
    plan.unitFactor = 0;
    return true;
}

// Parts are counted before parsing, so more than 50 are refused unread. An empty text, a trailing
// comma or ",," gives an empty part, which fails the whole text; no partial list is returned.
std::optional<std::vector<double>> parsePoints(const QString &text)
{
    std::vector<double> points;
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() > kMaxPoints)
        return std::nullopt;
    for (const QString &part : parts) {
        double v = 0;
        if (!usableNumber(part, v) || v < kMinPercent || v > kMaxPercent)
            return std::nullopt;
        points.push_back(v);
    }
    if (points.size() < std::size_t(kMinPoints))
        return std::nullopt;
    return points;
}

// Shortest form that reads back to the same double, joined without spaces, so {0, 12.5} becomes
// "0,12.5" and parsePoints returns the same list.
QString pointsText(const std::vector<double> &points)
{
    QStringList parts;
    for (double p : points)
        parts << QString::number(p, 'g', QLocale::FloatingPointShortest);
    return parts.join(QLatin1Char(','));
}

// A trailing % chooses percent of range; the space in "0.5 %" is trimmed later by usableNumber.
// kind and value are written only on success.
bool parseTolerance(const QString &text, ToleranceKind &kind, double &value)
{
    QString t = text.trimmed();
    ToleranceKind k = ToleranceKind::Absolute;
    if (t.endsWith(QLatin1Char('%'))) {
        k = ToleranceKind::PercentOfRange;
        t.chop(1);
    }
    double v = 0;
    if (!usableNumber(t, v) || v <= 0)
        return false;
    kind = k;
    value = v;
    return true;
}

QString toleranceText(ToleranceKind kind, double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest) + (kind == ToleranceKind::PercentOfRange ? QStringLiteral("%") : QString());
}

// The tolerance is saved as text so its kind travels with it; a missing uncertainty becomes null
// and an invalid due date an empty string, both read back as not given.
QJsonObject planObject(const Plan &plan)
{
    QJsonArray points;
    for (double p : plan.points)
        points.append(p);
    QJsonObject o{{"format", kPlanFormat},
                  {"points_percent", points},
                  {"readings_per_point", plan.readings},
                  {"tolerance", toleranceText(plan.toleranceKind, plan.tolerance)},
                  {"uncertainty_k2", plan.uncertainty ? QJsonValue(*plan.uncertainty) : QJsonValue()},
                  {"standard",
                   QJsonObject{{"name", plan.standard.name},
                               {"serial", plan.standard.serial},
                               {"certificate", plan.standard.certificate},
                               {"due", plan.standard.due.isValid() ? plan.standard.due.toString(Qt::ISODate)
                                                                   : QString()}}},
                  {"temperature", plan.temperature},
                  {"humidity", plan.humidity},
                  {"customer", plan.customer},
                  {"tag", plan.tag},
                  {"operator", plan.operatorName}};
    if (!plan.unit.isEmpty())
        o.insert("unit", QJsonObject{{"text", plan.unit}, {"factor_from_pa", plan.unitFactor}});
    return o;
}

QByteArray planToJson(const Plan &plan) { return QJsonDocument(planObject(plan)).toJson(QJsonDocument::Indented); }

std::optional<Plan> planFromJson(const QByteArray &json, QString &problem)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (doc.isNull() || !doc.isObject()) {
        problem = QStringLiteral("The file is not a verification plan");
        return std::nullopt;
    }
    return planFromObject(doc.object(), problem);
}

// Starts from a default Plan, so fields not read here keep their defaults; ranges are checked
// once, by planProblem at the end.
std::optional<Plan> planFromObject(const QJsonObject &o, QString &problem)
{
    if (o.value("format").toInt() != kPlanFormat) {
        problem = QStringLiteral("The file is not a verification plan");
        return std::nullopt;
    }
    Plan plan;
    // Without this the default points would stay and the file's points would be appended to them.
    plan.points.clear();
    const QJsonValue points = o.value("points_percent");
    for (const QJsonValue &p : points.toArray()) {
        if (!p.isDouble()) {
            problem = QStringLiteral("A test point lies outside -100 to 200 % of the range");
            return std::nullopt;
        }
        plan.points.push_back(p.toDouble());
        // Stopping one past the limit is enough for planProblem to refuse the count without
        // storing a huge array.
        if (plan.points.size() > std::size_t(kMaxPoints))
            break;
    }
    const QJsonValue readings = o.value("readings_per_point");
    // A non-number or non-integer becomes -1, and the clamp to -1..101 keeps the int conversion
    // from overflowing while staying out of range: 1e12 becomes 101 and is refused.
    plan.readings = readings.isDouble() && readings.toDouble() == std::floor(readings.toDouble())
                        ? int(std::clamp(readings.toDouble(), -1.0, double(kMaxReadings + 1)))
                        : -1;
    if (!parseTolerance(o.value("tolerance").toString(), plan.toleranceKind, plan.tolerance)) {
        problem = QStringLiteral("The tolerance is not a positive number");
        return std::nullopt;
    }
    const QJsonValue u = o.value("uncertainty_k2");
    // null or a missing key mean no uncertainty; any other non-number becomes NaN, which
    // planProblem refuses.
    if (u.isDouble())
        plan.uncertainty = u.toDouble();
    else if (!u.isNull() && !u.isUndefined())
        plan.uncertainty = std::nan("");
    const QJsonObject s = o.value("standard").toObject();
    plan.standard.name = bounded(s.value("name").toString());
    plan.standard.serial = bounded(s.value("serial").toString());
    plan.standard.certificate = bounded(s.value("certificate").toString());
    const QString due = s.value("due").toString();
    plan.standard.due = QDate::fromString(due, Qt::ISODate);
    if (!due.isEmpty() && !plan.standard.due.isValid()) {
        problem = QStringLiteral("The due date is not a date (YYYY-MM-DD)");
        return std::nullopt;
    }
    plan.temperature = bounded(o.value("temperature").toString());
    plan.humidity = bounded(o.value("humidity").toString());
    plan.customer = bounded(o.value("customer").toString());
    plan.tag = bounded(o.value("tag").toString());
    plan.operatorName = bounded(o.value("operator").toString());
    // A stored unit needs text and a positive finite factor, since planInUnit divides by it.
    if (const QJsonValue unit = o.value("unit"); !unit.isUndefined() && !unit.isNull()) {
        const QJsonObject u = unit.toObject();
        plan.unit = bounded(u.value("text").toString());
        plan.unitFactor = u.value("factor_from_pa").toDouble();
        if (plan.unit.isEmpty() || !std::isfinite(plan.unitFactor) || plan.unitFactor <= 0) {
            problem = QStringLiteral("The file is not a verification plan");
            return std::nullopt;
        }
    }
    problem = planProblem(plan);
    if (!problem.isEmpty())
        return std::nullopt;
    return plan;
}

bool savePlan(const Plan &plan, const QString &path, QString &problem)
{
    // QSaveFile replaces the target only on commit, so a failed or short write leaves an existing
    // file as it was.
    QSaveFile file(path);
    const QByteArray bytes = planToJson(plan);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        problem = file.errorString();
        return false;
    }
    return true;
}

std::optional<Plan> loadPlan(const QString &path, QString &problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        problem = file.errorString();
        return std::nullopt;
    }
    // read takes at most one byte past the limit, so a file that grew after this check still gives
    // a bounded read.
    if (file.size() > kMaxPlanFileBytes) {
        problem = QStringLiteral("The file is not a verification plan");
        return std::nullopt;
    }
    return planFromJson(file.read(kMaxPlanFileBytes + 1), problem);
}

} // namespace verification
