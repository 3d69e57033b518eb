// The service's JSON reader and writer, on the inputs that matter for requests and data files.

#include "Json.h"

#include <gtest/gtest.h>

using vlm::Json;

TEST (JsonTest, ReadsAndWritesBackTheSameDocument)
{
    const std::vector<std::pair<std::string, std::string>> cases {
        { R"({"a":1,"b":[true,false,null],"c":"x"})", R"({"a":1,"b":[true,false,null],"c":"x"})" },
        { " { \"spaced\" : [ 1 , 2 ] } ", R"({"spaced":[1,2]})" },
        { R"({"dup":1,"other":2,"dup":3})", R"({"dup":3,"other":2})" },
        { R"("\u00e9\ud83c\udfb9")", "\"é🎹\"" },
        { R"("tab\there \"q\" \\ \/")", R"("tab\there \"q\" \\ /")" },
        { R"([-0.5,1e3,9007199254740993])", R"([-0.5,1000,9007199254740993])" },
        { R"("\u0001")", R"("\u0001")" },
    };
    for (const auto& [input, expected] : cases)
    {
        Json value;
        ASSERT_TRUE (Json::parse (input, value)) << input;
        EXPECT_EQ (value.dump(), expected) << input;
    }
}

TEST (JsonTest, RefusesWhatIsNotJson)
{
    for (const auto& input : std::vector<std::string> { "", " ", "{", "}", "[1,]", "{\"a\":1,}", "{\"a\" 1}", "tru", "nul", "01", "1.", ".5", "-", "1e", "\"open", "\"\\x\"", "\"\\ud800\"", "\"\\udc00\"", "[1] [2]", "1e999", std::string ("\"a\0b\"", 5) })
    {
        Json value = Json (1);
        EXPECT_FALSE (Json::parse (input, value)) << input;
        EXPECT_TRUE (value.isNull()) << input;
    }
}

TEST (JsonTest, NestingIsBoundedByTheDepthLimit)
{
    auto nested = [] (int depth) { return std::string (static_cast<size_t> (depth), '[') + std::string (static_cast<size_t> (depth), ']'); };
    Json value;
    EXPECT_TRUE (Json::parse (nested (10), value, 10));
    EXPECT_FALSE (Json::parse (nested (11), value, 10));
    EXPECT_FALSE (Json::parse (nested (1000000), value));
}

TEST (JsonTest, CopiesDoNotShareLaterChanges)
{
    Json original = Json::object().set ("a", 1);
    Json copy = original;
    copy.set ("a", 2).set ("b", 3);
    EXPECT_EQ (original.dump(), R"({"a":1})");
    EXPECT_EQ (copy.dump(), R"({"a":2,"b":3})");
}
