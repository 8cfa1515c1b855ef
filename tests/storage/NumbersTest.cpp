/*
 * Checks rounding, number reading and printing, and the conversion between seconds and clock text,
 * mostly through tables of inputs and expected results. A wrong row prints its input and the rest
 * still run. The last test chains both time conversions to show that they undo each other.
 */
#include "storage/Numbers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Numbers, RoundHalfEven)
{
    // Ties go to the even neighbour. At 1e15 a double still holds the half exactly, so the last
    // row is a real tie.
    const std::pair<double, double> cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, -0}, {-1.5, -2},
                                               {-2.5, -2}, {2.4999, 2}, {2.5001, 3}, {1e15 + 0.5, 1e15}};
    for (auto [in, out] : cases)
        EXPECT_EQ(RoundHalfEven(in), out) << in;
    // Values outside the int32 range stop at its ends and NaN gives 0; a plain cast would be
    // undefined for them.
    EXPECT_EQ(RoundToInt32(1e99), INT32_MAX);
    EXPECT_EQ(RoundToInt32(-1e99), INT32_MIN);
    EXPECT_EQ(RoundToInt32(std::nan("")), 0);
}

TEST(Numbers, RoundDecimalsUsesTheWrittenDigits)
{
    // Ties are judged on the decimal digits, not the nearest double: 1.0005 ties and takes the
    // even 1.000, 1.0015 goes up to 1.002.
    const std::tuple<double, int, double> cases[] = {
        {0.125, 2, 0.12}, {0.135, 2, 0.14}, {59.994, 2, 59.99}, {59.995, 2, 60.0},
        {59.996, 2, 60.0}, {1.0005, 3, 1.0}, {1.0015, 3, 1.002}, {-0.125, 2, -0.12}, {2.5, 0, 2}, {7, 2, 7}};
    for (auto [in, d, out] : cases)
        EXPECT_DOUBLE_EQ(RoundDecimalsHalfEven(in, d), out) << in;
}

TEST(Numbers, ValReadsTheLeadingNumber)
{
    // Blanks are skipped even between digits, and a comma ends the number. Four hex digits read as
    // signed 16-bit, so &HFFFF is -1, while &HFFFFFF stays positive.
    const std::pair<const char*, double> cases[] = {
        {"", 0},           {"abc", 0},        {"12", 12},        {"  12", 12},     {"1 2", 12},
        {"\t3\n4", 34},    {"1.5", 1.5},      {".5", 0.5},       {"-2.25x", -2.25}, {"+7", 7},
        {"1,5", 1},        {"1e3", 1000},     {"2D2", 200},      {"1e", 1},        {"3.", 3},
        {"&H10", 16},      {"&hFF", 255},     {"&O17", 15},      {"&HFFFF", -1},   {"&H8000", -32768},
        {"&HFFFFFF", 16777215}, {"&Q1", 0},   {"22050Hz", 22050}, {"-", 0},         {"1e99", 1e99},
    };
    for (auto [in, out] : cases)
        EXPECT_DOUBLE_EQ(Val(QString::fromUtf8(in)), out) << in;
    EXPECT_TRUE(std::isinf(Val(QStringLiteral("1e999"))));
}

TEST(Numbers, NumTextIsShortestWithoutLeadingZero)
{
    const std::pair<double, const char*> cases[] = {{0, "0"},       {3, "3"},        {0.05, ".05"}, {-0.5, "-.5"},
                                                    {1.25, "1.25"}, {-12, "-12"},    {0.1, ".1"},   {22050, "22050"},
                                                    {1e20, "1e+20"}, {123456.5, "123456.5"}};
    for (auto [in, out] : cases)
        EXPECT_EQ(NumText(in).toStdString(), out) << in;
}

TEST(TimeText, Formatting)
{
    // Rounding comes before the split into fields, so 59.996 carries into 01:00.
    const std::pair<float, const char*> cases[] = {
        {0, "00"},           {5, "05"},         {5.5f, "05.50"},     {59.994f, "59.99"},  {59.996f, "01:00"},
        {65.25f, "01:05.25"}, {600, "10:00"},   {3600, "1:00:00"},   {3661.5f, "1:01:01.50"}, {36000, "10:00:00"},
        {0.004f, "00"},      {0.005f, "00"},    {0.015f, "00.02"},   {86399.99f, "23:59:59.99"}};
    for (auto [in, out] : cases)
        EXPECT_EQ(SecondsToTimeText(in).toStdString(), out) << in;
    EXPECT_EQ(SecondsToTimeText(1e30f), QStringLiteral("Error"));
    EXPECT_EQ(SecondsToTimeText(-1.0f), QStringLiteral("Error"));
}

TEST(TimeText, Parsing)
{
    // The last field is seconds, up to the third; a fourth is ignored. Fields may be fractional or
    // exceed 59: 1.5:0 is 90.
    const std::pair<const char*, float> cases[] = {
        {"1:02:03", 3723}, {"2:30", 150}, {"90", 90},     {"1.5:0", 90},  {"0:0:90.25", 90.25f},
        {"1:2:3:4", 3723}, {"", 0},       {"abc", 0},     {"1:x", 60},    {" 1 : 30 ", 90},
        {"1,5", 1},        {"&H10", 16},  {"0:75", 75}};
    for (auto [in, out] : cases)
        EXPECT_FLOAT_EQ(TimeTextToSeconds(QString::fromUtf8(in)), out) << in;
}

TEST(TimeText, FormatThenParseRoundTripsToTheHundredth)
{
    // Every whole second, and a spread of hundredths across the whole day.
    for (int cs = 0; cs <= 8640000; cs += (cs < 100000 ? 7 : 997)) {
        const float seconds = float(cs) / 100.0f;
        const float back = TimeTextToSeconds(SecondsToTimeText(seconds));
        // The second term allows for float spacing, which is about 0.008 near a full day.
        ASSERT_NEAR(back, seconds, 0.005 + seconds * 1e-7) << cs;
    }
    for (int s = 0; s <= 86400; ++s)
        ASSERT_EQ(TimeTextToSeconds(SecondsToTimeText(float(s))), float(s)) << s;
}

} // namespace
