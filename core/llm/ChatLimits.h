#pragma once
// How long and how large one exchange with a language model may get. The
// idle time-outs are the longest wait for the server's next data; on top of
// them every exchange has a limit on its whole duration (a server that sends
// one byte now and then never trips an idle time-out) and on the size of its
// reply body (a server that never ends its body would otherwise fill the
// memory). Tests shorten all of them.
#include <QtGlobal>
#include <algorithm>
#include <chrono>

namespace lark {

struct ChatLimits {
    // Idle time-outs of the calls that fix their own.
    std::chrono::milliseconds plain{120'000};         // chat(prompt)
    std::chrono::milliseconds testConnection{20'000}; // testConnection()
    std::chrono::milliseconds stream{120'000};        // the streamed request

    // The whole exchange, from sending the request to the last byte of the
    // reply, may last as long as a slow local model (four tokens a second on
    // a laptop's processor) takes to write every token asked for, after
    // reading a long prompt: exchangeBase + max_tokens × exchangePerToken.
    // For 2048 tokens that is 13 min 32 s, for 8192 tokens 39 min 8 s.
    std::chrono::milliseconds exchangeBase{300'000};
    std::chrono::milliseconds exchangePerToken{250};
    // The connection test asks for two tokens and wants an answer soon.
    std::chrono::milliseconds testConnectionExchange{60'000};

    // The most bytes of one reply body, plain or streamed. A streamed reply
    // of 2048 tokens is well under a megabyte with every event's envelope,
    // a plain one of 8192 tokens a few hundred kilobytes.
    qint64 replyBytes = 4 * 1024 * 1024;

    // The whole-exchange limit of a request for this many tokens.
    std::chrono::milliseconds exchangeFor(int maxTokens) const
    {
        return exchangeBase + exchangePerToken * std::max(maxTokens, 0);
    }
};

} // namespace lark
