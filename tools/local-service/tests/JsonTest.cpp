// How the service reads and writes JSON (nlohmann-json behind a few helpers): what it accepts,
// what it refuses, how deep it lets documents nest, and how handlers look into untrusted bodies.

#include "Json.h"

#include <gtest/gtest.h>

using namespace vlm;

// Each input must come back from dumpJson as exactly the text beside it, so the table fixes both
// what is accepted and how it is written.
TEST (JsonTest, ReadsAndWritesBackTheSameDocument)
{
    // Blanks vanish because the output is compact. A repeated member keeps its first place but
    // takes the last value, so dup ends as 3 in front of other. 1e3 is read as a floating-point
    // number and comes back as 1000.0, while 9007199254740993 is 2^53 + 1, which a double cannot
    // hold, so integers must stay integers.
    const std::vector<std::pair<std::string, std::string>> cases {
        { R"({"a":1,"b":[true,false,null],"c":"x"})", R"({"a":1,"b":[true,false,null],"c":"x"})" },
        { " { \"spaced\" : [ 1 , 2 ] } ", R"({"spaced":[1,2]})" },
        { R"({"z":1,"a":2,"m":3})", R"({"z":1,"a":2,"m":3})" }, // members keep the file's order
        { R"({"dup":1,"other":2,"dup":3})", R"({"dup":3,"other":2})" },
        { R"("\u00e9\ud83c\udfb9")", "\"é🎹\"" },
        { R"("tab\there \"q\" \\ \/")", R"("tab\there \"q\" \\ /")" },
        { R"([-0.5,1e3,9007199254740993,-9007199254740993])", R"([-0.5,1000.0,9007199254740993,-9007199254740993])" },
        { R"("\u0001")", R"("\u0001")" },
    };
    for (const auto& [input, expected] : cases)
    {
        const auto value = parseJson (input);
        ASSERT_TRUE (value.has_value()) << input;
        EXPECT_EQ (dumpJson (*value), expected) << input;
    }
}

TEST (JsonTest, RefusesWhatIsNotJson)
{
    // The input with a NUL inside is built with an explicit length of 5, since a plain literal
    // would end at the NUL. 1e999 is well-formed but too large for a double, and it is refused
    // too.
    for (const auto& input : std::vector<std::string> {
             "", " ", "{", "}", "[1,]", "{\"a\":1,}", "{\"a\" 1}", "{'a':1}", "tru", "nul", "NaN", "01", "1.", ".5", "-", "1e", "\"open", "\"\\x\"", "\"\\u12\"", "\"\\ud800\"", "\"\\udc00\"", "[1] [2]", "{} x", "1e999", std::string ("\"a\0b\"", 5), "\"a\x01\"", "\"\xff\"", "\"\xc3\"", "\"\xed\xa0\x80\"", "// comment\n{}" })
    {
        EXPECT_FALSE (parseJson (input).has_value()) << input;
    }
}

TEST (JsonTest, NestingIsBoundedByTheDepthLimit)
{
    // arrays (3) gives [[[]]], so depth is the number of brackets open at once.
    auto arrays = [] (int depth) { return std::string (static_cast<size_t> (depth), '[') + std::string (static_cast<size_t> (depth), ']'); };
    // objects (2) gives {"a":{"a":1}}. The number in the middle is no level of its own, which is
    // why objects (10) passes a limit of 10.
    auto objects = [] (int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i)
            s += "{\"a\":";
        return s + "1" + std::string (static_cast<size_t> (depth), '}');
    };

    EXPECT_TRUE (parseJson (arrays (10), 10).has_value());
    EXPECT_FALSE (parseJson (arrays (11), 10).has_value());
    EXPECT_TRUE (parseJson (objects (10), 10).has_value());
    EXPECT_FALSE (parseJson (objects (11), 10).has_value());
    EXPECT_TRUE (parseJson (arrays (64)).has_value()) << "the default limit";
    EXPECT_FALSE (parseJson (arrays (65)).has_value());
    // Without a limit, a reader that calls itself for each level could run out of stack here, so
    // the test wants an ordinary refusal and no crash.
    EXPECT_FALSE (parseJson (arrays (1000000)).has_value());
    // The limit holds for the deepest branch, wherever it stands: 100 arrays inside one object
    // exceed 64.
    EXPECT_FALSE (parseJson ("{\"ok\":[1,2],\"deep\":" + arrays (100) + "}").has_value()) << "deep below a shallow member";
}

TEST (JsonTest, LookupsIntoUntrustedValuesNeverThrow)
{
    // The body has one member of each kind. The value of u is 2^64 - 1, which does not fit a
    // signed 64-bit integer.
    const auto body = parseJson (R"({"s":"text","i":-7,"u":18446744073709551615,"f":1.5,"b":true,"a":[1,"x"],"o":{"k":"v"},"n":null})");
    ASSERT_TRUE (body.has_value());

    EXPECT_EQ (stringOf (member (*body, "s")), "text");
    // member accepts the result of another member call, so handlers can chain lookups without
    // testing each step.
    EXPECT_EQ (stringOf (member (member (*body, "o"), "k")), "v");
    EXPECT_EQ (integerOf (member (*body, "i")), -7);
    EXPECT_EQ (elementsOf (member (*body, "a")).size(), 2u);

    // Absent members, wrong types and lookups into non-objects all give the neutral value.
    for (const auto* key : { "missing", "i", "f", "b", "a", "o", "n" })
        EXPECT_EQ (stringOf (member (*body, key)), "") << key;
    // u must give 0 and not wrap round to -1, and 1.5 must not be cut down to 1.
    for (const auto* key : { "missing", "s", "u", "f", "b", "a", "o", "n" })
        EXPECT_EQ (integerOf (member (*body, key)), 0) << key;
    for (const auto* key : { "missing", "s", "i", "o", "n" })
        EXPECT_TRUE (elementsOf (member (*body, key)).empty()) << key;
    for (const auto* key : { "s", "i", "a", "n" })
        EXPECT_TRUE (member (member (*body, key), "k").is_null()) << key;
    EXPECT_TRUE (member (*body, "missing").is_null());
}

TEST (JsonTest, WritingNeverThrowsOnBytesThatAreNotUtf8)
{
    // The byte 0xff cannot occur in UTF-8, and the library's own dump throws on it by default, so
    // dumpJson has to deal with it.
    const Json value { { "name", std::string ("bad \xff byte") } };
    std::string text;
    EXPECT_NO_THROW (text = dumpJson (value));
    EXPECT_TRUE (parseJson (text).has_value()) << "the answer stays valid JSON: " << text;
}

TEST (JsonTest, CopiesDoNotShareLaterChanges)
{
    Json original { { "a", 1 } };
    Json copy = original;
    // One change to an existing member and one new member: neither may show up in the original.
    copy["a"] = 2;
    copy["b"] = 3;
    EXPECT_EQ (dumpJson (original), R"({"a":1})");
    EXPECT_EQ (dumpJson (copy), R"({"a":2,"b":3})");
}
