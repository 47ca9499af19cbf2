#include "config/JsonFile.h"

#include <gtest/gtest.h>

using namespace mindi;

// Whatever the JSON library refuses becomes an error naming the file; nothing escapes as an
// exception (the skin list, the records and the styles are all read through here).
TEST(JsonFile, EveryFailureOfTheLibraryIsAnErrorNamingTheFile)
{
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"{\"a\": 1e700}", "styles/x.json: not readable JSON"},
        {"[-1e400]", "styles/x.json: not readable JSON"},
        {"{\n\"a\": 1,\n}", "styles/x.json:3: not valid JSON"},
        {"\"\\ud800\"", "styles/x.json:1: not valid JSON"},
        {"", "styles/x.json:1: not valid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Result<nlohmann::json> doc = Error{"not run"};
        EXPECT_NO_THROW(doc = parseJsonText(c.text, "styles/x.json"));
        ASSERT_FALSE(doc.ok());
        EXPECT_NE(doc.error().find(c.message), std::string::npos) << doc.error();
    }
    auto fine = parseJsonText("{\"a\": 1e300}", "styles/x.json");
    ASSERT_TRUE(fine.ok());
    EXPECT_DOUBLE_EQ((*fine)["a"].get<double>(), 1e300);
}
