// Feeds arbitrary bytes to the "config.json" decoder. Whatever decodes must
// encode without any API key and decode again to the same configuration.
#include "config/AppConfig.h"
#include "util/Json.h"
#include "util/LarkError.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    lark::AppConfig config;
    try {
        config = lark::AppConfig::fromJson(lark::json::parseObject(bytes));
    } catch (const lark::LarkError &) {
        return 0; // the store falls back to the defaults
    }
    for (lark::LLMProfile &p : config.llmProfiles)
        p.apiKey.clear(); // keys never travel through the file
    const QByteArray encoded = lark::json::serialize(config.toJson());
    if (encoded.contains("\"apiKey\""))
        std::abort();
    lark::AppConfig again = lark::AppConfig::fromJson(lark::json::parseObject(encoded));
    if (again.newsFeeds.size() != config.newsFeeds.size())
        std::abort();
    for (qsizetype i = 0; i < again.newsFeeds.size(); ++i)
        again.newsFeeds[i].id = config.newsFeeds[i].id; // feed ids are never stored
    if (!(again == config))
        std::abort();
    return 0;
}
