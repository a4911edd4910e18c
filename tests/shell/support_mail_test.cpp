/*
 * Tests how a support mail is put together, either as a mailto URL or as an argument list for
 * xdg-email. The URL percent-encodes the address, subject and body so that none of them can start
 * a new field. The argument list keeps each attachment as an element of its own, with the URL
 * last.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SupportMail.h"

using namespace rwshell;

TEST(ShellSupportMail, MailUrlsEscapeEverythingThatCouldAddFieldsOrRecipients)
{
    struct Case {
        const char* address;
        const char* subject;
        const char* body;
        const char* url;
    };
    // An empty subject or body adds no field; the first field follows "?" and the next "&". The
    // address keeps its "@" signs, while those in a subject or body become %40. The literal for
    // "Grüße" is split before the "e" because a hex escape would otherwise take that letter as
    // another digit.
    const Case cases[] = {
        {"support@example.org", "", "", "mailto:support@example.org"},
        {"support@example.org", "a&cc=evil@x.org", "", "mailto:support@example.org?subject=a%26cc%3Devil%40x.org"},
        {"support@example.org", "", "one\r\nBcc: x@y", "mailto:support@example.org?body=one%0D%0ABcc%3A%20x%40y"},
        {"support@example.org", "Gr\xc3\xbc\xc3\x9f" "e #1", "100%",
         "mailto:support@example.org?subject=Gr%C3%BC%C3%9Fe%20%231&body=100%25"},
        {"a b?to=c@d@example.org", "", "", "mailto:a%20b%3Fto%3Dc@d@example.org"},
        {"support@example.org", "$(reboot) `x` 'q' \"d\"", "",
         "mailto:support@example.org?subject=%24%28reboot%29%20%60x%60%20%27q%27%20%22d%22"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildMailUrl(c.address, c.subject, c.body), c.url) << c.subject << c.body;
}

TEST(ShellSupportMail, AttachmentsTravelAsSeparateArgumentsEachAfterItsOption)
{
    // These names look like options or shell syntax. Each must come out unchanged straight after
    // its own "--attach", even the file that is itself called "--attach".
    const std::vector<std::string> files = {"-rf /", "a b;$(reboot).swf", "--attach", "`x`\n.log"};
    const std::vector<std::string> expected = {
        "xdg-email", "--utf8", "--attach", "-rf /", "--attach", "a b;$(reboot).swf", "--attach", "--attach",
        "--attach", "`x`\n.log", "mailto:support@example.org"};
    EXPECT_EQ(BuildMailCommand("support@example.org", files), expected);
    EXPECT_EQ(BuildMailCommand("support@example.org", {}),
              (std::vector<std::string>{"xdg-email", "--utf8", "mailto:support@example.org"}));
}
