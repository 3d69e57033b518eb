/*
 * Runs small JSON texts through vlm::leadingArrayElements and compares the returned text character
 * for character, blanks included. The table mixes arrays that can be shortened with texts that
 * must give an empty string, such as a key that is only a value or sits in a nested object. One
 * accented text follows outside the table.
 */
#include "core/Json.h"

#include <gtest/gtest.h>

TEST (JsonTest, FindsTheFirstElementsOfTheKeysArrayWithoutParsingTheRest)
{
    struct Case
    {
        const char* what;
        const char* json;
        int count;
        const char* expected;
    };

    // In these cases an element counts once a comma follows it: the text is cut at the comma after
    // the last element asked for, and "]" takes its place. Two of "[ 7 , 8 , 9 ]" thus give "[ 7 ,
    // 8 ]", while three of [1,2,3] give an empty string.
    const Case cases[] = {
        { "objects, strings holding brackets and commas", R"({"products":[{"a":1},{"b":"x,]}"},{"c":[1,2]},{"d":4}],"x":1})", 2, R"([{"a":1},{"b":"x,]}"}])" },
        { "the key after another array", R"({"other":[1,2,3],"products":[4,5,6]})", 1, "[4]" },
        { "blanks around the colon", "{ \"products\" :\n [ 7 , 8 , 9 ] }", 2, "[ 7 , 8 ]" },
        { "escaped quotes and backslashes", R"({"products":["a\\\"b",",",2]})", 2, R"(["a\\\"b",","])" },
        { "a truncated file, within its first elements", R"({"products":[1,2)", 1, "[1]" },
        { "as many elements as asked: the whole array", R"({"products":[1,2,3]})", 3, "" },
        { "fewer elements than asked", R"({"products":[1]})", 2, "" },
        { "a truncated file, before the count", R"({"products":[1,2)", 5, "" },
        { "the key as a value", R"({"a":"products","b":[1,2,3]})", 1, "" },
        { "the key in a nested object", R"({"x":{"products":[1,2,3]}})", 1, "" },
        { "another key holding the name", R"({"pro\"ducts":[1,2,3]})", 1, "" },
        { "not an array under the key", R"({"products":{"a":[1,2,3]}})", 1, "" },
        { "an unterminated string", R"({"products":["abc)", 1, "" },
        { "no JSON at all", "products, [1, 2, 3]", 1, "" },
        { "nothing", "", 1, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (vlm::leadingArrayElements (c.json, "products", c.count), juce::String (c.expected)) << c.what;

    // UTF-8 text passes through whole.
    const auto accented = juce::String::fromUTF8 (R"({"products":["Préréglages d'été","Über",3]})");
    EXPECT_EQ (vlm::leadingArrayElements (accented, "products", 2), juce::String::fromUTF8 (R"(["Préréglages d'été","Über"])"));
}
