// How readings are printed: kind and value as the window shows it, JSON, and the live line.

#include "cli/reading_text.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace tarvik;
using namespace tarvik::cli;
using namespace tarvik::link;
using namespace tarvik::protocol;

namespace {

TEST(ReadingText, NamesTheKindAndKeepsTheSign)
{
    EXPECT_EQ(ReadingLine({ReadingKind::Adc, 18000, {}}), QStringLiteral("ADC 18000"));
    EXPECT_EQ(ReadingLine({ReadingKind::Weight, -258, {}}), QStringLiteral("weight -258"));
    EXPECT_EQ(ReadingLine({ReadingKind::Weight, 0, {}}), QStringLiteral("weight 0"));
    // A 24-bit weight is shown whole, never in the rounded scientific form.
    EXPECT_EQ(ValueText({ReadingKind::Weight, 16777215, {}}), QStringLiteral("16777215"));
}

TEST(ReadingText, JsonCarriesKindValueAndTime)
{
    const QDateTime time(QDate(2026, 12, 16), QTime(21, 3, 7, 412), Qt::UTC);
    const QJsonObject object =
        QJsonDocument::fromJson(ReadingJson({ReadingKind::Weight, -1500, {}}, time).toUtf8()).object();
    EXPECT_EQ(object.value("kind").toString(), QStringLiteral("weight"));
    EXPECT_EQ(object.value("value").toInteger(), -1500);
    EXPECT_EQ(object.value("time").toString(), QStringLiteral("2026-12-16T21:03:07.412Z"));
    EXPECT_FALSE(ReadingJson({ReadingKind::Adc, 1, {}}, time).contains(QLatin1Char('\n')));
    EXPECT_EQ(object.value("weight_g").toInteger(), -1500) << "the unit is named";
    const QJsonObject adc =
        QJsonDocument::fromJson(ReadingJson({ReadingKind::Adc, 18000, {}}, time).toUtf8()).object();
    EXPECT_EQ(adc.value("adc_counts").toInteger(), 18000);
    EXPECT_FALSE(adc.contains("weight_g"));
}

// Scale divisions off in a verification line: never in scientific notation.
TEST(ReadingText, DecimalTextKeepsAtMostTwoDecimals)
{
    const struct {
        double value;
        const char *text;
    } cases[] = {{0, "0"},           {-0.0, "0"},      {1.4, "1.4"},           {-1.4, "-1.4"},
                 {0.333333, "0.33"}, {71160, "71160"}, {-71160.5, "-71160.5"}, {100, "100"},
                 {0.004, "0"}};
    for (const auto &c : cases)
        EXPECT_EQ(DecimalText(c.value), QLatin1String(c.text)) << c.value;
}

TEST(ReadingText, WatchLineShowsSpreadAndFlag)
{
    const StabilityRule rule;
    const QString line = WatchLine({ReadingKind::Adc, 8003, {}}, Spread{4, 6}, rule, Steadiness::Stable);
    EXPECT_TRUE(line.startsWith(QStringLiteral("ADC 8003")));
    EXPECT_TRUE(line.contains(QStringLiteral("spread 4 over 2 s (6 readings)")));
    EXPECT_TRUE(line.endsWith(QStringLiteral("stable")));
    EXPECT_TRUE(
        WatchLine({ReadingKind::Weight, 5, {}}, std::nullopt, rule, Steadiness::Moving).endsWith("moving"));
}

} // namespace
