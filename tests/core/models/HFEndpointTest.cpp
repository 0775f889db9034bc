/*
 * Checks which hub address is chosen from the user's mirror, the HF_ENDPOINT variable and the
 * public default, and how the text is tidied. The environment is passed in as an object, so the
 * process environment stays untouched.
 */
#include "models/HFEndpoint.h"

#include <gtest/gtest.h>

using namespace lark;

TEST(HFEndpoint, MirrorThenEnvironmentThenPublicHub)
{
    struct Case {
        const char *mirror;
        const char *env;
        const char *expected;
    };
    const Case cases[] = {
        {"", nullptr, "https://huggingface.co"},
        {" \n\t", "", "https://huggingface.co"},
        {"", " \u3000", "https://huggingface.co"},
        {"", "hf-mirror.com", "https://hf-mirror.com"},
        {"", " http://10.0.0.1:8080/ \n", "http://10.0.0.1:8080/"},
        {" mirror.example/ ", "https://env.example", "https://mirror.example/"},
        {"http://m.example", "env.example", "http://m.example"},
        {"ftp://m.example", nullptr, "ftp://m.example"},
        {"\u3000 ", "env.example", "https://env.example"},
    };
    for (const Case &c : cases) {
        QProcessEnvironment env;
        if (c.env)
            env.insert(QStringLiteral("HF_ENDPOINT"), QString::fromUtf8(c.env));
        EXPECT_EQ(resolveHFEndpoint(QString::fromUtf8(c.mirror), env), QString::fromUtf8(c.expected))
            << c.mirror << " | " << (c.env ? c.env : "(unset)");
    }
}
