/*
 * Runs tables of texts through the integer and floating point readers and compares each outcome
 * with a value or a refusal. The integer table uses the form that reports by its return value; the
 * throwing forms are checked for the exact message in the AppError, which quotes the refused text.
 */
#include "apperror.h"
#include "textnumbers.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

TEST(TextToInt, AcceptsTheIntegerForms)
{
    struct Row {
        const char *text;
        std::optional<int32_t> value;
    };
    // Blanks may lead but not trail, and the sign stands before a hex prefix: "-$10" is -(1*16 +
    // 0) = -16 and "$1F" is 1*16 + 15 = 31. 2147483648 and -2147483649 lie one step outside
    // int32_t and are refused, not wrapped.
    const Row rows[] = {
        {"0", 0}, {"9600", 9600}, {"  42", 42}, {"+7", 7}, {"-1", -1}, {"300", 300},
        {"$1F", 31}, {"x10", 16}, {"X10", 16}, {"0x10", 16}, {"0XfF", 255}, {"-$10", -16},
        {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
        {"", std::nullopt}, {" ", std::nullopt}, {"abc", std::nullopt}, {"12a", std::nullopt},
        {"42 ", std::nullopt}, {"1.5", std::nullopt}, {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt}, {"$", std::nullopt}, {"--1", std::nullopt}, {"$G", std::nullopt},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text);
        int32_t v = 0;
        EXPECT_EQ(tryTextToInt(QString::fromUtf8(r.text), &v), r.value.has_value());
        // v is compared for accepted texts only; nothing is asked of what a refusal leaves in it.
        if (r.value) {
            EXPECT_EQ(v, *r.value);
        }
    }
}

TEST(TextToInt, ErrorNamesTheTextBetweenDoubledApostrophes)
{
    try {
        textToInt(QString());
        FAIL() << "no error";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("'' is not a valid integer value"));
    }
    try {
        textToInt(QStringLiteral("abc"));
        FAIL() << "no error";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("'abc' is not a valid integer value"));
    }
}

TEST(TextToFloat, TakesTheLocaleSeparatorAndThePoint)
{
    const QLocale point(QLocale::English, QLocale::UnitedStates);
    const QLocale comma(QLocale::German, QLocale::Germany);
    struct Row {
        const char *text;
        // A reference, so the two locales above must outlive the table.
        const QLocale &locale;
        std::optional<double> value; // none: refused
    };
    // The comma locale takes either separator, so "2.5" and "2,5" are both 2.5 there, but a
    // grouped "1.000,5" is refused. Unlike with the integers, a trailing blank is accepted.
    const Row rows[] = {
        {"10.01", point, 10.01}, {" 2.5 ", point, 2.5}, {"3.", point, 3.0}, {".5", point, 0.5},
        {"-2.5e-1", point, -0.25}, {"1E3", point, 1000.0}, {"1e300", point, 1e300},
        {"1,5", point, std::nullopt}, {"1,000.5", point, std::nullopt},
        {"10,01", comma, 10.01}, {"2,5", comma, 2.5}, {"2.5", comma, 2.5}, {",5", comma, 0.5},
        {"3,", comma, 3.0}, {"+1,5e2", comma, 150.0},
        {"1.000,5", comma, std::nullopt}, {"1,000.5", comma, std::nullopt}, {"1,2,3", comma, std::nullopt},
        {"1.2.3", comma, std::nullopt}, {"1 000", comma, std::nullopt}, {",", comma, std::nullopt},
        {"", point, std::nullopt}, {".", point, std::nullopt}, {"1.2.3", point, std::nullopt},
        {"abc", point, std::nullopt}, {"1e", point, std::nullopt}, {"inf", point, std::nullopt},
        {"nan", point, std::nullopt}, {"0x10", point, std::nullopt},
        {"\xD9\xA1\xD9\xA2", point, std::nullopt}, // Arabic-Indic digits
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.text) + " " + r.locale.name().toStdString());
        const QString text = QString::fromUtf8(r.text);
        if (r.value) {
            EXPECT_DOUBLE_EQ(textToFloat(text, r.locale), *r.value);
            continue;
        }
        try {
            textToFloat(text, r.locale);
            // FAIL returns from the whole test, so a wrongly accepted text leaves the later rows
            // unchecked.
            FAIL() << "accepted";
        } catch (const AppError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("'%1' is not a valid floating point value").arg(text));
        }
    }
}

} // namespace
