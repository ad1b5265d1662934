#pragma once

#include <QString>

#include <cstdint>

// Size rule a reply handler applies before it reads its payload.
enum class SizeRule {
    NotRead,      // payload not looked at
    Any,          // read whatever its size, also when empty
    StatusByte,   // byte 0 is the status byte; needs at least one byte
    Exactly,      // exactly `size` bytes
    ExactlyOrAlt, // exactly `size` or exactly `altSize` bytes
    NetworkRecord // 112 bytes from an mkII unit, 24 from a first-generation unit
};

// How a rejected size is reported.
enum class WrongSize {
    Log,    // one log line
    Silent, // ignored without a log line
};

struct ReplyRule
{
    uint8_t cmd;
    const char *name;
    SizeRule rule;
    unsigned size;
    unsigned altSize;
    WrongSize onWrongSize;
    // printf-style line logged on a wrong size. nullptr: the generic
    // "ProcessMsg-> <name>: invalid length received: %u" with the size.
    // `sizeTwice`: the format takes the expected size first, then the size.
    const char *wrongSizeFormat;
    bool sizeTwice;
};

// The rule of a command code, or nullptr for a code the dispatcher does not
// define (it goes to the default handler).
const ReplyRule *replyRule(uint cmd);

// Whether the rule accepts a payload of `size` bytes. For NetworkRecord the
// caller says which generation the reply is from.
bool replySizeAccepted(const ReplyRule &rule, unsigned size, bool mkII = true);

// The log line for a rejected size, empty when the rule rejects silently.
QString replyWrongSizeLine(const ReplyRule &rule, unsigned size, bool mkII = true);

// Every code the dispatcher defines, in ascending order (for tests).
int replyRuleCount();
const ReplyRule &replyRuleAt(int index);
