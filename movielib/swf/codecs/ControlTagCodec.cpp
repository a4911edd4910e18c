// The readers of the SetBackgroundColor and FrameLabel bodies.
#include "SWFTags.h"

#include "swf/io/BitStream.h"
#include "swf/CodePage.h"

// Bodies are read in stream order over GetBody(); the label is decoded for the movie version on
// reading and written back as UTF-8.
int TagBackGroundColor::ParseFields()
{
    CSWFBitStream stream(GetBody(), m_length);
    m_red = stream.ReadUI8();
    m_green = stream.ReadUI8();
    m_blue = stream.ReadUI8();
    return 1;
}

int TagFrameLabel::ReadBody(int version)
{
    CSWFBitStream stream(GetBody(), m_length);
    m_label = DecodeMovieString(stream.ReadString(), version);
    return 1;
}

int TagFrameLabel::BuildBody()
{
    // The length is needed first, because the text is written straight into the allocated body.
    const int length = Utf8Length(m_label);
    Alloc(kTagFrameLabel, length);
    if (m_raw == nullptr)
        return 0;
    WriteUtf8String(m_label, GetBody());
    return 1;
}
