// The VideoFrame reader: the stream id before the frame data.
#include "SWFTags.h"

#include "swf/io/BitStream.h"

int TagVideoFrame::ReadBody()
{
    CSWFBitStream stream(GetBody(), m_length);
    m_streamId = stream.ReadUI16();
    return 1;
}
