/*
 * Turns a block of action bytes into a list of timeline commands without running a script machine.
 * The reader walks the records straight through by their lengths, so no jump is followed and
 * unknown actions are skipped. The one piece of stack it models is the last value of a Push, kept
 * for the record right after it, where a GotoFrame2 turns it into a frame number or a label.
 * Broken or cut-off records end the walk, and the commands found until then are still returned.
 */
#include "FrameScript.h"

#include <cstring>
#include <optional>

#include "ActionCodes.h"

namespace rwplayer {

namespace {

using namespace quillon;

// What a Push left on top of the stack, as far as a GotoFrame2 needs it.
struct PushedValue {
    // At most one of the two is set. Both stay empty for a value whose content is not in the
    // record, such as a register or a constant pool index.
    std::optional<double> number;
    std::optional<std::string> text;
};

// The push value types of the Push action.
enum PushType : uint8_t {
    kPushString = 0,
    kPushFloat = 1,
    kPushNull = 2,
    kPushUndefined = 3,
    kPushRegister = 4,
    kPushBoolean = 5,
    kPushDouble = 6,
    kPushInteger = 7,
    kPushConstant8 = 8,
    kPushConstant16 = 9,
};

// GotoFrame2's flag byte.
enum GotoFrame2Flag : uint8_t {
    kGotoAndPlay = 0x01,
    kGotoHasSceneBias = 0x02,
};

// Goes from the last byte down to the first, so 0x34 0x12 gives 0x1234. The caller must have
// checked that the bytes are there.
uint32_t ReadLE(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// The last value one Push action leaves on the stack; nullopt for values a frame number
// cannot come from.
std::optional<PushedValue> ReadLastPushed(const uint8_t* p, size_t length)
{
    // A record may push several values, and each one overwrites the last. A value cut off by the
    // end of the record stays empty, and its size then takes pos past length, which ends the loop.
    std::optional<PushedValue> last;
    size_t pos = 0;
    while (pos < length) {
        const uint8_t type = p[pos++];
        PushedValue value;
        size_t size = 0;
        switch (type) {
        case kPushString: {
            // A string without its closing NUL takes the rest of the record; with one, size counts
            // the NUL but the text leaves it out.
            const void* nul = std::memchr(p + pos, 0, length - pos);
            size = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - (p + pos)) + 1 : length - pos;
            value.text = std::string(reinterpret_cast<const char*>(p + pos), nul ? size - 1 : size);
            break;
        }
        case kPushFloat:
            size = 4;
            if (pos + 4 <= length) {
                float f;
                const uint32_t bits = ReadLE(p + pos, 4);
                std::memcpy(&f, &bits, 4);
                value.number = f;
            }
            break;
        case kPushDouble:
            size = 8;
            if (pos + 8 <= length) {
                // The high word comes first, each word low byte first.
                const uint64_t bits = (uint64_t{ReadLE(p + pos, 4)} << 32) | ReadLE(p + pos + 4, 4);
                double d;
                std::memcpy(&d, &bits, 8);
                value.number = d;
            }
            break;
        case kPushInteger:
            size = 4;
            if (pos + 4 <= length)
                value.number = static_cast<int32_t>(ReadLE(p + pos, 4));
            break;
        case kPushRegister:
        case kPushBoolean:
        case kPushConstant8:
            size = 1;
            break;
        case kPushConstant16:
            size = 2;
            break;
        case kPushNull:
        case kPushUndefined:
            break;
        default:
            return std::nullopt;   // an unknown type ends the record
        }
        pos += size;
        last = value;
    }
    return last;
}

std::optional<TimelineCommand> GotoFromPushed(const std::optional<PushedValue>& pushed, uint8_t flags, int bias)
{
    // Pushed frame numbers are 1-based and commands 0-based: 5 with bias 10 gives 5 - 1 + 10 = 14.
    // The text "12" counts as a number and gives 11, while "12a" is a label, to which no bias
    // applies.
    if (!pushed)
        return std::nullopt;
    const bool play = (flags & kGotoAndPlay) != 0;
    if (pushed->number)
        return GotoFrameCommand{static_cast<int>(*pushed->number) - 1 + bias, play};
    if (pushed->text) {
        char* end = nullptr;
        const long n = std::strtol(pushed->text->c_str(), &end, 10);
        // Without the empty test, strtol would take an empty text for a complete number 0.
        if (!pushed->text->empty() && end != nullptr && *end == '\0')
            return GotoFrameCommand{static_cast<int>(n) - 1 + bias, play};
        return GotoLabelCommand{*pushed->text, play};
    }
    return std::nullopt;
}

}  // namespace

std::vector<TimelineCommand> ReadTimelineCommands(const std::vector<uint8_t>& actions, int& maxSteps)
{
    std::vector<TimelineCommand> commands;
    std::optional<PushedValue> pushed;
    bool otherTarget = false;   // inside a tellTarget: the commands address another clip
    const uint8_t* p = actions.data();
    const size_t length = actions.size();
    size_t pos = 0;
    while (pos < length && maxSteps > 0) {
        // Counts down the caller's own variable, so blocks read with the same one share a single
        // allowance.
        --maxSteps;
        const uint8_t code = p[pos++];
        if (code == kActionEnd)
            break;
        size_t recordLength = 0;
        if (code >= 0x80) {
            if (pos + 2 > length)
                break;
            recordLength = ReadLE(p + pos, 2);
            pos += 2;
            // pos is at most length here, so the subtraction cannot wrap.
            if (recordLength > length - pos)
                break;
        }
        const uint8_t* record = p + pos;
        pos += recordLength;

        std::optional<TimelineCommand> command;
        switch (code) {
        case kActionPlay: command = PlayCommand{true}; break;
        case kActionStop: command = PlayCommand{false}; break;
        case kActionNextFrame: command = StepFrameCommand{1}; break;
        case kActionPrevFrame: command = StepFrameCommand{-1}; break;
        case kActionGotoFrame:
            // This record's number is already 0-based, so nothing is taken off.
            if (recordLength >= 2)
                command = GotoFrameCommand{static_cast<int>(ReadLE(record, 2)), std::nullopt};
            break;
        case kActionGoToLabel:
            command = GotoLabelCommand{std::string(reinterpret_cast<const char*>(record),
                                                   strnlen(reinterpret_cast<const char*>(record), recordLength)),
                                       std::nullopt};
            break;
        case kActionGotoFrame2:
            if (recordLength >= 1) {
                const uint8_t flags = record[0];
                const int bias = (flags & kGotoHasSceneBias) && recordLength >= 3 ? static_cast<int>(ReadLE(record + 1, 2)) : 0;
                command = GotoFromPushed(pushed, flags, bias);
            }
            break;
        case kActionSetTarget:
            // An empty target name leads back to the script's own timeline.
            otherTarget = recordLength > 0 && record[0] != 0;
            break;
        default:
            break;
        }
        // Set after the switch, so a GotoFrame2 still sees the action before it; any action other
        // than a Push forgets the value.
        pushed = code == kActionPush ? ReadLastPushed(record, recordLength) : std::nullopt;
        // A GotoFrame or GoToLabel on its own leaves the clip playing or stopped as it was;
        // compiled gotoAndPlay and gotoAndStop put a Play or a Stop after it.
        if (command && !otherTarget)
            commands.push_back(*command);
    }
    return commands;
}

}  // namespace rwplayer
