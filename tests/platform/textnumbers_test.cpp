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
        EXPECT_EQ(e.message(), QStringLiteral("'''' is not a valid integer value"));
    }
    try {
        textToInt(QStringLiteral("abc"));
        FAIL() << "no error";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("''abc'' is not a valid integer value"));
    }
}

TEST(TextToFloat, UsesTheLocaleSeparator)
{
    const QLocale point(QLocale::English, QLocale::UnitedStates);
    const QLocale comma(QLocale::German, QLocale::Germany);
    EXPECT_DOUBLE_EQ(textToFloat(QStringLiteral("10.01"), point), 10.01);
    EXPECT_DOUBLE_EQ(textToFloat(QStringLiteral(" 2.5 "), point), 2.5);
    EXPECT_DOUBLE_EQ(textToFloat(QStringLiteral("3."), point), 3.0);
    EXPECT_DOUBLE_EQ(textToFloat(QStringLiteral(".5"), point), 0.5);
    EXPECT_DOUBLE_EQ(textToFloat(QStringLiteral("10,01"), comma), 10.01);
    for (const char *bad : {"", ".", "1.2.3", "abc", "1,5"}) {
        SCOPED_TRACE(bad);
        try {
            textToFloat(QString::fromUtf8(bad), point);
            FAIL() << "no error";
        } catch (const AppError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("'%1' is not a valid floating point value").arg(bad));
        }
    }
    EXPECT_THROW(textToFloat(QStringLiteral("1.5"), comma), AppError);
}

} // namespace
